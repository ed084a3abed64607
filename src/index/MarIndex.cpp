// The index of abundance and the commercial index.
#include "index_common.h"
#include "../helpers/moves.h"

namespace {

// Slot order, not declaration order: "index" is read before "index.var".
const mar::QuantSlot<MarIndex> index_slots[] = {
    {"index", &MarIndex::index},
    {"index.var", &MarIndex::index_var},
};

// Init, Return and both moves all walk this table, so a quant member left out of it would be
// neither read, written nor swapped. The member is catch_ because catch is a C++ keyword.
const mar::QuantSlot<MarIndexCom> index_com_slots[] = {
    {"catch", &MarIndexCom::catch_},
    {"catch.wt", &MarIndexCom::catch_wt},
    {"effort", &MarIndexCom::effort},
    {"sel.pattern", &MarIndexCom::sel_pattern},
    {"index.q", &MarIndexCom::index_q},
    {"index", &MarIndexCom::index},
    {"index.var", &MarIndexCom::index_var},
};

}  // namespace

MarIndex::MarIndex() { mar::clear_index(*this); }

// The delegated constructor clears the members first, so an x that fails the class test leaves the
// range values NA and the four counts 0.
MarIndex::MarIndex(SEXP x) : MarIndex() {
  if (isMarIndex(x) && !initialised) Init(x);
}

// Tests no class itself, unlike the constructor; the four counts become 1 before the quant slots
// are read.
void MarIndex::Init(SEXP x) { mar::read_index(x, *this, index_slots); }

SEXP MarIndex::Return() { return mar::write_index("MarIndex", *this, index_slots); }

MarIndexCom::MarIndexCom() { mar::clear_index(*this); }

MarIndexCom::MarIndexCom(SEXP x) : MarIndexCom() {
  if (isMarIndexCom(x) && !initialised) Init(x);
}

void MarIndexCom::Init(SEXP x) { mar::read_index(x, *this, index_com_slots); }

SEXP MarIndexCom::Return() {
  return mar::write_index("MarIndexCom", *this, index_com_slots);
}

namespace {

void swap_all(MarIndex& a, MarIndex& b) noexcept {
  mar::swap_slots(a, b, index_slots);
  mar::swap_index_scalars(a, b);
}

}  // namespace

// Swapping with a freshly cleared index leaves other as if default-constructed: NA range values,
// zero counts, initialised false.
MarIndex::MarIndex(MarIndex&& other) noexcept : MarIndex() { swap_all(*this, other); }

MarIndex& MarIndex::operator=(MarIndex&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}

namespace {

void swap_all(MarIndexCom& a, MarIndexCom& b) noexcept {
  mar::swap_slots(a, b, index_com_slots);
  mar::swap_index_scalars(a, b);
}

}  // namespace

MarIndexCom::MarIndexCom(MarIndexCom&& other) noexcept : MarIndexCom() { swap_all(*this, other); }

MarIndexCom& MarIndexCom::operator=(MarIndexCom&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
