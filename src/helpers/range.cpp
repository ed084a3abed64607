// Readers and the builder of named range vectors.
#include "MarHelpers.h"

#include <cstring>

namespace {

// One recognised name and the output it fills: an int (truncated) or a double.
struct RangeField {
  const char* name;
  int* int_out;
  double* double_out;
};

// Element i of a double, integer or logical vector whose values are at data.
double element_as_double(SEXP x, const void* data, R_xlen_t i) {
  if (TYPEOF(x) == REALSXP) return static_cast<const double*>(data)[i];
  return mar::to_double(static_cast<const int*>(data)[i]);
}

// Visits the named elements in order; the first field whose name matches
// exactly takes the value, so a repeated name leaves its last value.
void read_range(SEXP range, const RangeField* fields, int nfields) {
  const int type = TYPEOF(range);
  if (type == REALSXP || type == INTSXP || type == LGLSXP) {
    SEXP names = Rf_getAttrib(range, R_NamesSymbol);
    if (TYPEOF(names) == STRSXP) {
      R_xlen_t n = XLENGTH(range);
      if (XLENGTH(names) < n) n = XLENGTH(names);
      // Guarded: an ALTREP range vector or names vector allocates here.
      const void* data = n > 0 ? mar::data_pointer(range) : nullptr;
      for (R_xlen_t i = 0; i < n; ++i) {
        const char* name = R_CHAR(mar::string_elt(names, i));
        for (int f = 0; f < nfields; ++f) {
          if (std::strcmp(name, fields[f].name) != 0) continue;
          const double value = element_as_double(range, data, i);
          if (fields[f].int_out != nullptr)
            *fields[f].int_out = mar::to_int(value);
          else
            *fields[f].double_out = value;
          break;
        }
      }
    }
  }
  // Balances the protection the caller took for the range vector.
  Rf_unprotect(1);
}

}  // namespace

void mar::InputAgeRange(SEXP range, int* min, int* max) {
  const RangeField fields[] = {{"min", min, nullptr}, {"max", max, nullptr}};
  read_range(range, fields, 2);
}

void mar::InputRange(SEXP range, int* min, int* max, int* plusgroup, int* minyear,
                int* maxyear) {
  const RangeField fields[] = {{"min", min, nullptr},
                               {"max", max, nullptr},
                               {"plusgroup", plusgroup, nullptr},
                               {"minyear", minyear, nullptr},
                               {"maxyear", maxyear, nullptr}};
  read_range(range, fields, 5);
}

void mar::InputRange(SEXP range, int* min, int* max, int* plusgroup, int* minyear,
                int* maxyear, int* fbarmin, int* fbarmax) {
  const RangeField fields[] = {{"min", min, nullptr},
                               {"max", max, nullptr},
                               {"plusgroup", plusgroup, nullptr},
                               {"minyear", minyear, nullptr},
                               {"maxyear", maxyear, nullptr},
                               {"fbar.min", fbarmin, nullptr},
                               {"fbar.max", fbarmax, nullptr}};
  read_range(range, fields, 7);
}

void mar::InputRange(SEXP range, int* min, int* max, int* plusgroup, int* minyear,
                int* maxyear, double* start, double* end) {
  const RangeField fields[] = {{"min", min, nullptr},
                               {"max", max, nullptr},
                               {"plusgroup", plusgroup, nullptr},
                               {"minyear", minyear, nullptr},
                               {"maxyear", maxyear, nullptr},
                               {"start", nullptr, start},
                               {"end", nullptr, end}};
  read_range(range, fields, 7);
}

SEXP mar::CreateRange(int min, int max, int plusgroup, int minyear, int maxyear) {
  static const char* const names[] = {"min", "max", "plusgroup", "minyr",
                                      "maxyr"};
  const int values[] = {min, max, plusgroup, minyear, maxyear};
  mar::ProtectScope protect;
  SEXP range = protect(mar::alloc_vector(REALSXP, 5));
  for (int k = 0; k < 5; ++k) REAL(range)[k] = mar::to_double(values[k]);
  mar::set_attrib(range, R_NamesSymbol, protect(mar::string_vector(names, 5)));
  return range;
}
