// The survey and acoustic indices.
#include "index_common.h"
#include "../helpers/moves.h"

namespace {

// Has catch.n where the commercial index has catch, and no sel.pattern; as there, index is read
// before index.var.
const mar::QuantSlot<MarIndexSurvey> survey_slots[] = {
    {"catch.n", &MarIndexSurvey::catch_n},
    {"catch.wt", &MarIndexSurvey::catch_wt},
    {"effort", &MarIndexSurvey::effort},
    {"index.q", &MarIndexSurvey::index_q},
    {"index", &MarIndexSurvey::index},
    {"index.var", &MarIndexSurvey::index_var},
};

// Slot order differs from declaration order: "index.var" is read last.
const mar::QuantSlot<MarIndexAcoustic> acoustic_slots[] = {
    {"index.q", &MarIndexAcoustic::index_q},
    {"index", &MarIndexAcoustic::index},
    {"index.var", &MarIndexAcoustic::index_var},
};

}  // namespace

MarIndexSurvey::MarIndexSurvey() { mar::clear_index(*this); }

// An x whose class simply extends MarIndexSurvey passes the test too; one that fails it leaves the
// index cleared, with NA range values.
MarIndexSurvey::MarIndexSurvey(SEXP x) : MarIndexSurvey() {
  if (isMarIndexSurvey(x) && !initialised) Init(x);
}

void MarIndexSurvey::Init(SEXP x) { mar::read_index(x, *this, survey_slots); }

SEXP MarIndexSurvey::Return() {
  return mar::write_index("MarIndexSurvey", *this, survey_slots);
}

MarIndexAcoustic::MarIndexAcoustic() { mar::clear_index(*this); }

MarIndexAcoustic::MarIndexAcoustic(SEXP x) : MarIndexAcoustic() {
  if (isMarIndexAcoustic(x) && !initialised) Init(x);
}

void MarIndexAcoustic::Init(SEXP x) { mar::read_index(x, *this, acoustic_slots); }

// The class name is fixed here, so an index read from an object of an extending class is still
// written as a plain MarIndexAcoustic.
SEXP MarIndexAcoustic::Return() {
  return mar::write_index("MarIndexAcoustic", *this, acoustic_slots);
}

namespace {

// Both calls are needed: swapping the slots alone would leave each index holding the other's
// arrays under its own range, counts and initialised flag.
void swap_all(MarIndexSurvey& a, MarIndexSurvey& b) noexcept {
  mar::swap_slots(a, b, survey_slots);
  mar::swap_index_scalars(a, b);
}

}  // namespace

MarIndexSurvey::MarIndexSurvey(MarIndexSurvey&& other) noexcept : MarIndexSurvey() { swap_all(*this, other); }

MarIndexSurvey& MarIndexSurvey::operator=(MarIndexSurvey&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}

namespace {

void swap_all(MarIndexAcoustic& a, MarIndexAcoustic& b) noexcept {
  mar::swap_slots(a, b, acoustic_slots);
  mar::swap_index_scalars(a, b);
}

}  // namespace

// Delegates first because the swap hands this side's members to other, which must receive the
// cleared values and not indeterminate ones.
MarIndexAcoustic::MarIndexAcoustic(MarIndexAcoustic&& other) noexcept : MarIndexAcoustic() { swap_all(*this, other); }

MarIndexAcoustic& MarIndexAcoustic::operator=(MarIndexAcoustic&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
