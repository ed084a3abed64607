// Quant arrays from and to R objects.
#include <climits>

#include "MarQuant.h"
#include "quant_layout.h"

namespace mar {

namespace {

// Extent k of a dim attribute (its values as dim_data reads them), or 0 when
// it is not a positive count.
long long extent(SEXP dim, const void* dim_data, R_xlen_t k) {
  if (TYPEOF(dim) == INTSXP) {
    const int d = static_cast<const int*>(dim_data)[k];
    return d == NA_INTEGER ? 0 : d;
  }
  const int d = to_int(static_cast<const double*>(dim_data)[k]);
  return d == INT_MIN ? 0 : d;
}

// Offset taken from the first name of dimension k; 0 without names.
long long dimension_offset(SEXP dimnames, R_xlen_t k) {
  if (TYPEOF(dimnames) != VECSXP || XLENGTH(dimnames) <= k) return 0;
  SEXP names = vector_elt(dimnames, k);
  if (TYPEOF(names) != STRSXP || XLENGTH(names) < 1) return 0;
  return name_offset(R_CHAR(string_elt(names, 0)));
}

}  // namespace

bool read_array_shape(SEXP array, R_xlen_t nvalues, int min_dims,
                      QuantShape* shape) {
  SEXP dim = Rf_getAttrib(array, R_DimSymbol);
  R_xlen_t ndims = 0;
  if (TYPEOF(dim) == INTSXP || TYPEOF(dim) == REALSXP)
    ndims = XLENGTH(dim);
  else if (dim != R_NilValue)
    return false;
  if (ndims < min_dims) return false;
  const void* dim_data = ndims > 0 ? data_pointer(dim) : nullptr;
  long long d[6];
  for (R_xlen_t k = 0; k < 6; ++k)
    d[k] = k < ndims ? extent(dim, dim_data, k) : 1;
  // The values must cover the shape, whatever dim claims.
  long long remaining = nvalues;
  for (long long n : d) {
    if (n < 1 || n > remaining) return false;
    remaining /= n;
  }
  // Names count only for the dimensions that dim has.
  SEXP dimnames = Rf_getAttrib(array, R_DimNamesSymbol);
  return make_shape(ndims >= 1 ? dimension_offset(dimnames, 0) : 0, d[0],
                    ndims >= 2 ? dimension_offset(dimnames, 1) : 0, d[1],
                    d[2], d[3], d[4], d[5], shape);
}

namespace {

// The values as numbers, logicals or integers; strings, complex numbers,
// raw bytes and lists are converted by R, which may fail with R's error.
SEXP numeric_values(SEXP data, ProtectScope& protect) {
  const int type = TYPEOF(data);
  if (type == REALSXP || type == INTSXP || type == LGLSXP) return data;
  return protect(coerce_vector(data, REALSXP));
}

}  // namespace

bool read_quant_object(SEXP object, int min_dims, ProtectScope& protect,
                       QuantShape* shape, QuantValues* values) {
  // The object's own values, dim and dimnames; nothing is evaluated.
  SEXP data = data_part(object);
  if (data == R_NilValue) return false;
  if (!read_array_shape(data, XLENGTH(data), min_dims, shape)) return false;
  // The conversion and the data pointer, which expands an ALTREP vector,
  // can allocate or raise: both come before the caller's storage.
  values->vector = numeric_values(data, protect);
  values->data = data_pointer(values->vector);
  return true;
}

}  // namespace mar

MarQuant::MarQuant(SEXP object) : MarQuant() {
  if (isMarQuant(object)) Init(object);
}

void MarQuant::Init(SEXP object) {
  unalloc();
  mar::ProtectScope protect;
  mar::QuantShape shape;
  mar::QuantValues values;
  if (!mar::read_quant_object(object, 5, protect, &shape, &values)) return;
  mar::dimension(*this, shape);
  if (!initflag_) return;
  mar::copy_values(values, [this](auto&& copy) {
    mar::for_each_element(*this, niters_, copy);
  });
}

void MarQuant::Init(SEXP object, double value) {
  Init(object);
  fill(value);
}

namespace {

// Index names first, first + 1, ..., last.
SEXP index_names(int first, int last) {
  SEXP names = mar::alloc_vector(INTSXP, 1LL + last - first);
  int* out = INTEGER(names);
  for (long long i = first; i <= last; ++i) *out++ = static_cast<int>(i);
  return names;
}

// Names of a counted dimension: the single name when there is one entry,
// else 1 to n.
SEXP count_names(int n, const char* single) {
  if (n == 1) return mar::string_vector(&single, 1);
  return index_names(1, n);
}

}  // namespace

namespace mar {

SEXP new_quant_array(const QuantShape& shape) {
  // Several iterations keep a sixth dimension; one iteration keeps the
  // familiar five.
  const int ndims = shape.niters > 1 ? 6 : 5;
  static const char* const dim_labels[] = {"age",    "year", "unit",
                                           "season", "area", "iter"};
  ProtectScope protect;
  SEXP dim = protect(alloc_vector(INTSXP, ndims));
  const int extents[] = {shape.maxquant - shape.minquant + 1,
                         shape.maxyr - shape.minyr + 1,
                         shape.nunits, shape.nseasons, shape.nareas,
                         shape.niters};
  for (int k = 0; k < ndims; ++k) INTEGER(dim)[k] = extents[k];
  SEXP array = protect(alloc_array(REALSXP, dim));
  SEXP dimnames = protect(alloc_vector(VECSXP, ndims));
  SET_VECTOR_ELT(dimnames, 0, index_names(shape.minquant, shape.maxquant));
  SET_VECTOR_ELT(dimnames, 1, index_names(shape.minyr, shape.maxyr));
  SET_VECTOR_ELT(dimnames, 2, count_names(shape.nunits, "unique"));
  SET_VECTOR_ELT(dimnames, 3, count_names(shape.nseasons, "all"));
  SET_VECTOR_ELT(dimnames, 4, count_names(shape.nareas, "unique"));
  if (ndims == 6) SET_VECTOR_ELT(dimnames, 5, index_names(1, shape.niters));
  set_attrib(dimnames, R_NamesSymbol,
             protect(string_vector(dim_labels, ndims)));
  set_attrib(array, R_DimNamesSymbol, dimnames);
  return array;
}

SEXP quant_object(SEXP array) {
  ProtectScope protect;
  protect(array);
  return assign_data_part(protect(new_object("MarQuant")), array);
}

}  // namespace mar

SEXP MarQuant::Return() {
  if (!initflag_) return mar::new_object("MarQuant");
  mar::ProtectScope protect;
  SEXP array = protect(mar::new_quant_array(mar::shape_of(*this)));
  double* out = REAL(array);
  mar::for_each_element(*this, niters_,
                           [out](double& element, R_xlen_t p) { out[p] = element; });
  return mar::quant_object(array);
}
