// Registration of the native routines with R.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

// Entry points carry the package's name: a name that a system library also
// exports (glibc has a legacy step()) would bind to that library's function.
extern "C" SEXP MarTideMSE_step(SEXP ws, SEXP wi, SEXP year, SEXP f, SEXP ssb, SEXP rdev,
                                SEXP sr, SEXP fbar, SEXP q, SEXP sdev);
extern "C" SEXP MarTideMSE_drawsFit(SEXP v);

namespace {
const R_CallMethodDef call_methods[] = {
    {"mseStep", reinterpret_cast<DL_FUNC>(&MarTideMSE_step), 10},
    {"mseDrawsFit", reinterpret_cast<DL_FUNC>(&MarTideMSE_drawsFit), 1},
    {nullptr, nullptr, 0}};
}  // namespace

extern "C" void R_init_MarTideMSE(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  // Limits R's symbol lookup to the registered names.
  R_useDynamicSymbols(dll, FALSE);
}
