// The stock: seventeen quant arrays and a range.
#include "MarStock.h"

#include <climits>

#include "../composite/composite.h"
#include "../helpers/moves.h"
#include "../entries.h"

namespace {

// Slot order is declaration order.
const mar::QuantSlot<MarStock> stock_slots[] = {
    {"catch", &MarStock::catch_},
    {"catch.n", &MarStock::catch_n},
    {"catch.wt", &MarStock::catch_wt},
    {"discards", &MarStock::discards},
    {"discards.n", &MarStock::discards_n},
    {"discards.wt", &MarStock::discards_wt},
    {"landings", &MarStock::landings},
    {"landings.n", &MarStock::landings_n},
    {"landings.wt", &MarStock::landings_wt},
    {"stock", &MarStock::stock},
    {"stock.n", &MarStock::stock_n},
    {"stock.wt", &MarStock::stock_wt},
    {"m", &MarStock::m},
    {"mat", &MarStock::mat},
    {"harvest", &MarStock::harvest},
    {"harvest.spwn", &MarStock::harvest_spwn},
    {"m.spwn", &MarStock::m_spwn},
};

}  // namespace

// An empty stock: INT_MIN marks a range that has not been read, and the counts are 0 rather than
// the 1 that Init() starts from.
MarStock::MarStock()
    : initialised(false),
      minquant(INT_MIN),
      maxquant(INT_MIN),
      plusgrp(INT_MIN),
      minyr(INT_MIN),
      maxyr(INT_MIN),
      nunits(0),
      nseasons(0),
      nareas(0),
      niters(0) {}

MarStock::MarStock(SEXP x) : MarStock() {
  // An object of another class is not an error here: the stock stays empty, with initialised
  // false.
  if (isMarStock(x) && !initialised) Init(x);
}

void MarStock::Init(SEXP x) {
  // Cleared first and set again only at the end, so a read that throws part way leaves the stock
  // marked as not initialised.
  initialised = false;
  mar::read_range(x, mar::range_members(*this));
  // Reset before the slots are read, so counts from an earlier Init() do not carry over.
  nunits = nseasons = nareas = niters = 1;
  mar::read_quant_slots(x, *this, stock_slots);
  initialised = true;
}

SEXP MarStock::Return() {
  return mar::write_composite("MarStock", *this, stock_slots, mar::range_members(*this));
}

extern "C" SEXP TestMarStock(SEXP x) {
  return mar::guarded_entry([&] {
    MarStock stock(x);
    mar::double_first_year(stock.m);
    return stock.Return();
  });
}

namespace {

void swap_all(MarStock& a, MarStock& b) noexcept {
  mar::swap_slots(a, b, stock_slots);
  // These scalars are not in stock_slots, so one left out here would stay behind in a move.
  mar::swap_members(a, b, &MarStock::initialised, &MarStock::minquant,
                    &MarStock::maxquant, &MarStock::plusgrp, &MarStock::minyr,
                    &MarStock::maxyr, &MarStock::nunits, &MarStock::nseasons,
                    &MarStock::nareas, &MarStock::niters);
}

}  // namespace

// Delegating first makes this stock empty, so the swap leaves other with initialised false,
// INT_MIN ranges and zero counts.
MarStock::MarStock(MarStock&& other) noexcept : MarStock() { swap_all(*this, other); }

MarStock& MarStock::operator=(MarStock&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
