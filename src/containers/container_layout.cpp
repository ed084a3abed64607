// Range arithmetic, name reading and R output shared by the containers.
#include "container_layout.h"

#include <climits>

#include "../helpers/names.h"

namespace mar {

bool index_range(long long first, long long count, int* min, int* max) {
  // With count at most INT_MAX and first an int, the sum below cannot overflow long long. A zero
  // count passes: first 1 gives last 0, which range_count turns back into 0.
  if (count < 0 || count > INT_MAX) return false;
  if (first < INT_MIN || first > INT_MAX) return false;
  const long long last = first + count - 1;
  if (last <= INT_MIN || last >= INT_MAX) return false;
  *min = static_cast<int>(first);
  *max = static_cast<int>(last);
  return true;
}

bool range_from_names(SEXP x, R_xlen_t n, int* first, int* last) {
  SEXP names = Rf_getAttrib(x, R_NamesSymbol);
  // An empty vector has to leave here, because the code below reads name 0 unconditionally.
  if (n < 1 || TYPEOF(names) != STRSXP || XLENGTH(names) != n)
    return index_range(1, n, first, last);
  const long long start = leading_integer(R_CHAR(string_elt(names, 0)));
  // Names "3", "4", "6" fail at k = 2, where 5 is expected.
  for (R_xlen_t k = 1; k < n; ++k)
    if (leading_integer(R_CHAR(string_elt(names, k))) != start + k) return false;
  return index_range(start, n, first, last);
}

SEXP index_sequence(int first, int last) {
  SEXP out = alloc_vector(INTSXP, static_cast<R_xlen_t>(range_count(first, last)));
  int* p = INTEGER(out);
  for (long long i = first; i <= last; ++i) *p++ = static_cast<int>(i);
  return out;
}

SEXP indexed_array(int first, int last) {
  ProtectScope protect;
  SEXP dim = protect(alloc_vector(INTSXP, 1));
  INTEGER(dim)[0] = static_cast<int>(range_count(first, last));
  SEXP array = protect(alloc_array(REALSXP, dim));
  SEXP dimnames = protect(alloc_vector(VECSXP, 1));
  // The sequence comes back unprotected, so it goes straight into the protected list with no
  // allocation in between.
  SET_VECTOR_ELT(dimnames, 0, index_sequence(first, last));
  set_attrib(array, R_DimNamesSymbol, dimnames);
  return array;
}

}  // namespace mar
