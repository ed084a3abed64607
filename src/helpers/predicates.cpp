// Class predicates and the list counter.
#include "MarHelpers.h"

#include <climits>
#include <cstring>

namespace {

bool first_class_is(SEXP x, const char* name) {
  // R refuses attributes of a string's characters with an error.
  if (TYPEOF(x) == CHARSXP) return false;
  SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(klass) != STRSXP || XLENGTH(klass) < 1) return false;
  // A class vector may be ALTREP (a deferred string): string_elt guards it.
  return std::strcmp(R_CHAR(mar::string_elt(klass, 0)), name) == 0;
}

}  // namespace

bool isMarQuant(SEXP x) { return first_class_is(x, "MarQuant"); }
bool isMarBiol(SEXP x) { return first_class_is(x, "MarBiol"); }
bool isMarFleet(SEXP x) { return first_class_is(x, "MarFleet"); }
bool isMarcatches(SEXP x) { return first_class_is(x, "Marcatches"); }
bool isMarStock(SEXP x) { return first_class_is(x, "MarStock"); }
bool isMarIndex(SEXP x) { return first_class_is(x, "MarIndex"); }
bool isMarIndexCom(SEXP x) { return first_class_is(x, "MarIndexCom"); }
bool isMarIndexSurvey(SEXP x) { return first_class_is(x, "MarIndexSurvey"); }
bool isMarIndexAcoustic(SEXP x) {
  return first_class_is(x, "MarIndexAcoustic");
}
bool isMarIndices(SEXP x) { return first_class_is(x, "MarIndices"); }
bool isMarFleets(SEXP x) { return first_class_is(x, "MarFleets"); }
bool isMarCatch(SEXP x) { return first_class_is(x, "MarCatch"); }
bool isMarStocks(SEXP x) { return first_class_is(x, "MarStocks"); }
bool isMarXSA(SEXP x) { return first_class_is(x, "MarXSA"); }
bool isMarBRP(SEXP x) { return first_class_is(x, "MarBRP"); }
bool isMarSR(SEXP x) { return first_class_is(x, "MarSR"); }

int mar::NElemList(SEXP x) {
  if (TYPEOF(x) != VECSXP) return 0;
  const R_xlen_t n = XLENGTH(x);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
