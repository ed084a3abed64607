// The numeric matrix: one block of row pointers, one block of doubles per
// row, each addressed from its own first index.
#include "../helpers/names.h"
#include "container_layout.h"
#include "../helpers/moves.h"

namespace {

// Offset of the first name of dimension k of dimnames; 0 without names.
long long first_name_offset(SEXP dimnames, R_xlen_t k) {
  if (TYPEOF(dimnames) != VECSXP || XLENGTH(dimnames) <= k) return 0;
  SEXP names = mar::vector_elt(dimnames, k);
  if (TYPEOF(names) != STRSXP || XLENGTH(names) < 1) return 0;
  return mar::name_offset(R_CHAR(mar::string_elt(names, 0)));
}

// Extent k of a matrix's dim attribute.
long long matrix_extent(SEXP dim, R_xlen_t k) {
  return TYPEOF(dim) == INTSXP && XLENGTH(dim) > k ? mar::int_data(dim)[k] : -1;
}

}  // namespace

// Takes a matrix as it is and a plain vector as one column. Everything that can refuse the input
// comes before unalloc(), so a refused argument leaves the previous contents and bounds as they
// were.
void Mar2D::Init(SEXP x) {
  const bool matrix = Rf_isMatrix(x) && Rf_isNumeric(x);
  if (!matrix && (!Rf_isVector(x) || !Rf_isNumeric(x))) return;
  long long first_row, nrow, first_col, ncol;
  if (matrix) {
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    nrow = matrix_extent(dim, 0);
    ncol = matrix_extent(dim, 1);
    SEXP dimnames = Rf_getAttrib(x, R_DimNamesSymbol);
    // A matrix dimension without names starts at 0, unlike an unnamed vector, which starts at 1.
    // An extent of 0 gives the range 0 to -1, which range_count() reads as no elements.
    first_row = nrow > 0 ? first_name_offset(dimnames, 0) : 0;
    first_col = ncol > 0 ? first_name_offset(dimnames, 1) : 0;
  } else {
    // A vector is one column; its first name, if any, gives the first row.
    nrow = XLENGTH(x);
    SEXP names = Rf_getAttrib(x, R_NamesSymbol);
    first_row = nrow >= 1 && TYPEOF(names) == STRSXP && XLENGTH(names) == nrow
                    ? mar::name_offset(R_CHAR(mar::string_elt(names, 0)))
                    : 1;
    first_col = 1;
    ncol = 1;
  }
  int min1, max1, min2, max2;
  // The extents are tested first: a missing one is -1 and is refused here, and the product of two
  // counts up to INT_MAX fits in a long long. The length test keeps the copy below inside the
  // values.
  if (!mar::index_range(first_row, nrow, &min1, &max1) ||
      !mar::index_range(first_col, ncol, &min2, &max2) ||
      XLENGTH(x) < nrow * ncol)
    return;
  mar::ProtectScope protect;
  SEXP values = protect(mar::coerce_vector(x, REALSXP));
  // The old rows must go before the bounds change, because unalloc() counts the rows to free from
  // the current bounds.
  unalloc();
  mindim1_ = min1;
  maxdim1_ = max1;
  mindim2_ = min2;
  maxdim2_ = max2;
  alloc();
  if (!initflag_) return;
  const double* v = nrow * ncol > 0 ? mar::real_data(values) : nullptr;
  // R stores column by column: with 3 rows, r = 1 and c = 1 read v[4], the fifth value.
  for (long long r = 0; r < nrow; ++r)
    for (long long c = 0; c < ncol; ++c) data_[r][c] = v[r + nrow * c];
}

// Without storage the result is a numeric vector of length 0, not a matrix. The result is
// unprotected once the scope ends.
SEXP Mar2D::Return() {
  if (!initflag_) return mar::alloc_vector(REALSXP, 0);
  const long long nrow = mar::range_count(mindim1_, maxdim1_);
  const long long ncol = mar::range_count(mindim2_, maxdim2_);
  mar::ProtectScope protect;
  SEXP dim = protect(mar::alloc_vector(INTSXP, 2));
  INTEGER(dim)[0] = static_cast<int>(nrow);
  INTEGER(dim)[1] = static_cast<int>(ncol);
  SEXP array = protect(mar::alloc_array(REALSXP, dim));
  SEXP dimnames = protect(mar::alloc_vector(VECSXP, 2));
  // Each new sequence goes straight into the protected list, before the next allocation could
  // collect it.
  SET_VECTOR_ELT(dimnames, 0, mar::index_sequence(mindim1_, maxdim1_));
  SET_VECTOR_ELT(dimnames, 1, mar::index_sequence(mindim2_, maxdim2_));
  mar::set_attrib(array, R_DimNamesSymbol, dimnames);
  double* out = REAL(array);
  for (long long r = 0; r < nrow; ++r)
    for (long long c = 0; c < ncol; ++c) out[r + nrow * c] = data_[r][c];
  return array;
}

void Mar2D::alloc() {
  unalloc();
  const long long nrow = mar::range_count(mindim1_, maxdim1_);
  const long long ncol = mar::range_count(mindim2_, maxdim2_);
  data_ = mar::alloc_block<double*>(nrow);
  if (data_ == nullptr) return;
  for (long long r = 0; r < nrow; ++r) {
    data_[r] = mar::alloc_block<double>(ncol);
    // If row 2 fails, the loop frees rows 1 and 0; initflag_ is still false, so unalloc() will not
    // free them again.
    if (data_[r] == nullptr) {
      // Out of memory: release the rows built so far, hold no storage.
      while (r-- > 0) std::free(data_[r]);
      std::free(data_);
      data_ = nullptr;
      return;
    }
  }
  initflag_ = true;
}

void Mar2D::unalloc() {
  if (!initflag_) return;
  const long long nrow = mar::range_count(mindim1_, maxdim1_);
  for (long long r = 0; r < nrow; ++r) std::free(data_[r]);
  std::free(data_);
  data_ = nullptr;
  initflag_ = false;
}

namespace {

// The bounds must travel with data_, since they tell unalloc() how many rows it owns.
void swap_all(Mar2D& a, Mar2D& b) noexcept {
  mar::swap_members(a, b, &Mar2D::initflag_, &Mar2D::mindim1_, &Mar2D::maxdim1_,
                    &Mar2D::mindim2_, &Mar2D::maxdim2_, &Mar2D::data_);
}

}  // namespace

Mar2D::Mar2D(Mar2D&& other) noexcept : Mar2D() { swap_all(*this, other); }

Mar2D& Mar2D::operator=(Mar2D&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
