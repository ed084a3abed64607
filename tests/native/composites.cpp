// The composite classes as native code uses them: construction from R,
// a second Init, Return, and the members that no R object shows.
#include <memory>
#include <stdexcept>
#include <string>

#include "record.h"

namespace {

// The int members every composite has after the range: the counts where the
// class has them.
template <class T>
SEXP counts(T& x) {
  return harness::int_vector({x.nunits, x.nseasons, x.nareas, x.niters});
}

// A catch has no counts.
SEXP counts(MarCatch&) { return R_NilValue; }

// The indices' start and end; the other composites have none.
template <class T>
SEXP ends(T& x) {
  mar::ProtectScope protect;
  SEXP out = protect(mar::alloc_vector(REALSXP, 2));
  REAL(out)[0] = x.start;
  REAL(out)[1] = x.end;
  return out;
}
SEXP ends(MarStock&) { return R_NilValue; }
SEXP ends(MarBiol&) { return R_NilValue; }
SEXP ends(MarCatch&) { return R_NilValue; }

template <class T>
SEXP range_ints(T& x) {
  return harness::int_vector({x.minquant, x.maxquant, x.plusgrp, x.minyr, x.maxyr});
}

// Runs one composite: `how` is "construct" (T(x)), "init" (T(), then
// Init(x)), "twice" (T(x), then Init(again)) or "empty" (T() alone), then
// Return(). Gives list(value, initialised, range, counts, ends, depths) with the
// protection depths before and after the construction or Init, and before
// and after Return.
template <class T>
SEXP run_composite(SEXP x, SEXP how_arg, SEXP again) {
  if (TYPEOF(how_arg) != STRSXP || XLENGTH(how_arg) != 1)
    throw std::invalid_argument("harness: 'how' must be one string");
  const std::string how = R_CHAR(STRING_ELT(how_arg, 0));
  int depth[4];
  depth[0] = harness::protect_depth();
  std::unique_ptr<T> made;
  if (how == "construct" || how == "twice") {
    made = std::make_unique<T>(x);
  } else if (how == "init" || how == "empty") {
    made = std::make_unique<T>();
    if (how == "init") made->Init(x);
  } else {
    throw std::invalid_argument("harness: unknown 'how' " + how);
  }
  T& object = *made;
  if (how == "twice") object.Init(again);
  depth[1] = harness::protect_depth();
  mar::ProtectScope protect;
  depth[2] = harness::protect_depth();
  SEXP value = protect(object.Return());
  depth[3] = harness::protect_depth() - 1;
  SEXP out = harness::record(protect, {"value", "initialised", "range", "counts",
                                       "ends", "depths"});
  harness::set(out, "value", value);
  harness::set(out, "initialised", harness::logical_scalar(object.initialised));
  harness::set(out, "range", range_ints(object));
  harness::set(out, "counts", counts(object));
  harness::set(out, "ends", ends(object));
  harness::set(out, "depths", harness::int_vector({depth[0], depth[1], depth[2],
                                                    depth[3]}));
  return out;
}

}  // namespace

extern "C" SEXP harness_stock(SEXP x, SEXP how, SEXP again) {
  return mar::guarded_entry([&] { return run_composite<MarStock>(x, how, again); });
}

extern "C" SEXP harness_catch(SEXP x, SEXP how, SEXP again) {
  return mar::guarded_entry([&] { return run_composite<MarCatch>(x, how, again); });
}

extern "C" SEXP harness_biol(SEXP x, SEXP how, SEXP again) {
  return mar::guarded_entry([&] { return run_composite<MarBiol>(x, how, again); });
}

extern "C" SEXP harness_index(SEXP x, SEXP how, SEXP again) {
  return mar::guarded_entry([&] { return run_composite<MarIndex>(x, how, again); });
}

extern "C" SEXP harness_indexcom(SEXP x, SEXP how, SEXP again) {
  return mar::guarded_entry([&] { return run_composite<MarIndexCom>(x, how, again); });
}

extern "C" SEXP harness_indexsurvey(SEXP x, SEXP how, SEXP again) {
  return mar::guarded_entry([&] { return run_composite<MarIndexSurvey>(x, how, again); });
}

extern "C" SEXP harness_indexacoustic(SEXP x, SEXP how, SEXP again) {
  return mar::guarded_entry([&] { return run_composite<MarIndexAcoustic>(x, how, again); });
}

namespace {

SEXP string_or_null(const char* text) {
  if (text == nullptr) return R_NilValue;
  return mar::string_vector(&text, 1);
}

}  // namespace

// A fit read from x (or left empty when x is NULL), then, when `write` is a
// number and the fit borrowed any parameters, that number stored through
// params[0], then Return(n). Gives list(value, strings = list(name, desc,
// model), lengths, numbers = c(var, vara, aic), initialised, depths).
extern "C" SEXP harness_sr(SEXP x, SEXP n, SEXP write) {
  return mar::guarded_entry([&] {
    const int rows = harness::int_arg(n);
    int depth[4];
    depth[0] = harness::protect_depth();
    std::unique_ptr<MarSR> made =
        x == R_NilValue ? std::make_unique<MarSR>() : std::make_unique<MarSR>(x);
    MarSR& fit = *made;
    depth[1] = harness::protect_depth();
    if (write != R_NilValue && fit.params != nullptr && fit.params_length > 0)
      fit.params[0] = harness::real_arg(write);
    mar::ProtectScope protect;
    depth[2] = harness::protect_depth();
    SEXP value = protect(fit.Return(rows));
    depth[3] = harness::protect_depth() - 1;
    SEXP out = harness::record(protect, {"value", "strings", "lengths", "numbers",
                                         "initialised", "depths"});
    harness::set(out, "value", value);
    SEXP strings = harness::record(protect, {"name", "desc", "model"});
    harness::set(out, "strings", strings);
    harness::set(strings, "name", string_or_null(fit.name));
    harness::set(strings, "desc", string_or_null(fit.desc));
    harness::set(strings, "model", string_or_null(fit.model));
    SEXP lengths = mar::alloc_vector(REALSXP, 3);
    harness::set(out, "lengths", lengths);
    REAL(lengths)[0] = static_cast<double>(fit.params_length);
    REAL(lengths)[1] = static_cast<double>(fit.se_length);
    REAL(lengths)[2] = static_cast<double>(fit.covar_length);
    SEXP numbers = mar::alloc_vector(REALSXP, 3);
    harness::set(out, "numbers", numbers);
    REAL(numbers)[0] = fit.var;
    REAL(numbers)[1] = fit.vara;
    REAL(numbers)[2] = fit.aic;
    harness::set(out, "initialised", harness::logical_scalar(fit.initialised));
    harness::set(out, "depths", harness::int_vector({depth[0], depth[1], depth[2],
                                                      depth[3]}));
    return out;
  });
}
