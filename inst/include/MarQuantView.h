// Views of R quant arrays for model code: QuantView reads an R "MarQuant"
// where it lies, QuantResult writes a new one in place. Both address
// elements by real age (or quant), real year and 1-based unit, season, area
// and iteration, as MarQuant does, but neither copies the values into a
// storage tree: an element is one index computation away from R's own
// array.
//
//   mar::QuantView n(stock_n);            // empty unless a readable "MarQuant"
//   mar::QuantResult out(n, n.niters());  // shaped like n, every value NA
//   for (int i = 1; i <= out.niters(); ++i)
//     for (int year = n.minyr(); year <= n.maxyr(); ++year)
//       for (int age = n.minquant(); age <= n.maxquant(); ++age)
//         out(age, year, 1, 1, 1, i) = 2 * n(age, year, 1, 1, 1, i);
//   return out.Return();                  // the new "MarQuant"
//
// R keeps the iterations of an array outermost (age varies fastest, then
// year, unit, season, area, iteration): loops that run over ages innermost
// and iterations outermost read and write memory in order.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARQUANTVIEW_H
#define MARTIDE_MARQUANTVIEW_H

#include <cstddef>

#include "MarHelpers.h"

namespace mar {

namespace detail {

// The bounds of a view and where each element lies in R's array order. An
// empty view has every bound 0.
class ViewIndex {
 public:
  int minquant() const noexcept { return minquant_; }
  int maxquant() const noexcept { return maxquant_; }
  int minyr() const noexcept { return minyr_; }
  int maxyr() const noexcept { return maxyr_; }
  int nunits() const noexcept { return nunits_; }
  int nseasons() const noexcept { return nseasons_; }
  int nareas() const noexcept { return nareas_; }
  int niters() const noexcept { return niters_; }

 protected:
  ViewIndex() noexcept = default;

  // Element (quant, year, unit, season, area, iter) from the start of the
  // array, in R's order: each index times its stride, less the offset of
  // the first element. Nested from the outermost dimension in, so that in
  // nested loops each loop's part of the sum can be kept outside the loops
  // within it. With one iteration the iteration stride is 0, so that every
  // iteration reads the first.
  std::ptrdiff_t offset(int quant, int year, int unit, int season, int area,
                        int iter) const noexcept {
    return quant +
           (year * per_year_ +
            (unit * per_unit_ +
             (season * per_season_ + (area * per_area_ + iter * per_iter_)))) -
           origin_;
  }

  // The test behind contains(), given whether the view holds values.
  bool in_bounds(bool held, int quant, int year, int unit, int season,
                 int area, int iter) const noexcept {
    return held && quant >= minquant_ && quant <= maxquant_ &&
           year >= minyr_ && year <= maxyr_ && unit >= 1 && unit <= nunits_ &&
           season >= 1 && season <= nseasons_ && area >= 1 &&
           area <= nareas_ && iter >= 1 && (niters_ == 1 || iter <= niters_);
  }

  // The test behind at(): throws std::out_of_range naming the index and
  // the bounds unless in_bounds holds.
  void check(const char* what, bool held, int quant, int year, int unit,
             int season, int area, int iter) const {
    if (!in_bounds(held, quant, year, unit, season, area, iter))
      out_of_range(what, held, quant, year, unit, season, area, iter);
  }

  // Sets the bounds, and the strides of R's array order, of an array of
  // this shape; the shape is one that make_shape accepts.
  void set_bounds(int minquant, int maxquant, int minyr, int maxyr, int nunits,
                  int nseasons, int nareas, int niters) noexcept;
  void clear_bounds() noexcept { *this = ViewIndex(); }
  // Values of one iteration.
  std::ptrdiff_t per_iteration() const noexcept { return per_area_ * nareas_; }

 public:
  // What check() throws; public, like every function of the library that
  // inline code calls, so that packages reach it through MarTideApi.h.
  [[noreturn]] void out_of_range(const char* what, bool held, int quant,
                                 int year, int unit, int season, int area,
                                 int iter) const;

 private:

  int minquant_ = 0;
  int maxquant_ = 0;
  int minyr_ = 0;
  int maxyr_ = 0;
  int nunits_ = 0;
  int nseasons_ = 0;
  int nareas_ = 0;
  int niters_ = 0;
  // Strides of R's array order, and the offset of the first element.
  std::ptrdiff_t per_year_ = 0;
  std::ptrdiff_t per_unit_ = 0;
  std::ptrdiff_t per_season_ = 0;
  std::ptrdiff_t per_area_ = 0;
  std::ptrdiff_t per_iter_ = 0;
  std::ptrdiff_t origin_ = 0;
};

}  // namespace detail

// A read-only view of an R "MarQuant" object. It reads the shape and the
// first age and year by the rules of MarQuant(SEXP): what that constructor
// would leave empty (another class, fewer than five or more than six
// dimensions, an empty dimension, names that give indices out of range,
// data that do not cover the dimensions) gives a view whose InitFlag() is
// false. Reading evaluates
// nothing and never writes into the object.
//
// Double values are read where they lie in R's memory. Integer and logical
// values (R's 1:n, a comparison's result) are converted once into doubles
// that the view owns, NA to NA; anything else R converts to doubles, as
// MarQuant(SEXP) has it converted.
//
// A view does not outlive the R object it reads, and does not protect it:
// the caller's argument, or a slot of it, stays alive for the whole .Call,
// which is what a view is for. Do not keep one across calls.
//
// An array of one iteration serves every iteration: view(age, year, unit,
// season, area, i) reads iteration 1 for any i of 1 or more, as a slot of
// one iteration means in a composite with many. niters() is still 1, and
// contains() and at() accept any iteration from 1 up; with several
// iterations they accept 1 to niters(). No other dimension is served so:
// units, seasons and areas are positions 1 to their count, whatever their
// R names, so operands are put in one order of names in R before the
// .Call (alignQuant(m, n) gives m the order of n's units, seasons, areas
// and iterations). The tree classes (MarQuant) serve no iteration they do
// not hold: see MarQuant.h.
class QuantView : public detail::ViewIndex {
 public:
  // An empty view.
  QuantView() noexcept = default;
  // Reads x if it is an R "MarQuant", or of a class that contains it
  // (isMarQuant); any other object gives an empty view. Arrays of other
  // than five or six dimensions give an empty view too. A result shaped
  // like a view of a subclass is a "MarQuant".
  explicit QuantView(SEXP x);
  ~QuantView();

  QuantView(const QuantView&) = delete;
  QuantView& operator=(const QuantView&) = delete;
  // The view moves with its values; the source is left empty.
  QuantView(QuantView&& other) noexcept;
  QuantView& operator=(QuantView&& other) noexcept;

  // Whether the view reads an array: the test to make before operator().
  bool InitFlag() const noexcept { return data_ != nullptr; }

  // Whether the view holds an element at these indices (any iteration from
  // 1 up for an array of one iteration).
  bool contains(int quant, int year, int unit, int season, int area,
                int iter) const noexcept {
    return in_bounds(InitFlag(), quant, year, unit, season, area, iter);
  }

  // Unchecked: the view holds an array and every index is in range.
  double operator()(int quant, int year, int unit, int season, int area,
                    int iter) const noexcept {
    return data_[offset(quant, year, unit, season, area, iter)];
  }

  // Checked: throws std::out_of_range, with the index and the bounds, when
  // contains() does not hold. guarded_entry turns it into an R error.
  double at(int quant, int year, int unit, int season, int area,
            int iter) const {
    check("QuantView::at", InitFlag(), quant, year, unit, season, area, iter);
    return (*this)(quant, year, unit, season, area, iter);
  }

  // The values of every age (quant) of one year, unit, season, area and
  // iteration, which lie together in R's order: element k is the age
  // minquant() + k. Unchecked, as operator(). In a loop over ages that
  // writes a result, or calls a function the compiler cannot see into
  // (exp(), say), the compiler works out each element's place anew, since
  // it cannot tell that the view's strides stay put; a pointer taken once
  // per year spares that, and such a loop runs as fast as one over R's own
  // array (bench/views.R measures both).
  const double* ages(int year, int unit, int season, int area,
                     int iter) const noexcept {
    return data_ + offset(minquant(), year, unit, season, area, iter);
  }

  // The R object the view reads; R's NULL for an empty view.
  SEXP object() const noexcept { return object_; }

 private:
  friend class QuantResult;
  void release() noexcept;

  const double* data_ = nullptr;  // R's values, or owned_
  double* owned_ = nullptr;       // the converted values of integer data
  SEXP object_ = R_NilValue;
};

// Tag of the QuantResult constructor that starts from the view's values.
struct CopyValues {};

// The years of a QuantResult of chosen years, first to last.
struct Years {
  int first;
  int last;
};

// A new R quant array that model code writes in place: the only writable
// view. It is shaped like a given view, with that view's ages, years,
// units, seasons and areas, its dimension names and its units of
// measurement, and the given number of iterations: six dimensions, the
// sixth "iter" named 1 to n, for more than one iteration; five for one. A
// view that is empty gives an empty result.
//
// The result keeps its array protected from R's garbage collector while it
// lives, whatever order results are made, moved and destroyed in, through
// mar::preserve(): inside a guarded entry (or a framework entry), an R error
// that jumps past the result's destructor releases the array with the
// entry. Outside any entry nothing learns of such a jump and the array stays
// kept for the rest of the session: make results inside an entry. Return()
// hands the array over as a new "MarQuant" object, unprotected as every
// Return() gives its object, and leaves the result empty.
class QuantResult : public detail::ViewIndex {
 public:
  // An empty result.
  QuantResult() noexcept = default;
  // Shaped like `like` with niters iterations, every value NA. Throws
  // std::invalid_argument for niters below 1.
  QuantResult(const QuantView& like, int niters);
  // The same, holding like's values: iteration i holds like's iteration i,
  // or its only one. Throws std::invalid_argument unless like has one
  // iteration or niters.
  QuantResult(const QuantView& like, int niters, CopyValues);
  // Shaped like `like` but for the years first to last only, which may lie
  // beyond like's (the next year of a simulation), with niters
  // iterations, every value NA; the years are named by their numbers. A
  // native step returns such a result for writeYears() to place. Throws
  // std::invalid_argument for niters below 1 or years that do not run
  // forwards.
  QuantResult(const QuantView& like, Years years, int niters);
  ~QuantResult();

  QuantResult(const QuantResult&) = delete;
  QuantResult& operator=(const QuantResult&) = delete;
  // The array moves with its protection; the source is left empty.
  QuantResult(QuantResult&& other) noexcept;
  QuantResult& operator=(QuantResult&& other) noexcept;

  // Whether the result holds an array.
  bool InitFlag() const noexcept { return data_ != nullptr; }

  // Whether the result holds an element at these indices (any iteration
  // from 1 up for a result of one iteration, as for a view).
  bool contains(int quant, int year, int unit, int season, int area,
                int iter) const noexcept {
    return in_bounds(InitFlag(), quant, year, unit, season, area, iter);
  }

  // Unchecked, as for a view.
  double& operator()(int quant, int year, int unit, int season, int area,
                     int iter) noexcept {
    return data_[offset(quant, year, unit, season, area, iter)];
  }
  double operator()(int quant, int year, int unit, int season, int area,
                    int iter) const noexcept {
    return data_[offset(quant, year, unit, season, area, iter)];
  }

  // The ages of one year, unit, season, area and iteration, as for a view.
  double* ages(int year, int unit, int season, int area, int iter) noexcept {
    return data_ + offset(minquant(), year, unit, season, area, iter);
  }
  const double* ages(int year, int unit, int season, int area,
                     int iter) const noexcept {
    return data_ + offset(minquant(), year, unit, season, area, iter);
  }

  // Checked, as for a view.
  double& at(int quant, int year, int unit, int season, int area, int iter) {
    check("QuantResult::at", InitFlag(), quant, year, unit, season, area, iter);
    return (*this)(quant, year, unit, season, area, iter);
  }
  double at(int quant, int year, int unit, int season, int area,
            int iter) const {
    check("QuantResult::at", InitFlag(), quant, year, unit, season, area, iter);
    return (*this)(quant, year, unit, season, area, iter);
  }

  // A new, unprotected "MarQuant" holding the array; the result is empty
  // afterwards. An empty result gives a new object holding the class
  // prototype, as MarQuant::Return() does for an empty array.
  SEXP Return();

 private:
  void allocate(const QuantView& like, int minyr, int maxyr, int niters);
  void release() noexcept;

  double* data_ = nullptr;  // the values of array_
  SEXP array_ = nullptr;    // kept from the garbage collector while held
  SEXP cell_ = nullptr;     // what keeps it: mar::preserve()'s cell
};

}  // namespace mar

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_QUANTVIEW
#include "MarTideApi.h"

#endif  // MARTIDE_MARQUANTVIEW_H
