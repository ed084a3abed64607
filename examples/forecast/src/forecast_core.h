// The catch-target forecast, written once for both ways this package reads
// a stock: views of R's own arrays (forecast.cpp) and the storage tree of
// the MarStock class (forecast_tree.cpp). The algorithm takes the slots as
// accessors `slot(age, year, iter)`, and each file says how such a call
// reaches its values.
//
// Iterations are forecast one after another, each through every year: an
// iteration's own values are all it needs (the multiplier of a year starts
// from that of the year before, the numbers of a year are the survivors of
// the year before). In R's arrays an iteration's values of one slot lie
// together, ages fastest, so each iteration reads and writes a few
// kilobytes in order.
#ifndef MARTIDEFORECAST_FORECAST_CORE_H
#define MARTIDEFORECAST_FORECAST_CORE_H

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <MarTide.h>

namespace forecast {

// Newton stops when the catch weight is this close to the target, relative
// to it, or after this many steps.
constexpr double kTolerance = 1e-10;
constexpr int kMaxSteps = 100;

// Catch weight w and its derivative dw in the multiplier x, summed over
// ages, from numbers times catch weight (bw), the harvest pattern (h) and
// natural mortality (m) at each age.
inline void catch_weight(int nages, const double* bw, const double* h,
                         const double* m, double x, double* w, double* dw) {
  double sum = 0, slope_sum = 0;
  for (int a = 0; a < nages; ++a) {
    const double f = h[a] * x;
    const double z = f + m[a];
    const double s = -std::expm1(-z);  // 1 - exp(-z), exact for small z
    double ratio = 0, slope = h[a];    // no mortality: the catch grows like h x
    if (z != 0) {
      const double inv = 1 / z;
      ratio = f * inv;
      slope = h[a] * (m[a] * inv * inv * s + ratio * (1 - s));
    }
    sum += bw[a] * ratio * s;
    slope_sum += bw[a] * slope;
  }
  *w = sum;
  *dw = slope_sum;
}

// The multiplier of the harvest pattern whose catch weight is the target.
// Newton starts from the previous year's multiplier where it lies inside
// (0, cap): from one year to the next a multiplier changes little. A zero
// target gives 0, NA in the target or in the inputs gives NA, and a target
// out of reach gives the cap. A step that leaves the bracket [lo, hi] is
// replaced by the cap the first time it overshoots towards it (which shows
// whether the target is in reach, without an evaluation at the cap for
// every target), and by bisection otherwise.
inline double solve(int nages, const double* bw, const double* h,
                    const double* m, double target, double cap,
                    double previous) {
  if (target == 0) return 0;
  if (!(target > 0) || std::isnan(cap)) return NA_REAL;
  double x = previous > 0 && previous < cap ? previous : std::fmin(1.0, cap / 2);
  double lo = 0, hi = cap;
  bool cap_tried = false;
  for (int step = 0; step < kMaxSteps; ++step) {
    double w, dw;
    catch_weight(nages, bw, h, m, x, &w, &dw);
    const double r = w - target;
    if (std::isnan(r)) return NA_REAL;  // NA among the inputs
    bool done = std::fabs(r) <= kTolerance * target;
    if (r > 0) {
      hi = x;
    } else {
      lo = x;
      done = done || x == cap;  // out of reach: the cap
    }
    double next = x - r / dw;
    if (!(next > lo && next < hi)) {
      if (next >= hi && hi == cap && !cap_tried) {
        next = cap;
        cap_tried = true;
      } else {
        next = (lo + hi) / 2;
      }
    }
    done = done || hi - lo <= 4 * DBL_EPSILON * hi;
    if (done) return x;  // the point just evaluated
    x = next;
  }
  return x;
}

// The indices a forecast runs over, after the checks below.
struct Bounds {
  int nages;       // ages of stock.n
  int first, last; // forecast years (the target's)
  int maxyr;       // the stock's last year
  bool plusgroup;  // the last age keeps its survivors
  double max_f;
};

// What the forecast reads and writes. `slot.row(year, iter)` gives the
// values of every age of one year and iteration of a slot, `row[k]` the
// value of its k-th age (its only one for a total), read from an In slot
// and written through an Out slot. Years are real years, iterations count
// from 1, and a slot of one iteration serves every iteration. The Out slots
// stock.n, harvest, catch.n, catch and stock hold the input's values when
// the forecast starts; ssb and multiplier are the results of the forecast
// years.
template <class In, class Out>
struct Slots {
  In pattern;  // the harvest whose first forecast year is the pattern
  In catch_wt, stock_wt, m, mat, harvest_spwn, m_spwn, target;
  Out stock_n, harvest, catch_n, catch_total, stock_total, ssb, multiplier;
};

// Per-age values of one iteration and year that Newton reads, or that
// outlive the loop that makes them.
struct Work {
  explicit Work(int nages)
      : h(nages), n(nages), cw(nages), m(nages), bw(nages), e(nages) {}
  std::vector<double> h;   // harvest pattern
  std::vector<double> n;   // numbers at the start of the year
  std::vector<double> cw;  // catch weight
  std::vector<double> m;   // natural mortality
  std::vector<double> bw;  // numbers times catch weight
  std::vector<double> e;   // survival, exp(-z)
};

// Reads what Newton needs of a year. Each row is taken once, outside the
// loops over ages: a row is a local value that the compiler keeps at hand,
// where a slot's own place would be worked out anew after every call of
// exp() or expm1(), which the compiler cannot see into.
template <class In, class Out>
void gather(Slots<In, Out>& s, const Bounds& b, int year, int iter, Work& w) {
  const auto n = s.stock_n.row(year, iter);
  const auto cw = s.catch_wt.row(year, iter);
  const auto m = s.m.row(year, iter);
  for (int a = 0; a < b.nages; ++a) {
    w.n[a] = n[a];
    w.cw[a] = cw[a];
    w.m[a] = m[a];
    w.bw[a] = w.n[a] * w.cw[a];
  }
}

// Total biomass of a year: numbers times stock weights.
template <class In, class Out>
void biomass(Slots<In, Out>& s, const Bounds& b, int year, int iter) {
  const auto n = s.stock_n.row(year, iter);
  const auto sw = s.stock_wt.row(year, iter);
  double total = 0;
  for (int a = 0; a < b.nages; ++a) total += n[a] * sw[a];
  s.stock_total.row(year, iter)[0] = total;
}

// Harvest, catch in numbers and weight, and spawning and total biomass of a
// year from its multiplier x; the survival of each age goes to w.e.
template <class In, class Out>
void apply(Slots<In, Out>& s, const Bounds& b, int year, int iter, double x,
           Work& w) {
  const auto sw = s.stock_wt.row(year, iter);
  const auto mat = s.mat.row(year, iter);
  const auto hs = s.harvest_spwn.row(year, iter);
  const auto ms = s.m_spwn.row(year, iter);
  const auto harvest = s.harvest.row(year, iter);
  const auto catch_n = s.catch_n.row(year, iter);
  double catch_total = 0, ssb = 0;
  for (int a = 0; a < b.nages; ++a) {
    const double f = w.h[a] * x;
    const double z = f + w.m[a];
    const double ratio = z == 0 ? 0 : f / z;
    const double sz = -std::expm1(-z);
    // 1 - sz is exact to the last bit of 1, which is ample for the
    // mortalities that maxF allows.
    w.e[a] = 1 - sz;
    const double c = w.n[a] * ratio * sz;
    harvest[a] = f;
    catch_n[a] = c;
    catch_total += c * w.cw[a];
    ssb += w.n[a] * sw[a] * mat[a] * std::exp(-(hs[a] * f + ms[a] * w.m[a]));
  }
  s.catch_total.row(year, iter)[0] = catch_total;
  s.ssb.row(year, iter)[0] = ssb;
  biomass(s, b, year, iter);
}

// Survivors of a year to the next age of the next year. The first age of
// the next year keeps its recruitment; the last age's survivors join the
// last age when it is a plus group and die out otherwise.
template <class In, class Out>
void survive(Slots<In, Out>& s, const Bounds& b, int year, int iter,
             const Work& w) {
  const auto next = s.stock_n.row(year + 1, iter);
  const int last = b.nages - 1;
  for (int a = 0; a < last; ++a) next[a + 1] = w.n[a] * w.e[a];
  if (b.plusgroup) next[last] += w.n[last] * w.e[last];
}

// The forecast of one iteration through every forecast year.
template <class In, class Out>
void forecast_iteration(Slots<In, Out>& s, const Bounds& b, int iter, Work& w) {
  // The pattern is read before the first year's harvest is overwritten,
  // and the cap with it: no age exceeds max_f.
  const auto pattern = s.pattern.row(b.first, iter);
  double top = 0;
  for (int a = 0; a < b.nages; ++a) {
    const double v = pattern[a];
    w.h[a] = v;
    if (std::isnan(v) || std::isnan(top)) top = NA_REAL;
    else if (v > top) top = v;
  }
  const double cap = std::isnan(top) ? NA_REAL : top > 0 ? b.max_f / top : 0;

  double x = NA_REAL;
  for (int year = b.first; year <= b.last; ++year) {
    gather(s, b, year, iter, w);
    x = solve(b.nages, w.bw.data(), w.h.data(), w.m.data(),
              s.target.row(year, iter)[0], cap, x);
    s.multiplier.row(year, iter)[0] = x;
    apply(s, b, year, iter, x, w);
    if (year < b.maxyr) survive(s, b, year, iter, w);
  }
  // The survivors of the last forecast year fill the year after it.
  if (b.last < b.maxyr) biomass(s, b, b.last + 1, iter);
}

template <class In, class Out>
void run(Slots<In, Out>& s, const Bounds& b, int niters) {
  Work w(b.nages);
  for (int iter = 1; iter <= niters; ++iter) forecast_iteration(s, b, iter, w);
}

// ---------------------------------------------------------------------------
// Checks of the shapes the forecast relies on. forecast() checks its input
// in R and says how to mend it; these keep a direct .Call with other shapes
// from reading or writing out of bounds. Q is MarQuant or mar::QuantView,
// which answer the same bound queries.

// Whether q holds the ages and years of n (one quant for a total), one
// unit, season and area, and one iteration or niters.
template <class Q>
bool fits(Q& q, Q& n, bool total, int niters) {
  return q.InitFlag() && q.minyr() == n.minyr() && q.maxyr() == n.maxyr() &&
         (total ? q.minquant() == q.maxquant()
                : q.minquant() == n.minquant() && q.maxquant() == n.maxquant()) &&
         q.nunits() == 1 && q.nseasons() == 1 && q.nareas() == 1 &&
         (q.niters() == 1 || q.niters() == niters);
}

// The forecast's iterations: the most that a slot or the target holds. n is
// stock.n, ages the slots at age (n among them), totals catch and stock, t
// the target. Throws std::invalid_argument unless every shape fits.
template <class Q, std::size_t A, std::size_t T>
int checked_iterations(Q& n, Q* const (&ages)[A], Q* const (&totals)[T], Q& t) {
  int niters = t.InitFlag() ? t.niters() : 1;
  for (Q* q : ages)
    if (q->InitFlag() && q->niters() > niters) niters = q->niters();
  for (Q* q : totals)
    if (q->InitFlag() && q->niters() > niters) niters = q->niters();
  bool ok = n.InitFlag() && n.maxquant() > n.minquant() && t.InitFlag() &&
            t.minquant() == t.maxquant() && t.minyr() >= n.minyr() &&
            t.maxyr() <= n.maxyr() && t.nunits() == 1 && t.nseasons() == 1 &&
            t.nareas() == 1 && (t.niters() == 1 || t.niters() == niters);
  for (Q* q : ages) ok = ok && fits(*q, n, false, niters);
  for (Q* q : totals) ok = ok && fits(*q, n, true, niters);
  if (!ok)
    throw std::invalid_argument(
        "the stock or target does not fit the forecast; call forecast()");
  return niters;
}

// maxF as the forecast takes it: one positive double.
inline double checked_max_f(SEXP max_f) {
  if (!Rf_isReal(max_f) || XLENGTH(max_f) != 1 || !(mar::real_data(max_f)[0] > 0))
    throw std::invalid_argument("maxF must be one positive number");
  return mar::real_data(max_f)[0];
}

}  // namespace forecast

#endif  // MARTIDEFORECAST_FORECAST_CORE_H
