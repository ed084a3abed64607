// Shape checks and the element order shared by the quant array readers and
// writers.
#ifndef MARTIDE_QUANT_LAYOUT_H
#define MARTIDE_QUANT_LAYOUT_H

#include "MarQuant.h"

namespace mar {

struct QuantShape {
  int minquant;
  int maxquant;
  int minyr;
  int maxyr;
  int nunits;
  int nseasons;
  int nareas;
  int niters;
};

// Builds a shape from first indices and extents computed in 64 bits. Refuses
// an empty dimension, any extent outside the int range and any index outside
// INT_MIN + 1 to INT_MAX - 1, so that index arithmetic cannot overflow and
// every index can be written back to R as an integer.
bool make_shape(long long minquant, long long nquants, long long minyr,
                long long nyears, long long nunits, long long nseasons,
                long long nareas, long long niters, QuantShape* shape);

// Reads the shape of an R array of five or more dimensions from its dim and
// dimnames attributes, requiring at least as many values as the shape holds.
bool read_array_shape(SEXP array, R_xlen_t nvalues, QuantShape* shape);

// The offset of a first dimension name: 1 when the name has a letter, else
// the number at its start (as atoi reads it, saturated instead of undefined
// when it is too large).
long long name_offset(const char* name);

// Visits the elements of iterations 1 to niters in R's array order (quant
// fastest, iteration slowest), passing each element and its position.
template <typename Fun>
void for_each_in_r_order(MarQuant& quant, int niters, Fun&& fun) {
  R_xlen_t position = 0;
  const int nareas = quant.nareas(), nseasons = quant.nseasons();
  const int nunits = quant.nunits();
  const int minyr = quant.minyr(), maxyr = quant.maxyr();
  const int minquant = quant.minquant(), maxquant = quant.maxquant();
  for (int iter = 1; iter <= niters; ++iter)
    for (int area = 1; area <= nareas; ++area)
      for (int season = 1; season <= nseasons; ++season)
        for (int unit = 1; unit <= nunits; ++unit)
          for (int year = minyr; year <= maxyr; ++year)
            for (int q = minquant; q <= maxquant; ++q)
              fun(quant(q, year, unit, season, area, iter), position++);
}

}  // namespace mar

#endif  // MARTIDE_QUANT_LAYOUT_H
