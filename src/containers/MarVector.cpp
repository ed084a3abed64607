// The numeric and the logical vector.
#include "container_layout.h"
#include "../helpers/moves.h"

// A reversed range leaves the vector unchanged. Starting the sum with 1LL keeps the count in 64
// bits: from -2000000000 to 2000000000 it is 4000000001, which an int cannot hold.
void MarVector::Init(int first, int last, double value) {
  int min, max;
  if (last < first || !mar::index_range(first, 1LL + last - first, &min, &max))
    return;
  mar::vector_dimension(*this, min, max);
  if (!initflag_) return;
  // Storage starts at 0 whatever the first index is: a range of 3 to 5 fills data_[0] to data_[2].
  for (long long i = 0; i < mar::range_count(min, max); ++i) data_[i] = value;
}

void MarVector::Init(SEXP x) {
  if (!Rf_isVector(x) || !Rf_isNumeric(x)) return;
  mar::ProtectScope protect;
  // v points into this vector, so it must stay protected until vector_read() has finished.
  SEXP values = protect(mar::coerce_vector(x, REALSXP));
  const double* v = mar::real_data(values);
  mar::vector_read(*this, x, XLENGTH(values), [v](R_xlen_t k) { return v[k]; });
}

SEXP MarVector::Return() {
  if (!initflag_) return mar::alloc_vector(REALSXP, 0);
  // The array needs no protection here, as nothing allocates in R between its creation and the
  // return.
  SEXP array = mar::indexed_array(mindim_, maxdim_);
  double* out = REAL(array);
  for (long long i = 0; i < mar::range_count(mindim_, maxdim_); ++i)
    out[i] = data_[i];
  return array;
}

void MarVector::alloc() { mar::vector_alloc(*this); }
void MarVector::unalloc() { mar::vector_unalloc(*this); }

// Only logical vectors are read; integers and doubles leave the object unchanged.
void MarBool::Init(SEXP x) {
  if (!Rf_isLogical(x)) return;
  // R's TRUE is 1, FALSE 0 and NA the smallest int.
  const int* v = XLENGTH(x) > 0 ? mar::int_data(x) : nullptr;
  // The test is v[k] > 0 rather than v[k] != 0, so NA, being negative, is stored as false.
  mar::vector_read(*this, x, XLENGTH(x), [v](R_xlen_t k) { return v[k] > 0; });
}

// The result is numeric, not logical: c(TRUE, NA, FALSE) read by Init() comes back as 1, 0, 0.
SEXP MarBool::Return() {
  if (!initflag_) return mar::alloc_vector(REALSXP, 0);
  SEXP array = mar::indexed_array(mindim_, maxdim_);
  double* out = REAL(array);
  for (long long i = 0; i < mar::range_count(mindim_, maxdim_); ++i)
    out[i] = data_[i] ? 1.0 : 0.0;
  return array;
}

void MarBool::alloc() { mar::vector_alloc(*this); }
void MarBool::unalloc() { mar::vector_unalloc(*this); }

namespace {

void swap_all(MarVector& a, MarVector& b) noexcept {
  mar::swap_members(a, b, &MarVector::mindim_, &MarVector::maxdim_,
                    &MarVector::initflag_, &MarVector::data_);
}

}  // namespace

// Starting from the default constructor gives the swap an empty state to leave in other.
MarVector::MarVector(MarVector&& other) noexcept : MarVector() { swap_all(*this, other); }

MarVector& MarVector::operator=(MarVector&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}

namespace {

void swap_all(MarBool& a, MarBool& b) noexcept {
  mar::swap_members(a, b, &MarBool::mindim_, &MarBool::maxdim_,
                    &MarBool::initflag_, &MarBool::data_);
}

}  // namespace

MarBool::MarBool(MarBool&& other) noexcept : MarBool() { swap_all(*this, other); }

MarBool& MarBool::operator=(MarBool&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
