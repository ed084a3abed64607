// Writable views of a working stock's arrays, for native steps of a
// simulation that write a year where the values lie.
//
// A working stock (R's workingStock(stk), of class "MarWorkingStock" or
// "MarWorkingBiol") keeps each quant array as the one binding of a private
// environment. mar::WorkingQuant addresses such an array as mar::QuantView
// does (real ages, real years, 1-based unit, season, area and iteration,
// one iteration serving every iteration) and writes into it:
//
//   extern "C" SEXP step(SEXP ws, SEXP year) {
//     return mar::guarded_entry([&] {
//       const int y = Rf_asInteger(year);
//       mar::WorkingQuant n(ws, "stock.n");      // throws unless writable
//       mar::QuantView m(...);                   // read-only inputs
//       for (int i = 1; i <= n.niters(); ++i)
//         for (int a = n.minquant(); a < n.maxquant(); ++a)
//           n(a + 1, y + 1, 1, 1, 1, i) = n(a, y, 1, 1, 1, i) * 0.8;
//       return R_NilValue;                       // ws now holds year y + 1
//     });
//   }
//
// R's copy semantics hold: an array that R code holds elsewhere as well (the
// stock the working stock was made from, a stock that as() made from it) is
// copied once, into the working stock's binding, before the view writes
// it; the other holder never sees the writes. An array of integers or
// logicals is converted to doubles by that copy.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARWORKINGSTOCK_H
#define MARTIDE_MARWORKINGSTOCK_H

#include "MarQuantView.h"

namespace mar {

// A writable view of the quant array `slot` of a working stock. The
// constructor throws std::invalid_argument (an R error through
// guarded_entry) for anything that is not a working stock, for a working
// stock that was released (releaseStock()), for a slot it does not hold
// and for an array it cannot make writable in place.
//
// The view does not protect the array: the working stock, an argument of
// the .Call, holds it for the whole call. Do not keep a view across calls,
// and do not change the working stock from R code called back during the
// step.
//
// A slot of one iteration is one iteration for writes too: view(a, y, 1, 1,
// 1, i) is iteration 1 for every i. Give the slot its iterations first
// (expandIters(), or a write of every iteration with writeYears()).
class WorkingQuant : public detail::ViewIndex {
 public:
  // An empty view.
  WorkingQuant() noexcept = default;
  // The array `slot` ("stock.n", "harvest", ...) of the working stock
  // `working`, as passed to .Call.
  WorkingQuant(SEXP working, const char* slot);

  WorkingQuant(const WorkingQuant&) = delete;
  WorkingQuant& operator=(const WorkingQuant&) = delete;
  // The view moves; the source is left empty.
  WorkingQuant(WorkingQuant&& other) noexcept;
  WorkingQuant& operator=(WorkingQuant&& other) noexcept;

  bool InitFlag() const noexcept { return data_ != nullptr; }

  // Whether the view holds an element at these indices, as for QuantView.
  bool contains(int quant, int year, int unit, int season, int area,
                int iter) const noexcept {
    return in_bounds(InitFlag(), quant, year, unit, season, area, iter);
  }

  // Unchecked.
  double& operator()(int quant, int year, int unit, int season, int area,
                     int iter) noexcept {
    return data_[offset(quant, year, unit, season, area, iter)];
  }
  double operator()(int quant, int year, int unit, int season, int area,
                    int iter) const noexcept {
    return data_[offset(quant, year, unit, season, area, iter)];
  }

  // Checked: std::out_of_range with the index and the bounds.
  double& at(int quant, int year, int unit, int season, int area, int iter) {
    check("WorkingQuant::at", InitFlag(), quant, year, unit, season, area,
          iter);
    return (*this)(quant, year, unit, season, area, iter);
  }
  double at(int quant, int year, int unit, int season, int area,
            int iter) const {
    check("WorkingQuant::at", InitFlag(), quant, year, unit, season, area,
          iter);
    return (*this)(quant, year, unit, season, area, iter);
  }

  // The ages of one year, unit, season, area and iteration, together in
  // R's order, as for QuantView.
  double* ages(int year, int unit, int season, int area, int iter) noexcept {
    return data_ + offset(minquant(), year, unit, season, area, iter);
  }
  const double* ages(int year, int unit, int season, int area,
                     int iter) const noexcept {
    return data_ + offset(minquant(), year, unit, season, area, iter);
  }

  // The R array the view writes: the working stock's binding.
  SEXP object() const noexcept { return array_; }

 private:
  void clear() noexcept;

  double* data_ = nullptr;
  SEXP array_ = R_NilValue;
};

// The quant array bound to `slot` in the working stock `working`, read
// without copying (for_write false) or made writable in place first (true):
// copied once, as doubles, unless the binding is its one reference. Throws
// std::invalid_argument as the WorkingQuant constructor does.
SEXP working_array(SEXP working, const char* slot, bool for_write);

}  // namespace mar

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_WORKINGSTOCK
#include "MarTideApi.h"

#endif  // MARTIDE_MARWORKINGSTOCK_H
