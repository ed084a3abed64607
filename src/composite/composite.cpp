// The "range" slot of the composite classes, read and written by position.
#include "composite.h"

namespace mar {

double numeric_element(SEXP x, R_xlen_t i) {
  const int type = TYPEOF(x);
  if ((type != REALSXP && type != INTSXP && type != LGLSXP) || i >= XLENGTH(x))
    return NA_REAL;
  // An ALTREP vector (a compact 1:5, say) is expanded by a guarded call.
  if (type == REALSXP) return real_data(x)[i];
  return to_double(int_data(x)[i]);
}

SEXP alloc_matrix(SEXPTYPE type, int nrow, int ncol) {
  return r_call([&] { return Rf_allocMatrix(type, nrow, ncol); });
}

void read_range(SEXP object, const RangeMembers& members) {
  // The slot belongs to the object, which the caller keeps alive; nothing
  // below allocates.
  SEXP range = slot(object, range_symbol());
  for (R_xlen_t k = 0; k < 5; ++k)
    *members.ints[k] = to_int(numeric_element(range, k));
  if (members.start != nullptr) *members.start = numeric_element(range, 5);
  if (members.end != nullptr) *members.end = numeric_element(range, 6);
}

SEXP range_vector(const RangeMembers& members) {
  const bool with_ends = members.start != nullptr && members.end != nullptr;
  SEXP range = alloc_vector(REALSXP, with_ends ? 7 : 5);
  double* out = REAL(range);
  for (int k = 0; k < 5; ++k) out[k] = to_double(*members.ints[k]);
  if (with_ends) {
    out[5] = *members.start;
    out[6] = *members.end;
  }
  return range;
}

}  // namespace mar
