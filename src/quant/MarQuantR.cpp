// Quant arrays from and to R objects.
#include <cctype>
#include <climits>

#include "MarQuant.h"
#include "quant_layout.h"

namespace mar {

long long name_offset(const char* name) {
  for (const char* c = name; *c != '\0'; ++c)
    if (std::isalpha(static_cast<unsigned char>(*c))) return 1;
  const char* c = name;
  while (std::isspace(static_cast<unsigned char>(*c))) ++c;
  const bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  // Saturate well outside the int range; make_shape rejects such offsets.
  const long long limit = 1LL << 40;
  long long value = 0;
  for (; *c >= '0' && *c <= '9'; ++c)
    if (value < limit) value = value * 10 + (*c - '0');
  return negative ? -value : value;
}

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

bool read_array_shape(SEXP array, R_xlen_t nvalues, QuantShape* shape) {
  SEXP dim = Rf_getAttrib(array, R_DimSymbol);
  if (TYPEOF(dim) != INTSXP && TYPEOF(dim) != REALSXP) return false;
  if (XLENGTH(dim) < 5) return false;
  const void* dim_data = data_pointer(dim);
  long long d[6];
  for (R_xlen_t k = 0; k < 6; ++k)
    d[k] = k < XLENGTH(dim) ? extent(dim, dim_data, k) : 1;
  // The values must cover the shape, whatever dim claims.
  long long remaining = nvalues;
  for (long long n : d) {
    if (n < 1 || n > remaining) return false;
    remaining /= n;
  }
  SEXP dimnames = Rf_getAttrib(array, R_DimNamesSymbol);
  return make_shape(dimension_offset(dimnames, 0), d[0],
                    dimension_offset(dimnames, 1), d[1], d[2], d[3], d[4],
                    d[5], shape);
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

}  // namespace mar

MarQuant::MarQuant(SEXP object) : MarQuant() {
  if (isMarQuant(object)) Init(object);
}

void MarQuant::Init(SEXP object) {
  unalloc();
  // The object's own values, dim and dimnames; nothing is evaluated.
  SEXP data = mar::data_part(object);
  if (data == R_NilValue) return;
  mar::QuantShape shape;
  if (!mar::read_array_shape(data, XLENGTH(data), &shape)) return;
  // Every R call that can allocate or raise comes before the storage: the
  // conversion and the data pointer, which expands an ALTREP vector.
  mar::ProtectScope protect;
  SEXP values = mar::numeric_values(data, protect);
  const void* source = mar::data_pointer(values);
  mar::dimension(*this, shape);
  if (!initflag_) return;
  if (TYPEOF(values) == REALSXP) {
    const double* v = static_cast<const double*>(source);
    mar::for_each_element(*this, niters_,
                             [v](double& element, R_xlen_t p) { element = v[p]; });
  } else {
    const int* v = static_cast<const int*>(source);
    mar::for_each_element(*this, niters_, [v](double& element, R_xlen_t p) {
      element = mar::to_double(v[p]);
    });
  }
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

SEXP MarQuant::Return() {
  if (!initflag_) return mar::new_object("MarQuant");
  // Several iterations keep a sixth dimension; one iteration keeps the
  // familiar five.
  const int ndims = niters_ > 1 ? 6 : 5;
  static const char* const dim_labels[] = {"age",    "year", "unit",
                                           "season", "area", "iter"};
  mar::ProtectScope protect;
  SEXP object = protect(mar::new_object("MarQuant"));
  SEXP dim = protect(mar::alloc_vector(INTSXP, ndims));
  const int extents[] = {maxquant_ - minquant_ + 1, maxyr_ - minyr_ + 1,
                         nunits_, nseasons_, nareas_, niters_};
  for (int k = 0; k < ndims; ++k) INTEGER(dim)[k] = extents[k];
  SEXP array = protect(mar::alloc_array(REALSXP, dim));
  SEXP dimnames = protect(mar::alloc_vector(VECSXP, ndims));
  SET_VECTOR_ELT(dimnames, 0, index_names(minquant_, maxquant_));
  SET_VECTOR_ELT(dimnames, 1, index_names(minyr_, maxyr_));
  SET_VECTOR_ELT(dimnames, 2, count_names(nunits_, "unique"));
  SET_VECTOR_ELT(dimnames, 3, count_names(nseasons_, "all"));
  SET_VECTOR_ELT(dimnames, 4, count_names(nareas_, "unique"));
  if (ndims == 6) SET_VECTOR_ELT(dimnames, 5, index_names(1, niters_));
  mar::set_attrib(dimnames, R_NamesSymbol,
                  protect(mar::string_vector(dim_labels, ndims)));
  mar::set_attrib(array, R_DimNamesSymbol, dimnames);
  double* out = REAL(array);
  mar::for_each_element(*this, niters_,
                           [out](double& element, R_xlen_t p) { out[p] = element; });
  return mar::assign_data_part(object, array);
}
