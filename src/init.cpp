// Registration of the entry points with R. The same file serves both shared
// libraries; MAR_LIBRARY_NAME names the one being built.
#include <R_ext/Rdynload.h>

#include "MarTide.h"
#include "entries.h"

#ifndef MAR_LIBRARY_NAME
#define MAR_LIBRARY_NAME MarTide
#endif
#define MAR_CONCAT(a, b) a##b
#define MAR_INIT_ROUTINE(name) MAR_CONCAT(R_init_, name)
#define MAR_STRING(name) #name
#define MAR_NAME(name) MAR_STRING(name)

namespace {

const R_CallMethodDef call_methods[] = {
    {"TestMarQuant", reinterpret_cast<DL_FUNC>(&TestMarQuant), 1},
    {"catchesWtByMetier", reinterpret_cast<DL_FUNC>(&catchesWtByMetier), 3},
    {"nameNumbers", reinterpret_cast<DL_FUNC>(&nameNumbers), 1},
    {"TestMarQuant2", reinterpret_cast<DL_FUNC>(&TestMarQuant2), 1},
    // Taking and binding iterations.
    {"quantTakeIters", reinterpret_cast<DL_FUNC>(&quantTakeIters), 3},
    {"quantAllocIters", reinterpret_cast<DL_FUNC>(&quantAllocIters), 2},
    {"quantPutIters", reinterpret_cast<DL_FUNC>(&quantPutIters), 4},
    {"quantWriteBlock", reinterpret_cast<DL_FUNC>(&quantWriteBlock), 3},
    {"heapTrim", reinterpret_cast<DL_FUNC>(&heapTrim), 0},
    // The arrays of a working stock.
    {"workingTake", reinterpret_cast<DL_FUNC>(&workingTake), 4},
    {"workingPut", reinterpret_cast<DL_FUNC>(&workingPut), 5},
    {"workingWiden", reinterpret_cast<DL_FUNC>(&workingWiden), 3},
    {"TestWorkingQuant", reinterpret_cast<DL_FUNC>(&TestWorkingQuant), 3},
    {"stockYearSums", reinterpret_cast<DL_FUNC>(&stockYearSums), 4},
    // Composite round trips.
    {"TestMarStock", reinterpret_cast<DL_FUNC>(&TestMarStock), 1},
    {"TestMarCatch", reinterpret_cast<DL_FUNC>(&TestMarCatch), 1},
    {"TestMarFleet", reinterpret_cast<DL_FUNC>(&TestMarFleet), 1},
    {"TestMarBiol", reinterpret_cast<DL_FUNC>(&TestMarBiol), 1},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void MAR_INIT_ROUTINE(MAR_LIBRARY_NAME)(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  // The table through which packages built with LinkingTo alone call the
  // library (MarTideApi.h).
  R_RegisterCCallable(MAR_NAME(MAR_LIBRARY_NAME), "mar_api_table",
                      reinterpret_cast<DL_FUNC>(&mar_api_table));
  // Made now, so that no entry point allocates them on its first call.
  mar::detail::unwind_token();
  mar::detail::entry_token();
  mar::detail::process_store();
  mar::data_symbol();
  mar::range_symbol();
  mar::units_symbol();
}
