// The plain twin's yearly step (bench/mse_pair.R): the operating model of
// mse_pair_model.h on a list of plain arrays, through REAL() pointers.
//
// pair_plain_step(x, year, fm, tac, dev, rdev, pars) works on the list x of
//   N, F, C  ages x years x iterations (R's order: ages fastest),
//   I        survey ages x years x iterations,
//   catch, ssb  years x iterations,
// for the 1-based year `year` of every iteration: the survey of the year,
// fishing at the multiplier fm (one number; NA for the multiplier that
// takes the TAC, tac, one per iteration), F, C and the catch weight, the
// spawning biomass, and unless it is the last year the next year's N
// (recruitment multipliers rdev, one per iteration). dev holds the survey's
// multipliers of the year, survey ages x iterations. pars = c(ra, rb,
// first and last survey age as 1-based positions, fmax) followed by M, wt,
// mat and sel at age and q at the survey's ages.
//
// The arrays are written where they lie; a list element that R holds
// elsewhere too would change under its other holder, so shared arrays are
// refused (the R loop keeps every array referenced once).
#include <cstring>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "mse_pair_model.h"

namespace {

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

double* writable(SEXP x, const char* name, R_xlen_t length) {
  SEXP v = element(x, name);
  if (MAYBE_SHARED(v)) Rf_error("x$%s is shared: it would change under its other holder", name);
  if (XLENGTH(v) != length) Rf_error("x$%s does not have the model's shape", name);
  return REAL(v);
}

const double* reals(SEXP v, R_xlen_t length, const char* what) {
  if (TYPEOF(v) != REALSXP || XLENGTH(v) != length) Rf_error("%s must hold %d doubles", what, (int)length);
  return REAL(v);
}

}  // namespace

extern "C" SEXP pair_plain_step(SEXP x, SEXP year_, SEXP fm_, SEXP tac_, SEXP dev_,
                                SEXP rdev_, SEXP pars_) {
  SEXP dim = Rf_getAttrib(element(x, "N"), R_DimSymbol);
  if (TYPEOF(dim) != INTSXP || XLENGTH(dim) != 3) Rf_error("x$N must be ages x years x iterations");
  const int na = INTEGER(dim)[0], ny = INTEGER(dim)[1], ni = INTEGER(dim)[2];
  if (na < 2) Rf_error("the model needs two or more ages");
  const int y = Rf_asInteger(year_) - 1;
  if (y < 0 || y >= ny) Rf_error("year %d is outside 1 to %d", y + 1, ny);
  if (TYPEOF(pars_) != REALSXP || XLENGTH(pars_) < 5 + 4 * na) Rf_error("pars is too short");
  const double* pars = REAL(pars_);
  const int first = static_cast<int>(pars[2]) - 1, last = static_cast<int>(pars[3]) - 1;
  if (first < 0 || last < first || last >= na) Rf_error("the survey ages are outside the ages");
  const int ns = last - first + 1;
  if (XLENGTH(pars_) != 5 + 4 * na + ns) Rf_error("pars must hold ra, rb, the survey ages, fmax, M, wt, mat, sel and q");
  const pair_model::Year year = {na, pars + 5, pars + 5 + na, pars + 5 + 2 * na, pars + 5 + 3 * na,
                                 pars[0], pars[1], first, last, pars + 5 + 4 * na, pars[4]};

  const R_xlen_t cells = static_cast<R_xlen_t>(na) * ny * ni;
  double* N = writable(x, "N", cells);
  double* F = writable(x, "F", cells);
  double* C = writable(x, "C", cells);
  double* I = writable(x, "I", static_cast<R_xlen_t>(ns) * ny * ni);
  double* catch_w = writable(x, "catch", static_cast<R_xlen_t>(ny) * ni);
  double* ssb = writable(x, "ssb", static_cast<R_xlen_t>(ny) * ni);
  const double fm = Rf_asReal(fm_);
  const double* tac = ISNAN(fm) ? reals(tac_, ni, "tac") : nullptr;
  const double* dev = reals(dev_, static_cast<R_xlen_t>(ns) * ni, "dev");
  const bool next = y + 1 < ny;
  const double* rdev = next ? reals(rdev_, ni, "rdev") : nullptr;

  const R_xlen_t per = static_cast<R_xlen_t>(na) * ny, per_survey = static_cast<R_xlen_t>(ns) * ny;
  for (int i = 0; i < ni; ++i) {
    const R_xlen_t at = i * per + static_cast<R_xlen_t>(y) * na;
    const pair_model::Lane lane = {N + at, F + at, C + at, I + i * per_survey + static_cast<R_xlen_t>(y) * ns,
                                   next ? N + at + na : nullptr};
    const R_xlen_t row = static_cast<R_xlen_t>(i) * ny + y;
    catch_w[row] = pair_model::step_iteration(year, lane, dev + static_cast<R_xlen_t>(i) * ns,
                                              ISNAN(fm) ? -1 : fm, tac ? tac[i] : 0,
                                              next ? rdev[i] : 0, ssb + row);
  }
  return R_NilValue;
}
