// Native code written with Rcpp on MarTide's views. The adapter header comes
// first: it keeps MarTide's names in mar::, so `using namespace Rcpp;` and
// Rcpp's mean() meet nothing of MarTide's.
#include <MarTideRcpp.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace Rcpp;

// Numbers after a year of natural mortality, n exp(-m), at the ages, years
// and iterations of n; NA where m has no value. An m of one iteration
// serves every iteration of n. survive() in R aligns m with n first.
// [[Rcpp::export]]
SEXP surviveNative(SEXP numbers, SEXP mortality) {
  return mar::rcpp_entry([&] {
    mar::QuantView n(numbers);
    mar::QuantView m(mortality);
    mar::QuantResult out(n, n.niters());
    for (int i = 1; i <= out.niters(); ++i)
      for (int area = 1; area <= out.nareas(); ++area)
        for (int season = 1; season <= out.nseasons(); ++season)
          for (int unit = 1; unit <= out.nunits(); ++unit)
            for (int year = out.minyr(); year <= out.maxyr(); ++year)
              for (int age = out.minquant(); age <= out.maxquant(); ++age)
                if (m.contains(age, year, unit, season, area, i))
                  out(age, year, unit, season, area, i) =
                      n(age, year, unit, season, area, i) *
                      std::exp(-m(age, year, unit, season, area, i));
    return out.Return();
  });
}

// The mean of every value of a quant array, by Rcpp's own mean().
// [[Rcpp::export]]
double meanValue(NumericVector x) { return mean(x); }

// Holds an Rcpp vector of `size` doubles and then reads a slot that x
// lacks through MarTide: R's error for the missing slot. The vector lives
// outside the entry, in the function's own frame.
// [[Rcpp::export]]
SEXP failHolding(SEXP x, int size) {
  NumericVector held(size);
  return mar::rcpp_entry([&] {
    return mar::slot(x, mar::symbol("no.such.slot"));
  });
}

// Holds a result shaped like x and then raises an R error with Rf_error,
// past every wrapper.
// [[Rcpp::export]]
SEXP failHoldingResult(SEXP x) {
  return mar::rcpp_entry([&]() -> SEXP {
    mar::QuantView v(x);
    mar::QuantResult out(v, v.niters());
    Rf_error("failHoldingResult: planned error");
  });
}

// Calls the R function fun with no arguments, through Rcpp when `how` is
// "rcpp" and through MarTide's r_call when it is "mar", while an Rcpp
// vector of `size` doubles is held.
// [[Rcpp::export]]
SEXP callBack(Function fun, std::string how, int size) {
  NumericVector held(size);
  return mar::rcpp_entry([&]() -> SEXP {
    if (how == "rcpp") return fun();
    mar::ProtectScope protect;
    SEXP call = protect(mar::r_call([&] { return Rf_lang1(fun); }));
    return mar::r_call([&] { return Rf_eval(call, R_GlobalEnv); });
  });
}

// Throws the caller's own C++ exception with the given message.
// [[Rcpp::export]]
SEXP throwOwn(std::string message) {
  return mar::rcpp_entry([&]() -> SEXP { throw std::runtime_error(message); });
}

// Reads age `age` of the first year of x with the checked at().
// [[Rcpp::export]]
double outOfRange(SEXP x, int age) {
  return mar::rcpp_entry([&] {
    mar::QuantView v(x);
    return v.at(age, v.minyr(), 1, 1, 1, 1);
  });
}
