// Loops over every element of a quant array, through mar::QuantView and
// mar::QuantResult and through plain pointers into R's array, for
// bench/views.R. Each routine runs its loop `reps` times and gives the
// seconds of each run (the loop alone: the view, the result and the output
// array are made before the clock starts) and a checksum of what it
// computed, so that the loops cannot be dropped and the peers can be
// compared.
#include <MarTide.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the compiler from moving work across the runs: memory may have
// changed at this point, as far as it knows.
inline void barrier() { asm volatile("" : : : "memory"); }

struct Extents {
  int nq, ny, nu, ns, na, ni;
};

Extents extents_of(SEXP x) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  const int* d = INTEGER(dim);
  return {d[0], d[1], d[2], d[3], d[4], Rf_length(dim) > 5 ? d[5] : 1};
}

// The seconds of each run, then the checksum. Allocated through the
// library's guarded call: the view routines hold a result meanwhile.
SEXP timings(const std::vector<double>& seconds, double checksum) {
  SEXP out = mar::alloc_vector(REALSXP, static_cast<R_xlen_t>(seconds.size()) + 1);
  for (std::size_t k = 0; k < seconds.size(); ++k) REAL(out)[k] = seconds[k];
  REAL(out)[seconds.size()] = checksum;
  return out;
}

template <typename Loop>
SEXP run(SEXP reps, Loop loop) {
  std::vector<double> seconds(Rf_asInteger(reps));
  double checksum = 0;
  for (double& s : seconds) {
    const Clock::time_point start = Clock::now();
    checksum = loop();
    s = std::chrono::duration<double>(Clock::now() - start).count();
    barrier();
  }
  return timings(seconds, checksum);
}

// The loops themselves, each a function of its own as model code would
// have them, called once per run.
__attribute__((noinline)) double sum_view(const mar::QuantView& v) {
  double sum = 0;
  for (int i = 1; i <= v.niters(); ++i)
    for (int a = 1; a <= v.nareas(); ++a)
      for (int s = 1; s <= v.nseasons(); ++s)
        for (int u = 1; u <= v.nunits(); ++u)
          for (int y = v.minyr(); y <= v.maxyr(); ++y)
            for (int q = v.minquant(); q <= v.maxquant(); ++q)
              sum += v(q, y, u, s, a, i);
  return sum;
}

// Each element's place worked out from the six indices, as a modeller
// writes it for R's array.
inline R_xlen_t place(const Extents& e, int q, int y, int u, int s, int a, int i) {
  return q + static_cast<R_xlen_t>(e.nq) *
                 (y + static_cast<R_xlen_t>(e.ny) *
                          (u + static_cast<R_xlen_t>(e.nu) *
                                   (s + static_cast<R_xlen_t>(e.ns) *
                                            (a + static_cast<R_xlen_t>(e.na) * i))));
}

__attribute__((noinline)) double sum_plain(const double* p, const Extents& e) {
  double sum = 0;
  for (int i = 0; i < e.ni; ++i)
    for (int a = 0; a < e.na; ++a)
      for (int s = 0; s < e.ns; ++s)
        for (int u = 0; u < e.nu; ++u)
          for (int y = 0; y < e.ny; ++y)
            for (int q = 0; q < e.nq; ++q) sum += p[place(e, q, y, u, s, a, i)];
  return sum;
}

__attribute__((noinline)) void scale_view(const mar::QuantView& v, mar::QuantResult& out) {
  for (int i = 1; i <= v.niters(); ++i)
    for (int a = 1; a <= v.nareas(); ++a)
      for (int s = 1; s <= v.nseasons(); ++s)
        for (int u = 1; u <= v.nunits(); ++u)
          for (int y = v.minyr(); y <= v.maxyr(); ++y)
            for (int q = v.minquant(); q <= v.maxquant(); ++q)
              out(q, y, u, s, a, i) = 2 * v(q, y, u, s, a, i);
}

// The same through the rows that ages() gives: the ages of one year lie
// together in both arrays.
__attribute__((noinline)) void scale_rows(const mar::QuantView& v, mar::QuantResult& out) {
  const int nages = v.maxquant() - v.minquant() + 1;
  for (int i = 1; i <= v.niters(); ++i)
    for (int a = 1; a <= v.nareas(); ++a)
      for (int s = 1; s <= v.nseasons(); ++s)
        for (int u = 1; u <= v.nunits(); ++u)
          for (int y = v.minyr(); y <= v.maxyr(); ++y) {
            const double* in = v.ages(y, u, s, a, i);
            double* to = out.ages(y, u, s, a, i);
            for (int k = 0; k < nages; ++k) to[k] = 2 * in[k];
          }
}

__attribute__((noinline)) void scale_plain(const double* p, double* out, const Extents& e) {
  for (int i = 0; i < e.ni; ++i)
    for (int a = 0; a < e.na; ++a)
      for (int s = 0; s < e.ns; ++s)
        for (int u = 0; u < e.nu; ++u)
          for (int y = 0; y < e.ny; ++y)
            for (int q = 0; q < e.nq; ++q) {
              const R_xlen_t k = place(e, q, y, u, s, a, i);
              out[k] = 2 * p[k];
            }
}

}  // namespace

// The sum of every element, through a view.
extern "C" SEXP view_sum(SEXP x, SEXP reps) {
  return mar::guarded_entry([&] {
    const mar::QuantView v(x);
    return run(reps, [&] { return sum_view(v); });
  });
}

// The same sum through R's pointer.
extern "C" SEXP plain_sum(SEXP x, SEXP reps) {
  const Extents e = extents_of(x);
  const double* p = REAL(x);
  return run(reps, [&] { return sum_plain(p, e); });
}

// Twice every element into a result shaped like the view.
extern "C" SEXP view_scale(SEXP x, SEXP reps) {
  return mar::guarded_entry([&] {
    const mar::QuantView v(x);
    mar::QuantResult out(v, v.niters());
    return run(reps, [&] {
      scale_view(v, out);
      return out(v.maxquant(), v.maxyr(), v.nunits(), v.nseasons(), v.nareas(), v.niters());
    });
  });
}

// The same through rows.
extern "C" SEXP rows_scale(SEXP x, SEXP reps) {
  return mar::guarded_entry([&] {
    const mar::QuantView v(x);
    mar::QuantResult out(v, v.niters());
    return run(reps, [&] {
      scale_rows(v, out);
      return out(v.maxquant(), v.maxyr(), v.nunits(), v.nseasons(), v.nareas(), v.niters());
    });
  });
}

// The same loop written where the view and the result are made, as an
// entry point usually has them: both are local objects here, not
// references, so the compiler knows that their bounds and strides stay put
// while the loop writes, and keeps each loop's part of the element's place
// outside the loops within it.
extern "C" SEXP local_scale(SEXP x, SEXP reps) {
  return mar::guarded_entry([&] {
    const mar::QuantView v(x);
    mar::QuantResult out(v, v.niters());
    std::vector<double> seconds(Rf_asInteger(reps));
    for (double& t : seconds) {
      const Clock::time_point start = Clock::now();
      for (int i = 1; i <= v.niters(); ++i)
        for (int a = 1; a <= v.nareas(); ++a)
          for (int s = 1; s <= v.nseasons(); ++s)
            for (int u = 1; u <= v.nunits(); ++u)
              for (int y = v.minyr(); y <= v.maxyr(); ++y)
                for (int q = v.minquant(); q <= v.maxquant(); ++q)
                  out(q, y, u, s, a, i) = 2 * v(q, y, u, s, a, i);
      t = std::chrono::duration<double>(Clock::now() - start).count();
      barrier();
    }
    return timings(seconds, out(v.maxquant(), v.maxyr(), v.nunits(),
                                v.nseasons(), v.nareas(), v.niters()));
  });
}

// The same into a new R array through pointers.
extern "C" SEXP plain_scale(SEXP x, SEXP reps) {
  const Extents e = extents_of(x);
  const double* p = REAL(x);
  SEXP result = PROTECT(Rf_allocVector(REALSXP, XLENGTH(x)));
  double* out = REAL(result);
  SEXP t = run(reps, [&] {
    scale_plain(p, out, e);
    return out[XLENGTH(x) - 1];
  });
  UNPROTECT(1);
  return t;
}
