// Range arithmetic, name reading, storage and R output shared by the simple
// containers. The one-dimensional containers (MarVector, MarBool,
// MarSRRVector) have the same members (mindim_, maxdim_, initflag_, data_),
// so their block handling is written once, as templates over the class.
#ifndef MARTIDE_CONTAINER_LAYOUT_H
#define MARTIDE_CONTAINER_LAYOUT_H

#include <cstdlib>
#include <type_traits>

#include "MarContainers.h"

namespace mar {

// The range first ... first + count - 1 as ints. Refused (false) when count
// is negative or above INT_MAX, when first is not an int, or when the last
// index lies outside INT_MIN + 1 to INT_MAX - 1, so that every loop
// `for (int i = first; i <= last; ++i)` ends.
bool index_range(long long first, long long count, int* min, int* max);

// Number of elements of the range; 0 for an empty one.
inline long long range_count(int min, int max) { return 1LL + max - min; }

// The index range of a one-dimensional R vector of n elements: from names,
// when x has n of them, first being the leading integer of the first name
// and every further name reading as first plus its position; otherwise 1 to
// n. False when the names are not consecutive or the range is refused.
bool range_from_names(SEXP x, R_xlen_t n, int* first, int* last);

// An unprotected int vector first, first + 1, ..., last.
SEXP index_sequence(int first, int last);

// A new, unprotected one-dimensional double array of the range, its
// dimension names the indices; its values are unset.
SEXP indexed_array(int first, int last);

// A block for count elements; never a zero-size request, so that an empty
// range still owns a block of its own.
template <typename T>
T* alloc_block(long long count) {
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
  return static_cast<T*>(std::malloc(n * sizeof(T)));
}

// alloc() of a one-dimensional container: releases the old block and takes
// one for the current range; out of memory leaves it without storage.
template <typename Vector>
void vector_alloc(Vector& v) {
  v.unalloc();
  using Element = typename std::remove_pointer<decltype(v.data_)>::type;
  v.data_ = alloc_block<Element>(range_count(v.mindim_, v.maxdim_));
  v.initflag_ = v.data_ != nullptr;
}

template <typename Vector>
void vector_unalloc(Vector& v) {
  if (!v.initflag_) return;
  std::free(v.data_);
  v.data_ = nullptr;
  v.initflag_ = false;
}

// Releases the old block, stores the range and allocates for it.
template <typename Vector>
void vector_dimension(Vector& v, int first, int last) {
  v.unalloc();
  v.mindim_ = first;
  v.maxdim_ = last;
  v.alloc();
}

// Steps shared by the readers of R vectors: the range from the names of x
// (refused names leave v without storage), then element first + k from
// value(k) for the n values.
template <typename Vector, typename Value>
void vector_read(Vector& v, SEXP x, R_xlen_t n, Value&& value) {
  int first, last;
  if (!range_from_names(x, n, &first, &last)) {
    v.unalloc();
    return;
  }
  vector_dimension(v, first, last);
  if (!v.initflag_) return;
  for (R_xlen_t k = 0; k < n; ++k) v.data_[k] = value(k);
}

}  // namespace mar

#endif  // MARTIDE_CONTAINER_LAYOUT_H
