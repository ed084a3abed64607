// The quant array list: elements 1 to n7(), each a six-dimensional quant
// array (quant, year, unit, season, area, iteration) with extents of its own,
// addressed by the element number and then as a MarQuant is.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARQUANT2_H
#define MARTIDE_MARQUANT2_H

#include "MarContainers.h"
#include "MarHelpers.h"

class MarQuant2 {
 public:
  MarQuant2();
  explicit MarQuant2(int n);
  // Reads an R list of quant array objects; no class test.
  explicit MarQuant2(SEXP list);
  ~MarQuant2();

  MarQuant2(const MarQuant2&) = delete;
  MarQuant2& operator=(const MarQuant2&) = delete;
  // Moving hands the elements over without a copy: the new (or assigned)
  // list holds what the other held, and the other is left as the default
  // constructor leaves it (no elements, n7() 0). Move assignment releases
  // what the list held.
  MarQuant2(MarQuant2&& other) noexcept;
  MarQuant2& operator=(MarQuant2&& other) noexcept;

  // Discards the content and makes a list of n elements that hold no
  // storage; n <= 0 (or no memory for the per-element arrays) leaves an
  // empty list and allocates nothing.
  void Init(int n);
  // Init(NElemList(list)), then element k from entry k of the list. A
  // non-list gives an empty list.
  void Init(SEXP list);
  // (Re)fills element i from one R quant array object. Its ".Data" may have
  // up to six dimensions, a missing extent counting 1 (no dim attribute
  // gives one of each); the first quant and year come from the first names
  // of the dimensions that dim has. An extent of 0 or less, fewer values
  // than the shape holds, or bounds that cannot be addressed leave the
  // element without storage. An i outside 1 to n7() is ignored.
  void Init(int i, SEXP object);
  // A new, unprotected R "MarQuant" object from element i, written as
  // MarQuant::Return() writes an array (a sixth dimension "iter" when the
  // element has several iterations). R's NULL when i is outside 1 to n7()
  // or element i holds no storage.
  SEXP Return(int i);
  // A new, unprotected R list whose entry k - 1 is Return(k).
  SEXP Return();

  // Builds element i's tree for its extents, releasing a tree it holds
  // first. Extents that cannot be addressed leave it without storage.
  void alloc(int i);
  // Releases element i's tree, if any.
  void unalloc(int i);
  // Releases every element and the per-element arrays: the list is empty.
  void unalloc();

  int& n7() { return n7_; }
  int n7() const { return n7_; }

  // Element value, or outofbounds_double (reset to 0.0) when i or an index
  // is outside its range or element i holds no storage.
  double& operator()(int i, int quant, int year, int unit, int season,
                     int area, int iter) {
    if (i < 1 || i > n7_ || !initflag_[i - 1]) return out_of_bounds();
    const int k = i - 1;
    if (quant < minquant_[k] || quant > maxquant_[k] || year < minyr_[k] ||
        year > maxyr_[k] || unit < 1 || unit > nunits_[k] || season < 1 ||
        season > nseasons_[k] || area < 1 || area > nareas_[k] || iter < 1 ||
        iter > niters_[k])
      return out_of_bounds();
    return data_[k][quant - minquant_[k]][year - minyr_[k]][unit - 1]
                [season - 1][area - 1][iter - 1];
  }
  // On a const list: the element's value, 0.0 where the above gives the
  // sentinel.
  double operator()(int i, int quant, int year, int unit, int season,
                    int area, int iter) const {
    return const_cast<MarQuant2&>(*this)(i, quant, year, unit, season, area,
                                         iter);
  }

  // Element i's extents, or outofbounds_int (reset to 0) for an i outside
  // 1 to n7(). Setting an extent does not touch the storage: call
  // unalloc(i) first when element i holds storage.
  int& minquant(int i) { return extent(minquant_, i); }
  int& maxquant(int i) { return extent(maxquant_, i); }
  int& plusgrp(int i) { return extent(plusgrp_, i); }
  int& minyr(int i) { return extent(minyr_, i); }
  int& maxyr(int i) { return extent(maxyr_, i); }
  int& nunits(int i) { return extent(nunits_, i); }
  int& nseasons(int i) { return extent(nseasons_, i); }
  int& nareas(int i) { return extent(nareas_, i); }
  int& niters(int i) { return extent(niters_, i); }
  // On a const list: the values, 0 for an i outside 1 to n7().
  int minquant(int i) const { return entry(minquant_, i); }
  int maxquant(int i) const { return entry(maxquant_, i); }
  int plusgrp(int i) const { return entry(plusgrp_, i); }
  int minyr(int i) const { return entry(minyr_, i); }
  int maxyr(int i) const { return entry(maxyr_, i); }
  int nunits(int i) const { return entry(nunits_, i); }
  int nseasons(int i) const { return entry(nseasons_, i); }
  int nareas(int i) const { return entry(nareas_, i); }
  int niters(int i) const { return entry(niters_, i); }
  bool InitFlag(int i) const { return i >= 1 && i <= n7_ && initflag_[i - 1]; }
  // Whether element i holds storage; outofbounds_bool (reset to false) for
  // an i outside 1 to n7().
  bool& InitFlag(int i) {
    if (i < 1 || i > n7_) {
      mar::outofbounds_bool = false;
      return mar::outofbounds_bool;
    }
    return initflag_[i - 1];
  }

  // Per-element arrays of n7_ entries; entry i - 1 belongs to element i.
  bool* initflag_;
  int* minquant_;
  int* maxquant_;
  int* plusgrp_;
  int* minyr_;
  int* maxyr_;
  int* nunits_;
  int* nseasons_;
  int* nareas_;
  int* niters_;
  int n7_;
  double******* data_;

 private:
  int entry(const int* entries, int i) const {
    return i < 1 || i > n7_ ? 0 : entries[i - 1];
  }
  int& extent(int* entries, int i) {
    if (i < 1 || i > n7_) {
      mar::outofbounds_int = 0;
      return mar::outofbounds_int;
    }
    return entries[i - 1];
  }
  static double& out_of_bounds() {
    mar::outofbounds_double = 0.0;
    return mar::outofbounds_double;
  }
};

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_QUANT2
#include "MarTideApi.h"

#endif  // MARTIDE_MARQUANT2_H
