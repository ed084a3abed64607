// Routines that show what a quant array view reads and what a result
// writes, for the tests: MarTide's test suite calls them here, where they
// link MarTide's own library, and in its native harness, which compiles
// this file against the standalone library. They are not part of the
// forecast.
#include <MarTide.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// The current top of R's protection stack.
int protect_depth() {
  PROTECT_INDEX top;
  R_ProtectWithIndex(R_NilValue, &top);
  Rf_unprotect(1);
  return top;
}

SEXP int_scalar(int v) {
  return mar::r_call([&] { return Rf_ScalarInteger(v); });
}
SEXP logical_scalar(bool v) {
  return mar::r_call([&] { return Rf_ScalarLogical(v ? TRUE : FALSE); });
}

// A list with these element names, protected by `protect`; set(list, k, x)
// stores x (unprotected, just made) as element k.
SEXP named_list(mar::ProtectScope& protect, std::initializer_list<const char*> names) {
  const int n = static_cast<int>(names.size());
  SEXP out = protect(mar::alloc_vector(VECSXP, n));
  mar::set_attrib(out, R_NamesSymbol, protect(mar::string_vector(names.begin(), n)));
  return out;
}
void set(SEXP list, int k, SEXP value) { SET_VECTOR_ELT(list, k, value); }

int int_arg(SEXP x, int otherwise) {
  if (TYPEOF(x) == INTSXP && XLENGTH(x) == 1) return mar::int_data(x)[0];
  if (TYPEOF(x) == REALSXP && XLENGTH(x) == 1) return mar::to_int(mar::real_data(x)[0]);
  return otherwise;
}

// The bounds minquant, maxquant, minyr, maxyr, nunits, nseasons, nareas,
// niters of a view or result.
template <class V>
SEXP bounds_of(const V& v) {
  SEXP out = mar::alloc_vector(INTSXP, 8);
  const int b[] = {v.minquant(), v.maxquant(), v.minyr(),  v.maxyr(),
                   v.nunits(),   v.nseasons(), v.nareas(), v.niters()};
  for (int k = 0; k < 8; ++k) INTEGER(out)[k] = b[k];
  return out;
}

// Every element of iterations 1 to niters in R's order (age fastest,
// iteration slowest), read through operator() (how 0), at() (how 1) or the
// pointer ages() gives (how 2).
template <class V>
SEXP values_of(const V& v, int niters, int how) {
  const R_xlen_t n = static_cast<R_xlen_t>(v.maxquant() - v.minquant() + 1) *
                     (v.maxyr() - v.minyr() + 1) * v.nunits() * v.nseasons() *
                     v.nareas() * niters;
  SEXP out = mar::alloc_vector(REALSXP, n);
  double* p = REAL(out);
  for (int i = 1; i <= niters; ++i)
    for (int area = 1; area <= v.nareas(); ++area)
      for (int season = 1; season <= v.nseasons(); ++season)
        for (int unit = 1; unit <= v.nunits(); ++unit)
          for (int year = v.minyr(); year <= v.maxyr(); ++year) {
            const double* row = v.ages(year, unit, season, area, i);
            for (int age = v.minquant(); age <= v.maxquant(); ++age)
              *p++ = how == 0   ? v(age, year, unit, season, area, i)
                     : how == 1 ? v.at(age, year, unit, season, area, i)
                                : row[age - v.minquant()];
          }
  return out;
}

}  // namespace

// What a view of x reads: list(flag, bounds, values, checked, rows, before,
// after), the values of iterations 1 to niters (the view's own count when
// niters is NULL) through operator(), at() and ages(), and the protection
// depths around the view's construction.
extern "C" SEXP MarTideForecast_view_read(SEXP x, SEXP niters) {
  return mar::guarded_entry([&] {
    const int before = protect_depth();
    mar::QuantView v(x);
    const int after = protect_depth();
    mar::ProtectScope protect;
    SEXP out = named_list(protect, {"flag", "bounds", "values", "checked", "rows",
                                    "before", "after"});
    set(out, 0, logical_scalar(v.InitFlag()));
    set(out, 1, bounds_of(v));
    if (v.InitFlag()) {
      const int n = int_arg(niters, v.niters());
      set(out, 2, values_of(v, n, 0));
      set(out, 3, values_of(v, n, 1));
      set(out, 4, values_of(v, n, 2));
    }
    set(out, 5, int_scalar(before));
    set(out, 6, int_scalar(after));
    return out;
  });
}

// contains() of a view of x at each row of the integer matrix `indices`
// (age, year, unit, season, area, iteration).
extern "C" SEXP MarTideForecast_view_contains(SEXP x, SEXP indices) {
  return mar::guarded_entry([&] {
    mar::QuantView v(x);
    const int n = Rf_nrows(indices);
    const int* ix = INTEGER(indices);
    SEXP out = mar::alloc_vector(LGLSXP, n);
    for (int r = 0; r < n; ++r)
      LOGICAL(out)[r] = v.contains(ix[r], ix[r + n], ix[r + 2 * n], ix[r + 3 * n],
                                   ix[r + 4 * n], ix[r + 5 * n]);
    return out;
  });
}

// at() of a view of x (result 0) or of a result of niters iterations made
// from it (result 1) at the six integers of `index`.
extern "C" SEXP MarTideForecast_view_at(SEXP x, SEXP index, SEXP result, SEXP niters) {
  return mar::guarded_entry([&] {
    const int* i = INTEGER(index);
    mar::QuantView v(x);
    if (int_arg(result, 0) == 0) {
      const double value = v.at(i[0], i[1], i[2], i[3], i[4], i[5]);
      return mar::r_call([&] { return Rf_ScalarReal(value); });
    }
    mar::QuantResult r(v, int_arg(niters, 1));
    r.at(i[0], i[1], i[2], i[3], i[4], i[5]) = 7;
    const double value = r.at(i[0], i[1], i[2], i[3], i[4], i[5]);
    return mar::r_call([&] { return Rf_ScalarReal(value); });
  });
}

// A result of niters iterations made from a view of x, NA (copy FALSE) or a
// copy of x's values: list(flag, bounds, values, values_after_gc, value,
// emptied, again, before, made, returning, returned), where values are
// read through the result before Return() and again after a garbage
// collection, value is what Return() gives, emptied whether the result is
// empty afterwards, again a second Return(); the depths are taken before
// the result is made, after, and around Return().
extern "C" SEXP MarTideForecast_view_result(SEXP x, SEXP niters, SEXP copy) {
  return mar::guarded_entry([&] {
    mar::QuantView v(x);
    const int n = int_arg(niters, 1);
    const int before = protect_depth();
    mar::QuantResult r = LOGICAL(copy)[0] ? mar::QuantResult(v, n, mar::CopyValues())
                                          : mar::QuantResult(v, n);
    const int made = protect_depth();
    mar::ProtectScope protect;
    SEXP out = named_list(protect, {"flag", "bounds", "values", "values_after_gc",
                                    "value", "emptied", "again", "before", "made",
                                    "returning", "returned"});
    set(out, 0, logical_scalar(r.InitFlag()));
    set(out, 1, bounds_of(r));
    if (r.InitFlag()) set(out, 2, values_of(r, r.niters(), 0));
    mar::r_call([] {
      R_gc();
      return R_NilValue;
    });
    if (r.InitFlag()) set(out, 3, values_of(r, r.niters(), 0));
    const int returning = protect_depth();
    SEXP value = r.Return();
    const int returned = protect_depth();
    set(out, 4, value);
    set(out, 5, logical_scalar(!r.InitFlag()));
    set(out, 6, r.Return());
    set(out, 7, int_scalar(before));
    set(out, 8, int_scalar(made));
    set(out, 9, int_scalar(returning));
    set(out, 10, int_scalar(returned));
    return out;
  });
}

// Results made one after another from a view of x, held in a vector (which
// moves them as it grows) and given up in the order `order` (0-based, a
// permutation), with a garbage collection after each: list(intact, before,
// after), intact[k] whether every result still held after the k-th release
// keeps its own value, and the depths before the first result and after
// the last release.
extern "C" SEXP MarTideForecast_view_release_order(SEXP x, SEXP order) {
  return mar::guarded_entry([&] {
    mar::QuantView v(x);
    const int n = static_cast<int>(XLENGTH(order));
    const int* o = INTEGER(order);
    const int before = protect_depth();
    std::vector<mar::QuantResult> results;
    for (int k = 0; k < n; ++k) {
      results.push_back(mar::QuantResult(v, 2));
      results.back()(v.maxquant(), v.maxyr(), 1, 1, 1, 2) = k + 1;
    }
    std::vector<bool> intact(n);
    for (int step = 0; step < n; ++step) {
      results[o[step]] = mar::QuantResult();
      mar::r_call([] {
        R_gc();
        return R_NilValue;
      });
      bool ok = true;
      for (int k = 0; k < n; ++k) {
        const bool held = results[k].InitFlag();
        if (held && results[k](v.maxquant(), v.maxyr(), 1, 1, 1, 2) != k + 1) ok = false;
      }
      intact[step] = ok;
    }
    const int after = protect_depth();
    mar::ProtectScope protect;
    SEXP out = named_list(protect, {"intact", "before", "after"});
    SEXP flags = mar::alloc_vector(LGLSXP, n);
    set(out, 0, flags);
    for (int k = 0; k < n; ++k) LOGICAL(flags)[k] = intact[k];
    set(out, 1, int_scalar(before));
    set(out, 2, int_scalar(after));
    return out;
  });
}

// Views and results moved by construction and by assignment:
// list(source, moved, assigned, values, object, result_source, result,
// result_value, from_vector), the flags of a view after it was moved from
// and of the views it went to, the values the last one reads, whether it
// reads x itself, the flags of a result moved from and moved to, what the
// last one's Return() gives after a write of 5 at the last element, and
// the flags of two views held in a vector.
extern "C" SEXP MarTideForecast_view_moves(SEXP x) {
  return mar::guarded_entry([&] {
    mar::QuantView a(x);
    mar::QuantView b(std::move(a));
    mar::QuantView c;
    c = std::move(b);
    mar::ProtectScope protect;
    SEXP out = named_list(protect, {"source", "moved", "assigned", "values", "object",
                                    "source_bounds", "result_source", "result",
                                    "result_value", "from_vector"});
    set(out, 0, logical_scalar(a.InitFlag()));
    set(out, 1, logical_scalar(b.InitFlag()));
    set(out, 2, logical_scalar(c.InitFlag()));
    if (c.InitFlag()) set(out, 3, values_of(c, c.niters(), 0));
    set(out, 4, logical_scalar(c.object() == x));
    set(out, 5, bounds_of(a));
    mar::QuantResult r(c, c.niters());
    mar::QuantResult s(std::move(r));
    mar::QuantResult t;
    t = std::move(s);
    set(out, 6, logical_scalar(r.InitFlag() || s.InitFlag()));
    set(out, 7, logical_scalar(t.InitFlag()));
    if (t.InitFlag()) t(t.maxquant(), t.maxyr(), t.nunits(), t.nseasons(), t.nareas(), t.niters()) = 5;
    set(out, 8, t.Return());
    std::vector<mar::QuantView> views;
    views.push_back(mar::QuantView(x));
    views.push_back(mar::QuantView(x));
    SEXP flags = mar::alloc_vector(LGLSXP, 3);
    set(out, 9, flags);
    LOGICAL(flags)[0] = views[0].InitFlag();
    LOGICAL(flags)[1] = views[1].InitFlag();
    LOGICAL(flags)[2] = views[0].object() == x;
    return out;
  });
}

// `times` rounds of a view of x move-assigned over a view of y, both
// holding values of their own when their data are integers: the count of
// rounds after which the target reads x and the source is empty. The
// values the target held are released by the assignment, or lost.
extern "C" SEXP MarTideForecast_view_move_over(SEXP x, SEXP y, SEXP times) {
  return mar::guarded_entry([&] {
    const int n = int_arg(times, 1);
    int moved = 0;
    for (int k = 0; k < n; ++k) {
      mar::QuantView source(x);
      mar::QuantView target(y);
      target = std::move(source);
      if (target.InitFlag() && target.object() == x && !source.InitFlag()) ++moved;
    }
    return int_scalar(moved);
  });
}
