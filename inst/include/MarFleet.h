// Fleets and catches: the catch, with its round trip from R.
#ifndef MARTIDE_MARFLEET_H
#define MARTIDE_MARFLEET_H

#include "MarQuant.h"

// One catch of a fleet: fourteen quant arrays and a range. Every member is
// copied from R; the members' destructors are the only release.
class MarCatch {
 public:
  // Empty: no member holds storage, the range members are NA (the smallest
  // int).
  MarCatch();
  // Reads x as a catch, whatever its class.
  explicit MarCatch(SEXP x);

  MarCatch(const MarCatch&) = delete;
  MarCatch& operator=(const MarCatch&) = delete;

  // (Re)fills every member from x: the range by position, then the quant
  // slots "catchability" first, "price" last, then sets `initialised`. R's
  // error for a missing slot passes through.
  void Init(SEXP x);
  // A new, unprotected R "MarCatch" object: every quant slot written by
  // MarQuant::Return() (the class prototype for an empty member) and
  // "range" as five unnamed numbers, NA where a member holds the smallest
  // int. A catch that Init never filled gives prototype quant slots and an
  // all-NA range.
  SEXP Return();

  MarQuant catch_;
  MarQuant catch_n;
  MarQuant catch_wt;
  MarQuant catch_sel;
  MarQuant landings;
  MarQuant landings_n;
  MarQuant landings_wt;
  MarQuant landings_sel;
  MarQuant discards;
  MarQuant discards_n;
  MarQuant discards_wt;
  MarQuant discards_sel;
  MarQuant catchability;
  MarQuant price;
  bool initialised;
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
};

// Round trip from R: doubles the first year of "catch.n" (every quant,
// unit, season, area and iteration 1).
extern "C" SEXP TestMarCatch(SEXP x);

#endif  // MARTIDE_MARFLEET_H
