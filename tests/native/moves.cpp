// Composites and containers moved by construction, by assignment and by a
// vector that grows: what each holds afterwards.
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "record.h"

namespace {

template <class T>
constexpr bool moves_only() {
  return std::is_nothrow_move_constructible<T>::value &&
         std::is_nothrow_move_assignable<T>::value &&
         !std::is_copy_constructible<T>::value && !std::is_copy_assignable<T>::value;
}
static_assert(moves_only<MarStock>() && moves_only<MarBiol>() && moves_only<MarSR>() &&
                  moves_only<MarCatch>() && moves_only<MarFleet>() &&
                  moves_only<MarIndex>() && moves_only<MarIndexCom>() &&
                  moves_only<MarIndexSurvey>() && moves_only<MarIndexAcoustic>() &&
                  moves_only<MarIndices>() && moves_only<MarQuant2>() &&
                  moves_only<MarVector>() && moves_only<MarBool>() &&
                  moves_only<Mar2D>() && moves_only<MarSRRVector>(),
              "the composites and containers move and are not copied");

// What an object writes to R.
template <class T>
SEXP written(T& x) {
  return x.Return();
}
SEXP written(MarSR& x) { return x.Return(1); }

// Two objects read from x into a vector that grows as each is added (the
// first moves), the first moved out of the vector, then assigned over an
// object that holds the second's copy, then moved onto itself:
// list(value, second, vector_source, moved_from, empty), each what the
// object writes.
template <class T>
SEXP run_moves(SEXP x) {
  std::vector<T> held;
  held.reserve(1);
  held.emplace_back(x);
  held.emplace_back(x);
  T first(std::move(held[0]));
  T target(x);
  target = std::move(first);
  T& same = target;
  target = std::move(same);
  T empty;
  mar::ProtectScope protect;
  SEXP out = harness::record(protect, {"value", "second", "vector_source",
                                       "moved_from", "empty"});
  harness::set(out, "value", written(target));
  harness::set(out, "second", written(held[1]));
  harness::set(out, "vector_source", written(held[0]));
  harness::set(out, "moved_from", written(first));
  harness::set(out, "empty", written(empty));
  return out;
}

struct Mover {
  const char* name;
  SEXP (*run)(SEXP);
};

const Mover movers[] = {
    {"MarStock", run_moves<MarStock>},
    {"MarBiol", run_moves<MarBiol>},
    {"MarSR", run_moves<MarSR>},
    {"MarCatch", run_moves<MarCatch>},
    {"MarFleet", run_moves<MarFleet>},
    {"MarIndex", run_moves<MarIndex>},
    {"MarIndexCom", run_moves<MarIndexCom>},
    {"MarIndexSurvey", run_moves<MarIndexSurvey>},
    {"MarIndexAcoustic", run_moves<MarIndexAcoustic>},
    {"MarIndices", run_moves<MarIndices>},
    {"MarQuant2", run_moves<MarQuant2>},
    {"MarVector", run_moves<MarVector>},
    {"MarBool", run_moves<MarBool>},
    {"Mar2D", run_moves<Mar2D>},
    {"MarSRRVector", run_moves<MarSRRVector>},
};

}  // namespace

// run_moves of the class named `what` (one string) on x.
extern "C" SEXP harness_moves(SEXP what, SEXP x) {
  return mar::guarded_entry([&] {
    if (TYPEOF(what) != STRSXP || XLENGTH(what) != 1)
      throw std::invalid_argument("harness: 'what' must be one string");
    const std::string name = R_CHAR(STRING_ELT(what, 0));
    for (const Mover& m : movers)
      if (name == m.name) return m.run(x);
    throw std::invalid_argument("harness: no class " + name);
  });
}

// A quant array and a quant array list read through const objects, which
// the const overloads serve: list(flag, bounds, first, at, list_flag).
extern "C" SEXP harness_const_reads(SEXP x, SEXP quants) {
  return mar::guarded_entry([&] {
    const MarQuant q(x);
    const MarQuant2 list(quants);
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"flag", "bounds", "first", "at",
                                         "list_flag"});
    harness::set(out, "flag", harness::logical_scalar(q.InitFlag()));
    if (!q.InitFlag()) return out;
    harness::set(out, "bounds",
                 harness::int_vector({q.minquant(), q.maxquant(), q.minyr(),
                                      q.maxyr(), q.nunits(), q.nseasons(),
                                      q.nareas(), q.niters(), q.mindim(1),
                                      q.maxdim(2)}));
    const double first = q(q.minquant(), q.minyr(), 1, 1, 1, 1);
    const double checked = q.at(q.maxquant(), q.maxyr(), 1, 1, 1, 1);
    harness::set(out, "first", mar::r_call([&] { return Rf_ScalarReal(first); }));
    harness::set(out, "at", mar::r_call([&] { return Rf_ScalarReal(checked); }));
    harness::set(out, "list_flag", harness::logical_scalar(list.InitFlag(1)));
    return out;
  });
}
