// The R boundary as a caller sees it: protection balance around any entry
// point, and the library's count of active guarded entries.
#include <R_ext/Rdynload.h>

#include <cstring>
#include <stdexcept>

#include "record.h"

namespace {

using Entry1 = SEXP (*)(SEXP);
using Entry2 = SEXP (*)(SEXP, SEXP);
using Entry3 = SEXP (*)(SEXP, SEXP, SEXP);
using Entry4 = SEXP (*)(SEXP, SEXP, SEXP, SEXP);
using Entry5 = SEXP (*)(SEXP, SEXP, SEXP, SEXP, SEXP);

SEXP call_entry(DL_FUNC entry, SEXP args) {
  switch (XLENGTH(args)) {
    case 1:
      return reinterpret_cast<Entry1>(entry)(VECTOR_ELT(args, 0));
    case 2:
      return reinterpret_cast<Entry2>(entry)(VECTOR_ELT(args, 0),
                                             VECTOR_ELT(args, 1));
    case 3:
      return reinterpret_cast<Entry3>(entry)(
          VECTOR_ELT(args, 0), VECTOR_ELT(args, 1), VECTOR_ELT(args, 2));
    case 4:
      return reinterpret_cast<Entry4>(entry)(
          VECTOR_ELT(args, 0), VECTOR_ELT(args, 1), VECTOR_ELT(args, 2),
          VECTOR_ELT(args, 3));
    default:
      return reinterpret_cast<Entry5>(entry)(
          VECTOR_ELT(args, 0), VECTOR_ELT(args, 1), VECTOR_ELT(args, 2),
          VECTOR_ELT(args, 3), VECTOR_ELT(args, 4));
  }
}

}  // namespace

// Calls the entry point at `address` (getNativeSymbolInfo()$address) with the
// one to four arguments in the list `args`: list(value, before, after).
extern "C" SEXP harness_call_depth(SEXP address, SEXP args) {
  return mar::guarded_entry([&] {
    if (TYPEOF(address) != EXTPTRSXP || R_ExternalPtrAddr(address) == nullptr)
      throw std::invalid_argument("harness: 'address' is not a native symbol address");
    const int n = NElemList(args);
    if (n < 1 || n > 5)
      throw std::invalid_argument("harness: 'args' must be a list of 1 to 5 arguments");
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

// An R error that no wrapper catches, raised in the middle of a guarded
// entry: R_do_slot called directly for a slot that x lacks.
extern "C" SEXP harness_jump_in_entry(SEXP x) {
  return mar::guarded_entry([&] {
    return R_do_slot(x, Rf_install("no.such.slot"));
  });
}

// mar::slot outside any guarded entry: R's error for a missing slot jumps as
// it always does.
extern "C" SEXP harness_unguarded_slot(SEXP x) {
  return mar::slot(x, mar::symbol("no.such.slot"));
}

// Calls the R function fun with no arguments from inside a guarded entry and
// gives its value: native code that fun calls in turn runs outside this
// entry.
extern "C" SEXP harness_call_back(SEXP fun) {
  return mar::guarded_entry([&] {
    if (!Rf_isFunction(fun)) throw std::invalid_argument("harness: 'fun' must be a function");
    mar::ProtectScope protect;
    SEXP call = protect(mar::r_call([&] { return Rf_lang1(fun); }));
    return mar::r_call([&] { return Rf_eval(call, R_GlobalEnv); });
  });
}

// Holds a result shaped like x and then raises an R error with Rf_error,
// past every wrapper (against the rule of MarHelpers.h): the jump skips the
// result's destructor.
extern "C" SEXP harness_result_then_rf_error(SEXP x) {
  return mar::guarded_entry([&]() -> SEXP {
    mar::QuantView v(x);
    mar::QuantResult out(v, v.niters());
    Rf_error("harness: planned error");
  });
}

// Holds a result shaped like x in a guarded entry that calls the R function
// fun, which may call this harness again: results of nested entries, left
// in any order.
extern "C" SEXP harness_result_around(SEXP x, SEXP fun) {
  return mar::guarded_entry([&] {
    mar::QuantView v(x);
    mar::QuantResult out(v, v.niters(), mar::CopyValues());
    mar::ProtectScope protect;
    SEXP call = protect(mar::r_call([&] { return Rf_lang1(fun); }));
    mar::r_call([&] { return Rf_eval(call, R_GlobalEnv); });
    return out.Return();
  });
}

// Throws what `how` names from inside a guarded entry: "std" a
// std::runtime_error with the message, "other" an int.
extern "C" SEXP harness_throw(SEXP how, SEXP message) {
  return mar::guarded_entry([&]() -> SEXP {
    const char* text = CHAR(mar::string_elt(message, 0));
    if (std::strcmp(CHAR(mar::string_elt(how, 0)), "std") == 0)
      throw std::runtime_error(text);
    throw 42;
  });
}
