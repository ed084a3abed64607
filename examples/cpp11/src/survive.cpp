// Native code written with cpp11 on MarTide's views. The adapter header
// comes first: it keeps MarTide's names in mar::, so a function of this
// package called mean() meets nothing of MarTide's.
#include <MarTideCpp11.h>

#include <cpp11/doubles.hpp>
#include <cpp11/function.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

// Numbers after a year of natural mortality, n exp(-m), at the ages, years
// and iterations of n; NA where m has no value. An m of one iteration
// serves every iteration of n. survive() in R aligns m with n first.
[[cpp11::register]]
SEXP surviveNative(SEXP numbers, SEXP mortality) {
  return mar::cpp11_entry([&] {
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

// This package's own mean(), beside MarTide's model code mar::mean.
double mean(cpp11::doubles x) {
  double total = 0;
  for (double v : x) total += v;
  return total / x.size();
}

[[cpp11::register]]
double meanValue(cpp11::doubles x) { return mean(x); }

// Holds a cpp11 vector of `size` doubles and then reads a slot that x
// lacks through MarTide: R's error for the missing slot. The vector lives
// outside the entry, in the function's own frame.
[[cpp11::register]]
SEXP failHolding(SEXP x, int size) {
  cpp11::writable::doubles held(static_cast<R_xlen_t>(size));
  return mar::cpp11_entry([&] {
    return mar::slot(x, mar::symbol("no.such.slot"));
  });
}

// Holds a result shaped like x and then raises an R error with Rf_error,
// past every wrapper.
[[cpp11::register]]
SEXP failHoldingResult(SEXP x) {
  return mar::cpp11_entry([&]() -> SEXP {
    mar::QuantView v(x);
    mar::QuantResult out(v, v.niters());
    Rf_error("failHoldingResult: planned error");
  });
}

// Calls the R function fun with no arguments, through cpp11 when `how` is
// "cpp11" and through MarTide's r_call when it is "mar", while a cpp11
// vector of `size` doubles is held.
[[cpp11::register]]
SEXP callBack(SEXP fun, std::string how, int size) {
  cpp11::writable::doubles held(static_cast<R_xlen_t>(size));
  return mar::cpp11_entry([&]() -> SEXP {
    if (how == "cpp11") return cpp11::function(fun)();
    mar::ProtectScope protect;
    SEXP call = protect(mar::r_call([&] { return Rf_lang1(fun); }));
    return mar::r_call([&] { return Rf_eval(call, R_GlobalEnv); });
  });
}

// Throws the caller's own C++ exception with the given message.
[[cpp11::register]]
SEXP throwOwn(std::string message) {
  return mar::cpp11_entry([&]() -> SEXP { throw std::runtime_error(message); });
}

// Reads age `age` of the first year of x with the checked at().
[[cpp11::register]]
double outOfRange(SEXP x, int age) {
  return mar::cpp11_entry([&] {
    mar::QuantView v(x);
    return v.at(age, v.minyr(), 1, 1, 1, 1);
  });
}
