// The catch: fourteen quant arrays and a range.
#include "catch_slots.h"

#include <climits>
#include "../helpers/moves.h"
#include "../entries.h"

namespace mar {

// One table of names and member pointers drives reading, writing and swapping a catch. Init reads
// the range, then the slots through catch_read_order; Return writes them back in table order. The
// fleet pairs its lists with this table by position, so reordering rows here means reordering
// catch_lists too: its static_assert compares only the counts.
const QuantSlot<MarCatch> catch_slots[14] = {
    {"catch", &MarCatch::catch_},
    {"catch.n", &MarCatch::catch_n},
    {"catch.wt", &MarCatch::catch_wt},
    {"catch.sel", &MarCatch::catch_sel},
    {"landings", &MarCatch::landings},
    {"landings.n", &MarCatch::landings_n},
    {"landings.wt", &MarCatch::landings_wt},
    {"landings.sel", &MarCatch::landings_sel},
    {"discards", &MarCatch::discards},
    {"discards.n", &MarCatch::discards_n},
    {"discards.wt", &MarCatch::discards_wt},
    {"discards.sel", &MarCatch::discards_sel},
    {"catchability", &MarCatch::catchability},
    {"price", &MarCatch::price},
};

// Must stay a permutation of 0 to 13: a position left out would leave that member unread.
const int catch_read_order[14] = {12, 0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 13};

}  // namespace mar

MarCatch::MarCatch()
    : initialised(false),
      minquant(INT_MIN),
      maxquant(INT_MIN),
      plusgrp(INT_MIN),
      minyr(INT_MIN),
      maxyr(INT_MIN) {}

MarCatch::MarCatch(SEXP x) : MarCatch() { Init(x); }

void MarCatch::Init(SEXP x) {
  // Stays false if a read below throws, so a partly filled object is not marked as initialised.
  initialised = false;
  mar::read_range(x, mar::range_members(*this));
  for (int k : mar::catch_read_order)
    mar::read_quant_slot(x, *this, mar::catch_slots[k]);
  initialised = true;
}

SEXP MarCatch::Return() {
  return mar::write_composite("MarCatch", *this, mar::catch_slots, mar::range_members(*this));
}

extern "C" SEXP TestMarCatch(SEXP x) {
  return mar::guarded_entry([&] {
    MarCatch catch_object(x);
    mar::double_first_year(catch_object.catch_n);
    return catch_object.Return();
  });
}

namespace {

// A new member outside the slot table must be added here, or a move leaves its value behind in the
// source.
void swap_all(MarCatch& a, MarCatch& b) noexcept {
  mar::swap_slots(a, b, mar::catch_slots);
  mar::swap_members(a, b, &MarCatch::initialised, &MarCatch::minquant,
                    &MarCatch::maxquant, &MarCatch::plusgrp, &MarCatch::minyr,
                    &MarCatch::maxyr);
}

}  // namespace

// After the swap, other holds the defaults: initialised false and every range member INT_MIN.
MarCatch::MarCatch(MarCatch&& other) noexcept : MarCatch() { swap_all(*this, other); }

MarCatch& MarCatch::operator=(MarCatch&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
