// The index list: one vector per range value and one quant array list per
// quant slot, element i belonging to index i.
#include "MarIndex.h"

#include <climits>

#include "../composite/composite.h"
#include "../helpers/moves.h"

namespace {

// The quant slots of an index, in the order they are read and written.
const struct {
  const char* name;
  MarQuant2 MarIndices::*list;
} index_lists[] = {
    {"catch", &MarIndices::catch_},
    {"catch.wt", &MarIndices::catch_wt},
    {"effort", &MarIndices::effort},
    {"sel.pattern", &MarIndices::sel_pattern},
    {"index.q", &MarIndices::index_q},
    {"index", &MarIndices::index},
    {"index.var", &MarIndices::index_var},
};
constexpr int nlists = sizeof index_lists / sizeof index_lists[0];

// The range values: min, max, plusgroup, minyear, maxyear, start, end.
MarVector MarIndices::*const range_vectors[] = {
    &MarIndices::minquant, &MarIndices::maxquant, &MarIndices::plusgrp,
    &MarIndices::minyr,    &MarIndices::maxyr,    &MarIndices::start,
    &MarIndices::end,
};

void list_symbols(SEXP* symbols) {
  for (int k = 0; k < nlists; ++k) symbols[k] = mar::symbol(index_lists[k].name);
}

// The seven range values of one index, NA for each one the range lacks.
struct IndexRange {
  int ints[5] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  double start = NA_REAL;
  double end = NA_REAL;

  double value(int k) const {
    return k < 5 ? mar::to_double(ints[k]) : k == 5 ? start : end;
  }
};

// Reads the range of index e: by name, or by position when the range has no
// names at all (as the single indices and MarIndices::Return write it).
IndexRange read_index_range(SEXP e) {
  IndexRange r;
  mar::ProtectScope protect;
  SEXP range = protect(mar::slot(e, mar::range_symbol()));
  if (Rf_getAttrib(range, R_NamesSymbol) == R_NilValue) {
    mar::read_range(e, {{&r.ints[0], &r.ints[1], &r.ints[2], &r.ints[3],
                         &r.ints[4]},
                        &r.start,
                        &r.end});
    return r;
  }
  // The reader releases this protection itself.
  protect.hand_over(range);
  InputRange(range, &r.ints[0], &r.ints[1], &r.ints[2], &r.ints[3], &r.ints[4],
             &r.start, &r.end);
  return r;
}

}  // namespace

MarIndices::MarIndices() : initflag_(false), nindex_(0) {}

MarIndices::MarIndices(SEXP x) : MarIndices() {
  if (isMarIndices(x)) Init(x);
}

void MarIndices::Init(SEXP x) {
  if (!isMarIndices(x)) return;
  nindex_ = NElemList(x);
  if (nindex_ == 0) return;
  const int n = nindex_;
  for (const auto& slot : index_lists) (this->*slot.list).Init(n);
  for (MarVector MarIndices::*v : range_vectors) (this->*v).Init(1, n, 0.0);
  SEXP symbols[nlists];
  list_symbols(symbols);
  for (int i = 1; i <= n; ++i) {
    mar::ProtectScope protect;
    SEXP e = protect(mar::vector_elt(x, i - 1));
    const IndexRange range = read_index_range(e);
    for (int k = 0; k < 7; ++k) (this->*range_vectors[k])(i) = range.value(k);
    for (int k = 0; k < nlists; ++k)
      (this->*index_lists[k].list).Init(i, mar::slot(e, symbols[k]));
  }
}

SEXP MarIndices::Return() {
  SEXP range_name = mar::range_symbol();
  SEXP symbols[nlists];
  list_symbols(symbols);
  mar::QuantWriter writer;
  mar::ProtectScope protect;
  SEXP out = protect(mar::alloc_vector(VECSXP, nindex_));
  // Looked up once for every index.
  SEXP index_class = protect(mar::class_definition("MarIndex"));
  for (int i = 1; i <= nindex_; ++i) {
    // Held only until the list holds it.
    mar::ProtectScope each;
    SEXP object = each(mar::new_object(index_class));
    SEXP range = each(mar::alloc_vector(REALSXP, 7));
    for (int k = 0; k < 7; ++k) REAL(range)[k] = (this->*range_vectors[k])(i);
    mar::slot_assign(object, range_name, range);
    for (int k = 0; k < nlists; ++k) {
      SEXP quant = mar::write_element(this->*index_lists[k].list, i, writer);
      // An element without storage leaves the prototype in place.
      if (quant != R_NilValue) mar::slot_assign(object, symbols[k], quant);
    }
    SET_VECTOR_ELT(out, i - 1, object);
  }
  return out;
}

void MarIndices::swap_all(MarIndices& a, MarIndices& b) noexcept {
  for (MarVector MarIndices::*v : range_vectors) mar::swap_members(a, b, v);
  for (const auto& slot : index_lists) mar::swap_members(a, b, slot.list);
  mar::swap_members(a, b, &MarIndices::aux1, &MarIndices::aux2,
                    &MarIndices::aux3, &MarIndices::initflag_,
                    &MarIndices::nindex_);
}

MarIndices::MarIndices(MarIndices&& other) noexcept : MarIndices() {
  swap_all(*this, other);
}

MarIndices& MarIndices::operator=(MarIndices&& other) noexcept {
  return mar::move_assign(*this, other, &MarIndices::swap_all);
}
