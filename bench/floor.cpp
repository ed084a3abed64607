// The floor that the quant array round trip is measured against: the same
// storage tree (one malloc per block, quant, year, unit, season and area
// levels above blocks of iterations) built for the shape of an R array,
// filled from it, copied into a new R array with the same dim and freed.
// No S4 object, no dimension names, no checks beyond what the walk needs.
#include <cstdlib>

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

// Visits every element with its position in R's array order, one
// iteration block at a time.
template <typename Fun>
void walk(Tree tree, const int* n, Fun fun) {
  const R_xlen_t per_year = n[0], per_unit = per_year * n[1];
  const R_xlen_t per_season = per_unit * n[2], per_area = per_season * n[3];
  const R_xlen_t per_iter = per_area * n[4];
  for (int q = 0; q < n[0]; ++q)
    for (int y = 0; y < n[1]; ++y)
      for (int u = 0; u < n[2]; ++u)
        for (int s = 0; s < n[3]; ++s)
          for (int a = 0; a < n[4]; ++a) {
            double* iters = tree[q][y][u][s][a];
            R_xlen_t p = q + y * per_year + u * per_unit + s * per_season +
                         a * per_area;
            for (int i = 0; i < n[5]; ++i, p += per_iter) fun(iters[i], p);
          }
}

}  // namespace

extern "C" SEXP floor_round_trip(SEXP array) {
  SEXP dim = Rf_getAttrib(array, R_DimSymbol);
  int n[6] = {1, 1, 1, 1, 1, 1};
  for (int k = 0; k < Rf_length(dim) && k < 6; ++k) n[k] = INTEGER(dim)[k];
  Tree tree = Level<0>::build(n);
  const double* in = REAL(array);
  walk(tree, n, [in](double& element, R_xlen_t p) { element = in[p]; });
  SEXP out = PROTECT(Rf_allocArray(REALSXP, dim));
  double* to = REAL(out);
  walk(tree, n, [to](double& element, R_xlen_t p) { to[p] = element; });
  Level<0>::release(tree, n);
  UNPROTECT(1);
  return out;
}
