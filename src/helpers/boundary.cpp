// The R boundary: guarded R calls, the unwind token and the symbols in use.
#include "MarHelpers.h"

#include <climits>
#include <stdexcept>

namespace mar {
namespace detail {

int& guard_depth() noexcept {
  static int depth = 0;
  return depth;
}

namespace {
SEXP preserved_token() {
  SEXP t = R_MakeUnwindCont();
  R_PreserveObject(t);
  return t;
}
}  // namespace

// One continuation token serves every guarded call: R calls the library on
// its main thread only, one call at a time.
SEXP unwind_token() {
  static SEXP token = preserved_token();
  return token;
}

// A token of its own: r_call's token holds R's continuation while the entry
// winds down, and the entry's R_UnwindProtect writes to its token on return.
SEXP entry_token() {
  static SEXP token = preserved_token();
  return token;
}

void raise_native_error(const char* what) { Rf_error("MarTide: %s", what); }

}  // namespace detail

SEXP symbol(const char* name) {
  return r_call([&] { return Rf_install(name); });
}

SEXP data_part(SEXP object) noexcept {
  switch (TYPEOF(object)) {
    case LGLSXP: case INTSXP: case REALSXP: case CPLXSXP: case STRSXP:
    case RAWSXP: case VECSXP:
      return object;
    default:
      return R_NilValue;
  }
}

SEXP slot(SEXP object, SEXP name) {
  // R's own lookup of ".Data" builds a call with the object spliced in and
  // evaluates it: a crafted object would run its own code.
  if (name == data_symbol()) return data_part(object);
  return r_call([&] { return R_do_slot(object, name); });
}

SEXP slot_assign(SEXP object, SEXP name, SEXP value) {
  return r_call([&] { return R_do_slot_assign(object, name, value); });
}

SEXP new_object(const char* class_name) {
  return r_call([&] {
    SEXP definition = R_getClassDef(class_name);
    // The classes are defined by the R package, which the standalone library
    // needs as well.
    if (definition == R_NilValue)
      Rf_error("class \"%s\" is not defined: load the MarTide package "
               "(library(MarTide)) before calling the native library",
               class_name);
    Rf_protect(definition);
    SEXP object = R_do_new_object(definition);
    Rf_unprotect(1);
    return object;
  });
}

SEXP alloc_vector(SEXPTYPE type, R_xlen_t length) {
  return r_call([&] { return Rf_allocVector(type, length); });
}

SEXP alloc_array(SEXPTYPE type, SEXP dim) {
  return r_call([&] { return Rf_allocArray(type, dim); });
}

SEXP coerce_vector(SEXP x, SEXPTYPE type) {
  return r_call([&] { return Rf_coerceVector(x, type); });
}

SEXP mk_char(const char* text) {
  return r_call([&] { return Rf_mkChar(text); });
}

void preserve_object(SEXP x) {
  r_call([&] {
    R_PreserveObject(x);
    return R_NilValue;
  });
}

void release_object(SEXP x) noexcept { R_ReleaseObject(x); }

const void* data_pointer(SEXP x) {
  if (!ALTREP(x)) return DATAPTR_RO(x);
  const void* data = nullptr;
  r_call([&] {
    data = DATAPTR_RO(x);
    return R_NilValue;
  });
  return data;
}

SEXP string_elt(SEXP x, R_xlen_t i) {
  if (!ALTREP(x)) return STRING_ELT(x, i);
  return r_call([&] { return STRING_ELT(x, i); });
}

SEXP vector_elt(SEXP x, R_xlen_t i) {
  if (!ALTREP(x)) return VECTOR_ELT(x, i);
  return r_call([&] { return VECTOR_ELT(x, i); });
}

void set_attrib(SEXP x, SEXP name, SEXP value) {
  r_call([&] { return Rf_setAttrib(x, name, value); });
}

SEXP string_vector(const char* const* strings, int n) {
  ProtectScope protect;
  SEXP out = protect(alloc_vector(STRSXP, n));
  for (int k = 0; k < n; ++k) SET_STRING_ELT(out, k, mk_char(strings[k]));
  return out;
}

SEXP data_symbol() {
  static SEXP sym = symbol(".Data");
  return sym;
}

SEXP range_symbol() {
  static SEXP sym = symbol("range");
  return sym;
}

SEXP units_symbol() {
  static SEXP sym = symbol("units");
  return sym;
}

int to_int(double value) noexcept {
  // NaN fails both comparisons.
  if (value > -2147483649.0 && value < 2147483648.0)
    return static_cast<int>(value);
  return INT_MIN;
}

double to_double(int value) noexcept {
  return value == NA_INTEGER ? NA_REAL : static_cast<double>(value);
}

}  // namespace mar

namespace mar {

void ProtectScope::hand_over(SEXP x) {
  if (count_ == 0 || x != last_)
    throw std::logic_error(
        "ProtectScope::hand_over: not the last object this scope protected");
  --count_;
  last_ = nullptr;
}

SEXP assign_data_part(SEXP object, SEXP value) {
  ProtectScope protect;
  protect(value);
  for (SEXP attribute = ATTRIB(object); attribute != R_NilValue;
       attribute = CDR(attribute)) {
    SEXP tag = TAG(attribute);
    if (Rf_getAttrib(value, tag) == R_NilValue)
      set_attrib(value, tag, CAR(attribute));
  }
  SET_S4_OBJECT(value);
  return value;
}

}  // namespace mar
