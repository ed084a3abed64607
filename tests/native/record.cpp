/*
 * Builds named R lists by allocating every field as NULL and then filling each by name, and
 * converts between R vectors and C++ scalars. Values are created unprotected and become reachable
 * once stored in a protected record, so each is stored before the next is allocated.
 */
#include "record.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace harness {

SEXP record(mar::ProtectScope& protect, std::initializer_list<const char*> names) {
  const int n = static_cast<int>(names.size());
  SEXP out = protect(mar::alloc_vector(VECSXP, n));
  mar::set_attrib(out, R_NamesSymbol,
                  protect(mar::string_vector(names.begin(), n)));
  return out;
}

void set(SEXP record, const char* name, SEXP value) {
  SEXP names = Rf_getAttrib(record, R_NamesSymbol);
  // Linear search: the first matching name wins. Nothing allocates between reading the names and
  // storing, which is why value can arrive unprotected.
  for (R_xlen_t k = 0; k < XLENGTH(record); ++k) {
    if (std::strcmp(R_CHAR(STRING_ELT(names, k)), name) == 0) {
      SET_VECTOR_ELT(record, k, value);
      return;
    }
  }
  throw std::logic_error(std::string("harness record has no field ") + name);
}

SEXP int_scalar(int value) {
  return mar::r_call([&] { return Rf_ScalarInteger(value); });
}

SEXP real_scalar(double value) {
  return mar::r_call([&] { return Rf_ScalarReal(value); });
}

SEXP logical_scalar(bool value) {
  return mar::r_call([&] { return Rf_ScalarLogical(value ? TRUE : FALSE); });
}

SEXP int_vector(std::initializer_list<int> values) {
  SEXP out = mar::alloc_vector(INTSXP, static_cast<R_xlen_t>(values.size()));
  int* p = INTEGER(out);
  for (int v : values) *p++ = v;
  return out;
}

double real_arg(SEXP x, R_xlen_t i) {
  // i counts from zero, so a length-1 vector accepts only i = 0 and an empty one fails.
  if (!Rf_isNumeric(x) || XLENGTH(x) <= i)
    throw std::invalid_argument("harness: a number was expected");
  return TYPEOF(x) == REALSXP ? REAL(x)[i] : mar::to_double(INTEGER(x)[i]);
}

int int_arg(SEXP x, R_xlen_t i) { return mar::to_int(real_arg(x, i)); }

SEXP quant_values(MarQuant& q) {
  // The 1LL terms make the product long long. Quants 1 to 3 over years 2000 to 2001, with one of
  // everything else, give 3 * 2 = 6.
  const long long n = (1LL + q.maxquant() - q.minquant()) *
                      (1LL + q.maxyr() - q.minyr()) * q.nunits() *
                      q.nseasons() * q.nareas() * q.niters();
  SEXP out = mar::alloc_vector(REALSXP, static_cast<R_xlen_t>(n));
  double* p = REAL(out);
  // The nesting must keep age innermost, since p only moves forward and its position alone decides
  // the R array index.
  for (int i = 1; i <= q.niters(); ++i)
    for (int a = 1; a <= q.nareas(); ++a)
      for (int s = 1; s <= q.nseasons(); ++s)
        for (int u = 1; u <= q.nunits(); ++u)
          for (int y = q.minyr(); y <= q.maxyr(); ++y)
            for (int age = q.minquant(); age <= q.maxquant(); ++age)
              *p++ = q(age, y, u, s, a, i);
  return out;
}

void describe(MarQuant& q, SEXP record) {
  set(record, "flag", logical_scalar(q.InitFlag()));
  if (!q.InitFlag()) return;
  set(record, "dims", int_vector({q.minquant(), q.maxquant(), q.minyr(), q.maxyr(),
                                  q.nunits(), q.nseasons(), q.nareas(),
                                  q.niters()}));
  set(record, "values", quant_values(q));
}

}  // namespace harness

SEXP harness::depth_record(SEXP value, int before, int after) {
  mar::ProtectScope protect;
  // Protect value first, because building the record allocates and could collect it.
  protect(value);
  SEXP out = record(protect, {"value", "before", "after"});
  set(out, "value", value);
  set(out, "before", int_scalar(before));
  set(out, "after", int_scalar(after));
  return out;
}
