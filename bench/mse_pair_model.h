// One year of one iteration of the operating model that bench/mse_pair.R
// runs twice: on MarTide (bench/mse_pair_mar.cpp, a working stock and a
// working survey index written through mar::WorkingQuant) and on plain
// arrays (bench/mse_pair_plain.cpp, REAL() pointers into a list). Both
// steps call this code, so the two runs do the same arithmetic in the same
// order and their numbers agree exactly.
//
// The model: numbers at age N, natural mortality M, selectivity sel, weight
// wt and maturity mat at age; a survey of the ages first to last, observed
// at the start of the year, index = q N dev; fishing at F = fm sel, where fm
// is given (a historical year) or the multiplier whose catch weight is the
// TAC (a projection year), found by Newton's method; Baranov catch;
// Ricker recruits ra S exp(-rb S) dev from the spawning biomass S at the
// start of the year; survivors one age older, the last age a plus group.
#ifndef MSE_PAIR_MODEL_H
#define MSE_PAIR_MODEL_H

#include <cmath>

namespace pair_model {

// What every iteration of a year shares: the biology of the year (ages
// apart by one) and the survey's ages, as positions among the ages.
struct Year {
  int na;
  const double* m;
  const double* wt;   // stock and catch weight
  const double* mat;
  const double* sel;
  double ra, rb;      // Ricker
  int survey_first, survey_last;
  const double* q;    // the survey's catchability at its ages
  double fmax;        // the largest multiplier a TAC may ask for
};

// One iteration's values of the year: the numbers `n`, and where the step
// writes F, the catch at age, the survey index and the next year's numbers
// (nullptr in the last year).
struct Lane {
  const double* n;
  double* f;
  double* c;
  double* index;
  double* next;
};

// Catch weight at multiplier fm, and its derivative in fm.
inline double catch_weight(const Year& y, const double* n, double fm, double* slope) {
  double total = 0, d = 0;
  for (int a = 0; a < y.na; ++a) {
    const double f = fm * y.sel[a], z = f + y.m[a], e = std::exp(-z);
    if (z == 0) continue;
    total += f / z * n[a] * (1 - e) * y.wt[a];
    d += y.sel[a] * n[a] * y.wt[a] * (y.m[a] / (z * z) * (1 - e) + f / z * e);
  }
  *slope = d;
  return total;
}

// The multiplier whose catch weight is tac, within 0 to fmax.
inline double solve_f(const Year& y, const double* n, double tac) {
  if (!(tac > 0)) return 0;
  double slope;
  if (catch_weight(y, n, y.fmax, &slope) <= tac) return y.fmax;
  double fm = 0.3;
  for (int k = 0; k < 30; ++k) {
    const double g = catch_weight(y, n, fm, &slope) - tac;
    double next = slope > 0 ? fm - g / slope : y.fmax;
    if (next < 0) next = fm / 2;
    if (next > y.fmax) next = (fm + y.fmax) / 2;
    const bool done = std::fabs(next - fm) <= 1e-12 * fm;
    fm = next;
    if (done) break;
  }
  return fm;
}

// The year of one iteration: the survey from this year's numbers, fishing at
// multiplier fm (or, with fm < 0, at the one that takes tac), the catch,
// and the next year's numbers from rdev. Returns the catch weight; writes
// the spawning biomass at the start of the year into *ssb.
inline double step_iteration(const Year& y, const Lane& l, const double* survey_dev,
                             double fm, double tac, double rdev, double* ssb) {
  for (int a = y.survey_first, k = 0; a <= y.survey_last; ++a, ++k)
    l.index[k] = y.q[k] * l.n[a] * survey_dev[k];
  if (fm < 0) fm = solve_f(y, l.n, tac);
  double s = 0, total = 0, last = 0;
  for (int a = 0; a < y.na; ++a) s += l.n[a] * y.wt[a] * y.mat[a];
  for (int a = y.na - 1; a >= 0; --a) {
    const double f = fm * y.sel[a], z = f + y.m[a], e = std::exp(-z);
    const double c = z == 0 ? 0 : f / z * l.n[a] * (1 - e);
    l.f[a] = f;
    l.c[a] = c;
    total += c * y.wt[a];
    if (l.next == nullptr) continue;
    // Ages from the last down: the plus group takes the last age's
    // survivors before the age below it is written.
    const double survivors = l.n[a] * e;
    if (a == y.na - 1) last = survivors;
    else l.next[a + 1] = a + 1 == y.na - 1 ? survivors + last : survivors;
  }
  if (l.next != nullptr) l.next[0] = y.ra * s * std::exp(-y.rb * s) * rdev;
  *ssb = s;
  return total;
}

}  // namespace pair_model

#endif
