// The quant array list: per-element extents and one storage tree per
// element, built, walked, read and written as a MarQuant's tree is.
#include "MarQuant2.h"

#include <cstdlib>

#include "quant_layout.h"
#include "../helpers/moves.h"

namespace {

// Element k's shape (k = i - 1), as its extents say.
mar::QuantShape element_shape(const MarQuant2& list, int k) {
  return {list.minquant_[k], list.maxquant_[k], list.minyr_[k],
          list.maxyr_[k],    list.nunits_[k],   list.nseasons_[k],
          list.nareas_[k],   list.niters_[k]};
}

// The iteration blocks of element k, which holds storage, as the element
// walk of quant_layout.h takes them.
auto element_blocks(MarQuant2& list, int k) {
  double****** root = list.data_[k];
  return [root](R_xlen_t q, R_xlen_t y, int unit, int season, int area) {
    return root[q][y][unit][season][area];
  };
}

template <typename Fun>
void for_each_element(MarQuant2& list, int k, Fun&& fun) {
  mar::walk_elements(element_shape(list, k), list.niters_[k],
                     element_blocks(list, k), fun);
}

// Frees the per-element arrays and forgets them: the list is empty.
void release_entries(MarQuant2& list) {
  std::free(list.initflag_);
  int** ints[] = {&list.minquant_, &list.maxquant_, &list.plusgrp_,
                  &list.minyr_,    &list.maxyr_,    &list.nunits_,
                  &list.nseasons_, &list.nareas_,   &list.niters_};
  for (int** field : ints) {
    std::free(*field);
    *field = nullptr;
  }
  std::free(list.data_);
  list.initflag_ = nullptr;
  list.data_ = nullptr;
  list.n7_ = 0;
}

template <typename T>
T* entries(int n) {
  return static_cast<T*>(std::calloc(static_cast<std::size_t>(n), sizeof(T)));
}

}  // namespace

MarQuant2::MarQuant2()
    : initflag_(nullptr),
      minquant_(nullptr),
      maxquant_(nullptr),
      plusgrp_(nullptr),
      minyr_(nullptr),
      maxyr_(nullptr),
      nunits_(nullptr),
      nseasons_(nullptr),
      nareas_(nullptr),
      niters_(nullptr),
      n7_(0),
      data_(nullptr) {}

MarQuant2::MarQuant2(int n) : MarQuant2() { Init(n); }

MarQuant2::MarQuant2(SEXP list) : MarQuant2() { Init(list); }

MarQuant2::~MarQuant2() { unalloc(); }

void MarQuant2::Init(int n) {
  unalloc();
  if (n <= 0) return;
  initflag_ = entries<bool>(n);
  int** ints[] = {&minquant_, &maxquant_, &plusgrp_, &minyr_,  &maxyr_,
                  &nunits_,   &nseasons_, &nareas_,  &niters_};
  for (int** field : ints) *field = entries<int>(n);
  data_ = entries<double******>(n);
  bool complete = initflag_ != nullptr && data_ != nullptr;
  for (int** field : ints) complete = complete && *field != nullptr;
  // Out of memory leaves the list empty.
  if (!complete) return release_entries(*this);
  n7_ = n;
}

void MarQuant2::alloc(int i) {
  if (i < 1 || i > n7_) return;
  unalloc(i);
  const int k = i - 1;
  // The extents may have been set by hand: refuse a shape that cannot be
  // addressed rather than build a wrong tree.
  mar::QuantShape shape;
  if (!mar::make_shape(minquant_[k], 1LL + maxquant_[k] - minquant_[k],
                       minyr_[k], 1LL + maxyr_[k] - minyr_[k], nunits_[k],
                       nseasons_[k], nareas_[k], niters_[k], &shape))
    return;
  int extents[6];
  mar::tree_extents(shape, extents);
  data_[k] = mar::build_tree(extents);
  initflag_[k] = data_[k] != nullptr;
}

void MarQuant2::unalloc(int i) {
  if (i < 1 || i > n7_ || !initflag_[i - 1]) return;
  const int k = i - 1;
  int extents[6];
  mar::tree_extents(element_shape(*this, k), extents);
  mar::release_tree(data_[k], extents);
  data_[k] = nullptr;
  initflag_[k] = false;
}

void MarQuant2::unalloc() {
  if (n7_ <= 0) return;
  for (int i = 1; i <= n7_; ++i) unalloc(i);
  release_entries(*this);
}

// ---------------------------------------------------------------------------
// From and to R.

void MarQuant2::Init(SEXP list) {
  Init(NElemList(list));
  for (int i = 1; i <= n7_; ++i) Init(i, mar::vector_elt(list, i - 1));
}

void MarQuant2::Init(int i, SEXP object) {
  if (i < 1 || i > n7_) return;
  unalloc(i);
  mar::ProtectScope protect;
  mar::QuantShape shape;
  mar::QuantValues values;
  // Unlike a single quant array, a list element may have fewer than five
  // dimensions.
  if (!mar::read_quant_object(object, 0, protect, &shape, &values)) return;
  const int k = i - 1;
  minquant_[k] = shape.minquant;
  maxquant_[k] = shape.maxquant;
  minyr_[k] = shape.minyr;
  maxyr_[k] = shape.maxyr;
  nunits_[k] = shape.nunits;
  nseasons_[k] = shape.nseasons;
  nareas_[k] = shape.nareas;
  niters_[k] = shape.niters;
  alloc(i);
  if (!initflag_[k]) return;
  mar::copy_values(values, [this, k](auto&& copy) {
    for_each_element(*this, k, copy);
  });
}

namespace mar {

SEXP write_element(MarQuant2& list, int i, QuantWriter& writer) {
  if (i < 1 || i > list.n7_ || !list.initflag_[i - 1]) return R_NilValue;
  return writer.write(element_shape(list, i - 1), element_blocks(list, i - 1));
}

}  // namespace mar

SEXP MarQuant2::Return(int i) {
  mar::QuantWriter writer;
  return mar::write_element(*this, i, writer);
}

SEXP MarQuant2::Return() {
  mar::QuantWriter writer;
  mar::ProtectScope protect;
  SEXP list = protect(mar::alloc_vector(VECSXP, n7_));
  for (int i = 1; i <= n7_; ++i)
    SET_VECTOR_ELT(list, i - 1, mar::write_element(*this, i, writer));
  return list;
}

namespace {

void swap_all(MarQuant2& a, MarQuant2& b) noexcept {
  mar::swap_members(a, b, &MarQuant2::initflag_, &MarQuant2::minquant_,
                    &MarQuant2::maxquant_, &MarQuant2::plusgrp_,
                    &MarQuant2::minyr_, &MarQuant2::maxyr_, &MarQuant2::nunits_,
                    &MarQuant2::nseasons_, &MarQuant2::nareas_,
                    &MarQuant2::niters_, &MarQuant2::n7_, &MarQuant2::data_);
}

}  // namespace

MarQuant2::MarQuant2(MarQuant2&& other) noexcept : MarQuant2() { swap_all(*this, other); }

MarQuant2& MarQuant2::operator=(MarQuant2&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
