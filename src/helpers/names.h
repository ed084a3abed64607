// Numbers read from the names of R vectors and dimensions.
#ifndef MARTIDE_HELPERS_NAMES_H
#define MARTIDE_HELPERS_NAMES_H

namespace mar {

// The number at the start of text as atoi reads it: optional leading white
// space, an optional sign, the leading decimal digits; 0 without digits. It
// equals atoi's value wherever that is defined; beyond the int range it
// saturates far outside it (instead of being undefined), so that callers
// refuse it when they check the bounds they derive from it.
long long leading_integer(const char* text);

// Whether the name has a letter, each byte classified as unsigned in the
// current locale: such a name is a label, not a number.
bool has_letter(const char* name);

// The offset of a first dimension name: 1 when the name has a letter, else
// leading_integer.
long long name_offset(const char* name);

// Whether text is a whole number and nothing else, as R's strtoi(text, 10)
// reads one: optional leading white space, an optional sign and at least
// one decimal digit up to the end. Its value, saturated as leading_integer
// saturates it, goes to *value.
bool whole_number(const char* text, long long* value);

}  // namespace mar

#endif  // MARTIDE_HELPERS_NAMES_H
