// The floor that the quant array round trips are measured against: the same
// storage tree (one malloc per block, quant, year, unit, season and area
// levels above blocks of iterations) built for the shape of an R array,
// filled from it, copied into a new R array with the same dim and freed.
// No S4 object, no dimension names, no checks beyond what the walk needs.
//
// The copy is the best this tree allows: with four or more iterations it
// goes through tiles of 16 cells (in R's order) by 64 iterations, so that
// both sides are read and written in runs; with fewer it follows the
// storage. It is written here on its own, not taken from the library.
#include <cstdlib>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace {

template <int Depth>
struct Level {
  using Child = typename Level<Depth + 1>::Block;
  using Block = Child*;
  static Block build(const int* n) {
    Block block = static_cast<Block>(std::malloc(sizeof(Child) * n[Depth]));
    for (int k = 0; k < n[Depth]; ++k) block[k] = Level<Depth + 1>::build(n);
    return block;
  }
  static void release(Block block, const int* n) {
    for (int k = 0; k < n[Depth]; ++k) Level<Depth + 1>::release(block[k], n);
    std::free(block);
  }
};

template <>
struct Level<5> {
  using Block = double*;
  static Block build(const int* n) {
    return static_cast<Block>(std::malloc(sizeof(double) * n[5]));
  }
  static void release(Block block, const int*) { std::free(block); }
};

using Tree = Level<0>::Block;

// Visits every element with its position in R's array order.
template <typename Fun>
void walk(Tree tree, const int* n, Fun fun) {
  const R_xlen_t per_year = n[0], per_unit = per_year * n[1];
  const R_xlen_t per_season = per_unit * n[2], per_area = per_season * n[3];
  const R_xlen_t ncells = per_area * n[4];
  if (n[5] < 4) {
    for (int q = 0; q < n[0]; ++q)
      for (int y = 0; y < n[1]; ++y)
        for (int u = 0; u < n[2]; ++u)
          for (int s = 0; s < n[3]; ++s)
            for (int a = 0; a < n[4]; ++a) {
              double* iters = tree[q][y][u][s][a];
              R_xlen_t p = q + y * per_year + u * per_unit + s * per_season +
                           a * per_area;
              for (int i = 0; i < n[5]; ++i, p += ncells) fun(iters[i], p);
            }
    return;
  }
  int q = 0, y = 0, u = 0, s = 0, a = 0;
  double* blocks[16];
  for (R_xlen_t first = 0; first < ncells; first += 16) {
    const int m = ncells - first < 16 ? static_cast<int>(ncells - first) : 16;
    for (int c = 0; c < m; ++c) {
      blocks[c] = tree[q][y][u][s][a];
      if (++q < n[0]) continue;
      q = 0;
      if (++y < n[1]) continue;
      y = 0;
      if (++u < n[2]) continue;
      u = 0;
      if (++s < n[3]) continue;
      s = 0;
      ++a;
    }
    for (int from = 0; from < n[5]; from += 64) {
      const int to = n[5] - from < 64 ? n[5] : from + 64;
      for (int i = from; i < to; ++i) {
        const R_xlen_t p = first + i * ncells;
        for (int c = 0; c < m; ++c) fun(blocks[c][i], p + c);
      }
    }
  }
}

void extents(SEXP array, int* n) {
  SEXP dim = Rf_getAttrib(array, R_DimSymbol);
  for (int k = 0; k < 6; ++k) n[k] = k < Rf_length(dim) ? INTEGER(dim)[k] : 1;
}

Tree filled_tree(SEXP array, const int* n) {
  Tree tree = Level<0>::build(n);
  const double* in = REAL(array);
  walk(tree, n, [in](double& element, R_xlen_t p) { element = in[p]; });
  return tree;
}

// A new, unprotected array with array's dim holding the tree's values.
SEXP copied_out(Tree tree, const int* n, SEXP array) {
  SEXP out = Rf_allocArray(REALSXP, Rf_getAttrib(array, R_DimSymbol));
  double* to = REAL(out);
  walk(tree, n, [to](double& element, R_xlen_t p) { to[p] = element; });
  return out;
}

}  // namespace

// One array.
extern "C" SEXP floor_round_trip(SEXP array) {
  int n[6];
  extents(array, n);
  Tree tree = filled_tree(array, n);
  SEXP out = copied_out(tree, n, array);
  Level<0>::release(tree, n);
  return out;
}

// A list of arrays held at once, as a quant array list holds them: every
// tree built and filled, then every array copied out into a new list, then
// every tree freed.
extern "C" SEXP floor_list_round_trip(SEXP arrays) {
  const R_xlen_t count = XLENGTH(arrays);
  std::vector<int> n(6 * count);
  std::vector<Tree> trees(count);
  for (R_xlen_t k = 0; k < count; ++k) {
    extents(VECTOR_ELT(arrays, k), &n[6 * k]);
    trees[k] = filled_tree(VECTOR_ELT(arrays, k), &n[6 * k]);
  }
  SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
  for (R_xlen_t k = 0; k < count; ++k)
    SET_VECTOR_ELT(out, k, copied_out(trees[k], &n[6 * k], VECTOR_ELT(arrays, k)));
  for (R_xlen_t k = 0; k < count; ++k) Level<0>::release(trees[k], &n[6 * k]);
  UNPROTECT(1);
  return out;
}
