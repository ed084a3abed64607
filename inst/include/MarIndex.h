// Abundance indices: the index list.
#ifndef MARTIDE_MARINDEX_H
#define MARTIDE_MARINDEX_H

#include "MarContainers.h"
#include "MarQuant2.h"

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

  bool& InitFlag() { return initflag_; }
  int& nIndex() { return nindex_; }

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
  bool initflag_;
  int nindex_;
};

#endif  // MARTIDE_MARINDEX_H
