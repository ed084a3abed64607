// The catch-target forecast, written once for both ways this package reads
// a stock: views of R's own arrays (forecast.cpp) and the storage tree of
// the MarStock class (forecast_tree.cpp). The algorithm takes the slots as
// accessors `slot.lanes(year, iter)`, and each file says how they reach
// their values.
//
// Each iteration is forecast through every year on its own: an iteration's
// own values are all it needs (the multiplier of a year starts from that of
// the year before, the numbers of a year are the survivors of the year
// before). Which iterations go together, and so the order in which memory
// is read, is the traversal's parameter (see run()): in R's arrays an
// iteration's values of one slot lie together, ages fastest, so each
// iteration on its own reads and writes a few kilobytes in order; in the
// storage tree the iterations of one age and year lie together, so a group
// of iterations reads each block in runs.
#ifndef MARTIDEFORECAST_FORECAST_CORE_H
#define MARTIDEFORECAST_FORECAST_CORE_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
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
// natural mortality (m) at each age; the values of age a are element
// a * Stride.
template <int Stride>
inline void catch_weight(int nages, const double* bw, const double* h,
                         const double* m, double x, double* w, double* dw) {
  double sum = 0, slope_sum = 0;
  for (int a = 0; a < nages; ++a) {
    const std::size_t k = static_cast<std::size_t>(a) * Stride;
    const double f = h[k] * x;
    const double z = f + m[k];
    const double s = -std::expm1(-z);  // 1 - exp(-z), exact for small z
    double ratio = 0, slope = h[k];    // no mortality: the catch grows like h x
    if (z != 0) {
      const double inv = 1 / z;
      ratio = f * inv;
      slope = h[k] * (m[k] * inv * inv * s + ratio * (1 - s));
    }
    sum += bw[k] * ratio * s;
    slope_sum += bw[k] * slope;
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
// The values at age are laid out as catch_weight takes them.
template <int Stride>
double solve(int nages, const double* bw, const double* h, const double* m,
             double target, double cap, double previous) {
  if (target == 0) return 0;
  if (!(target > 0) || std::isnan(cap)) return NA_REAL;
  double x = previous > 0 && previous < cap ? previous : std::fmin(1.0, cap / 2);
  double lo = 0, hi = cap;
  bool cap_tried = false;
  for (int step = 0; step < kMaxSteps; ++step) {
    double w, dw;
    catch_weight<Stride>(nages, bw, h, m, x, &w, &dw);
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

// What the forecast reads and writes. `slot.lanes(year, iter)` gives the
// values of one year of a slot for a group of iterations from iter on, and
// its `age(k)` those of its k-th age (its only one for a total): `[l]` is
// the value of iteration iter + l, read from an In slot and written
// through an Out slot. Years are real years, iterations count from 1, and a slot of one
// iteration serves every iteration. The Out slots
// stock.n, harvest, catch.n, catch and stock hold the input's values when
// the forecast starts; ssb and multiplier are the results of the forecast
// years.
template <class In, class Out>
struct Slots {
  In pattern;  // the harvest whose first forecast year is the pattern
  In catch_wt, stock_wt, m, mat, harvest_spwn, m_spwn, target;
  Out stock_n, harvest, catch_n, catch_total, stock_total, ssb, multiplier;
};

// The traversal: iterations are forecast in groups of up to Lanes, each
// group through every year, and within a group every loop over ages runs
// over the group's iterations (its lanes) innermost. Lanes is 1 where a
// slot keeps the ages of one iteration together (R's arrays), and more
// where it keeps the iterations of one age together (the storage tree), so
// that each traversal reads its storage in order. The iterations of a group
// never meet: every iteration gets the same operations in the same order
// whatever the group, and so the same numbers.

// Per-age values of a group's iterations and year that Newton reads, or
// that outlive the loop that makes them. The lanes of an age lie together,
// as the loops over lanes take them, and Newton reads a lane's ages Lanes
// apart.
template <int Lanes>
struct Work {
  explicit Work(int nages)
      : h(size(nages)), n(size(nages)), cw(size(nages)), m(size(nages)),
        bw(size(nages)), e(size(nages)) {}
  static std::size_t size(int nages) {
    return static_cast<std::size_t>(nages) * Lanes;
  }
  // Where age a of lane l lies.
  static std::size_t at(int l, int a) {
    return static_cast<std::size_t>(a) * Lanes + l;
  }
  std::vector<double> h;   // harvest pattern
  std::vector<double> n;   // numbers at the start of the year
  std::vector<double> cw;  // catch weight
  std::vector<double> m;   // natural mortality
  std::vector<double> bw;  // numbers times catch weight
  std::vector<double> e;   // survival, exp(-z)
};

// Reads what Newton needs of a year. Each slot's year is taken once,
// outside the loops over ages: it is a local value that the compiler keeps
// at hand, where a slot's own place would be worked out anew after
// every call of exp() or expm1(), which the compiler cannot see into.
template <int Lanes, class In, class Out>
void gather(Slots<In, Out>& s, const Bounds& b, int year, int iter, int lanes,
            Work<Lanes>& w) {
  const auto n = s.stock_n.lanes(year, iter);
  const auto cw = s.catch_wt.lanes(year, iter);
  const auto m = s.m.lanes(year, iter);
  for (int a = 0; a < b.nages; ++a)
    for (int l = 0; l < lanes; ++l) {
      const std::size_t k = w.at(l, a);
      w.n[k] = n.age(a)[l];
      w.cw[k] = cw.age(a)[l];
      w.m[k] = m.age(a)[l];
      w.bw[k] = w.n[k] * w.cw[k];
    }
}

// Total biomass of a year: numbers times stock weights.
template <int Lanes, class In, class Out>
void biomass(Slots<In, Out>& s, const Bounds& b, int year, int iter, int lanes) {
  const auto n = s.stock_n.lanes(year, iter);
  const auto sw = s.stock_wt.lanes(year, iter);
  const auto out = s.stock_total.lanes(year, iter).age(0);
  double total[Lanes] = {};
  for (int a = 0; a < b.nages; ++a)
    for (int l = 0; l < lanes; ++l) total[l] += n.age(a)[l] * sw.age(a)[l];
  for (int l = 0; l < lanes; ++l) out[l] = total[l];
}

// Harvest, catch in numbers and weight, and spawning and total biomass of a
// year from the multiplier x[l] of each lane; the survival of each age goes
// to w.e.
template <int Lanes, class In, class Out>
void apply(Slots<In, Out>& s, const Bounds& b, int year, int iter, int lanes,
           const double* x, Work<Lanes>& w) {
  const auto sw = s.stock_wt.lanes(year, iter);
  const auto mat = s.mat.lanes(year, iter);
  const auto hs = s.harvest_spwn.lanes(year, iter);
  const auto ms = s.m_spwn.lanes(year, iter);
  const auto harvest = s.harvest.lanes(year, iter);
  const auto catch_n = s.catch_n.lanes(year, iter);
  double catch_total[Lanes] = {}, ssb[Lanes] = {};
  for (int a = 0; a < b.nages; ++a) {
    // Each age's places are local values too, taken before the calls.
    const auto sw_a = sw.age(a), mat_a = mat.age(a), hs_a = hs.age(a);
    const auto ms_a = ms.age(a);
    const auto harvest_a = harvest.age(a);
    const auto catch_n_a = catch_n.age(a);
    for (int l = 0; l < lanes; ++l) {
      const std::size_t k = w.at(l, a);
      const double f = w.h[k] * x[l];
      const double z = f + w.m[k];
      const double ratio = z == 0 ? 0 : f / z;
      const double sz = -std::expm1(-z);
      // 1 - sz is exact to the last bit of 1, which is ample for the
      // mortalities that maxF allows.
      w.e[k] = 1 - sz;
      const double c = w.n[k] * ratio * sz;
      harvest_a[l] = f;
      catch_n_a[l] = c;
      catch_total[l] += c * w.cw[k];
      ssb[l] += w.n[k] * sw_a[l] * mat_a[l] *
                std::exp(-(hs_a[l] * f + ms_a[l] * w.m[k]));
    }
  }
  const auto catch_out = s.catch_total.lanes(year, iter).age(0);
  const auto ssb_out = s.ssb.lanes(year, iter).age(0);
  for (int l = 0; l < lanes; ++l) {
    catch_out[l] = catch_total[l];
    ssb_out[l] = ssb[l];
  }
  biomass<Lanes>(s, b, year, iter, lanes);
}

// Survivors of a year to the next age of the next year. The first age of
// the next year keeps its recruitment; the last age's survivors join the
// last age when it is a plus group and die out otherwise.
template <int Lanes, class In, class Out>
void survive(Slots<In, Out>& s, const Bounds& b, int year, int iter, int lanes,
             const Work<Lanes>& w) {
  const auto next = s.stock_n.lanes(year + 1, iter);
  const int last = b.nages - 1;
  for (int a = 0; a < last; ++a)
    for (int l = 0; l < lanes; ++l) {
      const std::size_t k = w.at(l, a);
      next.age(a + 1)[l] = w.n[k] * w.e[k];
    }
  if (b.plusgroup)
    for (int l = 0; l < lanes; ++l) {
      const std::size_t k = w.at(l, last);
      next.age(last)[l] += w.n[k] * w.e[k];
    }
}

// The forecast of a group of iterations, iter to iter + lanes - 1, through
// every forecast year.
template <int Lanes, class In, class Out>
void forecast_group(Slots<In, Out>& s, const Bounds& b, int iter, int lanes,
                    Work<Lanes>& w) {
  // The pattern is read before the first year's harvest is overwritten,
  // and the cap with it: no age exceeds max_f.
  const auto pattern = s.pattern.lanes(b.first, iter);
  double top[Lanes] = {};
  for (int a = 0; a < b.nages; ++a)
    for (int l = 0; l < lanes; ++l) {
      const double v = pattern.age(a)[l];
      w.h[w.at(l, a)] = v;
      if (std::isnan(v) || std::isnan(top[l])) top[l] = NA_REAL;
      else if (v > top[l]) top[l] = v;
    }
  double cap[Lanes], x[Lanes];
  for (int l = 0; l < lanes; ++l) {
    cap[l] = std::isnan(top[l]) ? NA_REAL : top[l] > 0 ? b.max_f / top[l] : 0;
    x[l] = NA_REAL;
  }

  for (int year = b.first; year <= b.last; ++year) {
    gather<Lanes>(s, b, year, iter, lanes, w);
    const auto target = s.target.lanes(year, iter).age(0);
    const auto mult = s.multiplier.lanes(year, iter).age(0);
    for (int l = 0; l < lanes; ++l) {
      const std::size_t k = w.at(l, 0);
      x[l] = solve<Lanes>(b.nages, &w.bw[k], &w.h[k], &w.m[k], target[l], cap[l], x[l]);
      mult[l] = x[l];
    }
    apply<Lanes>(s, b, year, iter, lanes, x, w);
    if (year < b.maxyr) survive<Lanes>(s, b, year, iter, lanes, w);
  }
  // The survivors of the last forecast year fill the year after it.
  if (b.last < b.maxyr) biomass<Lanes>(s, b, b.last + 1, iter, lanes);
}

// The forecast of every iteration, Lanes at a time.
template <int Lanes, class In, class Out>
void run(Slots<In, Out>& s, const Bounds& b, int niters) {
  static_assert(Lanes >= 1, "a group has at least one iteration");
  Work<Lanes> w(b.nages);
  for (int iter = 1; iter <= niters; iter += Lanes) {
    // A single lane is a constant, so that its loops over lanes go away.
    const int lanes = Lanes == 1 ? 1 : std::min(Lanes, niters - iter + 1);
    forecast_group<Lanes>(s, b, iter, lanes, w);
  }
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
