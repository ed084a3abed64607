// Total biomass per year from numbers and weights at age.
#include <MarTide.h>

#include <cstdio>

namespace {

// Sum of numbers times weights over ages, units, seasons and areas of one
// year, iteration 1; NA when any element lacks a weight.
double year_biomass(MarQuant& numbers, MarQuant& weights, int year) {
  double total = 0.0;
  for (int area = 1; area <= numbers.nareas(); ++area)
    for (int season = 1; season <= numbers.nseasons(); ++season)
      for (int unit = 1; unit <= numbers.nunits(); ++unit)
        for (int age = numbers.minquant(); age <= numbers.maxquant(); ++age) {
          if (!weights.contains(age, year, unit, season, area, 1)) return NA_REAL;
          total += numbers(age, year, unit, season, area, 1) *
                   weights(age, year, unit, season, area, 1);
        }
  return total;
}

}  // namespace

// A double vector named by the years of stock_n: for each year the sum of
// numbers times weights, matched by age and year; NA for a year where
// stock_wt lacks a partner for some element. Both arguments are "MarQuant"
// objects; anything else for stock_n gives numeric(0). The name carries the
// library's, so that no system library's function of the same name is called.
extern "C" SEXP MarTideBiomass_totalBiomassByYear(SEXP stock_n, SEXP stock_wt) {
  return mar::guarded_entry([&] {
    MarQuant numbers(stock_n);
    MarQuant weights(stock_wt);
    const int nyears =
        numbers.InitFlag() ? numbers.maxyr() - numbers.minyr() + 1 : 0;
    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(REALSXP, nyears));
    SEXP names = protect(mar::alloc_vector(STRSXP, nyears));
    for (int k = 0; k < nyears; ++k) {
      const int year = numbers.minyr() + k;
      REAL(out)[k] = year_biomass(numbers, weights, year);
      char label[16];
      std::snprintf(label, sizeof label, "%d", year);
      SET_STRING_ELT(names, k, mar::mk_char(label));
    }
    mar::set_attrib(out, R_NamesSymbol, names);
    return out;
  });
}
