// Quant array storage: a tree of separately allocated blocks, one level per
// dimension, each block addressed from its own first index.
#include "MarQuant.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "quant_layout.h"

namespace {

// Level Depth of the storage tree (0 quants, 1 years, ..., 5 the iteration
// doubles) for the extents of the six dimensions. Blocks are built depth
// first, each before the blocks below it, and released children first. A
// failed allocation releases what its level built, so a tree is either
// complete or gone.
template <int Depth>
struct Tree {
  using Child = typename Tree<Depth + 1>::Block;
  using Block = Child*;

  static Block build(const int* extents) {
    const int n = extents[Depth];
    Block block = static_cast<Block>(std::malloc(static_cast<std::size_t>(n) * sizeof(Child)));
    if (block == nullptr) return nullptr;
    for (int k = 0; k < n; ++k) {
      block[k] = Tree<Depth + 1>::build(extents);
      if (block[k] == nullptr) {
        release_first(block, k, extents);
        return nullptr;
      }
    }
    return block;
  }

  static void release(Block block, const int* extents) {
    release_first(block, extents[Depth], extents);
  }

 private:
  static void release_first(Block block, int count, const int* extents) {
    for (int k = 0; k < count; ++k) Tree<Depth + 1>::release(block[k], extents);
    std::free(block);
  }
};

template <>
struct Tree<5> {
  using Block = double*;
  static Block build(const int* extents) {
    return static_cast<Block>(std::malloc(static_cast<std::size_t>(extents[5]) * sizeof(double)));
  }
  static void release(Block block, const int*) { std::free(block); }
};

}  // namespace

namespace mar {

double****** build_tree(const int* extents) { return Tree<0>::build(extents); }

void release_tree(double****** root, const int* extents) {
  Tree<0>::release(root, extents);
}

bool make_shape(long long minquant, long long nquants, long long minyr,
                long long nyears, long long nunits, long long nseasons,
                long long nareas, long long niters, QuantShape* shape) {
  const long long counts[] = {nquants, nyears, nunits, nseasons, nareas, niters};
  for (long long n : counts)
    if (n < 1 || n > INT_MAX) return false;
  // First indices stay above INT_MIN, which R reads as NA, and last indices
  // below INT_MAX, so that loops written the usual way,
  // for (int q = minquant; q <= maxquant; ++q), end.
  const long long maxquant = minquant + nquants - 1;
  const long long maxyr = minyr + nyears - 1;
  if (minquant <= INT_MIN || maxquant >= INT_MAX) return false;
  if (minyr <= INT_MIN || maxyr >= INT_MAX) return false;
  *shape = {static_cast<int>(minquant), static_cast<int>(maxquant),
            static_cast<int>(minyr),    static_cast<int>(maxyr),
            static_cast<int>(nunits),   static_cast<int>(nseasons),
            static_cast<int>(nareas),   static_cast<int>(niters)};
  return true;
}

}  // namespace mar

MarQuant::MarQuant()
    : initflag_(false),
      minquant_(0),
      maxquant_(0),
      plusgrp_(0),
      minyr_(0),
      maxyr_(0),
      nunits_(0),
      nseasons_(0),
      nareas_(0),
      niters_(0),
      data_(nullptr) {}

MarQuant::MarQuant(int minquant, int maxquant, int minyr, int maxyr,
                   int nunits, int nseasons, int nareas, int niters,
                   double value)
    : MarQuant() {
  Init(minquant, maxquant, minyr, maxyr, nunits, nseasons, nareas, niters,
       value);
}

MarQuant::~MarQuant() { unalloc(); }

MarQuant::MarQuant(MarQuant&& other) noexcept : MarQuant() {
  *this = std::move(other);
}

MarQuant& MarQuant::operator=(MarQuant&& other) noexcept {
  if (this == &other) return *this;
  unalloc();
  initflag_ = other.initflag_;
  minquant_ = other.minquant_;
  maxquant_ = other.maxquant_;
  plusgrp_ = other.plusgrp_;
  minyr_ = other.minyr_;
  maxyr_ = other.maxyr_;
  nunits_ = other.nunits_;
  nseasons_ = other.nseasons_;
  nareas_ = other.nareas_;
  niters_ = other.niters_;
  data_ = other.data_;
  // The other array no longer owns the tree: it is as default-constructed.
  other.initflag_ = false;
  other.data_ = nullptr;
  other.minquant_ = other.maxquant_ = other.plusgrp_ = 0;
  other.minyr_ = other.maxyr_ = 0;
  other.nunits_ = other.nseasons_ = other.nareas_ = other.niters_ = 0;
  return *this;
}

double MarQuant::at(int quant, int year, int unit, int season, int area,
                    int iter) const {
  // The check and its message are the non-const at()'s; nothing is written.
  return const_cast<MarQuant&>(*this).at(quant, year, unit, season, area, iter);
}

double& MarQuant::at(int quant, int year, int unit, int season, int area,
                     int iter) {
  if (contains(quant, year, unit, season, area, iter))
    return (*this)(quant, year, unit, season, area, iter);
  char message[200];
  const int n = std::snprintf(message, sizeof message,
                              "MarQuant::at(%d, %d, %d, %d, %d, %d): ", quant,
                              year, unit, season, area, iter);
  const struct {
    const char* name;
    int index, first, last;
  } dims[] = {{"quant", quant, minquant_, maxquant_}, {"year", year, minyr_, maxyr_},
              {"unit", unit, 1, nunits_},             {"season", season, 1, nseasons_},
              {"area", area, 1, nareas_},             {"iteration", iter, 1, niters_}};
  if (!initflag_) {
    std::snprintf(message + n, sizeof message - n, "the array holds no storage");
  } else {
    for (const auto& d : dims)
      if (d.index < d.first || d.index > d.last) {
        std::snprintf(message + n, sizeof message - n, "%s %d is outside %d to %d",
                      d.name, d.index, d.first, d.last);
        break;
      }
  }
  throw std::out_of_range(message);
}

void MarQuant::Init(int minquant, int maxquant, int minyr, int maxyr,
                    int nunits, int nseasons, int nareas, int niters,
                    double value) {
  unalloc();
  mar::QuantShape shape;
  if (!mar::make_shape(minquant, 1LL + maxquant - minquant, minyr,
                       1LL + maxyr - minyr, nunits, nseasons, nareas, niters,
                       &shape))
    return;
  mar::dimension(*this, shape);
  fill(value);
}

void MarQuant::fill(double value) {
  if (!initflag_) return;
  mar::for_each_element(*this, niters_,
                           [value](double& element, R_xlen_t) { element = value; });
}

void MarQuant::alloc() {
  unalloc();
  // A caller may have set the fields by hand: refuse a shape that cannot be
  // addressed rather than allocate a wrong tree.
  mar::QuantShape shape;
  if (!mar::make_shape(minquant_, 1LL + maxquant_ - minquant_, minyr_,
                       1LL + maxyr_ - minyr_, nunits_, nseasons_, nareas_,
                       niters_, &shape))
    return;
  int extents[6];
  mar::tree_extents(shape, extents);
  // Out of memory leaves the array empty.
  data_ = mar::build_tree(extents);
  initflag_ = data_ != nullptr;
}

void MarQuant::unalloc() {
  if (!initflag_) return;
  int extents[6];
  mar::tree_extents(mar::shape_of(*this), extents);
  mar::release_tree(data_, extents);
  data_ = nullptr;
  initflag_ = false;
}

int MarQuant::mindim(int dim) {
  return static_cast<const MarQuant&>(*this).mindim(dim);
}

int MarQuant::maxdim(int dim) {
  return static_cast<const MarQuant&>(*this).maxdim(dim);
}

int MarQuant::mindim(int dim) const {
  switch (dim) {
    case 1: return minquant_;
    case 2: return minyr_;
    case 3: case 4: case 5: return 1;
    default: return 0;
  }
}

int MarQuant::maxdim(int dim) const {
  switch (dim) {
    case 1: return maxquant_;
    case 2: return maxyr_;
    case 3: return nunits_;
    case 4: return nseasons_;
    case 5: return nareas_;
    default: return 0;
  }
}
