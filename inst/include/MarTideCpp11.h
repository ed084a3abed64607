// MarTide for code written with cpp11: the whole library (MarTide.h) with
// its names in mar:: only, and mar::cpp11_entry, the entry point that lets R
// errors and cpp11's exceptions take cpp11's own way out.
//
// Include this header first, before any other MarTide header: it defines
// MARTIDE_NO_GLOBAL_NAMES (see MarHelpers.h), so that a function of your
// own called mean(), ricker() or bevholt() does not meet MarTide's model
// codes, which are mar::mean, mar::ricker and so on. MarTide.h is never made
// to include this header, and this header includes nothing of Rcpp.
//
//   #include <MarTideCpp11.h>
//
//   [[cpp11::register]]
//   SEXP survive(SEXP n, SEXP m) {
//     return mar::cpp11_entry([&] {
//       mar::QuantView nv(n), mv(m);
//       ...
//       return out.Return();
//     });
//   }
//
// Views cannot be copied, so the registered function takes and returns SEXP
// (or cpp11's own types) and builds its views inside the entry.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARTIDECPP11_H
#define MARTIDE_MARTIDECPP11_H

#if defined(MARTIDE_GLOBAL_NAMES_DECLARED)
#error "MarTideCpp11.h must come before any other MarTide header (or define MARTIDE_NO_GLOBAL_NAMES before the first one)"
#endif
#ifndef MARTIDE_NO_GLOBAL_NAMES
#define MARTIDE_NO_GLOBAL_NAMES
#endif

#include <cpp11/protect.hpp>

#include "MarTide.h"

namespace mar {

// Runs body() as an entry point of a cpp11 function, inside the function
// that cpp11::cpp_register() wraps, and returns what body returns:
//   - an R error raised in one of MarTide's R calls (mar::slot,
//     mar::alloc_vector, ...) becomes cpp11::unwind_exception, so that every
//     object on the way out, cpp11's vectors included, is destroyed before R
//     resumes its error, with its message and condition class;
//   - cpp11's own exceptions (an R callback through cpp11::function that
//     fails, cpp11::stop(), ...) pass as they are, and cpp11's wrapper gives
//     R the error it would give without MarTide;
//   - other C++ exceptions (MarTide's own, std::out_of_range from at(), or
//     your own) pass too, and cpp11's wrapper makes each an R error whose
//     message is what() as it stands.
// An R error that skips every wrapper (Rf_error called directly) still
// skips the destructors between it and R, cpp11's included: raise errors
// with cpp11::stop() or a C++ exception. What MarTide's results held is
// released with the entry even then. R code that cpp11 runs from the body (a
// callback) runs inside this entry as MarTide counts it: native code it
// calls that uses MarTide's R calls opens an entry of its own, as every
// entry point of MarTide does.
template <typename Body>
typename std::decay<decltype(std::declval<Body&>()())>::type cpp11_entry(
    Body&& body) {
  return detail::framework_entry(
      body, [](SEXP token) { throw cpp11::unwind_exception(token); });
}

}  // namespace mar

#endif  // MARTIDE_MARTIDECPP11_H
