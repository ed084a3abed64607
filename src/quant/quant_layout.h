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

// Stores the shape in the array's fields and allocates storage for it. The
// array must hold no storage.
inline void dimension(MarQuant& quant, const QuantShape& shape) {
  quant.minquant() = shape.minquant;
  quant.maxquant() = shape.maxquant;
  quant.minyr() = shape.minyr;
  quant.maxyr() = shape.maxyr;
  quant.nunits() = shape.nunits;
  quant.nseasons() = shape.nseasons;
  quant.nareas() = shape.nareas;
  quant.niters() = shape.niters;
  quant.alloc();
}

// Reads the shape of an R array of five or more dimensions from its dim and
// dimnames attributes, requiring at least as many values as the shape holds.
bool read_array_shape(SEXP array, R_xlen_t nvalues, QuantShape* shape);

// The offset of a first dimension name: 1 when the name has a letter, else
// the number at its start (as atoi reads it, saturated instead of undefined
// when it is too large).
long long name_offset(const char* name);

// Visits every element of iterations 1 to niters with its position in R's
// array order (quant fastest, iteration slowest). The walk follows the
// storage, one iteration block at a time, so the pointer chain to a block is
// followed once for all its iterations rather than once per element.
template <typename Fun>
void for_each_element(MarQuant& quant, int niters, Fun&& fun) {
  const int minquant = quant.minquant(), minyr = quant.minyr();
  const R_xlen_t nquants = 1 + static_cast<R_xlen_t>(quant.maxquant()) - minquant;
  const R_xlen_t nyears = 1 + static_cast<R_xlen_t>(quant.maxyr()) - minyr;
  const int nunits = quant.nunits(), nseasons = quant.nseasons();
  const int nareas = quant.nareas();
  // Strides of R's array order.
  const R_xlen_t per_year = nquants, per_unit = per_year * nyears;
  const R_xlen_t per_season = per_unit * nunits;
  const R_xlen_t per_area = per_season * nseasons;
  const R_xlen_t per_iter = per_area * nareas;
  for (R_xlen_t q = 0; q < nquants; ++q)
    for (R_xlen_t y = 0; y < nyears; ++y)
      for (int unit = 0; unit < nunits; ++unit)
        for (int season = 0; season < nseasons; ++season)
          for (int area = 0; area < nareas; ++area) {
            double* iters = &quant(static_cast<int>(minquant + q),
                                   static_cast<int>(minyr + y), unit + 1,
                                   season + 1, area + 1, 1);
            R_xlen_t position = q + y * per_year + unit * per_unit +
                                season * per_season + area * per_area;
            for (int iter = 0; iter < niters; ++iter, position += per_iter)
              fun(iters[iter], position);
          }
}

}  // namespace mar

#endif  // MARTIDE_QUANT_LAYOUT_H
