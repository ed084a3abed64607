// Abundance indices: the index, the commercial, survey and acoustic
// indices, and the index list. Each mirrors its R class: the "range" slot's first five elements
// as ints and its sixth and seventh (start and end of the index within the
// year) as doubles, the counts, and public quant-array members named after
// the slots. Every member is copied from R; the members' destructors are
// the only release. No entry point uses them; they serve native callers.
//
// For all four classes:
// - The default constructor leaves the object empty: no member holds
//   storage, the range members are NA (the smallest int, or NA_REAL for
//   start and end) and the counts 0.
// - The constructor from an R object reads it only when it is() of the
//   class (its own class, or one that contains it: see the isMar*
//   predicates); any other class leaves it empty. Return() writes the
//   class itself, whatever subclass was read: a subclass's own slots are
//   not known here.
// - Init(x) (re)fills every member from x without a class test: the range
//   by position, the counts to 1, then the quant slots in the class's slot
//   order. R's error for a missing slot passes through. `initialised` is
//   never set.
// - The range members hold what "range" says (NA in an empty index), not
//   the bounds of the quant members: loop over a member's own bounds once
//   its InitFlag() is true, and test indices taken from the range with its
//   contains(). The counts nunits, nseasons, nareas and niters are 0 before
//   Init and 1 after it, whatever the members hold.
// - Return() builds a new, unprotected R object of the class: "range" as
//   seven unnamed numbers (NA where an int member holds the smallest int),
//   then every quant slot written by MarQuant::Return() (the class
//   prototype for an empty member). An object that Init never filled gives
//   prototype quant slots and an all-NA range.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARINDEX_H
#define MARTIDE_MARINDEX_H

#include "MarContainers.h"
#include "MarQuant.h"
#include "MarQuant2.h"

// An index of abundance: "index" and "index.var", read in that order.
class MarIndex {
 public:
  MarIndex();
  explicit MarIndex(SEXP x);
  MarIndex(const MarIndex&) = delete;
  MarIndex& operator=(const MarIndex&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarIndex> can grow.
  MarIndex(MarIndex&& other) noexcept;
  MarIndex& operator=(MarIndex&& other) noexcept;

  void Init(SEXP x);
  SEXP Return();

  // The range (NA before Init; not the members' bounds), and counts that
  // are 1 after Init whatever the members hold (see above).
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  int nunits;
  int nseasons;
  int nareas;
  int niters;
  bool initialised;
  double start;
  double end;
  MarQuant index_var;
  MarQuant index;
};

// A commercial index: "catch", "catch.wt", "effort", "sel.pattern",
// "index.q", "index", "index.var", read in that order.
class MarIndexCom {
 public:
  MarIndexCom();
  explicit MarIndexCom(SEXP x);
  MarIndexCom(const MarIndexCom&) = delete;
  MarIndexCom& operator=(const MarIndexCom&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarIndexCom> can grow.
  MarIndexCom(MarIndexCom&& other) noexcept;
  MarIndexCom& operator=(MarIndexCom&& other) noexcept;

  void Init(SEXP x);
  SEXP Return();

  // The range (NA before Init; not the members' bounds), and counts that
  // are 1 after Init whatever the members hold (see above).
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  int nunits;
  int nseasons;
  int nareas;
  int niters;
  bool initialised;
  double start;
  double end;
  MarQuant catch_;
  MarQuant catch_wt;
  MarQuant effort;
  MarQuant sel_pattern;
  MarQuant index_q;
  MarQuant index;
  MarQuant index_var;
};

// A survey index: "catch.n", "catch.wt", "effort", "index.q", "index",
// "index.var", read in that order.
class MarIndexSurvey {
 public:
  MarIndexSurvey();
  explicit MarIndexSurvey(SEXP x);
  MarIndexSurvey(const MarIndexSurvey&) = delete;
  MarIndexSurvey& operator=(const MarIndexSurvey&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarIndexSurvey> can grow.
  MarIndexSurvey(MarIndexSurvey&& other) noexcept;
  MarIndexSurvey& operator=(MarIndexSurvey&& other) noexcept;

  void Init(SEXP x);
  SEXP Return();

  // The range (NA before Init; not the members' bounds), and counts that
  // are 1 after Init whatever the members hold (see above).
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  int nunits;
  int nseasons;
  int nareas;
  int niters;
  bool initialised;
  double start;
  double end;
  MarQuant catch_n;
  MarQuant catch_wt;
  MarQuant effort;
  MarQuant index_q;
  MarQuant index;
  MarQuant index_var;
};

// An acoustic index: "index.q", "index", "index.var", read in that order.
class MarIndexAcoustic {
 public:
  MarIndexAcoustic();
  explicit MarIndexAcoustic(SEXP x);
  MarIndexAcoustic(const MarIndexAcoustic&) = delete;
  MarIndexAcoustic& operator=(const MarIndexAcoustic&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarIndexAcoustic> can grow.
  MarIndexAcoustic(MarIndexAcoustic&& other) noexcept;
  MarIndexAcoustic& operator=(MarIndexAcoustic&& other) noexcept;

  void Init(SEXP x);
  SEXP Return();

  // The range (NA before Init; not the members' bounds), and counts that
  // are 1 after Init whatever the members hold (see above).
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  int nunits;
  int nseasons;
  int nareas;
  int niters;
  bool initialised;
  double start;
  double end;
  MarQuant index_var;
  MarQuant index_q;
  MarQuant index;
};

// Every index of an R "MarIndices" list at once: index i's seven range
// values at element i of seven vectors, and its seven quant arrays at
// element i of seven quant array lists, each array with its own bounds.
class MarIndices {
 public:
  MarIndices();
  // Reads x when it is of R class "MarIndices"; anything else leaves the
  // object empty.
  explicit MarIndices(SEXP x);

  MarIndices(const MarIndices&) = delete;
  MarIndices& operator=(const MarIndices&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarIndices> can grow.
  MarIndices(MarIndices&& other) noexcept;
  MarIndices& operator=(MarIndices&& other) noexcept;

  // Fills the object from an R "MarIndices" list (anything else changes
  // nothing). Each index's "range" is read by name ("min", "max",
  // "plusgroup", "minyear", "maxyear", "start", "end"; a name it lacks gives
  // NA), or by position (elements 1 to 7) when it has no names at all, as
  // the single indices and Return() write it. Elements need the slots
  // "range", "catch", "catch.wt", "effort", "sel.pattern", "index.q",
  // "index" and "index.var"; R's error for a missing one passes through. An
  // empty list sets nIndex() to 0 and keeps the earlier content.
  void Init(SEXP x);
  // A new, unprotected plain R list of nIndex() new "MarIndex" objects:
  // "range" as seven unnamed numbers (NA stays NA), each quant slot from its
  // list (the class prototype for an element without storage), every other
  // slot at the class defaults.
  SEXP Return();

  // False from construction; Init never sets it, so it is the caller's own.
  bool& InitFlag() { return initflag_; }
  bool InitFlag() const { return initflag_; }
  // The number of indices: the length of the last "MarIndices" list Init
  // read, 0 before any. The vectors and lists hold elements 1 to nIndex()
  // when it is not 0, each index with its own bounds: loop over a list
  // element's own (minquant(i) to maxquant(i), ...) once its InitFlag(i) is
  // true.
  int& nIndex() { return nindex_; }
  int nIndex() const { return nindex_; }

  MarVector minquant;
  MarVector maxquant;
  MarVector plusgrp;
  MarVector minyr;
  MarVector maxyr;
  MarVector start;
  MarVector end;
  // Constructed and destroyed with the object; nothing fills or reads them.
  MarVector aux1;
  MarVector aux2;
  MarVector aux3;
  MarQuant2 catch_;
  MarQuant2 catch_wt;
  MarQuant2 effort;
  MarQuant2 sel_pattern;
  MarQuant2 index_q;
  MarQuant2 index;
  MarQuant2 index_var;

 private:
  static void swap_all(MarIndices& a, MarIndices& b) noexcept;

  bool initflag_;
  int nindex_;
};

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_INDEX
#include "MarTideApi.h"

#endif  // MARTIDE_MARINDEX_H
