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

template <class T>
SEXP range_ints(T& x) {
  return harness::int_vector({x.minquant, x.maxquant, x.plusgrp, x.minyr, x.maxyr});
}

// Runs one composite: `how` is "construct" (T(x)), "init" (T(), then
// Init(x)), "twice" (T(x), then Init(again)) or "empty" (T() alone), then
// Return(). Gives list(value, initialised, range, counts, depths) with the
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
                                       "depths"});
  harness::set(out, "value", value);
  harness::set(out, "initialised", harness::logical_scalar(object.initialised));
  harness::set(out, "range", range_ints(object));
  harness::set(out, "counts", counts(object));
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
