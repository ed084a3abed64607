// Stock and biology objects: the stock, the biological population
// and the stock-recruitment fit.
//
// Each class mirrors an R class slot by slot: public quant-array members
// named after the slots, the "range" slot's first five elements as ints,
// and the unit, season, area and iteration counts. Every member is copied
// from R; the members' destructors are the only release.
//
// The range members hold what the R object's "range" says, which need not
// be the bounds of any member, and an empty object's are NA (the smallest
// int): they are not a range to loop over. Loop over a member's own bounds
// once it holds storage, and test indices taken from the range with the
// member's contains():
//   MarStock stock(x);
//   MarQuant& n = stock.stock_n;
//   if (n.InitFlag())
//     for (int age = n.minquant(); age <= n.maxquant(); ++age)
//       for (int year = n.minyr(); year <= n.maxyr(); ++year)
//         total += n(age, year, 1, 1, 1, 1);
//   if (n.contains(stock.plusgrp, stock.maxyr, 1, 1, 1, 1))
//     plus = n(stock.plusgrp, stock.maxyr, 1, 1, 1, 1);
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARSTOCK_H
#define MARTIDE_MARSTOCK_H

#include "MarQuant.h"

class MarStock {
 public:
  // Empty: no member holds storage, the range members are NA (the smallest
  // int) and the counts 0.
  MarStock();
  // Reads an R "MarStock" object, or one of a class that contains it
  // (isMarStock); any other class leaves the stock empty. Return() writes
  // a "MarStock" whatever subclass was read: its own slots are not known
  // here.
  explicit MarStock(SEXP x);

  MarStock(const MarStock&) = delete;
  MarStock& operator=(const MarStock&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarStock> can grow.
  MarStock(MarStock&& other) noexcept;
  MarStock& operator=(MarStock&& other) noexcept;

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
  // The range: elements 1 to 5 of "range" after Init, NA (the smallest int)
  // before; not the bounds of the members (see above).
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  // 0 before Init and 1 after it, whatever the members hold: a member's own
  // counts are its nunits(), nseasons(), nareas() and niters().
  int nunits;
  int nseasons;
  int nareas;
  int niters;
};

// The biology of one population: five quant arrays and a range, read and
// written as the stock is.
class MarBiol {
 public:
  // Empty: no member holds storage, the range members are NA (the smallest
  // int) and the counts 0.
  MarBiol();
  // Reads an R "MarBiol" object, or one of a class that contains it; any
  // other class leaves it empty. Return() writes a "MarBiol".
  explicit MarBiol(SEXP x);

  MarBiol(const MarBiol&) = delete;
  MarBiol& operator=(const MarBiol&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarBiol> can grow.
  MarBiol(MarBiol&& other) noexcept;
  MarBiol& operator=(MarBiol&& other) noexcept;

  // (Re)fills every member from x, without a class test: the range by
  // position, then "n", "m", "wt", "fec" and "spwn", then sets
  // `initialised`. R's error for a missing slot passes through.
  void Init(SEXP x);
  // A new, unprotected R "MarBiol" object, written as MarStock::Return()
  // writes a stock. A population that Init never filled gives prototype
  // quant slots and an all-NA range.
  SEXP Return();

  MarQuant n;
  MarQuant m;
  MarQuant wt;
  MarQuant fec;
  MarQuant spwn;
  bool initialised;
  // The range: elements 1 to 5 of "range" after Init, NA (the smallest int)
  // before; not the bounds of the members (see above).
  int minquant;
  int maxquant;
  int plusgrp;
  int minyr;
  int maxyr;
  // 0 before Init and 1 after it, whatever the members hold: a member's own
  // counts are its nunits(), nseasons(), nareas() and niters().
  int nunits;
  int nseasons;
  int nareas;
  int niters;
};

// A fitted stock-recruitment relationship. Its four quant arrays and three
// single numbers are copied; its strings and parameter vectors are borrowed
// from the R object that Init read, so a fit must not outlive that object,
// nor be used once one of the slots "name", "desc", "model", "params", "se"
// or "covar" has been replaced. Writing through `params`, `se` or `covar`
// changes the R object's own data.
class MarSR {
 public:
  // Empty: no member holds storage, the borrowed pointers are null, their
  // lengths 0 and the single numbers NA.
  MarSR();
  // Reads an R "MarSR" object, or one of a class that contains it; any
  // other class leaves the fit empty. Return() writes a "MarSR".
  explicit MarSR(SEXP x);

  MarSR(const MarSR&) = delete;
  MarSR& operator=(const MarSR&) = delete;
  // Moving hands every member over, storage included, without a copy: the
  // new (or assigned) object holds what the other held, and the other is
  // left as the default constructor leaves it (empty). Move assignment
  // releases what the object held; moving an object onto itself changes
  // nothing. So std::vector<MarSR> can grow.
  MarSR(MarSR&& other) noexcept;
  MarSR& operator=(MarSR&& other) noexcept;

  // (Re)fills the fit from x, without a class test: "name", "desc" and
  // "model" (the first string, or null when the slot holds no string),
  // the four quant slots, "params", "se" and "covar" (their data and
  // length; null and 0 for a slot that is not a double vector), then
  // "var", "vara" and "aic" (the first value, NA when there is none). R's
  // error for a missing slot passes through. `initialised` is never set.
  void Init(SEXP x);
  // A new, unprotected R "MarSR" object: the four quant slots written by
  // MarQuant::Return(), "params" an n-by-3 matrix of the first 3n values of
  // `params` in storage order, "se" its first 3 values, "covar" a 3-by-3
  // matrix of its first 9, and "var", "vara" and "aic"; NA stands in for
  // values the fit does not hold. "name", "desc" and "model" keep the class
  // defaults. A negative n is R's own error.
  SEXP Return(int n);

  const char* name;
  const char* desc;
  const char* model;
  MarQuant ssb;
  MarQuant rec;
  MarQuant rechat;
  MarQuant residuals;
  double* params;
  double* se;
  double* covar;
  double var;
  double vara;
  double aic;
  bool initialised;
  // The number of values behind `params`, `se` and `covar`.
  R_xlen_t params_length;
  R_xlen_t se_length;
  R_xlen_t covar_length;
};

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_STOCK
#include "MarTideApi.h"

#endif  // MARTIDE_MARSTOCK_H
