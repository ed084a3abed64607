// Catch-target forecast of a stock on views of R's own arrays: each slot
// the forecast reads is a mar::QuantView, each slot it writes a
// mar::QuantResult, a new R array that starts as the slot's values with
// every iteration of the forecast. Nothing is copied that the forecast does
// not write. The R function forecast() checks the input before it comes
// here and puts the results into the stock.
#include <MarTide.h>

#include "forecast_core.h"

namespace {

// How the algorithm reaches a year of a slot: the ages of one year and
// iteration lie together in R's array. The forecast takes one iteration at
// a time here, so a lane is always 0.
template <class T>
struct Ages {
  T* ages;
  struct Age {
    T* value;
    T& operator[](int) const { return *value; }
  };
  Age age(int a) const { return {ages + a}; }
};

struct ViewSlot {
  const mar::QuantView& v;
  Ages<const double> lanes(int year, int iter) const {
    return {v.ages(year, 1, 1, 1, iter)};
  }
};

struct ResultSlot {
  mar::QuantResult& r;
  Ages<double> lanes(int year, int iter) const { return {r.ages(year, 1, 1, 1, iter)}; }
};

mar::QuantView slot_view(SEXP stock, const char* name) {
  return mar::QuantView(mar::slot(stock, mar::symbol(name)));
}

// Whether the stock's range (its third element, by position, as MarStock
// reads it) makes the last age a plus group.
bool plus_group(SEXP stock, int maxage) {
  SEXP range = mar::slot(stock, mar::range_symbol());
  if (XLENGTH(range) < 3) return false;
  switch (TYPEOF(range)) {
    case REALSXP: return mar::to_int(mar::real_data(range)[2]) == maxage;
    case INTSXP: case LGLSXP: return mar::int_data(range)[2] == maxage;
    default: return false;
  }
}

}  // namespace

// forecastStock(stock, target, maxF): list(stock.n, harvest, catch.n, catch,
// stock, ssb, multiplier), the five forecast slots and the results.
extern "C" SEXP MarTideForecast_forecastStock(SEXP stock, SEXP target, SEXP max_f) {
  return mar::guarded_entry([&] {
    if (!isMarStock(stock))
      throw std::invalid_argument(
          "the stock or target does not fit the forecast; call forecast()");
    // Each view reads its slot where it lies in the stock, which the
    // caller holds for the whole call.
    mar::QuantView stock_n = slot_view(stock, "stock.n");
    mar::QuantView catch_n = slot_view(stock, "catch.n");
    mar::QuantView harvest = slot_view(stock, "harvest");
    mar::QuantView m = slot_view(stock, "m");
    mar::QuantView catch_wt = slot_view(stock, "catch.wt");
    mar::QuantView stock_wt = slot_view(stock, "stock.wt");
    mar::QuantView mat = slot_view(stock, "mat");
    mar::QuantView harvest_spwn = slot_view(stock, "harvest.spwn");
    mar::QuantView m_spwn = slot_view(stock, "m.spwn");
    mar::QuantView catch_total = slot_view(stock, "catch");
    mar::QuantView stock_total = slot_view(stock, "stock");
    mar::QuantView t(target);

    mar::QuantView* const ages[] = {&stock_n, &catch_n, &harvest,
                                    &m,       &catch_wt, &stock_wt,
                                    &mat,     &harvest_spwn, &m_spwn};
    mar::QuantView* const totals[] = {&catch_total, &stock_total};
    const int niters = forecast::checked_iterations(stock_n, ages, totals, t);
    const double f_max = forecast::checked_max_f(max_f);

    // The written slots start as the input, widened to every iteration.
    const mar::CopyValues copy = mar::CopyValues();
    mar::QuantResult n_out(stock_n, niters, copy);
    mar::QuantResult harvest_out(harvest, niters, copy);
    mar::QuantResult catch_n_out(catch_n, niters, copy);
    mar::QuantResult catch_out(catch_total, niters, copy);
    mar::QuantResult stock_out(stock_total, niters, copy);
    mar::QuantResult ssb(t, niters);
    mar::QuantResult mult(t, niters);

    const forecast::Bounds bounds = {
        stock_n.maxquant() - stock_n.minquant() + 1, t.minyr(), t.maxyr(),
        stock_n.maxyr(), plus_group(stock, stock_n.maxquant()), f_max};
    forecast::Slots<ViewSlot, ResultSlot> slots = {
        {harvest}, {catch_wt}, {stock_wt}, {m}, {mat}, {harvest_spwn}, {m_spwn}, {t},
        {n_out}, {harvest_out}, {catch_n_out}, {catch_out}, {stock_out}, {ssb}, {mult}};
    // One iteration at a time: R's arrays keep an iteration's ages together.
    forecast::run<1>(slots, bounds, niters);

    mar::ProtectScope protect;
    const char* names[] = {"stock.n", "harvest", "catch.n", "catch",
                           "stock",   "ssb",     "multiplier"};
    mar::QuantResult* results[] = {&n_out,     &harvest_out, &catch_n_out,
                                   &catch_out, &stock_out,   &ssb, &mult};
    SEXP out = protect(mar::alloc_vector(VECSXP, 7));
    mar::set_attrib(out, R_NamesSymbol, protect(mar::string_vector(names, 7)));
    for (int k = 0; k < 7; ++k) SET_VECTOR_ELT(out, k, results[k]->Return());
    return out;
  });
}
