// The MarTide version's yearly step (bench/mse_pair.R): the operating model
// of mse_pair_model.h written into a working stock and a working survey
// index where their arrays lie, through mar::WorkingQuant; the biology is
// read through mar::QuantView.
//
// pair_mar_step(ws, wi, year, fm, tac, dev, rdev, pars): the year `year` of
// the working stock ws and the working index wi (its "index" the survey at
// its ages): the survey, fishing at the multiplier fm (NA: the one that
// takes the TAC, tac, one per iteration), harvest, catch.n and catch, and
// unless it is the last year stock.n of the next year (recruitment
// multipliers rdev). dev holds the survey's multipliers of the year, survey
// ages x iterations; pars = c(ra, rb, fmax) followed by sel at age and q at
// the survey's ages. Returns the spawning biomass of the year, one per
// iteration.
#include <MarTide.h>

#include <stdexcept>
#include <string>

#include "mse_pair_model.h"

namespace {

const double* reals(SEXP v, R_xlen_t length, const char* what) {
  if (TYPEOF(v) != REALSXP || XLENGTH(v) != length)
    throw std::invalid_argument(std::string(what) + " does not hold the doubles it needs");
  return REAL(v);
}


}  // namespace

extern "C" SEXP pair_mar_step(SEXP ws, SEXP wi, SEXP year_, SEXP fm_, SEXP tac_, SEXP dev_,
                              SEXP rdev_, SEXP pars_) {
  return mar::guarded_entry([&] {
    mar::WorkingQuant n(ws, "stock.n");
    mar::WorkingQuant h(ws, "harvest");
    mar::WorkingQuant c(ws, "catch.n");
    mar::WorkingQuant total(ws, "catch");
    mar::WorkingQuant index(wi, "index");
    const mar::QuantView m(mar::working_array(ws, "m", false));
    const mar::QuantView wt(mar::working_array(ws, "stock.wt", false));
    const mar::QuantView mat(mar::working_array(ws, "mat", false));
    const int y = Rf_asInteger(year_);
    const int ni = n.niters();
    const int na = n.maxquant() - n.minquant() + 1;
    const int ns = index.maxquant() - index.minquant() + 1;
    if (!n.contains(n.maxquant(), y, 1, 1, 1, ni) || !h.contains(h.maxquant(), y, 1, 1, 1, ni) ||
        !c.contains(c.maxquant(), y, 1, 1, 1, ni) || !total.contains(total.minquant(), y, 1, 1, 1, ni) ||
        !index.contains(index.maxquant(), y, 1, 1, 1, ni) || h.niters() != ni ||
        c.niters() != ni || total.niters() != ni || index.niters() != ni ||
        h.minquant() != n.minquant() || c.minquant() != n.minquant() ||
        m.minquant() != n.minquant() || !m.contains(n.maxquant(), y, 1, 1, 1, 1) ||
        !wt.contains(n.maxquant(), y, 1, 1, 1, 1) || !mat.contains(n.maxquant(), y, 1, 1, 1, 1) ||
        m.niters() != 1 || wt.niters() != 1 || mat.niters() != 1 ||
        index.minquant() < n.minquant() || index.maxquant() > n.maxquant() || na < 2)
      throw std::invalid_argument("pair_mar_step: the year, the slots or the survey do not fit stock.n");
    const double* pars = reals(pars_, 3 + na + ns, "pars");
    const pair_model::Year year = {na, m.ages(y, 1, 1, 1, 1), wt.ages(y, 1, 1, 1, 1),
                                   mat.ages(y, 1, 1, 1, 1), pars + 3, pars[0], pars[1],
                                   index.minquant() - n.minquant(), index.maxquant() - n.minquant(),
                                   pars + 3 + na, pars[2]};
    const double fm = Rf_asReal(fm_);
    const double* tac = ISNAN(fm) ? reals(tac_, ni, "tac") : nullptr;
    const double* dev = reals(dev_, static_cast<R_xlen_t>(ns) * ni, "dev");
    const bool next = y < n.maxyr();
    const double* rdev = next ? reals(rdev_, ni, "rdev") : nullptr;

    mar::ProtectScope protect;
    SEXP ssb = protect(mar::alloc_vector(REALSXP, ni));
    for (int i = 1; i <= ni; ++i) {
      const pair_model::Lane lane = {n.ages(y, 1, 1, 1, i), h.ages(y, 1, 1, 1, i),
                                     c.ages(y, 1, 1, 1, i), index.ages(y, 1, 1, 1, i),
                                     next ? n.ages(y + 1, 1, 1, 1, i) : nullptr};
      *total.ages(y, 1, 1, 1, i) = pair_model::step_iteration(
          year, lane, dev + static_cast<R_xlen_t>(i - 1) * ns, ISNAN(fm) ? -1 : fm,
          tac ? tac[i - 1] : 0, next ? rdev[i - 1] : 0, REAL(ssb) + (i - 1));
    }
    return ssb;
  });
}
