// Numbers read from the names of R vectors and dimensions.
#include "names.h"

#include <cctype>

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

long long name_offset(const char* name) {
  for (const char* c = name; *c != '\0'; ++c)
    if (std::isalpha(static_cast<unsigned char>(*c))) return 1;
  return leading_integer(name);
}

}  // namespace mar
