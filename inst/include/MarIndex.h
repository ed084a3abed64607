// Abundance indices: the index, the commercial, survey and acoustic
// indices. Each mirrors its R class: the "range" slot's first five elements
// as ints and its sixth and seventh (start and end of the index within the
// year) as doubles, the counts, and public quant-array members named after
// the slots. Every member is copied from R; the members' destructors are
// the only release. No entry point uses them; they serve native callers.
//
// For all four classes:
// - The default constructor leaves the object empty: no member holds
//   storage, the range members are NA (the smallest int, or NA_REAL for
//   start and end) and the counts 0.
// - The constructor from an R object reads it only when the first name of
//   its class is the class's own; any other class leaves it empty.
// - Init(x) (re)fills every member from x without a class test: the range
//   by position, the counts to 1, then the quant slots in the class's slot
//   order. R's error for a missing slot passes through. `initialised` is
//   never set.
// - Return() builds a new, unprotected R object of the class: "range" as
//   seven unnamed numbers (NA where an int member holds the smallest int),
//   then every quant slot written by MarQuant::Return() (the class
//   prototype for an empty member). An object that Init never filled gives
//   prototype quant slots and an all-NA range.
#ifndef MARTIDE_MARINDEX_H
#define MARTIDE_MARINDEX_H

#include "MarQuant.h"

// An index of abundance: "index" and "index.var", read in that order.
class MarIndex {
 public:
  MarIndex();
  explicit MarIndex(SEXP x);
  MarIndex(const MarIndex&) = delete;
  MarIndex& operator=(const MarIndex&) = delete;

  void Init(SEXP x);
  SEXP Return();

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

  void Init(SEXP x);
  SEXP Return();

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

  void Init(SEXP x);
  SEXP Return();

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

  void Init(SEXP x);
  SEXP Return();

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

#endif  // MARTIDE_MARINDEX_H
