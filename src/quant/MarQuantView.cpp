// Views of R quant arrays: the reading of a view, which shares the quant
// array reader's shape rules, and the allocation and hand-over of a result.
#include "MarQuantView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "quant_layout.h"

namespace mar {

namespace detail {

void ViewIndex::set_bounds(int minquant, int maxquant, int minyr, int maxyr,
                           int nunits, int nseasons, int nareas,
                           int niters) noexcept {
  minquant_ = minquant;
  maxquant_ = maxquant;
  minyr_ = minyr;
  maxyr_ = maxyr;
  nunits_ = nunits;
  nseasons_ = nseasons;
  nareas_ = nareas;
  niters_ = niters;
  per_year_ = 1 + static_cast<std::ptrdiff_t>(maxquant) - minquant;
  per_unit_ = per_year_ * (1 + static_cast<std::ptrdiff_t>(maxyr) - minyr);
  per_season_ = per_unit_ * nunits;
  per_area_ = per_season_ * nseasons;
  // One iteration serves every iteration.
  per_iter_ = niters > 1 ? per_area_ * nareas : 0;
  // The offset of the first element, so that offset() needs no subtraction
  // per dimension.
  origin_ = minquant + per_year_ * minyr + per_unit_ + per_season_ +
            per_area_ + per_iter_;
}

void ViewIndex::out_of_range(const char* what, bool held, int quant, int year,
                             int unit, int season, int area, int iter) const {
  char text[240];
  int n = std::snprintf(text, sizeof text, "%s(%d, %d, %d, %d, %d, %d)", what,
                        quant, year, unit, season, area, iter);
  const std::size_t used = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (used < sizeof text) {
    char* rest = text + used;
    const std::size_t room = sizeof text - used;
    if (!held) {
      std::snprintf(rest, room, ": the view is empty (InitFlag() is false)");
    } else {
      char iters[48];
      if (niters_ == 1)
        std::snprintf(iters, sizeof iters, "1 up (one serves all)");
      else
        std::snprintf(iters, sizeof iters, "1:%d", niters_);
      std::snprintf(rest, room,
                    " is out of range: age %d:%d, year %d:%d, unit 1:%d, "
                    "season 1:%d, area 1:%d, iter %s",
                    minquant_, maxquant_, minyr_, maxyr_, nunits_, nseasons_,
                    nareas_, iters);
    }
  }
  throw std::out_of_range(text);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// QuantView

namespace {

std::ptrdiff_t element_count(const QuantShape& s) {
  return (1 + static_cast<std::ptrdiff_t>(s.maxquant) - s.minquant) *
         (1 + static_cast<std::ptrdiff_t>(s.maxyr) - s.minyr) * s.nunits *
         s.nseasons * s.nareas * s.niters;
}

}  // namespace

QuantView::QuantView(SEXP x) {
  if (!isMarQuant(x)) return;
  // The reader of MarQuant(SEXP): the same shape rules, and every R call
  // that can allocate or raise made before anything here is owned.
  ProtectScope protect;
  QuantShape shape;
  QuantValues values;
  if (!read_quant_object(x, 5, protect, &shape, &values)) return;
  if (TYPEOF(values.vector) == REALSXP && values.vector == data_part(x)) {
    data_ = static_cast<const double*>(values.data);
  } else {
    // Integers and logicals, or what R converted (a vector that lives only
    // as long as `protect`): doubles of our own.
    const std::ptrdiff_t n = element_count(shape);
    owned_ = static_cast<double*>(
        std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
    // Out of memory leaves the view empty, as it leaves a MarQuant.
    if (owned_ == nullptr) return;
    if (TYPEOF(values.vector) == REALSXP) {
      std::memcpy(owned_, values.data, static_cast<std::size_t>(n) * sizeof(double));
    } else {
      const int* v = static_cast<const int*>(values.data);
      for (std::ptrdiff_t k = 0; k < n; ++k) owned_[k] = to_double(v[k]);
    }
    data_ = owned_;
  }
  set_bounds(shape.minquant, shape.maxquant, shape.minyr, shape.maxyr,
             shape.nunits, shape.nseasons, shape.nareas, shape.niters);
  object_ = x;
}

QuantView::~QuantView() { release(); }

void QuantView::release() noexcept {
  std::free(owned_);
  owned_ = nullptr;
  data_ = nullptr;
  object_ = R_NilValue;
  clear_bounds();
}

QuantView::QuantView(QuantView&& other) noexcept
    : ViewIndex(other),
      data_(other.data_),
      owned_(other.owned_),
      object_(other.object_) {
  other.owned_ = nullptr;
  other.release();
}

QuantView& QuantView::operator=(QuantView&& other) noexcept {
  if (this != &other) {
    release();
    static_cast<ViewIndex&>(*this) = other;
    data_ = other.data_;
    owned_ = other.owned_;
    object_ = other.object_;
    other.owned_ = nullptr;
    other.release();
  }
  return *this;
}

// ---------------------------------------------------------------------------
// QuantResult

namespace {

// Whether dimension names that R reads as whole numbers count up from first
// as the indices of the view do: the only kind of age or year names that a
// result takes over from its view. Other names ("all", "10-14", NA) say
// nothing about the count and are kept, as R's classes keep them.
bool names_count_up(SEXP names, long long first) {
  const R_xlen_t n = XLENGTH(names);
  for (R_xlen_t k = 0; k < n; ++k) {
    SEXP name = string_elt(names, k);
    long long value;
    if (name != NA_STRING && whole_number(R_CHAR(name), &value) &&
        value != first + k)
      return false;
  }
  return true;
}

// The dimension names of a result shaped like the view of `object`: for
// each of the first five dimensions the object's own names (and label) when
// they are strings, one per entry, and for ages and years count up as the
// view's indices do; otherwise the names `defaults` holds, which are those
// every quant array is written with. The iterations are always numbered.
SEXP result_dimnames(SEXP object, SEXP defaults, const QuantShape& shape) {
  static const char* const labels[] = {"age", "year", "unit", "season", "area",
                                       "iter"};
  const int ndims = static_cast<int>(XLENGTH(defaults));
  const long long extents[] = {1LL + shape.maxquant - shape.minquant,
                               1LL + shape.maxyr - shape.minyr, shape.nunits,
                               shape.nseasons, shape.nareas};
  const long long firsts[] = {shape.minquant, shape.minyr};
  SEXP own = Rf_getAttrib(object, R_DimNamesSymbol);
  if (TYPEOF(own) != VECSXP) own = R_NilValue;
  SEXP own_labels = own == R_NilValue ? R_NilValue : Rf_getAttrib(own, R_NamesSymbol);
  if (TYPEOF(own_labels) != STRSXP) own_labels = R_NilValue;

  ProtectScope protect;
  SEXP out = protect(alloc_vector(VECSXP, ndims));
  SEXP out_labels = protect(string_vector(labels, ndims));
  for (int k = 0; k < ndims; ++k) {
    SEXP names = VECTOR_ELT(defaults, k);
    if (k < 5 && own != R_NilValue && k < XLENGTH(own)) {
      SEXP candidate = vector_elt(own, k);
      if (TYPEOF(candidate) == STRSXP && XLENGTH(candidate) == extents[k] &&
          (k >= 2 || names_count_up(candidate, firsts[k]))) {
        names = candidate;
        if (own_labels != R_NilValue && k < XLENGTH(own_labels)) {
          SEXP label = string_elt(own_labels, k);
          if (label != NA_STRING && R_CHAR(label)[0] != '\0')
            SET_STRING_ELT(out_labels, k, label);
        }
      }
    }
    SET_VECTOR_ELT(out, k, names);
  }
  set_attrib(out, R_NamesSymbol, out_labels);
  return out;
}

// The units of measurement of a quant array object: its "units" when that
// is one string, else "NA", as the class prototype has them.
SEXP result_units(SEXP object) {
  SEXP units = Rf_getAttrib(object, units_symbol());
  if (TYPEOF(units) == STRSXP && XLENGTH(units) == 1) return units;
  static const char* const none = "NA";
  return string_vector(&none, 1);
}

void require_iterations(int niters) {
  if (niters < 1)
    throw std::invalid_argument("QuantResult: niters must be 1 or more, not " +
                                std::to_string(niters));
}

}  // namespace

void QuantResult::allocate(const QuantView& like, int minyr, int maxyr,
                           int niters) {
  const QuantShape shape = {like.minquant(), like.maxquant(), minyr,
                            maxyr,           like.nunits(),   like.nseasons(),
                            like.nareas(),   niters};
  ProtectScope protect;
  SEXP array = protect(new_quant_array(shape));
  SEXP defaults = Rf_getAttrib(array, R_DimNamesSymbol);
  set_attrib(array, R_DimNamesSymbol,
             protect(result_dimnames(like.object(), defaults, shape)));
  set_attrib(array, units_symbol(), protect(result_units(like.object())));
  // Kept by a list of its own rather than on the protection stack: results
  // are made, moved and destroyed in any order, which the stack's last-in
  // first-out release would get wrong. It costs one cell per result, and
  // releasing takes constant time.
  cell_ = preserve(array);
  array_ = array;
  data_ = REAL(array);
  set_bounds(shape.minquant, shape.maxquant, shape.minyr, shape.maxyr,
             shape.nunits, shape.nseasons, shape.nareas, shape.niters);
}

QuantResult::QuantResult(const QuantView& like, int niters) {
  if (!like.InitFlag()) return;
  require_iterations(niters);
  allocate(like, like.minyr(), like.maxyr(), niters);
  std::fill_n(data_, per_iteration() * niters, NA_REAL);
}

QuantResult::QuantResult(const QuantView& like, Years years, int niters) {
  if (!like.InitFlag()) return;
  require_iterations(niters);
  QuantShape shape;
  if (years.first > years.last ||
      !make_shape(like.minquant(),
                  1LL + like.maxquant() - like.minquant(), years.first,
                  1LL + years.last - years.first, like.nunits(),
                  like.nseasons(), like.nareas(), niters, &shape))
    throw std::invalid_argument(
        "QuantResult: years " + std::to_string(years.first) + " to " +
        std::to_string(years.last) + " are not a run of years");
  allocate(like, years.first, years.last, niters);
  std::fill_n(data_, per_iteration() * niters, NA_REAL);
}

QuantResult::QuantResult(const QuantView& like, int niters, CopyValues) {
  if (!like.InitFlag()) return;
  require_iterations(niters);
  if (like.niters() != 1 && like.niters() != niters)
    throw std::invalid_argument(
        "QuantResult: a copy of a view of " + std::to_string(like.niters()) +
        " iterations needs 1 or " + std::to_string(like.niters()) +
        " iterations, not " + std::to_string(niters));
  allocate(like, like.minyr(), like.maxyr(), niters);
  // Each iteration is one contiguous run in R's order.
  const std::ptrdiff_t per = per_iteration();
  const std::size_t bytes = static_cast<std::size_t>(per) * sizeof(double);
  for (int i = 0; i < niters; ++i)
    std::memcpy(data_ + i * per, like.data_ + (like.niters() == 1 ? 0 : i * per),
                bytes);
}

QuantResult::~QuantResult() { release(); }

void QuantResult::release() noexcept {
  if (cell_ != nullptr) mar::release(cell_);
  cell_ = nullptr;
  array_ = nullptr;
  data_ = nullptr;
  clear_bounds();
}

QuantResult::QuantResult(QuantResult&& other) noexcept
    : ViewIndex(other),
      data_(other.data_),
      array_(other.array_),
      cell_(other.cell_) {
  other.cell_ = nullptr;
  other.release();
}

QuantResult& QuantResult::operator=(QuantResult&& other) noexcept {
  if (this != &other) {
    release();
    static_cast<ViewIndex&>(*this) = other;
    data_ = other.data_;
    array_ = other.array_;
    cell_ = other.cell_;
    other.cell_ = nullptr;
    other.release();
  }
  return *this;
}

SEXP QuantResult::Return() {
  if (array_ == nullptr) return new_object("MarQuant");
  // quant_object protects the array while it builds the object, which is
  // the array itself with the class set.
  SEXP object = quant_object(array_);
  release();
  return object;
}

}  // namespace mar
