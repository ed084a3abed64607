// Shared pieces of the harness: R's protection stack depth, results as named
// R lists, and the description of a quant array.
#ifndef MARTIDE_HARNESS_RECORD_H
#define MARTIDE_HARNESS_RECORD_H

#include <MarTide.h>

#include <initializer_list>

namespace harness {

// The current top of R's protection stack.
inline int protect_depth() {
  PROTECT_INDEX top;
  R_ProtectWithIndex(R_NilValue, &top);
  Rf_unprotect(1);
  return top;
}

// A new list with the given element names, all elements NULL, protected by
// `protect`. Fields are filled by name with set().
SEXP record(mar::ProtectScope& protect, std::initializer_list<const char*> names);
// Stores value (unprotected, just allocated) under name; an unknown name is a
// bug in the harness and raises an R error.
void set(SEXP record, const char* name, SEXP value);

// list(value, before, after): a result and the protection depths measured
// around the call that made it.
SEXP depth_record(SEXP value, int before, int after);

SEXP int_scalar(int value);
SEXP real_scalar(double value);
SEXP logical_scalar(bool value);
SEXP int_vector(std::initializer_list<int> values);

// An int argument from an R number: truncated, NA and values outside the int
// range give INT_MIN (so -2147483648 passes INT_MIN itself).
int int_arg(SEXP x, R_xlen_t i = 0);
double real_arg(SEXP x, R_xlen_t i = 0);

// Fills the fields "flag", "dims" (minquant, maxquant, minyr, maxyr, nunits,
// nseasons, nareas, niters) and "values" (every element in R's array order,
// quant fastest, iteration slowest) of record; "dims" and "values" stay NULL
// when the array holds no storage.
void describe(MarQuant& quant, SEXP record);

// Every element, in R's array order, of an array that holds storage.
SEXP quant_values(MarQuant& quant);

}  // namespace harness

#endif  // MARTIDE_HARNESS_RECORD_H
