// Class predicates and the list counter.
#include "MarHelpers.h"

#include <climits>
#include <cstring>

namespace {

// The value of a plain binding of `name` in the frame of env: nullptr for
// no binding, an active one (reading it would call R code) or a promise not
// yet forced. Reads only; neither allocates nor raises.
SEXP plain_binding(SEXP env, SEXP name) {
  if (TYPEOF(env) != ENVSXP || !R_existsVarInFrame(env, name) ||
      R_BindingIsActive(name, env))
    return nullptr;
  SEXP value = Rf_findVarInFrame(env, name);
  if (TYPEOF(value) == PROMSXP) value = PRVALUE(value);
  return value == R_UnboundValue ? nullptr : value;
}

// Symbols installed once, under r_call as every installation is.
SEXP predicate_symbol(int k) {
  static const char* const names[] = {"methods", ".classTable", "contains",
                                      "simple"};
  static SEXP symbols[4];
  if (symbols[k] == nullptr) symbols[k] = mar::symbol(names[k]);
  return symbols[k];
}

// The definition the methods package's table of classes holds for the
// class named `klass` (a CHARSXP), read as mar::class_definition reads it,
// without evaluating anything; nullptr when the table holds none, or not a
// single one (a name that several packages define).
SEXP table_definition(SEXP klass) {
  SEXP methods = plain_binding(R_NamespaceRegistry, predicate_symbol(0));
  if (methods == nullptr) return nullptr;
  SEXP table = plain_binding(methods, predicate_symbol(1));
  if (table == nullptr) return nullptr;
  // R installs no name of more than 10,000 bytes (it raises instead), so no
  // class has one.
  if (LENGTH(klass) > 10000) return nullptr;
  // Installing a name that is new allocates: a guarded call.
  SEXP definition = plain_binding(table, mar::symbol(R_CHAR(klass)));
  if (definition == nullptr || TYPEOF(definition) != S4SXP) return nullptr;
  return definition;
}

// Whether the definition records `name` among its superclasses by a simple
// extension: one whose objects carry the superclass's structure as they
// are (contains = ). An extension through coerce methods or a test (setIs)
// holds objects of another structure, which no native reader can read: R
// would have to run the test and the coercion.
bool contains_simply(SEXP definition, const char* name) {
  SEXP contains = Rf_getAttrib(definition, predicate_symbol(2));
  if (TYPEOF(contains) != VECSXP) return false;
  SEXP names = Rf_getAttrib(contains, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP || ALTREP(names)) return false;
  const R_xlen_t n = XLENGTH(names);
  for (R_xlen_t k = 0; k < n && k < XLENGTH(contains); ++k) {
    SEXP superclass = STRING_ELT(names, k);
    if (superclass == NA_STRING || std::strcmp(R_CHAR(superclass), name) != 0)
      continue;
    SEXP simple = Rf_getAttrib(VECTOR_ELT(contains, k), predicate_symbol(3));
    return TYPEOF(simple) == LGLSXP && XLENGTH(simple) == 1 &&
           LOGICAL(simple)[0] == TRUE;
  }
  return false;
}

// Whether x is() of the class `name`, as R's is() answers for an S4 class,
// without running R code: the first class name is the class, or the class
// the table defines under the first name extends it simply; when the table
// defines no class of the first name, any name of the class attribute
// (inherits()). The exact match costs a string comparison and comes first.
bool is_class(SEXP x, const char* name) {
  // R refuses attributes of a string's characters with an error.
  if (TYPEOF(x) == CHARSXP) return false;
  SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(klass) != STRSXP || XLENGTH(klass) < 1) return false;
  // A class vector may be ALTREP (a deferred string): string_elt guards it.
  SEXP first = mar::string_elt(klass, 0);
  if (first == NA_STRING) return false;
  if (std::strcmp(R_CHAR(first), name) == 0) return true;
  SEXP definition = table_definition(first);
  if (definition != nullptr) return contains_simply(definition, name);
  const R_xlen_t n = XLENGTH(klass);
  for (R_xlen_t k = 1; k < n; ++k) {
    SEXP other = mar::string_elt(klass, k);
    if (other != NA_STRING && std::strcmp(R_CHAR(other), name) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool isMarQuant(SEXP x) { return is_class(x, "MarQuant"); }
bool isMarBiol(SEXP x) { return is_class(x, "MarBiol"); }
bool isMarFleet(SEXP x) { return is_class(x, "MarFleet"); }
bool isMarcatches(SEXP x) { return is_class(x, "Marcatches"); }
bool isMarStock(SEXP x) { return is_class(x, "MarStock"); }
bool isMarIndex(SEXP x) { return is_class(x, "MarIndex"); }
bool isMarIndexCom(SEXP x) { return is_class(x, "MarIndexCom"); }
bool isMarIndexSurvey(SEXP x) { return is_class(x, "MarIndexSurvey"); }
bool isMarIndexAcoustic(SEXP x) { return is_class(x, "MarIndexAcoustic"); }
bool isMarIndices(SEXP x) { return is_class(x, "MarIndices"); }
bool isMarFleets(SEXP x) { return is_class(x, "MarFleets"); }
bool isMarCatch(SEXP x) { return is_class(x, "MarCatch"); }
bool isMarStocks(SEXP x) { return is_class(x, "MarStocks"); }
bool isMarXSA(SEXP x) { return is_class(x, "MarXSA"); }
bool isMarBRP(SEXP x) { return is_class(x, "MarBRP"); }
bool isMarSR(SEXP x) { return is_class(x, "MarSR"); }

int mar::NElemList(SEXP x) {
  if (TYPEOF(x) != VECSXP) return 0;
  const R_xlen_t n = XLENGTH(x);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
