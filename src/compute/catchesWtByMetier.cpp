// Catch weight by metier: first * second / third, element by element.
#include "MarCompute.h"
#include "../entries.h"

namespace {

// The iteration of a partner that serves iteration iter of the first array,
// or 0 when there is none.
int partner_iter(MarQuant& partner, int iter) {
  if (partner.niters() == 1) return 1;
  return iter <= partner.niters() ? iter : 0;
}

// The iteration block of a partner at these indices, or null when the
// partner does not cover them.
double* partner_block(MarQuant& partner, int quant, int year, int unit,
                      int season, int area) {
  if (!partner.contains(quant, year, unit, season, area, 1)) return nullptr;
  return &partner(quant, year, unit, season, area, 1);
}

// Every element is independent of the others, so the walk follows the
// storage: one iteration block of each array at a time.
void weight_by_metier(MarQuant& first, MarQuant& second, MarQuant& third) {
  const int niters = first.niters();
  for (int q = first.minquant(); q <= first.maxquant(); ++q)
    for (int year = first.minyr(); year <= first.maxyr(); ++year)
      for (int unit = 1; unit <= first.nunits(); ++unit)
        for (int season = 1; season <= first.nseasons(); ++season)
          for (int area = 1; area <= first.nareas(); ++area) {
            double* out = &first(q, year, unit, season, area, 1);
            const double* b = partner_block(second, q, year, unit, season, area);
            const double* c = partner_block(third, q, year, unit, season, area);
            for (int iter = 1; iter <= niters; ++iter) {
              const int it2 = b != nullptr ? partner_iter(second, iter) : 0;
              const int it3 = c != nullptr ? partner_iter(third, iter) : 0;
              double& element = out[iter - 1];
              if (it2 == 0 || it3 == 0) {
                element = NA_REAL;
                continue;
              }
              // The product is rounded to a double before the division.
              const double product = b[it2 - 1] * element;
              element = product / c[it3 - 1];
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
