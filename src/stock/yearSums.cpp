// Sums over ages of a stock's biomass for chosen years and iterations: the
// spawning stock biomass and the total biomass of ssb() and tsb() when they
// are asked for some years, computed from the slots where they lie rather
// than from the arithmetic of whole arrays, which would compute every year
// to give one.
//
// The slots are read by role (numbers, weights, maturity, fishing
// mortality and its fraction before spawning, natural mortality and its
// fraction), from a stock or population object or from a working stock,
// through views: one iteration serves every iteration, and ages and years
// are real ones, so slots that hold more years or ages than the numbers
// are read at the right places.
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "MarWorkingStock.h"
#include "../entries.h"

namespace {

enum Role { kNumbers, kWeights, kMature, kHarvest, kHarvestSpwn, kM, kMSpwn,
            kRoles };

bool is_working_stock(SEXP x) {
  SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(x) != S4SXP || TYPEOF(klass) != STRSXP || XLENGTH(klass) < 1)
    return false;
  const char* name = R_CHAR(mar::string_elt(klass, 0));
  return std::strcmp(name, "MarWorkingStock") == 0 ||
         std::strcmp(name, "MarWorkingBiol") == 0;
}

// The quant array of the slot, read where it lies.
SEXP slot_array(SEXP holder, const char* slot) {
  if (is_working_stock(holder)) return mar::working_array(holder, slot, false);
  if (!isMarStock(holder) && !isMarBiol(holder))
    throw std::invalid_argument("sums over ages are taken of a stock, a "
                                "population or a working stock");
  return mar::slot(holder, mar::symbol(slot));
}

std::string named(const char* slot) { return std::string("\"") + slot + "\""; }

// The views of the roles given (an empty name leaves a role out), checked
// to cover the ages, years and cells of the numbers.
struct Inputs {
  mar::QuantView view[kRoles];
  bool given[kRoles];
  int niters;
};

void read_inputs(SEXP holder, SEXP slots, const std::vector<int>& years,
                 Inputs* in) {
  if (TYPEOF(slots) != STRSXP || XLENGTH(slots) != kRoles)
    throw std::invalid_argument("the slots are named by seven strings");
  in->niters = 1;
  for (int r = 0; r < kRoles; ++r) {
    const char* slot = R_CHAR(mar::string_elt(slots, r));
    in->given[r] = slot[0] != '\0';
    if (!in->given[r]) continue;
    in->view[r] = mar::QuantView(slot_array(holder, slot));
    const mar::QuantView& v = in->view[r];
    if (!v.InitFlag())
      throw std::invalid_argument("slot " + named(slot) +
                                  " is not a quant array that can be read");
    const mar::QuantView& n = in->view[kNumbers];
    if (r > kNumbers &&
        (v.minquant() > n.minquant() || v.maxquant() < n.maxquant() ||
         v.nunits() != n.nunits() || v.nseasons() != n.nseasons() ||
         v.nareas() != n.nareas()))
      throw std::invalid_argument(
          "slot " + named(slot) + " does not hold the ages, units, seasons "
          "and areas of the numbers at age");
    for (int y : years)
      if (y < v.minyr() || y > v.maxyr())
        throw std::invalid_argument("slot " + named(slot) + " has no year " +
                                    std::to_string(y));
    if (v.niters() > 1) {
      if (in->niters > 1 && v.niters() != in->niters)
        throw std::invalid_argument(
            "the slots hold different numbers of iterations");
      in->niters = v.niters();
    }
  }
  if (!in->given[kNumbers] || !in->given[kWeights])
    throw std::invalid_argument("the numbers and weights at age are needed");
}

// A fraction of a mortality before spawning that is 0 leaves that
// mortality out, unset (NA) or not: none of it comes before spawning.
inline double before_spawning(double mortality, double fraction) {
  return fraction == 0 ? 0.0 : mortality * fraction;
}

}  // namespace

extern "C" SEXP stockYearSums(SEXP holder, SEXP slots, SEXP years, SEXP iters) {
  return mar::guarded_entry([&] {
    if (TYPEOF(years) != INTSXP || XLENGTH(years) < 1)
      throw std::invalid_argument("years are given as integers");
    const int* yp = mar::int_data(years);
    std::vector<int> ys(yp, yp + XLENGTH(years));
    for (int y : ys)
      if (y == NA_INTEGER) throw std::invalid_argument("a year is NA");
    Inputs in;
    read_inputs(holder, slots, ys, &in);
    std::vector<int> is;
    if (iters == R_NilValue) {
      for (int i = 1; i <= in.niters; ++i) is.push_back(i);
    } else {
      if (TYPEOF(iters) != INTSXP)
        throw std::invalid_argument("iterations are given as integers");
      const int* ip = mar::int_data(iters);
      for (R_xlen_t k = 0; k < XLENGTH(iters); ++k) {
        if (ip[k] == NA_INTEGER || ip[k] < 1 ||
            (in.niters > 1 && ip[k] > in.niters))
          throw std::invalid_argument("an iteration is out of range");
        is.push_back(ip[k]);
      }
      // One iteration serves every iteration: it is given once.
      if (in.niters == 1) is.assign(1, 1);
    }
    const mar::QuantView& n = in.view[kNumbers];
    const int nu = n.nunits(), ns = n.nseasons(), na = n.nareas();
    const int nages = n.maxquant() - n.minquant() + 1;
    const bool several = in.niters > 1;
    mar::ProtectScope protect;
    SEXP dim = protect(mar::alloc_vector(INTSXP, several ? 6 : 5));
    const int extents[] = {1, static_cast<int>(ys.size()), nu, ns, na,
                           static_cast<int>(is.size())};
    std::memcpy(INTEGER(dim), extents, sizeof(int) * (several ? 6 : 5));
    SEXP out = protect(mar::alloc_array(REALSXP, dim));
    double* to = REAL(out);
    const bool ssb = in.given[kMature];
    // Each role's values of the numbers' first age.
    const double* p[kRoles];
    for (int i : is)
      for (int area = 1; area <= na; ++area)
        for (int season = 1; season <= ns; ++season)
          for (int unit = 1; unit <= nu; ++unit)
            for (int y : ys) {
              for (int r = 0; r < kRoles; ++r)
                p[r] = in.given[r]
                           ? in.view[r].ages(y, unit, season, area, i) +
                                 (n.minquant() - in.view[r].minquant())
                           : nullptr;
              // In long double, as colSums() sums, so that the sum of a
              // year is the one the arithmetic of whole arrays gives.
              long double sum = 0;
              for (int a = 0; a < nages; ++a) {
                const double biomass = p[kNumbers][a] * p[kWeights][a];
                if (!ssb) {
                  sum += biomass;
                  continue;
                }
                double z = 0;
                if (p[kHarvest] != nullptr)
                  z += before_spawning(p[kHarvest][a], p[kHarvestSpwn][a]);
                if (p[kM] != nullptr)
                  z += before_spawning(p[kM][a], p[kMSpwn][a]);
                sum += biomass * (std::exp(0.0 - z) * p[kMature][a]);
              }
              *to++ = static_cast<double>(sum);
            }
    return out;
  });
}
