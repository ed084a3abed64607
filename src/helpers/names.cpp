// Numbers read from the names of R vectors and dimensions.
#include "names.h"

#include <cctype>
#include <stdexcept>

#include "../entries.h"
#include "MarHelpers.h"

namespace mar {

long long leading_integer(const char* text) {
  const char* c = text;
  while (std::isspace(static_cast<unsigned char>(*c))) ++c;
  const bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  // Saturate well outside the int range; every caller checks its bounds.
  const long long limit = 1LL << 40;
  long long value = 0;
  for (; *c >= '0' && *c <= '9'; ++c)
    if (value < limit) value = value * 10 + (*c - '0');
  return negative ? -value : value;
}

bool whole_number(const char* text, long long* value) {
  const char* c = text;
  while (std::isspace(static_cast<unsigned char>(*c))) ++c;
  if (*c == '-' || *c == '+') ++c;
  const char* digits = c;
  while (*c >= '0' && *c <= '9') ++c;
  if (c == digits || *c != '\0') return false;
  *value = leading_integer(text);
  return true;
}

bool has_letter(const char* name) {
  for (const char* c = name; *c != '\0'; ++c)
    if (std::isalpha(static_cast<unsigned char>(*c))) return true;
  return false;
}

long long name_offset(const char* name) {
  return has_letter(name) ? 1 : leading_integer(name);
}

}  // namespace mar

// The R side reads names through this rule only, so that what the R
// classes accept is what the readers above index.
extern "C" SEXP nameNumbers(SEXP names) {
  return mar::guarded_entry([&] {
    if (TYPEOF(names) != STRSXP)
      throw std::invalid_argument("names are read from a character vector");
    const R_xlen_t n = XLENGTH(names);
    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(REALSXP, n));
    double* values = REAL(out);
    for (R_xlen_t k = 0; k < n; ++k) {
      // NA reads as its text, "NA": a label.
      const char* name = R_CHAR(mar::string_elt(names, k));
      values[k] = mar::has_letter(name) ? NA_REAL
                                         : static_cast<double>(mar::leading_integer(name));
    }
    return out;
  });
}
