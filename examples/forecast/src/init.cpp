// Registration of the native routines with R.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

extern "C" SEXP forecastStock(SEXP stock, SEXP target, SEXP max_f);
extern "C" SEXP forecastStockTree(SEXP stock, SEXP target, SEXP max_f);

namespace {
const R_CallMethodDef call_methods[] = {
    {"forecastStock", reinterpret_cast<DL_FUNC>(&forecastStock), 3},
    {"forecastStockTree", reinterpret_cast<DL_FUNC>(&forecastStockTree), 3},
    {nullptr, nullptr, 0}};
}  // namespace

extern "C" void R_init_MarTideForecast(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
