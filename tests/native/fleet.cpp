// The fleet and the index list as native code uses them: their lists, one
// element per catch or index, and the members no R object shows.
#include <stdexcept>
#include <string>

#include "record.h"

namespace {

// list(flag, dims, values) of element i of a list.
SEXP describe_element(MarQuant2& l, int i) {
  mar::ProtectScope protect;
  SEXP rec = harness::record(protect, {"flag", "dims", "values"});
  harness::set(rec, "flag", harness::logical_scalar(l.InitFlag(i)));
  if (!l.InitFlag(i)) return rec;
  harness::set(rec, "dims",
               harness::int_vector({l.minquant(i), l.maxquant(i), l.minyr(i),
                                    l.maxyr(i), l.nunits(i), l.nseasons(i),
                                    l.nareas(i), l.niters(i)}));
  const long long n = (1LL + l.maxquant(i) - l.minquant(i)) *
                      (1LL + l.maxyr(i) - l.minyr(i)) * l.nunits(i) *
                      l.nseasons(i) * l.nareas(i) * l.niters(i);
  SEXP values = mar::alloc_vector(REALSXP, n);
  harness::set(rec, "values", values);
  double* p = REAL(values);
  for (int it = 1; it <= l.niters(i); ++it)
    for (int a = 1; a <= l.nareas(i); ++a)
      for (int s = 1; s <= l.nseasons(i); ++s)
        for (int u = 1; u <= l.nunits(i); ++u)
          for (int y = l.minyr(i); y <= l.maxyr(i); ++y)
            for (int q = l.minquant(i); q <= l.maxquant(i); ++q)
              *p++ = l(i, q, y, u, s, a, it);
  return rec;
}

// A named list of the lists, each a list of its n7() elements.
SEXP describe_lists(std::initializer_list<const char*> names,
                    std::initializer_list<MarQuant2*> lists) {
  mar::ProtectScope protect;
  SEXP out = harness::record(protect, names);
  int k = 0;
  for (MarQuant2* l : lists) {
    SEXP elements = mar::alloc_vector(VECSXP, l->n7());
    SET_VECTOR_ELT(out, k++, elements);
    for (int i = 1; i <= l->n7(); ++i)
      SET_VECTOR_ELT(elements, i - 1, describe_element(*l, i));
  }
  return out;
}

}  // namespace

// A fleet read from x (constructed, or default-constructed when x is NULL;
// then Init(again) when again is not NULL): list(ncatches, counts (nunits,
// nseasons, nareas), range, initialised, effort (flag of the five quant
// arrays), lists, value (Return()), before, after) with the depths around
// the reading.
extern "C" SEXP harness_fleet(SEXP x, SEXP again) {
  return mar::guarded_entry([&] {
    const int before = harness::protect_depth();
    MarFleet fleet;
    if (x != R_NilValue) fleet.Init(x);
    if (again != R_NilValue) fleet.Init(again);
    const int after = harness::protect_depth();
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"ncatches", "counts", "range", "initialised",
                                         "quants", "lists", "value", "before",
                                         "after"});
    harness::set(out, "ncatches", harness::int_scalar(fleet.ncatches));
    harness::set(out, "counts",
                 harness::int_vector({fleet.nunits, fleet.nseasons, fleet.nareas}));
    harness::set(out, "range",
                 harness::int_vector({fleet.minquant, fleet.maxquant, fleet.plusgrp,
                                      fleet.minyr, fleet.maxyr}));
    harness::set(out, "initialised", harness::logical_scalar(fleet.initialised));
    SEXP quants = mar::alloc_vector(LGLSXP, 5);
    harness::set(out, "quants", quants);
    MarQuant* members[] = {&fleet.effort, &fleet.capacity, &fleet.crewshare,
                           &fleet.vcost, &fleet.fcost};
    for (int k = 0; k < 5; ++k) LOGICAL(quants)[k] = members[k]->InitFlag();
    harness::set(out, "lists",
                 describe_lists({"catch", "catch.n", "catch.wt", "catch.sel",
                                 "landings", "landings.n", "landings.wt",
                                 "landings.sel", "discards", "discards.n",
                                 "discards.wt", "discards.sel", "catchability",
                                 "price"},
                                {&fleet.catch_, &fleet.catch_n, &fleet.catch_wt,
                                 &fleet.catch_sel, &fleet.landings,
                                 &fleet.landings_n, &fleet.landings_wt,
                                 &fleet.landings_sel, &fleet.discards,
                                 &fleet.discards_n, &fleet.discards_wt,
                                 &fleet.discards_sel, &fleet.catchability,
                                 &fleet.price}));
    harness::set(out, "value", fleet.Return());
    harness::set(out, "before", harness::int_scalar(before));
    harness::set(out, "after", harness::int_scalar(after));
    return out;
  });
}

// An index list read from x (by the constructor, which tests the class;
// then Init(again) when again is not NULL): list(nindex, initflag, ranges
// (the seven range vectors, elements 1 to nIndex()), aux (whether aux1 to
// aux3 hold storage), lists, value (Return()), before, after,
// return_before, return_after).
extern "C" SEXP harness_indices(SEXP x, SEXP again) {
  return mar::guarded_entry([&] {
    const int before = harness::protect_depth();
    MarIndices indices(x);
    if (again != R_NilValue) indices.Init(again);
    const int after = harness::protect_depth();
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"nindex", "initflag", "ranges", "aux", "lists",
                                         "value", "before", "after", "return_before",
                                         "return_after"});
    harness::set(out, "nindex", harness::int_scalar(indices.nIndex()));
    harness::set(out, "initflag", harness::logical_scalar(indices.InitFlag()));
    MarVector* vectors[] = {&indices.minquant, &indices.maxquant, &indices.plusgrp,
                            &indices.minyr,    &indices.maxyr,    &indices.start,
                            &indices.end};
    SEXP ranges = harness::record(protect, {"min", "max", "plusgroup", "minyear",
                                            "maxyear", "start", "end"});
    harness::set(out, "ranges", ranges);
    for (int k = 0; k < 7; ++k) {
      SEXP v = mar::alloc_vector(REALSXP, indices.nIndex());
      SET_VECTOR_ELT(ranges, k, v);
      for (int i = 1; i <= indices.nIndex(); ++i) REAL(v)[i - 1] = (*vectors[k])(i);
    }
    SEXP aux = mar::alloc_vector(LGLSXP, 3);
    harness::set(out, "aux", aux);
    LOGICAL(aux)[0] = indices.aux1.initflag_;
    LOGICAL(aux)[1] = indices.aux2.initflag_;
    LOGICAL(aux)[2] = indices.aux3.initflag_;
    harness::set(out, "lists",
                 describe_lists({"catch", "catch.wt", "effort", "sel.pattern",
                                 "index.q", "index", "index.var"},
                                {&indices.catch_, &indices.catch_wt, &indices.effort,
                                 &indices.sel_pattern, &indices.index_q,
                                 &indices.index, &indices.index_var}));
    const int return_before = harness::protect_depth();
    SEXP value = indices.Return();
    const int return_after = harness::protect_depth();
    harness::set(out, "value", value);
    harness::set(out, "before", harness::int_scalar(before));
    harness::set(out, "after", harness::int_scalar(after));
    harness::set(out, "return_before", harness::int_scalar(return_before));
    harness::set(out, "return_after", harness::int_scalar(return_after));
    return out;
  });
}
