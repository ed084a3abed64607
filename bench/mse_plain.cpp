// The plain reference that the example MSE (examples/mse) is timed against:
// the yearly step of its operating model written as plain C++ on R's own
// arrays, through REAL() pointers, with no class library. bench/mse.R drives
// it from R over a list of plain arrays that the year loop writes in place.
//
// plain_mse_step(x, year, f, pars, dev) works on the list x of
//   N, F, C   ages x years x iterations (R's order: ages fastest),
//   I         survey ages x years x iterations,
//   catch, ssb, fbar, rdev  years x iterations,
// and writes, for the 1-based year y and every iteration: the survey's
// index of year y, q N dev at its ages (dev: survey ages x iterations); F of
// year y from
// f (ages, for every iteration, or ages x iterations), its fbar, C and
// catch from N and F; unless y is the last year, N of year y + 1
// (Beverton-Holt recruitment from ssb of year y times rdev of year y + 1,
// survivors to the next age, and a plus group) and ssb of year y + 1.
// pars = c(M, a, b, first and last fbar age as 1-based positions, first
// and last survey age as 1-based positions) followed by wt and mat at age
// and q at the survey's ages.
//
// The arrays are written where they lie: a list element that R holds
// elsewhere too would change under its other holder, so the step refuses
// shared arrays (the R loop keeps every array referenced once).
#include <cmath>
#include <cstring>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace {

// Iterations worked on together: their exp() calls are independent, so the
// processor overlaps them, where one iteration's few ages leave it waiting
// on each call's latency.
constexpr int kBlock = 16;

SEXP element(SEXP x, const char* name) {
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(x); ++k)
    if (std::strcmp(CHAR(STRING_ELT(names, k)), name) == 0) {
      SEXP v = VECTOR_ELT(x, k);
      if (TYPEOF(v) != REALSXP) Rf_error("x$%s must be a double array", name);
      return v;
    }
  Rf_error("x has no element '%s'", name);
}

double* writable(SEXP x, const char* name) {
  SEXP v = element(x, name);
  if (MAYBE_SHARED(v)) Rf_error("x$%s is shared: it would change under its other holder", name);
  return REAL(v);
}

}  // namespace

extern "C" SEXP plain_mse_step(SEXP x, SEXP year_, SEXP f_, SEXP pars_, SEXP dev_) {
  SEXP dim = Rf_getAttrib(element(x, "N"), R_DimSymbol);
  const int na = INTEGER(dim)[0], ny = INTEGER(dim)[1], ni = INTEGER(dim)[2];
  if (na < 2) Rf_error("the model needs two or more ages");
  const int y = Rf_asInteger(year_) - 1;
  if (y < 0 || y >= ny) Rf_error("year %d is outside 1 to %d", y + 1, ny);
  if (TYPEOF(pars_) != REALSXP || XLENGTH(pars_) < 7 + 2 * na)
    Rf_error("pars must hold M, a, b, the fbar and survey ages, wt, mat and q");
  const int survey_first = static_cast<int>(REAL(pars_)[5]) - 1;
  const int survey_last = static_cast<int>(REAL(pars_)[6]) - 1;
  if (survey_first < 0 || survey_last < survey_first || survey_last >= na)
    Rf_error("the survey ages are outside the ages");
  const int ns = survey_last - survey_first + 1;
  if (XLENGTH(pars_) != 7 + 2 * na + ns)
    Rf_error("pars must hold M, a, b, the fbar and survey ages, wt, mat and q");
  if (TYPEOF(f_) != REALSXP || (XLENGTH(f_) != na && XLENGTH(f_) != static_cast<R_xlen_t>(na) * ni))
    Rf_error("f must hold the ages, or ages x iterations");
  const R_xlen_t cells = static_cast<R_xlen_t>(na) * ny * ni;
  const char* arrays[] = {"N", "F", "C"};
  for (const char* name : arrays)
    if (XLENGTH(element(x, name)) != cells) Rf_error("x$%s is not ages x years x iterations", name);
  const char* rows[] = {"catch", "ssb", "fbar", "rdev"};
  for (const char* name : rows)
    if (XLENGTH(element(x, name)) != static_cast<R_xlen_t>(ny) * ni)
      Rf_error("x$%s is not years x iterations", name);

  if (XLENGTH(element(x, "I")) != static_cast<R_xlen_t>(ns) * ny * ni)
    Rf_error("x$I is not survey ages x years x iterations");
  if (TYPEOF(dev_) != REALSXP || XLENGTH(dev_) != static_cast<R_xlen_t>(ns) * ni)
    Rf_error("dev must hold survey ages x iterations");
  double* N = writable(x, "N");
  double* I = writable(x, "I");
  double* C = writable(x, "C");
  double* catch_total = writable(x, "catch");
  double* ssb = writable(x, "ssb");
  double* fbar = writable(x, "fbar");
  double* F = writable(x, "F");
  const double* f_in = REAL(f_);
  const R_xlen_t f_per = XLENGTH(f_) == na ? 0 : na;
  const double* rdev = REAL(element(x, "rdev"));
  const double* pars = REAL(pars_);
  const double M = pars[0], a = pars[1], b = pars[2];
  const int fbar_first = static_cast<int>(pars[3]) - 1, fbar_last = static_cast<int>(pars[4]) - 1;
  if (fbar_first < 0 || fbar_last < fbar_first || fbar_last >= na) Rf_error("the fbar ages are outside the ages");
  const double* wt = pars + 7;
  const double* mat = pars + 7 + na;
  const double* q = pars + 7 + 2 * na;
  const R_xlen_t per = static_cast<R_xlen_t>(na) * ny;
  const bool next = y + 1 < ny;

  // The survey, at the start of the year.
  const double* dev = REAL(dev_);
  for (int i = 0; i < ni; ++i) {
    const double* n = N + i * per + static_cast<R_xlen_t>(y) * na + survey_first;
    double* out = I + (static_cast<R_xlen_t>(i) * ny + y) * ns;
    const double* d = dev + static_cast<R_xlen_t>(i) * ns;
    for (int k = 0; k < ns; ++k) out[k] = q[k] * n[k] * d[k];
  }

  double e[kBlock], catch_sum[kBlock], s_next[kBlock], f_sum[kBlock];
  for (int i0 = 0; i0 < ni; i0 += kBlock) {
    const int lanes = ni - i0 < kBlock ? ni - i0 : kBlock;
    for (int l = 0; l < lanes; ++l) catch_sum[l] = 0, s_next[l] = 0, f_sum[l] = 0;
    // Ages from the last down, so that age a + 1 of the next year is
    // written after age a + 1 of this year has been read; the plus group
    // starts from the survivors of the last age.
    double survivors_last[kBlock];
    for (int age = na - 1; age >= 0; --age) {
      for (int l = 0; l < lanes; ++l) {
        const R_xlen_t at = (i0 + l) * per + static_cast<R_xlen_t>(y) * na + age;
        const double f = f_in[(i0 + l) * f_per + age], z = f + M, n = N[at];
        F[at] = f;
        if (age >= fbar_first && age <= fbar_last) f_sum[l] += f;
        e[l] = std::exp(-z);
        const double c = z == 0 ? 0 : f / z * n * (1 - e[l]);
        C[at] = c;
        catch_sum[l] += c * wt[age];
        if (!next) continue;
        const double s = n * e[l];
        if (age == na - 1) {
          survivors_last[l] = s;
        } else if (age == na - 2) {
          N[at + na + 1] = s + survivors_last[l];
          s_next[l] += N[at + na + 1] * wt[age + 1] * mat[age + 1];
        } else {
          N[at + na + 1] = s;
          s_next[l] += s * wt[age + 1] * mat[age + 1];
        }
      }
    }
    for (int l = 0; l < lanes; ++l) {
      const R_xlen_t row = static_cast<R_xlen_t>(i0 + l) * ny + y;
      catch_total[row] = catch_sum[l];
      fbar[row] = f_sum[l] / (fbar_last - fbar_first + 1);
      if (!next) continue;
      const double s = ssb[row];
      const double r = a * s / (b + s) * rdev[row + 1];
      N[(i0 + l) * per + static_cast<R_xlen_t>(y + 1) * na] = r;
      ssb[row + 1] = s_next[l] + r * wt[0] * mat[0];
    }
  }
  return R_NilValue;
}
