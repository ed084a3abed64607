// The same forecast on the storage tree of the MarStock and MarQuant
// classes: the stock is read into native objects, the slots the forecast
// writes are widened to every iteration, and MarStock::Return writes the
// stock back. forecastTree() calls it.
//
// The tree keeps the iterations of one (age, year, unit, season, area)
// together in one block at its bottom. Each slot's blocks are looked up
// once, so that an element is one step from its block rather than a walk
// down the tree, and the forecast takes a group of iterations at a time, so
// that it reads and writes each block in runs of the group's iterations
// rather than one value of a block per age.
#include <MarTide.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <vector>

#include "forecast_core.h"

namespace {

// The blocks of one slot of one unit, season and area, by year and age: a
// year of one iteration is element (iter - 1) of the blocks of its ages,
// element 0 for a slot of one iteration, and the iterations after it follow
// in the same blocks.
class TreeSlot {
 public:
  struct Year {
    double* const* blocks;  // the year's block of each age
    std::ptrdiff_t first;   // the group's first iteration in a block
    std::ptrdiff_t stride;  // 1, or 0 for a slot of one iteration
    struct Age {
      double* first;
      std::ptrdiff_t stride;
      double& operator[](int l) const { return first[l * stride]; }
    };
    Age age(int a) const { return {blocks[a] + first, stride}; }
  };

  explicit TreeSlot(MarQuant& q)
      : nages_(q.maxquant() - q.minquant() + 1),
        minyr_(q.minyr()),
        stride_(q.niters() == 1 ? 0 : 1) {
    blocks_.reserve(static_cast<std::size_t>(nages_) * (q.maxyr() - q.minyr() + 1));
    for (int year = q.minyr(); year <= q.maxyr(); ++year)
      for (int age = q.minquant(); age <= q.maxquant(); ++age)
        blocks_.push_back(&q(age, year, 1, 1, 1, 1));
  }

  Year lanes(int year, int iter) const {
    return {blocks_.data() + static_cast<std::size_t>(nages_) * (year - minyr_),
            (iter - 1) * stride_, stride_};
  }

 private:
  int nages_, minyr_;
  std::ptrdiff_t stride_;
  std::vector<double*> blocks_;
};

// Gives a slot that the forecast writes all its iterations. A slot read with
// one iteration served every iteration, and each of them starts from its
// values. The storage is made for the new shape without a fill of its own:
// every value is written once, from the one iteration.
void widen(MarQuant& q, int niters) {
  if (q.niters() == niters) return;
  const int minage = q.minquant(), maxage = q.maxquant();
  const int minyr = q.minyr(), maxyr = q.maxyr();
  std::vector<double> values;
  for (int age = minage; age <= maxage; ++age)
    for (int year = minyr; year <= maxyr; ++year) values.push_back(q(age, year, 1, 1, 1, 1));
  q.unalloc();
  q.niters() = niters;
  q.alloc();
  if (!q.InitFlag()) throw std::bad_alloc();
  std::size_t k = 0;
  for (int age = minage; age <= maxage; ++age)
    for (int year = minyr; year <= maxyr; ++year, ++k) {
      double* block = &q(age, year, 1, 1, 1, 1);
      std::fill(block, block + niters, values[k]);
    }
}

// How many iterations the forecast takes at a time: 32 doubles of a block,
// four cache lines, are read or written in a run, and a group's values at
// age (ages times lanes of each) stay within the first-level cache. With
// many more lanes, Newton's values of one lane lie a page apart and
// crowd a few cache sets.
constexpr int kLanes = 32;

}  // namespace

// forecastStockTree(stock, target, maxF): list(stock, ssb, multiplier).
extern "C" SEXP MarTideForecast_forecastStockTree(SEXP stock, SEXP target, SEXP max_f) {
  return mar::guarded_entry([&] {
    MarStock s(stock);
    MarQuant t(target);
    MarQuant* const ages[] = {&s.stock_n, &s.catch_n, &s.harvest,
                              &s.m,       &s.catch_wt, &s.stock_wt,
                              &s.mat,     &s.harvest_spwn, &s.m_spwn};
    MarQuant* const totals[] = {&s.catch_, &s.stock};
    const int niters = forecast::checked_iterations(s.stock_n, ages, totals, t);
    const double f_max = forecast::checked_max_f(max_f);
    for (MarQuant* q : {&s.stock_n, &s.harvest, &s.catch_n, &s.catch_, &s.stock})
      widen(*q, niters);
    MarQuant ssb(1, 1, t.minyr(), t.maxyr(), 1, 1, 1, niters, NA_REAL);
    MarQuant mult(1, 1, t.minyr(), t.maxyr(), 1, 1, 1, niters, NA_REAL);
    if (!ssb.InitFlag() || !mult.InitFlag()) throw std::bad_alloc();

    const forecast::Bounds bounds = {
        s.stock_n.maxquant() - s.stock_n.minquant() + 1, t.minyr(), t.maxyr(),
        s.stock_n.maxyr(), s.plusgrp == s.stock_n.maxquant(), f_max};
    forecast::Slots<TreeSlot, TreeSlot> slots = {
        TreeSlot(s.harvest), TreeSlot(s.catch_wt), TreeSlot(s.stock_wt),
        TreeSlot(s.m), TreeSlot(s.mat), TreeSlot(s.harvest_spwn),
        TreeSlot(s.m_spwn), TreeSlot(t),
        TreeSlot(s.stock_n), TreeSlot(s.harvest), TreeSlot(s.catch_n),
        TreeSlot(s.catch_), TreeSlot(s.stock), TreeSlot(ssb), TreeSlot(mult)};
    forecast::run<kLanes>(slots, bounds, niters);

    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(VECSXP, 3));
    SET_VECTOR_ELT(out, 0, s.Return());
    SET_VECTOR_ELT(out, 1, ssb.Return());
    SET_VECTOR_ELT(out, 2, mult.Return());
    const char* names[] = {"stock", "ssb", "multiplier"};
    mar::set_attrib(out, R_NamesSymbol, mar::string_vector(names, 3));
    return out;
  });
}
