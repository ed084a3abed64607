// Catch weight by metier: first * second / third, element by element.
#include "MarCompute.h"

namespace {

// The iteration of a partner that serves iteration iter of the first array,
// or 0 when there is none.
int partner_iter(MarQuant& partner, int iter) {
  if (partner.niters() == 1) return 1;
  return iter <= partner.niters() ? iter : 0;
}

bool covers(MarQuant& partner, int quant, int year, int unit, int season,
            int area) {
  return quant >= partner.minquant() && quant <= partner.maxquant() &&
         year >= partner.minyr() && year <= partner.maxyr() &&
         unit <= partner.nunits() && season <= partner.nseasons() &&
         area <= partner.nareas();
}

void weight_by_metier(MarQuant& first, MarQuant& second, MarQuant& third) {
  for (int iter = 1; iter <= first.niters(); ++iter) {
    const int it2 = second.InitFlag() ? partner_iter(second, iter) : 0;
    const int it3 = third.InitFlag() ? partner_iter(third, iter) : 0;
    for (int area = 1; area <= first.nareas(); ++area)
      for (int season = 1; season <= first.nseasons(); ++season)
        for (int unit = 1; unit <= first.nunits(); ++unit)
          for (int year = first.minyr(); year <= first.maxyr(); ++year)
            for (int q = first.minquant(); q <= first.maxquant(); ++q) {
              double& element = first(q, year, unit, season, area, iter);
              if (it2 == 0 || it3 == 0 ||
                  !covers(second, q, year, unit, season, area) ||
                  !covers(third, q, year, unit, season, area)) {
                element = NA_REAL;
                continue;
              }
              // The product is rounded to a double before the division.
              const double product =
                  second(q, year, unit, season, area, it2) * element;
              element = product / third(q, year, unit, season, area, it3);
            }
  }
}

}  // namespace

extern "C" SEXP catchesWtByMetier(SEXP first, SEXP second, SEXP third) {
  return mar::guarded_entry([&] {
    MarQuant a(first);
    MarQuant b(second);
    MarQuant c(third);
    if (a.InitFlag()) weight_by_metier(a, b, c);
    return a.Return();
  });
}
