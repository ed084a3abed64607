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
  // A seventh dimension has no place in the six: reading the first six
  // would drop the rest of the values without a word.
  if (ndims < min_dims || ndims > 6) return false;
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

namespace mar {

namespace {

// The decimal digits of value, as R's conversion of an integer to a string
// writes them (no padding, a minus sign when negative), into buf; their
// count.
int integer_text(int value, char* buf) {
  char digits[12];
  int n = 0;
  // In unsigned arithmetic the magnitude of the smallest int exists too.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value)
                                 : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int k = 0;
  if (value < 0) buf[k++] = '-';
  while (n > 0) buf[k++] = digits[--n];
  return k;
}

// The strings of the numbers 0 to number_strings - 1, each made when it is
// first needed and kept for the process: the names of ages, years, counted
// units, seasons and areas, and iterations are such numbers, and R's making
// of a string (hashing it into its global cache) costs several times more
// than reusing it. Strings never change, so keeping them changes nothing
// that R sees. Called under r_call; an R error on the way (no memory) leaves
// the table to be made by the next call.
constexpr int number_strings = 1 << 14;

SEXP number_string(int value) {
  static SEXP table = nullptr;
  if (table == nullptr) {
    SEXP strings = Rf_allocVector(STRSXP, number_strings);
    R_PreserveObject(strings);
    table = strings;
  }
  char buf[12];
  if (value < 0 || value >= number_strings)
    return Rf_mkCharLen(buf, integer_text(value, buf));
  SEXP string = STRING_ELT(table, value);
  // A new string vector holds blank strings, which no number is written as.
  if (string == R_BlankString) {
    string = Rf_mkCharLen(buf, integer_text(value, buf));
    SET_STRING_ELT(table, value, string);
  }
  return string;
}

// Names first, first + 1, ..., last, as strings: R would convert integer
// names one by one when they are set.
SEXP number_names(int first, int last) {
  return r_call([&] {
    const R_xlen_t n = 1 + static_cast<R_xlen_t>(last) - first;
    SEXP names = Rf_protect(Rf_allocVector(STRSXP, n));
    for (R_xlen_t k = 0; k < n; ++k)
      SET_STRING_ELT(names, k, number_string(static_cast<int>(first + k)));
    Rf_unprotect(1);
    return names;
  });
}

// The fixed words of the names: the dimension labels, and the names of a
// single unit, season or area.
enum Word {
  word_age,
  word_year,
  word_unit,
  word_season,
  word_area,
  word_iter,
  word_unique,
  word_all,
  nwords
};

// The strings of the words are those of their symbols, which R keeps for
// good once they are installed; each looked up once. Called under r_call.
SEXP word_string(Word word) {
  static const char* const text[nwords] = {"age",  "year", "unit",   "season",
                                           "area", "iter", "unique", "all"};
  static SEXP strings[nwords];
  if (strings[word] == nullptr) strings[word] = PRINTNAME(Rf_install(text[word]));
  return strings[word];
}

SEXP word_vector(const Word* words, int n) {
  return r_call([&] {
    SEXP out = Rf_protect(Rf_allocVector(STRSXP, n));
    for (int k = 0; k < n; ++k) SET_STRING_ELT(out, k, word_string(words[k]));
    Rf_unprotect(1);
    return out;
  });
}

bool same_shape(const QuantShape& a, const QuantShape& b) {
  return a.minquant == b.minquant && a.maxquant == b.maxquant &&
         a.minyr == b.minyr && a.maxyr == b.maxyr && a.nunits == b.nunits &&
         a.nseasons == b.nseasons && a.nareas == b.nareas &&
         a.niters == b.niters;
}

// Positions in the writer's list of what it keeps.
constexpr int kept_definition = 0;
constexpr int kept_labels = 1;  // five labels, then six
constexpr int kept_names = 3;

}  // namespace

QuantWriter::QuantWriter()
    : kept_(protect_(alloc_vector(VECSXP, kept_names + name_entries +
                                              2 * shape_entries))) {}

SEXP QuantWriter::definition() {
  SEXP definition = VECTOR_ELT(kept_, kept_definition);
  if (definition == R_NilValue) {
    definition = class_definition("MarQuant");
    SET_VECTOR_ELT(kept_, kept_definition, definition);
  }
  return definition;
}

SEXP QuantWriter::labels(int ndims) {
  const int k = kept_labels + (ndims == 6 ? 1 : 0);
  SEXP labels = VECTOR_ELT(kept_, k);
  if (labels == R_NilValue) {
    static const Word dim_labels[] = {word_age,    word_year, word_unit,
                                      word_season, word_area, word_iter};
    labels = word_vector(dim_labels, ndims);
    SET_VECTOR_ELT(kept_, k, labels);
  }
  return labels;
}

// A counted dimension of one entry is named by a word (single); any other
// dimension by its indices.
SEXP QuantWriter::names(int first, int last, int single) {
  if (first != last) single = nwords;
  for (int k = 0; k < nnames_; ++k) {
    const NamesKey& key = name_keys_[k];
    if (key.first == first && key.last == last && key.single == single)
      return VECTOR_ELT(kept_, kept_names + k);
  }
  const Word word = static_cast<Word>(single);
  SEXP names = single != nwords ? word_vector(&word, 1) : number_names(first, last);
  const int k = next_name_;
  next_name_ = (next_name_ + 1) % name_entries;
  if (nnames_ < name_entries) ++nnames_;
  name_keys_[k] = {first, last, single};
  SET_VECTOR_ELT(kept_, kept_names + k, names);
  return names;
}

int QuantWriter::shape_entry(const QuantShape& shape) {
  for (int k = 0; k < nshapes_; ++k)
    if (same_shape(shape_keys_[k], shape)) return k;
  // Several iterations keep a sixth dimension; one iteration keeps the
  // familiar five. Each shape needs at most six name vectors, fewer than the
  // writer keeps, so none of them is dropped before the shape holds it.
  const int ndims = shape.niters > 1 ? 6 : 5;
  ProtectScope protect;
  SEXP dimnames = protect(alloc_vector(VECSXP, ndims));
  SET_VECTOR_ELT(dimnames, 0, names(shape.minquant, shape.maxquant, nwords));
  SET_VECTOR_ELT(dimnames, 1, names(shape.minyr, shape.maxyr, nwords));
  SET_VECTOR_ELT(dimnames, 2, names(1, shape.nunits, word_unique));
  SET_VECTOR_ELT(dimnames, 3, names(1, shape.nseasons, word_all));
  SET_VECTOR_ELT(dimnames, 4, names(1, shape.nareas, word_unique));
  if (ndims == 6) SET_VECTOR_ELT(dimnames, 5, names(1, shape.niters, nwords));
  set_attrib(dimnames, R_NamesSymbol, labels(ndims));
  SEXP dim = protect(alloc_vector(INTSXP, ndims));
  const int extents[] = {shape.maxquant - shape.minquant + 1,
                         shape.maxyr - shape.minyr + 1,
                         shape.nunits, shape.nseasons, shape.nareas,
                         shape.niters};
  for (int d = 0; d < ndims; ++d) INTEGER(dim)[d] = extents[d];
  const int k = next_shape_;
  next_shape_ = (next_shape_ + 1) % shape_entries;
  if (nshapes_ < shape_entries) ++nshapes_;
  shape_keys_[k] = shape;
  const int at = kept_names + name_entries + 2 * k;
  SET_VECTOR_ELT(kept_, at, dim);
  SET_VECTOR_ELT(kept_, at + 1, dimnames);
  return k;
}

SEXP QuantWriter::new_array(const QuantShape& shape) {
  const int at = kept_names + name_entries + 2 * shape_entry(shape);
  SEXP dim = VECTOR_ELT(kept_, at);
  SEXP dimnames = VECTOR_ELT(kept_, at + 1);
  R_xlen_t n = 1;
  for (int d = 0; d < XLENGTH(dim); ++d) n *= INTEGER(dim)[d];
  // The shape's dim and dimnames are shared: R marks them as such when it
  // sets them, and copies them before any change.
  return r_call([&] {
    SEXP array = Rf_protect(Rf_allocVector(REALSXP, n));
    Rf_setAttrib(array, R_DimSymbol, dim);
    Rf_setAttrib(array, R_DimNamesSymbol, dimnames);
    Rf_unprotect(1);
    return array;
  });
}

SEXP QuantWriter::object_of(SEXP array) {
  ProtectScope protect;
  protect(array);
  return as_data_part(definition(), array);
}

SEXP QuantWriter::new_quant(const QuantShape& shape) {
  // The definition first: the new array is unprotected until it is the
  // object.
  SEXP definition = this->definition();
  ProtectScope protect;
  return as_data_part(definition, protect(new_array(shape)));
}

SEXP QuantWriter::prototype_object() { return mar::new_object(definition()); }

SEXP QuantWriter::write(MarQuant& quant) {
  if (!quant.InitFlag()) return prototype_object();
  return write(shape_of(quant), quant_blocks(quant));
}

SEXP new_quant_array(const QuantShape& shape) {
  QuantWriter writer;
  return writer.new_array(shape);
}

SEXP quant_object(SEXP array) {
  ProtectScope protect;
  protect(array);
  QuantWriter writer;
  return writer.object_of(array);
}

}  // namespace mar

SEXP MarQuant::Return() {
  mar::QuantWriter writer;
  return writer.write(*this);
}
