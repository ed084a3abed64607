// The quant array: six dimensions (quant, year, unit, season, area,
// iteration), addressed by the real first quant and year and by 1-based
// units, seasons, areas and iterations.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARQUANT_H
#define MARTIDE_MARQUANT_H

#include "MarHelpers.h"

class MarQuant {
 public:
  MarQuant();
  MarQuant(int minquant, int maxquant, int minyr, int maxyr, int nunits,
           int nseasons, int nareas, int niters, double value);
  // Reads an R "MarQuant" object, or one of a class that contains it
  // (isMarQuant); any other class leaves the array empty. Return() writes a
  // "MarQuant" whatever subclass was read.
  explicit MarQuant(SEXP object);
  ~MarQuant();

  MarQuant(const MarQuant&) = delete;
  MarQuant& operator=(const MarQuant&) = delete;
  // Moving hands the storage over: the new (or assigned) array takes the
  // other's fields and tree, and the other is left as a default-constructed
  // array (no storage, every field 0). So a function can return a MarQuant
  // and std::vector<MarQuant> can grow. Move assignment releases the
  // storage it held first; moving an array onto itself changes nothing.
  MarQuant(MarQuant&& other) noexcept;
  MarQuant& operator=(MarQuant&& other) noexcept;

  // Dimensions the array and sets every element to value. A shape with an
  // empty dimension, or with a quant or year index outside INT_MIN + 1 to
  // INT_MAX - 1, leaves it empty.
  void Init(int minquant, int maxquant, int minyr, int maxyr, int nunits,
            int nseasons, int nareas, int niters, double value);
  // (Re)fills the array from an R quant array object; no class test.
  void Init(SEXP object);
  // Takes the shape from an R quant array object and sets every element to
  // value.
  void Init(SEXP object, double value);
  // A new, unprotected R "MarQuant" object. It has five dimensions, or six
  // (the last named "iter") when the array holds more than one iteration.
  // An array without storage gives a new object holding the class prototype.
  SEXP Return();

  void alloc();
  void unalloc();

  // The fields describe the storage. Call unalloc() before changing a
  // dimension field of an array that holds storage: the tree is released
  // with the fields as they are then.
  //
  // An array without storage (InitFlag() false: default-constructed, moved
  // from, or left empty by a read or an Init that was refused) keeps
  // whatever its fields held, 0 or a refused shape's bounds: they are not a
  // range to loop over. Loop over an array's own bounds once InitFlag() says
  // it holds storage,
  //   if (n.InitFlag())
  //     for (int age = n.minquant(); age <= n.maxquant(); ++age)
  //       for (int year = n.minyr(); year <= n.maxyr(); ++year)
  //         total += n(age, year, 1, 1, 1, 1);
  // and test indices taken from elsewhere (another array, a stock's range)
  // with contains(), or use at(), which checks them.
  //
  // The accessors give references to the fields, which Init code writes
  // (quant_layout.h's dimension() does); on a const array they give values,
  // so that a const MarQuant& can be read and not changed.
  bool& InitFlag() { return initflag_; }
  int& minquant() { return minquant_; }
  int& maxquant() { return maxquant_; }
  int& plusgrp() { return plusgrp_; }
  int& minyr() { return minyr_; }
  int& maxyr() { return maxyr_; }
  int& nunits() { return nunits_; }
  int& nseasons() { return nseasons_; }
  int& nareas() { return nareas_; }
  int& niters() { return niters_; }
  bool InitFlag() const { return initflag_; }
  int minquant() const { return minquant_; }
  int maxquant() const { return maxquant_; }
  int plusgrp() const { return plusgrp_; }
  int minyr() const { return minyr_; }
  int maxyr() const { return maxyr_; }
  int nunits() const { return nunits_; }
  int nseasons() const { return nseasons_; }
  int nareas() const { return nareas_; }
  int niters() const { return niters_; }

  // Element access addresses the iterations the array holds, 1 to
  // niters(), and no other: an array of one iteration does not serve
  // iteration 2 (operator() reads outside its block, at() throws,
  // contains() is false). A view (mar::QuantView) does serve one iteration
  // to every iteration; with the tree classes a loop over the iterations of
  // a composite picks the iteration itself, for each array:
  //   const int it = q.niters() == 1 ? 1 : i;
  //   total += q(age, year, 1, 1, 1, it);
  // Units, seasons and areas are positions, 1 up, in both: an R caller puts
  // its operands' units in one order first (alignQuant() in R).
  //
  // Unchecked: the array holds storage and every index is in range. Each
  // block is addressed from its own first index, so no pointer ever points
  // outside its block.
  double& operator()(int quant, int year, int unit, int season, int area,
                     int iter) {
    return data_[quant - minquant_][year - minyr_][unit - 1][season - 1]
                [area - 1][iter - 1];
  }
  double operator()(int quant, int year, int unit, int season, int area,
                    int iter) const {
    return data_[quant - minquant_][year - minyr_][unit - 1][season - 1]
                [area - 1][iter - 1];
  }

  // operator() with its indices checked: throws std::out_of_range when the
  // array holds no storage or an index is outside its bounds, with a
  // message that gives the indices and the bounds of the one outside.
  // Inside mar::guarded_entry the exception becomes an R error carrying
  // that message.
  double& at(int quant, int year, int unit, int season, int area, int iter);
  double at(int quant, int year, int unit, int season, int area,
            int iter) const;

  // Whether the array holds storage and an element at these indices: the
  // test to make before operator() with indices taken from another array.
  bool contains(int quant, int year, int unit, int season, int area,
                int iter) const {
    return initflag_ && quant >= minquant_ && quant <= maxquant_ &&
           year >= minyr_ && year <= maxyr_ && unit >= 1 &&
           unit <= nunits_ && season >= 1 && season <= nseasons_ &&
           area >= 1 && area <= nareas_ && iter >= 1 && iter <= niters_;
  }

  // Bounds of dimensions 1 to 5 (quant, year, unit, season, area); 0 for
  // any other dimension number.
  int mindim(int dim);
  int maxdim(int dim);
  int mindim(int dim) const;
  int maxdim(int dim) const;

 private:
  void fill(double value);

  bool initflag_;
  int minquant_;
  int maxquant_;
  int plusgrp_;
  int minyr_;
  int maxyr_;
  int nunits_;
  int nseasons_;
  int nareas_;
  int niters_;
  double****** data_;
};

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_QUANT
#include "MarTideApi.h"

#endif  // MARTIDE_MARQUANT_H
