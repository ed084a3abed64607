// Stock and biology objects: the stock, with its round trip from R.
//
// Each class mirrors an R class slot by slot: public quant-array members
// named after the slots, the "range" slot's first five elements as ints,
// and the unit, season, area and iteration counts. Every member is copied
// from R; the members' destructors are the only release.
#ifndef MARTIDE_MARSTOCK_H
#define MARTIDE_MARSTOCK_H

#include "MarQuant.h"

class MarStock {
 public:
  // Empty: no member holds storage, the range members are NA (the smallest
  // int) and the counts 0.
  MarStock();
  // Reads an R "MarStock" object; any other class leaves the stock empty.
  explicit MarStock(SEXP x);

  MarStock(const MarStock&) = delete;
  MarStock& operator=(const MarStock&) = delete;

  // (Re)fills every member from x, without a class test: the range by
  // position, then the seventeen quant slots in declaration order, then sets
  // `initialised`. R's error for a missing slot passes through.
  void Init(SEXP x);
  // A new, unprotected R "MarStock" object: every quant slot written by
  // MarQuant::Return() (the class prototype for an empty member) and
  // "range" as five unnamed numbers, NA where a member holds the smallest
  // int. A stock that Init never filled gives prototype quant slots and an
  // all-NA range.
  SEXP Return();

  MarQuant catch_;
  MarQuant catch_n;
  MarQuant catch_wt;
  MarQuant discards;
  MarQuant discards_n;
  MarQuant discards_wt;
  MarQuant landings;
  MarQuant landings_n;
  MarQuant landings_wt;
  MarQuant stock;
  MarQuant stock_n;
  MarQuant stock_wt;
  MarQuant m;
  MarQuant mat;
  MarQuant harvest;
  MarQuant harvest_spwn;
  MarQuant m_spwn;
  bool initialised;
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  // 1 after Init, whatever the members hold.
  int nunits;
  int nseasons;
  int nareas;
  int niters;
};

// Round trip from R: doubles the first year of "m" (every quant, unit,
// season, area and iteration 1). Anything that is not a "MarStock" gives an
// empty stock's object.
extern "C" SEXP TestMarStock(SEXP x);

#endif  // MARTIDE_MARSTOCK_H
