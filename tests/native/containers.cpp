// The simple containers, the quant array list and the sentinels as native
// code uses them.
#include <cstring>
#include <stdexcept>
#include <string>

#include "record.h"

namespace {

// What one container holds: its range and every element through operator(),
// as doubles (bools as 0 and 1, model codes as their numbers).
void describe(MarVector& v, SEXP rec) {
  harness::set(rec, "flag", harness::logical_scalar(v.initflag_));
  harness::set(rec, "range", harness::int_vector({v.mindim_, v.maxdim_}));
  if (!v.initflag_) return;
  SEXP values = mar::alloc_vector(REALSXP, 1LL + v.maxdim_ - v.mindim_);
  harness::set(rec, "values", values);
  for (int i = v.mindim_; i <= v.maxdim_; ++i) REAL(values)[i - v.mindim_] = v(i);
}

void describe(MarBool& v, SEXP rec) {
  harness::set(rec, "flag", harness::logical_scalar(v.initflag_));
  harness::set(rec, "range", harness::int_vector({v.mindim_, v.maxdim_}));
  if (!v.initflag_) return;
  SEXP values = mar::alloc_vector(REALSXP, 1LL + v.maxdim_ - v.mindim_);
  harness::set(rec, "values", values);
  for (int i = v.mindim_; i <= v.maxdim_; ++i)
    REAL(values)[i - v.mindim_] = v(i) ? 1.0 : 0.0;
}

void describe(MarSRRVector& v, SEXP rec) {
  harness::set(rec, "flag", harness::logical_scalar(v.initflag_));
  harness::set(rec, "range", harness::int_vector({v.mindim_, v.maxdim_}));
  if (!v.initflag_) return;
  SEXP values = mar::alloc_vector(REALSXP, 1LL + v.maxdim_ - v.mindim_);
  harness::set(rec, "values", values);
  for (int i = v.mindim_; i <= v.maxdim_; ++i)
    REAL(values)[i - v.mindim_] = static_cast<double>(v(i));
}

// A matrix's values in column-major order.
void describe(Mar2D& m, SEXP rec) {
  harness::set(rec, "flag", harness::logical_scalar(m.initflag_));
  harness::set(rec, "range", harness::int_vector({m.mindim(1), m.maxdim(1),
                                                  m.mindim(2), m.maxdim(2)}));
  if (!m.initflag_) return;
  const long long nrow = 1LL + m.maxdim1_ - m.mindim1_;
  const long long ncol = 1LL + m.maxdim2_ - m.mindim2_;
  SEXP values = mar::alloc_vector(REALSXP, nrow * ncol);
  harness::set(rec, "values", values);
  double* p = REAL(values);
  for (int c = m.mindim2_; c <= m.maxdim2_; ++c)
    for (int r = m.mindim1_; r <= m.maxdim1_; ++r) *p++ = m(r, c);
}

// Steps on one container: read = an R object for Init(SEXP), fill =
// c(first, last, value) for MarVector::Init(int, int, double), unalloc.
template <typename Container>
void run_step(Container& c, const char* step, SEXP arg) {
  if (std::strcmp(step, "read") == 0) {
    c.Init(arg);
  } else if (std::strcmp(step, "unalloc") == 0) {
    c.unalloc();
  } else {
    throw std::invalid_argument(std::string("harness: unknown step ") + step);
  }
}

void run_step(MarVector& v, const char* step, SEXP arg) {
  if (std::strcmp(step, "fill") == 0) {
    v.Init(harness::int_arg(arg, 0), harness::int_arg(arg, 1),
           harness::real_arg(arg, 2));
    return;
  }
  run_step<MarVector>(v, step, arg);
}

// One list(flag, range, values, returned, before, after, return_before,
// return_after) per step on one default-constructed container: the depths
// around the step and around Return().
template <typename Container>
SEXP container_steps(SEXP steps) {
  SEXP names = Rf_getAttrib(steps, R_NamesSymbol);
  const int n = NElemList(steps);
  if (n == 0 || TYPEOF(names) != STRSXP)
    throw std::invalid_argument("harness: 'steps' must be a named list");
  Container c;
  mar::ProtectScope protect;
  SEXP out = protect(mar::alloc_vector(VECSXP, n));
  for (int k = 0; k < n; ++k) {
    const int before = harness::protect_depth();
    run_step(c, R_CHAR(STRING_ELT(names, k)), VECTOR_ELT(steps, k));
    const int after = harness::protect_depth();
    mar::ProtectScope step_protect;
    SEXP rec = harness::record(step_protect,
                               {"flag", "range", "values", "returned", "before",
                                "after", "return_before", "return_after"});
    SET_VECTOR_ELT(out, k, rec);
    describe(c, rec);
    const int return_before = harness::protect_depth();
    SEXP returned = c.Return();
    const int return_after = harness::protect_depth();
    harness::set(rec, "returned", returned);
    harness::set(rec, "before", harness::int_scalar(before));
    harness::set(rec, "after", harness::int_scalar(after));
    harness::set(rec, "return_before", harness::int_scalar(return_before));
    harness::set(rec, "return_after", harness::int_scalar(return_after));
  }
  return out;
}

// ---------------------------------------------------------------------------
// The quant array list.

// list(flag, dims, values) of element i; the values through operator() with
// all seven indices, in R's array order.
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

void run_list_step(MarQuant2& l, const char* step, SEXP arg) {
  using harness::int_arg;
  if (std::strcmp(step, "init") == 0) {
    l.Init(int_arg(arg));
  } else if (std::strcmp(step, "read") == 0) {
    l.Init(arg);
  } else if (std::strcmp(step, "element") == 0) {
    if (NElemList(arg) != 2)
      throw std::invalid_argument("harness: element takes list(i, object)");
    l.Init(int_arg(VECTOR_ELT(arg, 0)), VECTOR_ELT(arg, 1));
  } else if (std::strcmp(step, "dimension") == 0) {
    // c(i, minquant, maxquant, minyr, maxyr, nunits, nseasons, nareas,
    // niters), set through the accessors, then alloc(i).
    const int i = int_arg(arg, 0);
    int* fields[] = {&l.minquant(i), &l.maxquant(i), &l.minyr(i),
                     &l.maxyr(i),    &l.nunits(i),   &l.nseasons(i),
                     &l.nareas(i),   &l.niters(i)};
    for (int k = 0; k < 8; ++k) *fields[k] = int_arg(arg, k + 1);
    l.alloc(i);
  } else if (std::strcmp(step, "write") == 0) {
    // c(i, quant, year, unit, season, area, iter, value)
    l(int_arg(arg, 0), int_arg(arg, 1), int_arg(arg, 2), int_arg(arg, 3),
      int_arg(arg, 4), int_arg(arg, 5), int_arg(arg, 6)) = harness::real_arg(arg, 7);
  } else if (std::strcmp(step, "alloc") == 0) {
    l.alloc(int_arg(arg));
  } else if (std::strcmp(step, "unalloc") == 0) {
    l.unalloc(int_arg(arg));
  } else if (std::strcmp(step, "clear") == 0) {
    l.unalloc();
  } else {
    throw std::invalid_argument(std::string("harness: unknown step ") + step);
  }
}

}  // namespace

// Steps on one default-constructed container of the kind "vector", "bool",
// "matrix" or "srr" (see run_step).
extern "C" SEXP harness_container_steps(SEXP kind, SEXP steps) {
  return mar::guarded_entry([&] {
    if (TYPEOF(kind) != STRSXP || XLENGTH(kind) != 1)
      throw std::invalid_argument("harness: 'kind' must be one string");
    const std::string k = R_CHAR(STRING_ELT(kind, 0));
    if (k == "vector") return container_steps<MarVector>(steps);
    if (k == "bool") return container_steps<MarBool>(steps);
    if (k == "matrix") return container_steps<Mar2D>(steps);
    if (k == "srr") return container_steps<MarSRRVector>(steps);
    throw std::invalid_argument("harness: unknown container " + k);
  });
}

// Steps on one default-constructed quant array list: init = n, read = an R
// list, element = list(i, object), dimension = c(i, eight extents) then
// alloc(i), write = c(i, seven indices, value), alloc = i, unalloc = i,
// clear = unalloc(). One list(n7, elements, returned, before, after) per
// step, elements being list(flag, dims, values) for 0 to n7() + 1.
extern "C" SEXP harness_quant2_steps(SEXP steps) {
  return mar::guarded_entry([&] {
    SEXP names = Rf_getAttrib(steps, R_NamesSymbol);
    const int n = NElemList(steps);
    if (n == 0 || TYPEOF(names) != STRSXP)
      throw std::invalid_argument("harness: 'steps' must be a named list");
    MarQuant2 list;
    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(VECSXP, n));
    for (int k = 0; k < n; ++k) {
      const int before = harness::protect_depth();
      run_list_step(list, R_CHAR(STRING_ELT(names, k)), VECTOR_ELT(steps, k));
      const int after = harness::protect_depth();
      mar::ProtectScope step_protect;
      SEXP rec = harness::record(step_protect,
                                 {"n7", "elements", "returned", "before", "after"});
      SET_VECTOR_ELT(out, k, rec);
      harness::set(rec, "n7", harness::int_scalar(list.n7()));
      SEXP elements = mar::alloc_vector(VECSXP, list.n7() + 2);
      harness::set(rec, "elements", elements);
      for (int i = 0; i <= list.n7() + 1; ++i)
        SET_VECTOR_ELT(elements, i, describe_element(list, i));
      harness::set(rec, "returned", list.Return());
      harness::set(rec, "before", harness::int_scalar(before));
      harness::set(rec, "after", harness::int_scalar(after));
    }
    return out;
  });
}

// Element i of a list read from x, Return(i) and the depths around it.
extern "C" SEXP harness_quant2_return(SEXP x, SEXP i) {
  return mar::guarded_entry([&] {
    MarQuant2 list(x);
    const int before = harness::protect_depth();
    SEXP value = list.Return(harness::int_arg(i));
    const int after = harness::protect_depth();
    return harness::depth_record(value, before, after);
  });
}

// A matrix read from x: list(values, returned), "values" being operator()
// at each (rows[k], cols[k]) and "returned" Return().
extern "C" SEXP harness_matrix_at(SEXP x, SEXP rows, SEXP cols) {
  return mar::guarded_entry([&] {
    Mar2D matrix(x);
    const R_xlen_t n = XLENGTH(rows);
    if (XLENGTH(cols) != n)
      throw std::invalid_argument("harness: as many rows as columns expected");
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"values", "returned"});
    SEXP values = mar::alloc_vector(REALSXP, n);
    harness::set(out, "values", values);
    for (R_xlen_t k = 0; k < n; ++k)
      REAL(values)[k] = matrix(harness::int_arg(rows, k), harness::int_arg(cols, k));
    harness::set(out, "returned", matrix.Return());
    return out;
  });
}

// How the sentinels behave. For each accessor: whether an out-of-range call
// returns the sentinel itself, what the sentinel holds right after a value
// was stored through it, and what the next out-of-range call reads.
extern "C" SEXP harness_sentinels() {
  return mar::guarded_entry([&] {
    mar::ProtectScope protect;
    SEXP out = harness::record(
        protect, {"vector", "vector_empty", "bool", "matrix", "matrix_empty",
                  "srr", "list_value", "list_empty_element", "list_extent",
                  "list_flag", "matrix_dim", "across_containers"});
    MarVector vector;
    vector.Init(1, 3, 0.0);
    MarVector empty_vector;
    MarBool logical;
    Mar2D matrix;
    Mar2D empty_matrix;
    MarSRRVector codes;
    MarQuant2 list(3);
    list.minquant(1) = 1;
    list.maxquant(1) = 3;
    list.minyr(1) = 2000;
    list.maxyr(1) = 2001;
    list.nunits(1) = list.nseasons(1) = list.nareas(1) = list.niters(1) = 1;
    list.alloc(1);
    {
      SEXP m = protect(mar::alloc_vector(REALSXP, 4));
      for (int k = 0; k < 4; ++k) REAL(m)[k] = k + 1.0;
      matrix.Init(m);  // rows 1 to 4, column 1
    }
    // list(same, stored, next): stores `value` through the first reference,
    // then takes the second.
    auto observe = [](auto& sentinel, auto first, auto second, auto value) {
      auto& ref = first();
      const bool same = &ref == &sentinel;
      ref = value;
      const double stored = static_cast<double>(sentinel);
      const double next = static_cast<double>(second());
      SEXP r = mar::alloc_vector(REALSXP, 3);
      REAL(r)[0] = same;
      REAL(r)[1] = stored;
      REAL(r)[2] = next;
      return r;
    };
    harness::set(out, "vector",
                 observe(outofbounds_double, [&]() -> double& { return vector(4); },
                         [&]() -> double& { return vector(0); }, 7.5));
    harness::set(out, "vector_empty",
                 observe(outofbounds_double, [&]() -> double& { return empty_vector(1); },
                         [&]() -> double& { return empty_vector(0); }, 2.5));
    harness::set(out, "bool",
                 observe(outofbounds_bool, [&]() -> bool& { return logical(1); },
                         [&]() -> bool& { return logical(-1); }, true));
    harness::set(out, "matrix",
                 observe(outofbounds_double, [&]() -> double& { return matrix(4, 2); },
                         [&]() -> double& { return matrix(0, 1); }, 3.5));
    harness::set(out, "matrix_empty",
                 observe(outofbounds_double, [&]() -> double& { return empty_matrix(0, 0); },
                         [&]() -> double& { return empty_matrix(1, 1); }, 4.5));
    harness::set(out, "srr",
                 observe(outofbounds_MarisConst_SRR,
                         [&]() -> MarisConst_SRR& { return codes(1); },
                         [&]() -> MarisConst_SRR& { return codes(2); }, ricker));
    harness::set(out, "list_value",
                 observe(outofbounds_double,
                         [&]() -> double& { return list(1, 4, 2001, 1, 1, 1, 1); },
                         [&]() -> double& { return list(1, 3, 2001, 1, 1, 1, 0); }, 5.5));
    harness::set(out, "list_empty_element",
                 observe(outofbounds_double,
                         [&]() -> double& { return list(2, 1, 1, 1, 1, 1, 1); },
                         [&]() -> double& { return list(0, 3, 2001, 1, 1, 1, 1); }, 6.5));
    harness::set(out, "list_extent",
                 observe(outofbounds_int, [&]() -> int& { return list.minquant(0); },
                         [&]() -> int& { return list.niters(4); }, 5));
    harness::set(out, "list_flag",
                 observe(outofbounds_bool, [&]() -> bool& { return list.InitFlag(0); },
                         [&]() -> bool& { return list.InitFlag(4); }, true));
    // mindim and maxdim return values and reset outofbounds_int.
    outofbounds_int = 9;
    const int low = matrix.mindim(3);
    const int int_after_low = outofbounds_int;
    outofbounds_int = 9;
    const int high = matrix.maxdim(0);
    harness::set(out, "matrix_dim",
                 harness::int_vector({low, int_after_low, high, outofbounds_int}));
    // A value stored through one container's sentinel is lost at the next
    // out-of-range call of another container of the same element type.
    vector(0) = 8.5;
    const double after_matrix = matrix(9, 9);
    vector(0) = 8.5;
    const double after_list = list(9, 1, 1, 1, 1, 1, 1);
    SEXP across = mar::alloc_vector(REALSXP, 2);
    harness::set(out, "across_containers", across);
    REAL(across)[0] = after_matrix;
    REAL(across)[1] = after_list;
    // The element read inside the range is the element, not the sentinel.
    if (&list(1, 3, 2001, 1, 1, 1, 1) == &outofbounds_double ||
        &vector(3) == &outofbounds_double || &matrix(4, 1) == &outofbounds_double)
      throw std::logic_error("harness: an in-range element is the sentinel");
    return out;
  });
}

// The five sentinels as they are now, in the order outofbounds_double,
// _bool, _int, _MarisConst_SRR, _target.
extern "C" SEXP harness_sentinel_values() {
  return mar::guarded_entry([&] {
    SEXP out = mar::alloc_vector(REALSXP, 5);
    REAL(out)[0] = outofbounds_double;
    REAL(out)[1] = outofbounds_bool;
    REAL(out)[2] = outofbounds_int;
    REAL(out)[3] = outofbounds_MarisConst_SRR;
    REAL(out)[4] = outofbounds_target;
    return out;
  });
}

// ReturnDouble of a number, with the depths around it.
extern "C" SEXP harness_return_double(SEXP x) {
  return mar::guarded_entry([&] {
    const double value = harness::real_arg(x);
    const int before = harness::protect_depth();
    SEXP out = ReturnDouble(value);
    const int after = harness::protect_depth();
    return harness::depth_record(out, before, after);
  });
}
