// Shape checks and the element order shared by the quant array readers and
// writers.
#ifndef MARTIDE_QUANT_LAYOUT_H
#define MARTIDE_QUANT_LAYOUT_H

#include "../helpers/names.h"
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

// The shape held in an array's fields.
inline QuantShape shape_of(MarQuant& quant) {
  return {quant.minquant(), quant.maxquant(), quant.minyr(), quant.maxyr(),
          quant.nunits(),   quant.nseasons(), quant.nareas(), quant.niters()};
}

// Reads the shape of an R array from its dim and dimnames attributes,
// requiring at least min_dims entries of dim (an entry that does not exist
// counts 1; no dim at all counts as no entries) and at least as many values
// as the shape holds. Dimension names count only for the dimensions that dim
// has.
bool read_array_shape(SEXP array, R_xlen_t nvalues, int min_dims,
                      QuantShape* shape);

// The values of a quant array object: a vector of doubles, integers or
// logicals and its data pointer.
struct QuantValues {
  SEXP vector;
  const void* data;
};

// Reads the array behind a quant array object without evaluating anything:
// its shape, as read_array_shape gives it, then its values (anything but
// doubles, integers or logicals converted to doubles, protected by protect).
// False when the object has no data part or the shape is refused. Every R
// call that can allocate or raise is made here, before the caller allocates
// storage for the shape.
bool read_quant_object(SEXP object, int min_dims, ProtectScope& protect,
                       QuantShape* shape, QuantValues* values);

// A new, unprotected double array of the shape with its dim and dimnames
// ("age", "year", "unit", "season", "area", and "iter" when there is more
// than one iteration), as every quant array object is written; its values
// are unset.
SEXP new_quant_array(const QuantShape& shape);
// A new, unprotected "MarQuant" object whose data part is array.
SEXP quant_object(SEXP array);

// The storage tree of one array, from its six extents: built depth first and
// released children first; a failed allocation releases what was built and
// gives nullptr.
double****** build_tree(const int* extents);
void release_tree(double****** root, const int* extents);
inline void tree_extents(const QuantShape& shape, int* extents) {
  extents[0] = shape.maxquant - shape.minquant + 1;
  extents[1] = shape.maxyr - shape.minyr + 1;
  extents[2] = shape.nunits;
  extents[3] = shape.nseasons;
  extents[4] = shape.nareas;
  extents[5] = shape.niters;
}

// Visits every element of iterations 1 to niters of an array of the shape
// with its position in R's array order (quant fastest, iteration slowest).
// block(q, y, unit, season, area), all counted from 0, gives the iteration
// block. The walk follows the storage, one iteration block at a time, so the
// pointer chain to a block is followed once for all its iterations rather
// than once per element.
template <typename Block, typename Fun>
void walk_elements(const QuantShape& shape, int niters, Block&& block,
                   Fun&& fun) {
  const R_xlen_t nquants = 1 + static_cast<R_xlen_t>(shape.maxquant) - shape.minquant;
  const R_xlen_t nyears = 1 + static_cast<R_xlen_t>(shape.maxyr) - shape.minyr;
  const int nunits = shape.nunits, nseasons = shape.nseasons;
  const int nareas = shape.nareas;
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
            double* iters = block(q, y, unit, season, area);
            R_xlen_t position = q + y * per_year + unit * per_unit +
                                season * per_season + area * per_area;
            for (int iter = 0; iter < niters; ++iter, position += per_iter)
              fun(iters[iter], position);
          }
}

// The element walk over a MarQuant that holds storage.
template <typename Fun>
void for_each_element(MarQuant& quant, int niters, Fun&& fun) {
  const int minquant = quant.minquant(), minyr = quant.minyr();
  walk_elements(
      shape_of(quant), niters,
      [&quant, minquant, minyr](R_xlen_t q, R_xlen_t y, int unit, int season,
                                int area) {
        return &quant(static_cast<int>(minquant + q),
                      static_cast<int>(minyr + y), unit + 1, season + 1,
                      area + 1, 1);
      },
      fun);
}

// Copies values, as read_quant_object gives them, into the elements that
// walk(copy) visits with copy(element, position); integer and logical NA
// become the double NA. Nothing here calls R.
template <typename Walk>
void copy_values(const QuantValues& values, Walk&& walk) {
  if (TYPEOF(values.vector) == REALSXP) {
    const double* v = static_cast<const double*>(values.data);
    walk([v](double& element, R_xlen_t p) { element = v[p]; });
  } else {
    const int* v = static_cast<const int*>(values.data);
    walk([v](double& element, R_xlen_t p) { element = to_double(v[p]); });
  }
}

}  // namespace mar

#endif  // MARTIDE_QUANT_LAYOUT_H
