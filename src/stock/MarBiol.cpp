// The biological population: five quant arrays and a range.
#include <climits>

#include "MarStock.h"
#include "../composite/composite.h"
#include "../helpers/moves.h"
#include "../entries.h"

namespace {

// Reading, writing and swapping all go through this table, so a quant array without a row here is
// skipped by all three.
const mar::QuantSlot<MarBiol> biol_slots[] = {
    {"n", &MarBiol::n},
    {"m", &MarBiol::m},
    {"wt", &MarBiol::wt},
    {"fec", &MarBiol::fec},
    {"spwn", &MarBiol::spwn},
};

}  // namespace

MarBiol::MarBiol()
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

// Delegating first sets every field, so an object that isMarBiol refuses leaves the INT_MIN range
// and zero extents in place. If Init throws, the destructor still runs, because the delegated
// constructor has finished.
MarBiol::MarBiol(SEXP x) : MarBiol() {
  if (isMarBiol(x) && !initialised) Init(x);
}

void MarBiol::Init(SEXP x) {
  // Stays false until the last line, so a read that throws midway leaves the object marked as not
  // filled.
  initialised = false;
  mar::read_range(x, mar::range_members(*this));
  nunits = nseasons = nareas = niters = 1;
  mar::read_quant_slots(x, *this, biol_slots);
  initialised = true;
}

SEXP MarBiol::Return() {
  return mar::write_composite("MarBiol", *this, biol_slots, mar::range_members(*this));
}

extern "C" SEXP TestMarBiol(SEXP x) {
  return mar::guarded_entry([&] {
    MarBiol biol(x);
    mar::double_first_year(biol.m);
    return biol.Return();
  });
}

namespace {

void swap_all(MarBiol& a, MarBiol& b) noexcept {
  mar::swap_slots(a, b, biol_slots);
  // Plain fields are listed by hand: one left out would keep its old value on both sides of a
  // move.
  mar::swap_members(a, b, &MarBiol::initialised, &MarBiol::minquant,
                    &MarBiol::maxquant, &MarBiol::plusgrp, &MarBiol::minyr,
                    &MarBiol::maxyr, &MarBiol::nunits, &MarBiol::nseasons,
                    &MarBiol::nareas, &MarBiol::niters);
}

}  // namespace

MarBiol::MarBiol(MarBiol&& other) noexcept : MarBiol() { swap_all(*this, other); }

MarBiol& MarBiol::operator=(MarBiol&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
