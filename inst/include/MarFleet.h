// Fleets and catches: the catch and the fleet.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARFLEET_H
#define MARTIDE_MARFLEET_H

#include "MarQuant.h"
#include "MarQuant2.h"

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
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarCatch> can grow.
  MarCatch(MarCatch&& other) noexcept;
  MarCatch& operator=(MarCatch&& other) noexcept;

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
  // The range: elements 1 to 5 of "range" after Init, NA (the smallest int)
  // before. They are not the bounds of the members, nor a range to loop
  // over: loop over a member's own bounds once its InitFlag() is true, and
  // test indices taken from the range with its contains().
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
};

// One fleet: five quant arrays of its own and, for each of the fourteen
// quant slots of a catch, a quant array list whose element i is that slot of
// catch i. Each catch keeps the bounds of its own arrays.
class MarFleet {
 public:
  // Empty: no member holds storage, no catches, the range members are NA
  // (the smallest int) and the counts 0.
  MarFleet();
  // Reads x as a fleet, whatever its class.
  explicit MarFleet(SEXP x);

  MarFleet(const MarFleet&) = delete;
  MarFleet& operator=(const MarFleet&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarFleet> can grow.
  MarFleet(MarFleet&& other) noexcept;
  MarFleet& operator=(MarFleet&& other) noexcept;

  // (Re)fills the fleet from x: the range by position, then, when the slot
  // "catches" is a non-empty list, "effort", "capacity", "crewshare",
  // "fcost" and "vcost", and the fourteen quant slots of every catch into
  // the lists. With no catches only the range and the counts change. R's
  // error for a missing slot passes through.
  void Init(SEXP x);
  // A new, unprotected R "MarFleet" object: "range" as five unnamed numbers
  // (NA where a member holds the smallest int), the five quant slots
  // written by MarQuant::Return() (the class prototype for an empty member)
  // and "catches", an unnamed list of ncatches new "MarCatch" objects, each
  // holding element i of the fourteen lists; a slot whose element holds no
  // storage keeps the class prototype, and so do the catches' "range" and
  // every other slot. A fleet that Init never filled gives prototype quant
  // slots, an all-NA range and no catches.
  SEXP Return();

  // Storage is acquired by Init and released by the destructor.
  void alloc() {}
  void unalloc() {}

  MarQuant effort;
  MarQuant capacity;
  MarQuant crewshare;
  MarQuant vcost;
  MarQuant fcost;
  MarQuant2 catch_;
  MarQuant2 catch_n;
  MarQuant2 catch_wt;
  MarQuant2 catch_sel;
  MarQuant2 landings;
  MarQuant2 landings_n;
  MarQuant2 landings_wt;
  MarQuant2 landings_sel;
  MarQuant2 discards;
  MarQuant2 discards_n;
  MarQuant2 discards_wt;
  MarQuant2 discards_sel;
  MarQuant2 catchability;
  MarQuant2 price;
  bool initialised;
  // The range, as a catch's: elements 1 to 5 of "range" after Init, NA
  // before; not the bounds of the members nor of any catch's arrays. Loop
  // over a list element's own bounds (minquant(i) to maxquant(i), ...) once
  // its InitFlag(i) is true.
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  // 0 before Init and 1 after it, whatever the members hold: an array's own
  // counts are its nunits(), ..., or a list element's nunits(i), ....
  int nunits;
  int nseasons;
  int nareas;
  // 0; not set or read by any operation.
  int niters;
  // The number of catches: the length of the slot "catches" after Init (0
  // when it is not a list), 0 before; the lists hold that many elements
  // when it is not 0.
  int ncatches;
};

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_FLEET
#include "MarTideApi.h"

#endif  // MARTIDE_MARFLEET_H
