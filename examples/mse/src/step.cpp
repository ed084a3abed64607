// The operating model's yearly step, written into a working stock where its
// arrays lie: mar::WorkingQuant views of the slots it writes (stock.n,
// harvest, catch.n, catch), mar::QuantView views of those it reads. A year
// costs the values of that year, whatever the number of years. mseRun()
// checks the inputs and calls this once a year.
#include <MarTide.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// Iterations stepped together: their exp() calls do not depend on each
// other, so the processor overlaps them, where one iteration's few ages
// would leave it waiting on each call. Every iteration gets the operations
// it would get on its own, in the same order.
constexpr int kLanes = 16;

mar::QuantView read_only(SEXP ws, const char* slot) {
  return mar::QuantView(mar::working_array(ws, slot, false));
}

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument("mseStep: " + what + "; call mseRun()");
}

int whole(SEXP x, const char* what) {
  require(Rf_isReal(x) || Rf_isInteger(x), std::string(what) + " must be a number");
  require(XLENGTH(x) == 1, std::string(what) + " must be one number");
  const double v = Rf_isReal(x) ? mar::real_data(x)[0] : mar::to_double(mar::int_data(x)[0]);
  require(!std::isnan(v) && v == std::floor(v), std::string(what) + " must be a whole number");
  return static_cast<int>(v);
}

const double* reals(SEXP x, R_xlen_t n, const char* what) {
  require(Rf_isReal(x) && XLENGTH(x) == n,
          std::string(what) + " must hold " + std::to_string(n) + " doubles");
  return mar::real_data(x);
}

// Whether v has the ages and years of n (one age for a total), one unit,
// season and area.
template <class V>
bool fits(const V& v, const mar::WorkingQuant& n, bool total) {
  return v.InitFlag() && v.minyr() == n.minyr() && v.maxyr() == n.maxyr() &&
         (total ? v.minquant() == v.maxquant()
                : v.minquant() == n.minquant() && v.maxquant() == n.maxquant()) &&
         v.nunits() == 1 && v.nseasons() == 1 && v.nareas() == 1;
}

// One year of a slot: where iteration 1's ages lie, and how far apart the
// iterations are (0 for a slot of one iteration, which serves them all).
template <class T>
struct Lanes {
  T* first;
  std::ptrdiff_t stride;
  T* at(int iter) const { return first + (iter - 1) * stride; }
};

template <class V>
auto year_of(V& v, int year)
    -> Lanes<std::remove_pointer_t<decltype(v.ages(year, 1, 1, 1, 1))>> {
  auto first = v.ages(year, 1, 1, 1, 1);
  return {first, v.niters() > 1 ? v.ages(year, 1, 1, 1, 2) - first : 0};
}

// What one year of the step reads and writes.
struct Year {
  Lanes<double> n, n1, h, c;       // this and the next year's numbers, F, catch
  Lanes<const double> m, cw, sw1, mat1;  // biology (the next year's for SSB)
  double* total;                   // catch weight of the year, iteration 1
  std::ptrdiff_t total_stride;
  int na;
  bool next;
  const double* f;     // F at age, f_per apart per iteration
  std::ptrdiff_t f_per;  // 0: one set of ages for every iteration
  const double* ssb;   // this year's spawning biomass, per iteration
  const double* rdev;  // next year's recruitment multipliers
  double a, b;         // Beverton-Holt
  int fbar_first, fbar_last;  // positions among the ages
  double* ssb_next;
  double* fbar;
};

// Iterations i0 to i0 + lanes - 1. With Shared, the biology has one
// iteration, and its ages are read from one place for every lane.
template <bool Shared>
void step_group(const Year& s, int i0, int lanes) {
  double catch_sum[kLanes], s_next[kLanes], f_sum[kLanes], survivors_last[kLanes];
  for (int l = 0; l < lanes; ++l) catch_sum[l] = s_next[l] = f_sum[l] = 0;
  const std::ptrdiff_t bio = Shared ? 0 : s.m.stride;
  const int last = s.na - 1;
  // Ages from the last down: age a + 1 of the next year is written once
  // age a + 1 of this year has been read, and the plus group starts from
  // the survivors of the last age.
  for (int a = last; a >= 0; --a)
    for (int l = 0; l < lanes; ++l) {
      const std::ptrdiff_t k = i0 + l - 1;  // the iteration's offset
      const std::ptrdiff_t at = k * s.n.stride + a;
      const double fa = s.f[k * s.f_per + a];
      const double z = fa + s.m.first[k * bio + a], n = s.n.first[at];
      const double e = std::exp(-z);
      const double catch_a = z == 0 ? 0 : fa / z * n * (1 - e);
      s.h.first[at] = fa;
      s.c.first[at] = catch_a;
      catch_sum[l] += catch_a * s.cw.first[k * bio + a];
      if (a >= s.fbar_first && a <= s.fbar_last) f_sum[l] += fa;
      if (!s.next) continue;
      const double survivors = n * e;
      if (a == last) {
        survivors_last[l] = survivors;
      } else {
        const double v = a + 1 == last ? survivors + survivors_last[l] : survivors;
        s.n1.first[at + 1] = v;
        s_next[l] += v * s.sw1.first[k * bio + a + 1] * s.mat1.first[k * bio + a + 1];
      }
    }
  for (int l = 0; l < lanes; ++l) {
    const std::ptrdiff_t k = i0 + l - 1;
    s.total[k * s.total_stride] = catch_sum[l];
    s.fbar[k] = f_sum[l] / (s.fbar_last - s.fbar_first + 1);
    if (!s.next) continue;
    const double ssb = s.ssb[k];
    const double r = s.a * ssb / (s.b + ssb) * s.rdev[k];
    s.n1.first[k * s.n.stride] = r;
    s.ssb_next[k] = s_next[l] + r * s.sw1.first[k * bio] * s.mat1.first[k * bio];
  }
}

}  // namespace

// mseStep(ws, year, f, ssb, rdev, sr, fbar): the year `year` of the working
// stock ws. Writes harvest (F at age: f, ages x iterations, or ages for
// every iteration), catch.n (Baranov) and catch (the catch weight) of the
// year, and, unless it is the stock's last year, stock.n of the next year:
// Beverton-Holt recruits sr = c(a, b) from this year's spawning biomass
// ssb times rdev (one of each per iteration), survivors to the next age,
// the last age a plus group. Returns list(ssb, fbar): the spawning biomass
// of the next year (NULL after the last year) and the mean F over the ages
// fbar = c(first, last), one per iteration.
extern "C" SEXP MarTideMSE_step(SEXP ws, SEXP year, SEXP f, SEXP ssb, SEXP rdev, SEXP sr,
                        SEXP fbar) {
  return mar::guarded_entry([&] {
    mar::WorkingQuant n(ws, "stock.n");
    mar::WorkingQuant h(ws, "harvest");
    mar::WorkingQuant c(ws, "catch.n");
    mar::WorkingQuant total(ws, "catch");
    const mar::QuantView m = read_only(ws, "m");
    const mar::QuantView cwt = read_only(ws, "catch.wt");
    const mar::QuantView swt = read_only(ws, "stock.wt");
    const mar::QuantView mat = read_only(ws, "mat");

    const int y = whole(year, "year");
    require(n.InitFlag() && y >= n.minyr() && y <= n.maxyr(),
            "the year lies outside the stock's years");
    const int ni = n.niters();
    require(fits(h, n, false) && fits(c, n, false) && fits(total, n, true) &&
                fits(m, n, false) && fits(cwt, n, false) && fits(swt, n, false) &&
                fits(mat, n, false) && n.nunits() == 1 && n.nseasons() == 1 &&
                n.nareas() == 1,
            "the stock's slots must have the ages and years of stock.n");
    require(h.niters() == ni && c.niters() == ni && total.niters() == ni,
            "stock.n, harvest, catch.n and catch must hold every iteration");
    // The biology shares one layout: one iteration, or every one.
    const int bio = m.niters();
    require((bio == 1 || bio == ni) && cwt.niters() == bio && swt.niters() == bio &&
                mat.niters() == bio,
            "m, catch.wt, stock.wt and mat must all hold one iteration, or all every one");
    const int na = n.maxquant() - n.minquant() + 1;
    require(na >= 2, "the stock needs two or more ages");
    require(Rf_isReal(f) && (XLENGTH(f) == na || XLENGTH(f) == static_cast<R_xlen_t>(na) * ni),
            "f must hold the ages, or ages x iterations");
    const bool next = y < n.maxyr();
    const double* ab = reals(sr, 2, "sr");
    const double* ages = reals(fbar, 2, "fbar");

    mar::ProtectScope protect;
    SEXP ssb_out = next ? protect(mar::alloc_vector(REALSXP, ni)) : R_NilValue;
    SEXP fbar_out = protect(mar::alloc_vector(REALSXP, ni));
    const Lanes<double> none = {nullptr, 0};
    const Lanes<const double> nothing = {nullptr, 0};
    const Lanes<double> totals = year_of(total, y);
    const Year s = {year_of(n, y), next ? year_of(n, y + 1) : none, year_of(h, y),
                    year_of(c, y), year_of(m, y), year_of(cwt, y),
                    next ? year_of(swt, y + 1) : nothing, next ? year_of(mat, y + 1) : nothing,
                    totals.first, totals.stride, na, next,
                    mar::real_data(f), XLENGTH(f) == na ? 0 : na,
                    next ? reals(ssb, ni, "ssb") : nullptr,
                    next ? reals(rdev, ni, "rdev") : nullptr, ab[0], ab[1],
                    mar::to_int(ages[0]) - n.minquant(), mar::to_int(ages[1]) - n.minquant(),
                    next ? REAL(ssb_out) : nullptr, REAL(fbar_out)};
    require(s.fbar_first >= 0 && s.fbar_last >= s.fbar_first && s.fbar_last < na,
            "the fbar ages must be ages of the stock");

    const bool shared = bio == 1;
    for (int i0 = 1; i0 <= ni; i0 += kLanes) {
      const int lanes = ni - i0 + 1 < kLanes ? ni - i0 + 1 : kLanes;
      if (shared) step_group<true>(s, i0, lanes);
      else step_group<false>(s, i0, lanes);
    }

    SEXP out = protect(mar::alloc_vector(VECSXP, 2));
    static const char* const names[] = {"ssb", "fbar"};
    mar::set_attrib(out, R_NamesSymbol, protect(mar::string_vector(names, 2)));
    SET_VECTOR_ELT(out, 0, ssb_out);
    SET_VECTOR_ELT(out, 1, fbar_out);
    return out;
  });
}
