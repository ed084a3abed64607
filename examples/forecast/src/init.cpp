// Registration of the native routines with R.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

// Entry points carry the package's name: a name that a system library also
// exports (glibc has a legacy step()) would bind to that library's function.
extern "C" SEXP MarTideForecast_forecastStock(SEXP stock, SEXP target, SEXP max_f);
extern "C" SEXP MarTideForecast_forecastStockTree(SEXP stock, SEXP target, SEXP max_f);
// What a view reads and a result writes, for the tests (view_checks.cpp).
extern "C" SEXP MarTideForecast_view_read(SEXP x, SEXP niters);
extern "C" SEXP MarTideForecast_view_contains(SEXP x, SEXP indices);
extern "C" SEXP MarTideForecast_view_at(SEXP x, SEXP index, SEXP result, SEXP niters);
extern "C" SEXP MarTideForecast_view_result(SEXP x, SEXP niters, SEXP copy);
extern "C" SEXP MarTideForecast_view_release_order(SEXP x, SEXP order);
extern "C" SEXP MarTideForecast_view_moves(SEXP x);
extern "C" SEXP MarTideForecast_view_move_over(SEXP x, SEXP y, SEXP times);

namespace {
const R_CallMethodDef call_methods[] = {
    {"forecastStock", reinterpret_cast<DL_FUNC>(&MarTideForecast_forecastStock), 3},
    {"forecastStockTree", reinterpret_cast<DL_FUNC>(&MarTideForecast_forecastStockTree), 3},
    {"MarTideForecast_view_read", reinterpret_cast<DL_FUNC>(&MarTideForecast_view_read), 2},
    {"MarTideForecast_view_contains", reinterpret_cast<DL_FUNC>(&MarTideForecast_view_contains), 2},
    {"MarTideForecast_view_at", reinterpret_cast<DL_FUNC>(&MarTideForecast_view_at), 4},
    {"MarTideForecast_view_result", reinterpret_cast<DL_FUNC>(&MarTideForecast_view_result), 3},
    {"MarTideForecast_view_release_order", reinterpret_cast<DL_FUNC>(&MarTideForecast_view_release_order), 2},
    {"MarTideForecast_view_moves", reinterpret_cast<DL_FUNC>(&MarTideForecast_view_moves), 1},
    {"MarTideForecast_view_move_over", reinterpret_cast<DL_FUNC>(&MarTideForecast_view_move_over), 3},
    {nullptr, nullptr, 0}};
}  // namespace

// R finds this function by name when it loads the library, so the suffix must match the library's
// name.
extern "C" void R_init_MarTideForecast(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  // Lookup by name now finds registered routines only, so one left out of the table fails even
  // though it is exported.
  R_useDynamicSymbols(dll, FALSE);
}
