// Catch-target forecast of a stock, on the MarTide classes.
//
// The storage tree keeps the iterations of one (age, year, unit, season,
// area) together in one block at its bottom. Every loop below therefore runs
// over the iterations innermost and reaches each block through its pointer
// once, instead of walking the whole tree through operator() for every
// value. The R function forecast() checks the input before it comes here:
// every slot has the ages and years of "stock.n", one unit, season and area,
// and one iteration or as many as the forecast. The slots it writes are
// widened to every iteration here.
#include <MarTide.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Newton stops when the catch weight is this close to the target, relative
// to it, or after this many steps.
constexpr double kTolerance = 1e-10;
constexpr int kMaxSteps = 100;

// The iterations of one (age, year) of a slot. A slot with one iteration
// serves every iteration: its stride is 0.
struct Iters {
  const double* values;
  int stride;
  double operator[](int iter) const { return values[iter * stride]; }
};

Iters iters(MarQuant& q, int age, int year) {
  return {&q(age, year, 1, 1, 1, 1), q.niters() == 1 ? 0 : 1};
}

// Writable iterations of an output slot, which has them all.
double* block(MarQuant& q, int age, int year) { return &q(age, year, 1, 1, 1, 1); }

// Catch weight and its derivative in the multiplier, summed over ages, for
// the iterations still being solved, by the terms of the R version.
struct CatchWeight {
  int nages, niters;
  const double* bw;  // numbers times catch weight, ages x iterations
  const double* h;   // harvest pattern, ages x iterations
  const double* m;   // natural mortality, ages x iterations

  void operator()(const std::vector<int>& active, const std::vector<double>& x,
                  std::vector<double>& w, std::vector<double>& dw) const {
    const int nactive = static_cast<int>(active.size());
    for (int k = 0; k < nactive; ++k) w[k] = dw[k] = 0.0;
    for (int a = 0; a < nages; ++a) {
      const std::size_t at = static_cast<std::size_t>(a) * niters;
      const double* bwa = bw + at;
      const double* ha = h + at;
      const double* ma = m + at;
      for (int k = 0; k < nactive; ++k) {
        const int i = active[k];
        const double f = ha[i] * x[i];
        const double z = f + ma[i];
        const double s = -std::expm1(-z);  // 1 - exp(-z), exact for small z
        double ratio = 0, slope = ha[i];   // no mortality: the catch grows like h x
        if (z != 0) {
          const double inv = 1 / z;
          ratio = f * inv;
          slope = ha[i] * (ma[i] * inv * inv * s + ratio * (1 - s));
        }
        w[k] += bwa[i] * ratio * s;
        dw[k] += bwa[i] * slope;
      }
    }
  }
};

// The multipliers of one year, per iteration. On entry x holds the previous
// year's, which start Newton where they lie inside (0, cap): from one year to
// the next a multiplier changes little, and a close start saves steps. A
// zero target gives 0, NA in the target or in the inputs gives NA, and a
// target out of reach gives the cap. A Newton step that leaves the bracket
// [lo, hi] is replaced by the cap, the first time it overshoots towards it
// (which shows whether the target is in reach, without an evaluation at the
// cap for every target), and by bisection otherwise. Each iteration leaves
// the loop as soon as it has converged.
void solve(const CatchWeight& weight, const double* target, int target_stride,
           const std::vector<double>& cap, std::vector<double>& x) {
  const int niters = weight.niters;
  std::vector<int> active;
  std::vector<double> lo(niters, 0.0), hi(cap), w(niters), dw(niters);
  std::vector<char> cap_tried(niters, 0);
  for (int i = 0; i < niters; ++i) {
    const double t = target[i * target_stride];
    const double previous = x[i];
    x[i] = NA_REAL;
    if (t == 0) {
      x[i] = 0;
    } else if (t > 0 && !std::isnan(cap[i])) {
      x[i] = previous > 0 && previous < cap[i] ? previous : std::fmin(1.0, cap[i] / 2);
      active.push_back(i);
    }
  }

  for (int step = 0; step < kMaxSteps && !active.empty(); ++step) {
    weight(active, x, w, dw);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < active.size(); ++k) {
      const int i = active[k];
      const double t = target[i * target_stride];
      const double r = w[k] - t;
      if (std::isnan(r)) {  // NA among the inputs
        x[i] = NA_REAL;
        continue;
      }
      bool done = std::fabs(r) <= kTolerance * t;
      if (r > 0) {
        hi[i] = x[i];
      } else {
        lo[i] = x[i];
        done = done || x[i] == cap[i];  // out of reach: the cap
      }
      double next = x[i] - r / dw[k];
      if (!(next > lo[i] && next < hi[i])) {
        if (next >= hi[i] && hi[i] == cap[i] && !cap_tried[i]) {
          next = cap[i];
          cap_tried[i] = 1;
        } else {
          next = (lo[i] + hi[i]) / 2;
        }
      }
      done = done || hi[i] - lo[i] <= 4 * DBL_EPSILON * hi[i];
      if (done) continue;  // x[i] keeps the point just evaluated
      x[i] = next;
      active[kept++] = i;
    }
    active.resize(kept);
  }
}

// The forecast itself, on a stock whose shapes forecast() has checked.
class Forecast {
 public:
  Forecast(MarStock& stock, MarQuant& target, double max_f, MarQuant& ssb,
           MarQuant& mult)
      : s_(stock), target_(target), ssb_(ssb), mult_(mult),
        minage_(stock.stock_n.minquant()), maxage_(stock.stock_n.maxquant()),
        nages_(maxage_ - minage_ + 1), niters_(stock.stock_n.niters()),
        plusgroup_(stock.plusgrp == maxage_),
        h_(offset(nages_)), bw_(offset(nages_)), m_(offset(nages_)),
        e_(offset(nages_)), cap_(niters_), x_(niters_, NA_REAL) {
    pattern(target.minyr(), max_f);
  }

  void run() {
    const int first = target_.minyr(), last = target_.maxyr();
    for (int year = first; year <= last; ++year) {
      prepare(year);
      const Iters t = iters(target_, target_.minquant(), year);
      solve(CatchWeight{nages_, niters_, bw_.data(), h_.data(), m_.data()},
            t.values, t.stride, cap_, x_);
      double* mult = block(mult_, mult_.minquant(), year);
      for (int i = 0; i < niters_; ++i) mult[i] = x_[i];
      apply(year);
      if (year < s_.stock_n.maxyr()) survive(year);
    }
    if (last < s_.stock_n.maxyr()) biomass(last + 1);
  }

 private:
  // The harvest pattern is read once, before the first year's harvest is
  // overwritten, and the cap with it: no age exceeds max_f.
  void pattern(int year, double max_f) {
    for (int i = 0; i < niters_; ++i) cap_[i] = 0;
    for (int a = 0; a < nages_; ++a) {
      const Iters h = iters(s_.harvest, minage_ + a, year);
      for (int i = 0; i < niters_; ++i) {
        const double v = h[i];
        h_[offset(a) + i] = v;
        if (std::isnan(v) || std::isnan(cap_[i])) cap_[i] = NA_REAL;
        else if (v > cap_[i]) cap_[i] = v;
      }
    }
    for (int i = 0; i < niters_; ++i)
      if (!std::isnan(cap_[i])) cap_[i] = cap_[i] > 0 ? max_f / cap_[i] : 0;
  }

  // What Newton reads and does not change within a year is gathered once:
  // numbers times catch weight, and natural mortality.
  void prepare(int year) {
    for (int a = 0; a < nages_; ++a) {
      const Iters n = iters(s_.stock_n, minage_ + a, year);
      const Iters cw = iters(s_.catch_wt, minage_ + a, year);
      const Iters m = iters(s_.m, minage_ + a, year);
      double* bw = &bw_[offset(a)];
      double* ma = &m_[offset(a)];
      for (int i = 0; i < niters_; ++i) {
        bw[i] = n[i] * cw[i];
        ma[i] = m[i];
      }
    }
  }

  // Harvest, catch in numbers and weight, total and spawning biomass of a
  // year, from its multipliers.
  void apply(int year) {
    double* catch_total = block(s_.catch_, s_.catch_.minquant(), year);
    double* ssb = block(ssb_, ssb_.minquant(), year);
    for (int i = 0; i < niters_; ++i) catch_total[i] = ssb[i] = 0;
    for (int a = 0; a < nages_; ++a) {
      const int age = minage_ + a;
      const Iters n = iters(s_.stock_n, age, year);
      const Iters cw = iters(s_.catch_wt, age, year);
      const Iters sw = iters(s_.stock_wt, age, year);
      const Iters mat = iters(s_.mat, age, year);
      const Iters hs = iters(s_.harvest_spwn, age, year);
      const Iters ms = iters(s_.m_spwn, age, year);
      double* harvest = block(s_.harvest, age, year);
      double* catch_n = block(s_.catch_n, age, year);
      const double* h = &h_[offset(a)];
      const double* m = &m_[offset(a)];
      double* e = &e_[offset(a)];
      for (int i = 0; i < niters_; ++i) {
        const double f = h[i] * x_[i];
        const double z = f + m[i];
        const double ratio = z == 0 ? 0 : f / z;
        const double s = -std::expm1(-z);
        // The survival exp(-z), kept for survive(): 1 - s is exact to the
        // last bit of 1, which is ample for the mortalities that maxF allows.
        e[i] = 1 - s;
        const double c = n[i] * ratio * s;
        harvest[i] = f;
        catch_n[i] = c;
        catch_total[i] += c * cw[i];
        ssb[i] += n[i] * sw[i] * mat[i] * std::exp(-(hs[i] * f + ms[i] * m[i]));
      }
    }
    biomass(year);
  }

  // Survivors of a year to the next age of the next year. The first age of
  // the next year keeps its recruitment; the last age's survivors join the
  // last age when it is a plus group and die out otherwise.
  void survive(int year) {
    for (int a = 0; a < nages_; ++a) {
      const int age = minage_ + a;
      const bool last = age == maxage_;
      if (last && !plusgroup_) break;
      const double* n = block(s_.stock_n, age, year);
      const double* e = &e_[offset(a)];
      double* next = block(s_.stock_n, last ? age : age + 1, year + 1);
      for (int i = 0; i < niters_; ++i) {
        const double survivors = n[i] * e[i];
        next[i] = last ? next[i] + survivors : survivors;
      }
    }
  }

  void biomass(int year) {
    double* total = block(s_.stock, s_.stock.minquant(), year);
    for (int i = 0; i < niters_; ++i) total[i] = 0;
    for (int a = 0; a < nages_; ++a) {
      const Iters n = iters(s_.stock_n, minage_ + a, year);
      const Iters sw = iters(s_.stock_wt, minage_ + a, year);
      for (int i = 0; i < niters_; ++i) total[i] += n[i] * sw[i];
    }
  }

  // Where age a starts in the per-age work arrays.
  std::size_t offset(int a) const { return static_cast<std::size_t>(a) * niters_; }

  MarStock& s_;
  MarQuant& target_;
  MarQuant& ssb_;
  MarQuant& mult_;
  const int minage_, maxage_, nages_, niters_;
  const bool plusgroup_;
  // Per age and iteration: harvest pattern, numbers times catch weight,
  // natural mortality and survival of the year; per iteration: the cap and
  // the multiplier.
  std::vector<double> h_, bw_, m_, e_, cap_, x_;
};

// Whether q holds the ages and years of stock.n (one quant for a total),
// one unit, season and area, and one iteration or niters.
bool fits(MarQuant& q, MarQuant& n, bool total, int niters) {
  return q.InitFlag() && q.minyr() == n.minyr() && q.maxyr() == n.maxyr() &&
         (total ? q.minquant() == q.maxquant()
                : q.minquant() == n.minquant() && q.maxquant() == n.maxquant()) &&
         q.nunits() == 1 && q.nseasons() == 1 && q.nareas() == 1 &&
         (q.niters() == 1 || q.niters() == niters);
}

// The forecast's iterations, after a check of every shape it relies on.
// forecast() checks its input in R and says how to mend it; this keeps a
// direct .Call with other shapes from reading or writing out of bounds.
int checked_iterations(MarStock& s, MarQuant& t) {
  MarQuant& n = s.stock_n;
  MarQuant* ages[] = {&s.stock_n, &s.catch_n, &s.harvest, &s.m, &s.catch_wt,
                      &s.stock_wt, &s.mat, &s.harvest_spwn, &s.m_spwn};
  MarQuant* totals[] = {&s.catch_, &s.stock};
  int niters = t.InitFlag() ? t.niters() : 1;
  for (MarQuant* q : ages)
    if (q->InitFlag() && q->niters() > niters) niters = q->niters();
  for (MarQuant* q : totals)
    if (q->InitFlag() && q->niters() > niters) niters = q->niters();
  bool ok = n.InitFlag() && n.maxquant() > n.minquant() && t.InitFlag() &&
            t.minquant() == t.maxquant() && t.minyr() >= n.minyr() &&
            t.maxyr() <= n.maxyr() && t.nunits() == 1 && t.nseasons() == 1 &&
            t.nareas() == 1 && (t.niters() == 1 || t.niters() == niters);
  for (MarQuant* q : ages) ok = ok && fits(*q, n, false, niters);
  for (MarQuant* q : totals) ok = ok && fits(*q, n, true, niters);
  if (!ok)
    throw std::invalid_argument(
        "the stock or target does not fit the forecast; call forecast()");
  return niters;
}

// Gives a slot that the forecast writes all its iterations. A slot read with
// one iteration served every iteration, and each of them starts from its
// values.
void widen(MarQuant& q, int niters) {
  if (q.niters() == niters) return;
  const int minage = q.minquant(), maxage = q.maxquant();
  const int minyr = q.minyr(), maxyr = q.maxyr();
  std::vector<double> values;
  for (int age = minage; age <= maxage; ++age)
    for (int year = minyr; year <= maxyr; ++year) values.push_back(q(age, year, 1, 1, 1, 1));
  q.Init(minage, maxage, minyr, maxyr, 1, 1, 1, niters, 0.0);
  if (!q.InitFlag()) throw std::bad_alloc();
  std::size_t k = 0;
  for (int age = minage; age <= maxage; ++age)
    for (int year = minyr; year <= maxyr; ++year, ++k) {
      double* block = &q(age, year, 1, 1, 1, 1);
      std::fill(block, block + niters, values[k]);
    }
}

}  // namespace

// forecastStock(stock, target, maxF): list(stock, ssb, multiplier).
extern "C" SEXP forecastStock(SEXP stock, SEXP target, SEXP max_f) {
  return mar::guarded_entry([&] {
    MarStock s(stock);
    MarQuant t(target);
    const int niters = checked_iterations(s, t);
    if (!Rf_isReal(max_f) || XLENGTH(max_f) != 1 || !(REAL(max_f)[0] > 0))
      throw std::invalid_argument("maxF must be one positive number");
    for (MarQuant* q : {&s.stock_n, &s.harvest, &s.catch_n, &s.catch_, &s.stock})
      widen(*q, niters);
    MarQuant ssb(1, 1, t.minyr(), t.maxyr(), 1, 1, 1, niters, NA_REAL);
    MarQuant mult(1, 1, t.minyr(), t.maxyr(), 1, 1, 1, niters, NA_REAL);
    Forecast(s, t, REAL(max_f)[0], ssb, mult).run();

    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(VECSXP, 3));
    SET_VECTOR_ELT(out, 0, s.Return());
    SET_VECTOR_ELT(out, 1, ssb.Return());
    SET_VECTOR_ELT(out, 2, mult.Return());
    const char* names[] = {"stock", "ssb", "multiplier"};
    mar::set_attrib(out, R_NamesSymbol, mar::string_vector(names, 3));
    return out;
  });
}
