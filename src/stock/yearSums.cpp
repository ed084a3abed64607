// The quantities of a stock by year, computed from the slots where they
// lie: the sums over ages of ssb() and tsb(), the mean over ages of fbar()
// and the ages that recruitment() and catch() take, for chosen years and
// iterations or for all of them. The arithmetic of whole arrays would make
// a temporary array of the slot's size for every operation.
//
// The sums read their slots by role (numbers, weights, maturity, fishing
// mortality and its fraction before spawning, natural mortality and its
// fraction), from a stock or population object or from a working stock,
// through views: one iteration serves every iteration, and ages and years
// are real ones, so slots that hold more years or ages than the numbers
// are read at the right places. The R caller has checked that the names
// of the slots agree where they are read.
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
    throw std::invalid_argument("quantities are taken of a stock, a "
                                "population or a working stock");
  return mar::slot(holder, mar::symbol(slot));
}

std::string named(const char* slot) { return std::string("\"") + slot + "\""; }

const char* slot_name(SEXP slot) {
  if (TYPEOF(slot) != STRSXP || XLENGTH(slot) != 1 ||
      mar::string_elt(slot, 0) == NA_STRING)
    throw std::invalid_argument("a slot is named by one string");
  return R_CHAR(mar::string_elt(slot, 0));
}

// Positions from 1 along a dimension of n entries (n < 1: any from 1 up),
// from 0; NULL for all n.
std::vector<int> positions(SEXP index, int n, const char* what) {
  std::vector<int> out;
  if (index == R_NilValue) {
    for (int k = 0; k < n; ++k) out.push_back(k);
    return out;
  }
  if (TYPEOF(index) != INTSXP || XLENGTH(index) < 1)
    throw std::invalid_argument(std::string(what) +
                                " positions are given as integers");
  const int* at = mar::int_data(index);
  for (R_xlen_t k = 0; k < XLENGTH(index); ++k) {
    if (at[k] == NA_INTEGER || at[k] < 1 || (n >= 1 && at[k] > n))
      throw std::invalid_argument(
          std::string(std::strchr("aeiou", what[0]) ? "an " : "a ") + what +
          " position is out of range");
    out.push_back(at[k] - 1);
  }
  return out;
}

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

// The sum over the ages of one year, unit, season, area and iteration,
// given each role's values from the numbers' first age. In long double,
// as colSums() sums, so that the sum of a year is the one the arithmetic
// of whole arrays gives.
double age_sum(const double* const* p, int nages, bool ssb) {
  long double sum = 0;
  if (!ssb) {
    for (int a = 0; a < nages; ++a) sum += p[kNumbers][a] * p[kWeights][a];
    return static_cast<double>(sum);
  }
  for (int a = 0; a < nages; ++a) {
    const double biomass = p[kNumbers][a] * p[kWeights][a];
    double z = 0;
    if (p[kHarvest] != nullptr)
      z += before_spawning(p[kHarvest][a], p[kHarvestSpwn][a]);
    if (p[kM] != nullptr) z += before_spawning(p[kM][a], p[kMSpwn][a]);
    // exp(-0) is 1 exactly: most stocks spawn before any mortality.
    const double survivors = z == 0 ? 1.0 : std::exp(0.0 - z);
    sum += biomass * (survivors * p[kMature][a]);
  }
  return static_cast<double>(sum);
}

// The extents of a quant array from its dim attribute: quants, years,
// cells of unit, season and area together, iterations, and how many
// dimensions it has.
struct Extents {
  R_xlen_t nquants, nyears, ncells, niters;
  int ndims;
};

Extents extents_of(SEXP array, const char* slot) {
  SEXP dim = Rf_getAttrib(array, R_DimSymbol);
  const R_xlen_t nd = TYPEOF(dim) == INTSXP ? XLENGTH(dim) : 0;
  if (nd != 5 && nd != 6)
    throw std::invalid_argument("slot " + named(slot) +
                                " is not an array of five or six dimensions");
  const int* d = INTEGER(dim);
  Extents e = {d[0], d[1], static_cast<R_xlen_t>(d[2]) * d[3] * d[4],
               nd == 6 ? d[5] : 1, static_cast<int>(nd)};
  if (e.nquants * e.nyears * e.ncells * e.niters != XLENGTH(array))
    throw std::invalid_argument("slot " + named(slot) +
                                " holds fewer values than its dimensions");
  return e;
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
    // One iteration serves every iteration: it is given once.
    std::vector<int> is =
        positions(iters, in.niters > 1 ? in.niters : 0, "iteration");
    if (in.niters == 1) is.assign(1, 0);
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
    const double* p[kRoles];
    // Each role's values of the numbers' first age, in R's order of the
    // result: years fastest, then units, seasons, areas and iterations.
    for (int i : is)
      for (int area = 1; area <= na; ++area)
        for (int season = 1; season <= ns; ++season)
          for (int unit = 1; unit <= nu; ++unit)
            for (int y : ys) {
              for (int r = 0; r < kRoles; ++r)
                p[r] = in.given[r]
                           ? in.view[r].ages(y, unit, season, area, i + 1) +
                                 (n.minquant() - in.view[r].minquant())
                           : nullptr;
              *to++ = age_sum(p, nages, ssb);
            }
    return out;
  });
}

extern "C" SEXP quantYearAges(SEXP holder, SEXP slot, SEXP selection,
                              SEXP mean) {
  return mar::guarded_entry([&] {
    if (TYPEOF(selection) != VECSXP || XLENGTH(selection) != 3)
      throw std::invalid_argument(
          "the selection is a list of ages, years and iterations");
    SEXP ages = mar::vector_elt(selection, 0);
    SEXP years = mar::vector_elt(selection, 1);
    SEXP iters = mar::vector_elt(selection, 2);
    const char* name = slot_name(slot);
    SEXP array = slot_array(holder, name);
    const int type = TYPEOF(array);
    if (type != REALSXP && type != INTSXP && type != LGLSXP)
      throw std::invalid_argument("slot " + named(name) + " holds " +
                                  Rf_type2char(type) + " values, not numbers");
    if (TYPEOF(mean) != LGLSXP || XLENGTH(mean) != 1 ||
        LOGICAL(mean)[0] == NA_LOGICAL)
      throw std::invalid_argument("'mean' is TRUE or FALSE");
    const bool averaged = LOGICAL(mean)[0] != 0;
    const Extents e = extents_of(array, name);
    if (TYPEOF(ages) != INTSXP || XLENGTH(ages) != 2)
      throw std::invalid_argument("the ages are the positions of the first "
                                  "and the last");
    const int first = mar::int_data(ages)[0], last = mar::int_data(ages)[1];
    if (first == NA_INTEGER || last == NA_INTEGER || first < 1 ||
        last < first || last > e.nquants)
      throw std::invalid_argument("an age position is out of range");
    const std::vector<int> ys = positions(years, static_cast<int>(e.nyears), "year");
    const std::vector<int> is = positions(iters, static_cast<int>(e.niters), "iteration");
    const R_xlen_t nages = last - first + 1;
    const R_xlen_t count = averaged ? 1 : nages;
    mar::ProtectScope protect;
    SEXP dim = protect(mar::alloc_vector(INTSXP, e.ndims));
    std::memcpy(INTEGER(dim), INTEGER(Rf_getAttrib(array, R_DimSymbol)),
                sizeof(int) * e.ndims);
    INTEGER(dim)[0] = static_cast<int>(count);
    INTEGER(dim)[1] = static_cast<int>(ys.size());
    if (e.ndims == 6) INTEGER(dim)[5] = static_cast<int>(is.size());
    SEXP out = protect(mar::alloc_array(averaged ? REALSXP : type, dim));
    const R_xlen_t per_cell = e.nquants * e.nyears;
    const R_xlen_t per_iter = per_cell * e.ncells;
    const bool real = type == REALSXP;
    const double* dv = real ? mar::real_data(array) : nullptr;
    const int* iv = real ? nullptr : mar::int_data(array);
    double* dout = averaged || real ? REAL(out) : nullptr;
    int* iout = averaged || real ? nullptr : INTEGER(out);
    for (int i : is)
      for (R_xlen_t c = 0; c < e.ncells; ++c)
        for (int y : ys) {
          const R_xlen_t from =
              i * per_iter + c * per_cell + y * e.nquants + (first - 1);
          if (averaged) {
            // As colMeans() has it: the sum in long double, divided there.
            long double sum = 0;
            if (real)
              for (R_xlen_t a = 0; a < nages; ++a) sum += dv[from + a];
            else
              for (R_xlen_t a = 0; a < nages; ++a)
                sum += mar::to_double(iv[from + a]);
            *dout++ = static_cast<double>(sum / nages);
          } else if (real) {
            std::memcpy(dout, dv + from, sizeof(double) * nages);
            dout += nages;
          } else {
            std::memcpy(iout, iv + from, sizeof(int) * nages);
            iout += nages;
          }
        }
    return out;
  });
}
