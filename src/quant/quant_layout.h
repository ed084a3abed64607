// Shape checks and the element order shared by the quant array readers and
// writers.
#ifndef MARTIDE_QUANT_LAYOUT_H
#define MARTIDE_QUANT_LAYOUT_H

#include "../helpers/names.h"
#include "MarQuant.h"
#include "MarQuant2.h"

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
// requiring min_dims to six entries of dim (an entry that does not exist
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

// The tiles of the element walk: 16 cells (positions of the first five
// dimensions) by 64 iterations, 8 KiB of doubles on each side of a copy,
// well inside a first-level cache.
constexpr int tile_cells = 16;
constexpr int tile_iters = 64;
// Below this many iterations the walk follows the storage instead.
constexpr int tiled_from_iters = 4;

// Visits every element of iterations 1 to niters of an array of the shape
// with its position in R's array order (quant fastest, iteration slowest),
// as fun(element, position). block(q, y, unit, season, area), all counted
// from 0, gives the iteration block of a cell.
//
// R's array holds each iteration's cells together, the tree each cell's
// iterations. With several iterations the walk goes through tiles of
// consecutive cells (in R's order) by consecutive iterations, so that within
// a tile both sides are read and written in runs and stay in cache; the
// pointer chain to a block is followed once per cell. With one to three
// iterations a block holds too few values to pay for that chain in R's
// order, where consecutive cells lie in different subtrees: the walk then
// follows the storage, in which the blocks were allocated one after
// another, and R's array is written with a stride.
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
  const R_xlen_t ncells = per_area * nareas;
  if (niters < tiled_from_iters) {
    for (R_xlen_t q = 0; q < nquants; ++q)
      for (R_xlen_t y = 0; y < nyears; ++y)
        for (int unit = 0; unit < nunits; ++unit)
          for (int season = 0; season < nseasons; ++season)
            for (int area = 0; area < nareas; ++area) {
              double* iters = block(q, y, unit, season, area);
              R_xlen_t position = q + y * per_year + unit * per_unit +
                                  season * per_season + area * per_area;
              for (int iter = 0; iter < niters; ++iter, position += ncells)
                fun(iters[iter], position);
            }
    return;
  }
  // The next cell's indices, counted in R's order like an odometer.
  R_xlen_t q = 0, y = 0;
  int unit = 0, season = 0, area = 0;
  double* blocks[tile_cells];
  for (R_xlen_t first = 0; first < ncells; first += tile_cells) {
    const int n = ncells - first < tile_cells ? static_cast<int>(ncells - first)
                                              : tile_cells;
    for (int c = 0; c < n; ++c) {
      blocks[c] = block(q, y, unit, season, area);
      if (++q < nquants) continue;
      q = 0;
      if (++y < nyears) continue;
      y = 0;
      if (++unit < nunits) continue;
      unit = 0;
      if (++season < nseasons) continue;
      season = 0;
      ++area;
    }
    for (int from = 0; from < niters; from += tile_iters) {
      const int to = niters - from < tile_iters ? niters : from + tile_iters;
      for (int iter = from; iter < to; ++iter) {
        const R_xlen_t position = first + iter * ncells;
        for (int c = 0; c < n; ++c) fun(blocks[c][iter], position + c);
      }
    }
  }
}

// The iteration blocks of a MarQuant that holds storage, as walk_elements
// takes them.
inline auto quant_blocks(MarQuant& quant) {
  const int minquant = quant.minquant(), minyr = quant.minyr();
  return [&quant, minquant, minyr](R_xlen_t q, R_xlen_t y, int unit,
                                   int season, int area) {
    return &quant(static_cast<int>(minquant + q), static_cast<int>(minyr + y),
                  unit + 1, season + 1, area + 1, 1);
  };
}

// The element walk over a MarQuant that holds storage.
template <typename Fun>
void for_each_element(MarQuant& quant, int niters, Fun&& fun) {
  walk_elements(shape_of(quant), niters, quant_blocks(quant), fun);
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

// Writes quant arrays into new R "MarQuant" objects for one Return call,
// sharing between the arrays it writes what they have in common: the class
// definition, looked up at the first write, and each dimension's names,
// built once as strings (R copies a shared value before it changes it).
// It lives for one Return call and no longer, so that a class redefined
// between calls is honoured.
//
// It holds one protection from construction to destruction, so it must be
// constructed before, and destroyed after, the ProtectScopes of the function
// that uses it.
class QuantWriter {
 public:
  QuantWriter();
  QuantWriter(const QuantWriter&) = delete;
  QuantWriter& operator=(const QuantWriter&) = delete;

  // A new, unprotected "MarQuant" object holding the array's elements, as
  // MarQuant::Return() writes it; the class prototype for an array without
  // storage.
  SEXP write(MarQuant& quant);
  // The same for the array of the shape whose iteration blocks block(q, y,
  // unit, season, area) gives, as walk_elements takes it.
  template <typename Block>
  SEXP write(const QuantShape& shape, Block&& block) {
    SEXP object = new_quant(shape);
    double* out = REAL(object);
    walk_elements(shape, shape.niters, block,
                  [out](double& element, R_xlen_t p) { out[p] = element; });
    return object;
  }

  // A new, unprotected "MarQuant" object of the shape, its values unset.
  SEXP new_quant(const QuantShape& shape);
  // new_quant_array(shape), with the names shared.
  SEXP new_array(const QuantShape& shape);
  // A new, unprotected "MarQuant" object whose data part is array.
  SEXP object_of(SEXP array);
  // A new object holding the class prototype.
  SEXP prototype_object();

 private:
  SEXP definition();
  int shape_entry(const QuantShape& shape);
  // The names first to last, or the word `single` (a word of the writer's
  // own list) for a dimension of one entry.
  SEXP names(int first, int last, int single);
  SEXP labels(int ndims);

  static constexpr int name_entries = 16;
  static constexpr int shape_entries = 8;

  ProtectScope protect_;
  // Everything the writer keeps, in one protected list: the class
  // definition, the two label vectors, then name vectors and shapes' dim
  // and dimnames, each reused round robin once its part is full.
  SEXP kept_;
  struct NamesKey {
    int first;
    int last;
    int single;
  };
  NamesKey name_keys_[name_entries];
  int nnames_ = 0;
  int next_name_ = 0;
  QuantShape shape_keys_[shape_entries];
  int nshapes_ = 0;
  int next_shape_ = 0;
};

// MarQuant2::Return(i) through the writer of the Return call that writes
// the element.
SEXP write_element(MarQuant2& list, int i, QuantWriter& writer);

}  // namespace mar

#endif  // MARTIDE_QUANT_LAYOUT_H
