// The fleet: five quant arrays, and one quant array list per quant slot of
// its catches.
#include <climits>

#include "catch_slots.h"
#include "../helpers/moves.h"
#include "../entries.h"

namespace {

// In the order Init reads them.
const mar::QuantSlot<MarFleet> fleet_slots[] = {
    {"effort", &MarFleet::effort},
    {"capacity", &MarFleet::capacity},
    {"crewshare", &MarFleet::crewshare},
    {"fcost", &MarFleet::fcost},
    {"vcost", &MarFleet::vcost},
};

// The list that holds each slot of the catch table, position for position:
// list k holds slot mar::catch_slots[k] of every catch.
MarQuant2 MarFleet::*const catch_lists[] = {
    &MarFleet::catch_,       &MarFleet::catch_n,      &MarFleet::catch_wt,
    &MarFleet::catch_sel,    &MarFleet::landings,     &MarFleet::landings_n,
    &MarFleet::landings_wt,  &MarFleet::landings_sel, &MarFleet::discards,
    &MarFleet::discards_n,   &MarFleet::discards_wt,  &MarFleet::discards_sel,
    &MarFleet::catchability, &MarFleet::price,
};
constexpr int ncatch_slots = sizeof catch_lists / sizeof catch_lists[0];
static_assert(ncatch_slots == sizeof mar::catch_slots / sizeof mar::catch_slots[0],
              "one list for every quant slot of a catch");

// The symbols of the catch slots, installed once for every catch.
void catch_symbols(SEXP* symbols) {
  for (int k = 0; k < ncatch_slots; ++k)
    symbols[k] = mar::symbol(mar::catch_slots[k].name);
}

SEXP catches_symbol() {
  static SEXP sym = mar::symbol("catches");
  return sym;
}

}  // namespace

MarFleet::MarFleet()
    : initialised(false),
      minquant(INT_MIN),
      maxquant(INT_MIN),
      plusgrp(INT_MIN),
      minyr(INT_MIN),
      maxyr(INT_MIN),
      nunits(0),
      nseasons(0),
      nareas(0),
      niters(0),
      ncatches(0) {}

MarFleet::MarFleet(SEXP x) : MarFleet() { Init(x); }

void MarFleet::Init(SEXP x) {
  mar::read_range(x, mar::range_members(*this));
  nunits = nseasons = nareas = 1;
  mar::ProtectScope protect;
  SEXP catches = protect(mar::slot(x, catches_symbol()));
  ncatches = NElemList(catches);
  if (ncatches <= 0) return;
  mar::read_quant_slots(x, *this, fleet_slots);
  for (MarQuant2 MarFleet::*list : catch_lists) (this->*list).Init(ncatches);
  SEXP symbols[ncatch_slots];
  catch_symbols(symbols);
  for (int i = 1; i <= ncatches; ++i) {
    // The catch belongs to the protected list.
    SEXP catch_object = mar::vector_elt(catches, i - 1);
    for (int k = 0; k < ncatch_slots; ++k)
      (this->*catch_lists[k]).Init(i, mar::slot(catch_object, symbols[k]));
  }
}

SEXP MarFleet::Return() {
  mar::QuantWriter writer;
  mar::ProtectScope protect;
  SEXP object = protect(mar::new_object("MarFleet"));
  // Looked up once for every catch.
  SEXP catch_class = protect(mar::class_definition("MarCatch"));
  SEXP range_name = mar::range_symbol();
  mar::slot_assign(object, range_name,
                   mar::range_vector(mar::range_members(*this)));
  mar::write_quant_slots(object, *this, fleet_slots, writer);
  SEXP symbols[ncatch_slots];
  catch_symbols(symbols);
  SEXP catches = protect(mar::alloc_vector(VECSXP, ncatches));
  for (int i = 1; i <= ncatches; ++i) {
    // Held only until the list holds it, so that the protection stack does
    // not grow with the number of catches.
    mar::ProtectScope each;
    SEXP catch_object = each(mar::new_object(catch_class));
    for (int k = 0; k < ncatch_slots; ++k) {
      SEXP quant = mar::write_element(this->*catch_lists[k], i, writer);
      // An element without storage leaves the prototype in place.
      if (quant != R_NilValue) mar::slot_assign(catch_object, symbols[k], quant);
    }
    SET_VECTOR_ELT(catches, i - 1, catch_object);
  }
  mar::slot_assign(object, catches_symbol(), catches);
  return object;
}

extern "C" SEXP TestMarFleet(SEXP x) {
  return mar::guarded_entry([&] {
    MarFleet fleet(x);
    return fleet.Return();
  });
}

namespace {

void swap_all(MarFleet& a, MarFleet& b) noexcept {
  mar::swap_slots(a, b, fleet_slots);
  for (MarQuant2 MarFleet::*list : catch_lists) mar::swap_members(a, b, list);
  mar::swap_members(a, b, &MarFleet::initialised, &MarFleet::minquant,
                    &MarFleet::maxquant, &MarFleet::plusgrp, &MarFleet::minyr,
                    &MarFleet::maxyr, &MarFleet::nunits, &MarFleet::nseasons,
                    &MarFleet::nareas, &MarFleet::niters, &MarFleet::ncatches);
}

}  // namespace

MarFleet::MarFleet(MarFleet&& other) noexcept : MarFleet() { swap_all(*this, other); }

MarFleet& MarFleet::operator=(MarFleet&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
