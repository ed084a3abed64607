// MarTide for code written with Rcpp: the whole library (MarTide.h) with its
// names in mar:: only, and mar::rcpp_entry, the entry point that lets R
// errors and Rcpp's exceptions take Rcpp's own way out.
//
// Include this header first, before any other MarTide header: it defines
// MARTIDE_NO_GLOBAL_NAMES (see MarHelpers.h), so that `using namespace
// Rcpp;` and mean(v), or a function of your own called ricker() or mean(),
// do not meet MarTide's model codes. They are mar::mean, mar::ricker and so
// on. MarTide.h is never made to include this header, and this header
// includes nothing of cpp11.
//
//   #include <MarTideRcpp.h>
//
//   // [[Rcpp::export]]
//   SEXP survive(SEXP n, SEXP m) {
//     return mar::rcpp_entry([&] {
//       mar::QuantView nv(n), mv(m);
//       ...
//       return out.Return();
//     });
//   }
//
// Views cannot be copied, so the exported function takes and returns SEXP
// (or Rcpp's own types) and builds its views inside the entry.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARTIDERCPP_H
#define MARTIDE_MARTIDERCPP_H

#if defined(MARTIDE_GLOBAL_NAMES_DECLARED)
#error "MarTideRcpp.h must come before any other MarTide header (or define MARTIDE_NO_GLOBAL_NAMES before the first one)"
#endif
#ifndef MARTIDE_NO_GLOBAL_NAMES
#define MARTIDE_NO_GLOBAL_NAMES
#endif

#include <Rcpp.h>

#include "MarTide.h"

namespace mar {

// Runs body() as an entry point of an Rcpp function, inside the function
// that compileAttributes() wraps, and returns what body returns (any type
// that Rcpp can wrap, a SEXP included):
//   - an R error raised in one of MarTide's R calls (mar::slot,
//     mar::alloc_vector, ...) becomes Rcpp::LongjumpException, so that every
//     object on the way out, Rcpp's vectors included, is destroyed before R
//     resumes its error, with its message and condition class;
//   - Rcpp's own exceptions (an R callback through Rcpp::Function that
//     fails, Rcpp::stop(), ...) pass as they are, and Rcpp's wrapper gives
//     R the error it would give without MarTide;
//   - other C++ exceptions (MarTide's own, std::out_of_range from at(), or
//     your own) pass too, and Rcpp's wrapper makes each an R error whose
//     message is what() as it stands.
// An R error that skips every wrapper (Rf_error called directly) still
// skips the destructors between it and R, Rcpp's included: raise errors
// with Rcpp::stop() or a C++ exception. What MarTide's results held is
// released with the entry even then. R code that Rcpp runs from the body (a
// callback) runs inside this entry as MarTide counts it: native code it
// calls that uses MarTide's R calls opens an entry of its own, as every
// entry point of MarTide does.
template <typename Body>
typename std::decay<decltype(std::declval<Body&>()())>::type rcpp_entry(
    Body&& body) {
  return detail::framework_entry(body, [](SEXP token) {
    // Rcpp's wrapper releases the token it resumes, as it releases its own
    // tokens: MarTide's token stays kept.
    R_PreserveObject(token);
    throw Rcpp::LongjumpException(token);
  });
}

}  // namespace mar

#endif  // MARTIDE_MARTIDERCPP_H
