// What the composite classes (stock, population, catch, indices, fit) share:
// their quant slots as a table walked by one loop each way, and the "range"
// slot read and written by position.
#ifndef MARTIDE_COMPOSITE_H
#define MARTIDE_COMPOSITE_H

#include <cstddef>

#include "MarQuant.h"
#include "../quant/quant_layout.h"

namespace mar {

// One quant-array slot of a composite class and the member that mirrors it.
template <class T>
struct QuantSlot {
  const char* name;
  MarQuant T::*member;
};

// Fills the member from its slot. A missing slot is R's own error; the
// members filled before it are released with the object.
template <class T>
void read_quant_slot(SEXP object, T& x, const QuantSlot<T>& s) {
  (x.*s.member).Init(slot(object, symbol(s.name)));
}

// Fills each member from its slot, in table order.
template <class T, std::size_t N>
void read_quant_slots(SEXP object, T& x, const QuantSlot<T> (&slots)[N]) {
  for (const QuantSlot<T>& s : slots) read_quant_slot(object, x, s);
}

// Assigns each member's new R object, written by the writer of the Return
// call, to its slot, in table order. The symbol comes first: the new object
// is unprotected until the slot holds it.
template <class T, std::size_t N>
void write_quant_slots(SEXP object, T& x, const QuantSlot<T> (&slots)[N],
                       QuantWriter& writer) {
  for (const QuantSlot<T>& s : slots) {
    SEXP name = symbol(s.name);
    slot_assign(object, name, writer.write(x.*s.member));
  }
}

// The range members of a composite: five ints (min, max, plusgroup, first
// and last year) and, for the indices, the doubles start and end.
struct RangeMembers {
  int* ints[5];
  double* start;
  double* end;
};

template <class T>
RangeMembers range_members(T& x) {
  return {{&x.minquant, &x.maxquant, &x.plusgrp, &x.minyr, &x.maxyr},
          nullptr, nullptr};
}

template <class T>
RangeMembers index_range_members(T& x) {
  return {{&x.minquant, &x.maxquant, &x.plusgrp, &x.minyr, &x.maxyr},
          &x.start, &x.end};
}

// Fills the members from the elements of the object's "range" slot by
// position, names ignored: elements 1 to 5, and 6 and 7 when the members
// have start and end. Doubles, integers and logicals are read by value; a
// missing element, or a slot that is not such a vector, gives NA (the
// smallest int in an int member).
void read_range(SEXP object, const RangeMembers& members);

// A new, unprotected, unnamed double vector of the members: five or seven
// elements; an int member holding the smallest int is written as NA.
SEXP range_vector(const RangeMembers& members);

// A new, unprotected object of the class with every quant slot written from
// its member, then the range. Each slot holds its new object before the next
// allocation; one writer serves every slot.
template <class T, std::size_t N>
SEXP write_composite(const char* class_name, T& x, const QuantSlot<T> (&slots)[N],
                     const RangeMembers& range) {
  QuantWriter writer;
  ProtectScope protect;
  SEXP object = protect(new_object(class_name));
  SEXP written = protect(range_vector(range));
  write_quant_slots(object, x, slots, writer);
  return slot_assign(object, range_symbol(), written);
}

// What the round-trip entry points change: every quant of the first year,
// at unit, season, area and iteration 1. An array without storage is left
// alone.
inline void double_first_year(MarQuant& quant) {
  if (!quant.InitFlag()) return;
  const int year = quant.minyr();
  for (int q = quant.minquant(); q <= quant.maxquant(); ++q)
    quant(q, year, 1, 1, 1, 1) *= 2.0;
}

// Rf_allocMatrix under r_call: a negative extent is R's own error.
SEXP alloc_matrix(SEXPTYPE type, int nrow, int ncol);

// Element i of a double, integer or logical vector as a double, NA past its
// end or for any other type.
double numeric_element(SEXP x, R_xlen_t i);

}  // namespace mar

#endif  // MARTIDE_COMPOSITE_H
