// Quant array storage: a tree of separately allocated blocks, one level per
// dimension, each block addressed from its own first index.
#include "MarQuant.h"

#include <climits>
#include <cstdlib>

#include "quant_layout.h"

namespace {

// Pointer levels are zero-filled so that a partly built tree can be
// released after an allocation failure.
template <typename T>
T* new_block(int n) {
  return static_cast<T*>(std::calloc(static_cast<std::size_t>(n), sizeof(T)));
}

}  // namespace

namespace mar {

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

void MarQuant::Init(int minquant, int maxquant, int minyr, int maxyr,
                    int nunits, int nseasons, int nareas, int niters,
                    double value) {
  unalloc();
  mar::QuantShape shape;
  if (!mar::make_shape(minquant, 1LL + maxquant - minquant, minyr,
                       1LL + maxyr - minyr, nunits, nseasons, nareas, niters,
                       &shape))
    return;
  minquant_ = shape.minquant;
  maxquant_ = shape.maxquant;
  minyr_ = shape.minyr;
  maxyr_ = shape.maxyr;
  nunits_ = shape.nunits;
  nseasons_ = shape.nseasons;
  nareas_ = shape.nareas;
  niters_ = shape.niters;
  alloc();
  fill(value);
}

void MarQuant::fill(double value) {
  if (!initflag_) return;
  mar::for_each_in_r_order(*this, niters_,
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
  const int nq = maxquant_ - minquant_ + 1, ny = maxyr_ - minyr_ + 1;
  data_ = new_block<double*****>(nq);
  bool complete = data_ != nullptr;
  for (int q = 0; complete && q < nq; ++q) {
    double***** years = data_[q] = new_block<double****>(ny);
    complete = years != nullptr;
    for (int y = 0; complete && y < ny; ++y) {
      double**** units = years[y] = new_block<double***>(nunits_);
      complete = units != nullptr;
      for (int u = 0; complete && u < nunits_; ++u) {
        double*** seasons = units[u] = new_block<double**>(nseasons_);
        complete = seasons != nullptr;
        for (int s = 0; complete && s < nseasons_; ++s) {
          double** areas = seasons[s] = new_block<double*>(nareas_);
          complete = areas != nullptr;
          for (int a = 0; complete && a < nareas_; ++a) {
            areas[a] = static_cast<double*>(
                std::malloc(static_cast<std::size_t>(niters_) * sizeof(double)));
            complete = areas[a] != nullptr;
          }
        }
      }
    }
  }
  initflag_ = true;
  // Out of memory: release what was built and stay empty.
  if (!complete) unalloc();
}

void MarQuant::unalloc() {
  if (!initflag_) return;
  const int nq = maxquant_ - minquant_ + 1, ny = maxyr_ - minyr_ + 1;
  // Null entries only occur in a tree whose allocation failed part way.
  for (int q = 0; data_ != nullptr && q < nq && data_[q] != nullptr; ++q) {
    double***** years = data_[q];
    for (int y = 0; y < ny && years[y] != nullptr; ++y) {
      double**** units = years[y];
      for (int u = 0; u < nunits_ && units[u] != nullptr; ++u) {
        double*** seasons = units[u];
        for (int s = 0; s < nseasons_ && seasons[s] != nullptr; ++s) {
          double** areas = seasons[s];
          for (int a = 0; a < nareas_; ++a) std::free(areas[a]);
          std::free(areas);
        }
        std::free(seasons);
      }
      std::free(units);
    }
    std::free(years);
  }
  std::free(data_);
  data_ = nullptr;
  initflag_ = false;
}

int MarQuant::mindim(int dim) {
  switch (dim) {
    case 1: return minquant_;
    case 2: return minyr_;
    case 3: case 4: case 5: return 1;
    default: return 0;
  }
}

int MarQuant::maxdim(int dim) {
  switch (dim) {
    case 1: return maxquant_;
    case 2: return maxyr_;
    case 3: return nunits_;
    case 4: return nseasons_;
    case 5: return nareas_;
    default: return 0;
  }
}
