// The R boundary as a caller sees it: protection balance around any entry
// point, and the library's count of active guarded entries.
#include <R_ext/Rdynload.h>

#include <stdexcept>

#include "record.h"

namespace {

using Entry1 = SEXP (*)(SEXP);
using Entry2 = SEXP (*)(SEXP, SEXP);
using Entry3 = SEXP (*)(SEXP, SEXP, SEXP);

SEXP call_entry(DL_FUNC entry, SEXP args) {
  switch (XLENGTH(args)) {
    case 1:
      return reinterpret_cast<Entry1>(entry)(VECTOR_ELT(args, 0));
    case 2:
      return reinterpret_cast<Entry2>(entry)(VECTOR_ELT(args, 0),
                                             VECTOR_ELT(args, 1));
    default:
      return reinterpret_cast<Entry3>(entry)(
          VECTOR_ELT(args, 0), VECTOR_ELT(args, 1), VECTOR_ELT(args, 2));
  }
}

}  // namespace

// Calls the entry point at `address` (getNativeSymbolInfo()$address) with the
// one to three arguments in the list `args`: list(value, before, after).
extern "C" SEXP harness_call_depth(SEXP address, SEXP args) {
  return mar::guarded_entry([&] {
    if (TYPEOF(address) != EXTPTRSXP || R_ExternalPtrAddr(address) == nullptr)
      throw std::invalid_argument("harness: 'address' is not a native symbol address");
    const int n = NElemList(args);
    if (n < 1 || n > 3)
      throw std::invalid_argument("harness: 'args' must be a list of 1 to 3 arguments");
    DL_FUNC entry = reinterpret_cast<DL_FUNC>(R_ExternalPtrAddr(address));
    const int before = harness::protect_depth();
    // Through r_call: an R error that the entry point resumes must unwind
    // this harness call too, not skip it.
    SEXP value = mar::r_call([&] { return call_entry(entry, args); });
    const int after = harness::protect_depth();
    return harness::depth_record(value, before, after);
  });
}

// The number of guarded entries of MarCoreClasses active around this call.
extern "C" SEXP harness_guard_depth() {
  const int depth = mar::detail::guard_depth();
  return mar::guarded_entry([&] { return harness::int_scalar(depth); });
}
