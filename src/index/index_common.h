// What the four index classes share: construction, Init and Return differ
// only in the class name, the class test and the table of quant slots.
#ifndef MARTIDE_INDEX_COMMON_H
#define MARTIDE_INDEX_COMMON_H

#include <climits>

#include "MarIndex.h"
#include "../composite/composite.h"
#include "../helpers/moves.h"

namespace mar {

// The members an index has before Init: all NA, counts 0.
template <class T>
void clear_index(T& index) {
  const RangeMembers range = index_range_members(index);
  for (int* member : range.ints) *member = INT_MIN;
  index.start = index.end = NA_REAL;
  index.nunits = index.nseasons = index.nareas = index.niters = 0;
  index.initialised = false;
}

namespace {
// Swaps the range members, the counts and `initialised` of two indices;
// internal, as the swaps of moves.h.
template <class T>
void swap_index_scalars(T& a, T& b) noexcept {
  swap_members(a, b, &T::minquant, &T::maxquant, &T::plusgrp, &T::minyr,
               &T::maxyr, &T::nunits, &T::nseasons, &T::nareas, &T::niters,
               &T::initialised, &T::start, &T::end);
}
}  // namespace

template <class T, std::size_t N>
void read_index(SEXP x, T& index, const QuantSlot<T> (&slots)[N]) {
  read_range(x, index_range_members(index));
  index.nunits = index.nseasons = index.nareas = index.niters = 1;
  read_quant_slots(x, index, slots);
}

// The range is assigned before the quant slots; each slot holds its new
// object before the next allocation.
template <class T, std::size_t N>
SEXP write_index(const char* class_name, T& index,
                 const QuantSlot<T> (&slots)[N]) {
  QuantWriter writer;
  ProtectScope protect;
  SEXP object = protect(new_object(class_name));
  SEXP range = protect(range_vector(index_range_members(index)));
  slot_assign(object, range_symbol(), range);
  write_quant_slots(object, index, slots, writer);
  return object;
}

}  // namespace mar

#endif  // MARTIDE_INDEX_COMMON_H
