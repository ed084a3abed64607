// The arrays of a working stock (or index): each the one binding of the
// working stock's private environment, read where it lies and written in
// place once the binding is its only reference. The test for that is the
// one of the iteration buffer writes (quantPutIters): R counts the
// references to a vector, and a vector that anything but its binding
// refers to, or whose references R does not count, is copied before it is
// written.
#include "MarWorkingStock.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "quant_layout.h"
#include "../entries.h"

namespace mar {

namespace {

// The first class of x, or its type for an object without one.
std::string class_or_type(SEXP x) {
  SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(klass) == STRSXP && XLENGTH(klass) > 0)
    return std::string("an object of class \"") +
           R_CHAR(string_elt(klass, 0)) + "\"";
  return std::string("an object of type \"") + Rf_type2char(TYPEOF(x)) + "\"";
}

bool is_working(SEXP x) {
  if (TYPEOF(x) != S4SXP) return false;
  SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(klass) != STRSXP || XLENGTH(klass) < 1) return false;
  const char* name = R_CHAR(string_elt(klass, 0));
  return std::strcmp(name, "MarWorkingStock") == 0 ||
         std::strcmp(name, "MarWorkingBiol") == 0 ||
         std::strcmp(name, "MarWorkingIndex") == 0;
}

// The symbol is looked up once and kept in a static pointer without protection, which works
// because R's garbage collector does not collect symbols.
SEXP env_symbol() {
  static SEXP s = nullptr;
  if (s == nullptr) s = symbol("env");
  return s;
}

SEXP released_symbol() {
  static SEXP s = nullptr;
  if (s == nullptr) s = symbol(".released");
  return s;
}

SEXP views_symbol() {
  static SEXP s = nullptr;
  if (s == nullptr) s = symbol(".views");
  return s;
}

// A working stock's binding of one quant slot.
struct Binding {
  // The struct protects nothing. `value` stays alive because `env` still binds it, so a Binding
  // must not be used for its value once rebind() has put another vector in its place.
  SEXP env;
  SEXP name;
  SEXP value;
};

// Goes from the object to its environment to the bound value, checking each before it is used, so
// callers get a quant array or an exception. The checks cover kind, not type or extents:
// require_numbers() and extents_of() do that for the entries that index the data themselves.
Binding find_binding(SEXP working, const char* slot) {
  if (!is_working(working))
    throw std::invalid_argument(
        "a working stock's array is read from a working stock (made by "
        "workingStock()), not from " + class_or_type(working));
  // The parameter `slot` hides the function of that name, hence the qualified call.
  SEXP env = mar::slot(working, env_symbol());
  // OBJECT() is true for an environment with a class attribute, so a plain environment is required
  // here.
  if (TYPEOF(env) != ENVSXP || OBJECT(env))
    throw std::invalid_argument(
        "the working stock holds no environment of arrays: make it with "
        "workingStock()");
  // Names with a leading dot are refused before the lookup, which keeps bookkeeping bindings such
  // as ".released" from being taken for quant slots.
  if (slot == nullptr || slot[0] == '\0' || slot[0] == '.')
    throw std::invalid_argument(std::string("\"") +
                                (slot == nullptr ? "" : slot) +
                                "\" is not a quant slot of a working stock");
  SEXP name = symbol(slot);
  SEXP value = frame_value(env, name);
  if (value == nullptr) {
    // The marker is looked up after the slot has not been found, and serves to tell a released
    // stock from a misspelt slot name.
    if (frame_value(env, released_symbol()) != nullptr)
      throw std::invalid_argument(
          "the working stock was released by releaseStock() and holds no "
          "arrays: make a new one with workingStock()");
    throw std::invalid_argument(std::string("the working stock has no quant "
                                            "slot \"") + slot + "\"");
  }
  if (!isMarQuant(value))
    throw std::invalid_argument(std::string("the working stock's \"") + slot +
                                "\" is not a quant array");
  return {env, name, value};
}

// Whether the binding is the vector's one reference, so that writing it
// changes nothing any other holder sees.
bool writable_in_place(SEXP x) {
  // The last two tests together leave a count of exactly one: MAYBE_SHARED is true above one,
  // NO_REFERENCES at zero. Integers and logicals fail the first test, so they go through the copy
  // that turns them into doubles.
  return TYPEOF(x) == REALSXP && !ALTREP(x) && !MAYBE_SHARED(x) &&
         !NO_REFERENCES(x);
}

// The values of x (numbers or logicals) as doubles into `to`.
void copy_as_doubles(SEXP x, double* to) {
  // `to` needs room for XLENGTH(x) doubles, and x must have passed require_numbers(), because
  // anything but doubles is read as int. Integer and logical NA go through to_double() to become
  // the double NA; a plain conversion would give -2147483648.
  const R_xlen_t n = XLENGTH(x);
  if (TYPEOF(x) == REALSXP) {
    std::memcpy(to, real_data(x), static_cast<std::size_t>(n) * sizeof(double));
  } else {
    const int* from = int_data(x);
    for (R_xlen_t k = 0; k < n; ++k) to[k] = to_double(from[k]);
  }
}

void require_numbers(SEXP x, const char* slot) {
  const int type = TYPEOF(x);
  if (type != REALSXP && type != INTSXP && type != LGLSXP)
    throw std::invalid_argument(std::string("the working stock's \"") + slot +
                                "\" holds " + Rf_type2char(type) +
                                " values, not numbers");
}

// The working stock's count of the open writable views of `slot`: an
// element of its integer vector ".views", named by slot, which the views
// change in place (R code only reads it).
int* open_views(const Binding& b, const char* slot) {
  SEXP views = frame_value(b.env, views_symbol());
  SEXP names = views == nullptr ? R_NilValue
                                : Rf_getAttrib(views, R_NamesSymbol);
  if (views == nullptr || TYPEOF(views) != INTSXP || TYPEOF(names) != STRSXP ||
      XLENGTH(names) != XLENGTH(views))
    throw std::invalid_argument(
        "the working stock keeps no count of its views: make it with "
        "workingStock()");
  for (R_xlen_t k = 0; k < XLENGTH(names); ++k)
    if (std::strcmp(R_CHAR(string_elt(names, k)), slot) == 0)
      return INTEGER(views) + k;
  throw std::invalid_argument(std::string("the working stock keeps no count "
                                          "of the views of \"") + slot + "\"");
}

// Refuses to replace the array of a slot that an open view writes: a copy
// (R code took a reference to the array since the view was made) or a
// widening would leave the view writing an array the working stock no
// longer holds.
void require_no_open_view(const Binding& b, const char* slot) {
  if (*open_views(b, slot) > 0)
    throw std::invalid_argument(
        std::string("a writable view of the working stock's \"") + slot +
        "\" is open, and its array cannot be replaced (copied because R code "
        "took a reference to it, or widened) while the view writes it: do "
        "not take, convert, write or widen the working stock's arrays from R "
        "code while a step holds a view");
}

// Binds `fresh` in place of the binding's value and checks that it is then
// the binding's alone.
SEXP rebind(const Binding& b, SEXP fresh, const char* slot) {
  require_no_open_view(b, slot);
  define_var(b.name, fresh, b.env);
  if (!writable_in_place(fresh))
    throw std::invalid_argument(
        std::string("the working stock's \"") + slot +
        "\" is shared with other holders even after a copy, so it cannot be "
        "written in place");
  return fresh;
}

// The extents of a quant array from its dim attribute: quants, years, cells
// of unit, season and area together, and iterations.
struct Extents {
  R_xlen_t nquants;
  R_xlen_t nyears;
  R_xlen_t ncells;
  R_xlen_t niters;
  // Five or six; with five, niters is 1. workingTake() uses it to give its result as many
  // dimensions as the array has.
  int ndims;
};

Extents extents_of(SEXP array, const char* slot) {
  SEXP dim = Rf_getAttrib(array, R_DimSymbol);
  // A missing dim, or one that is not an integer vector, counts as no dimensions and is refused
  // below.
  const R_xlen_t nd = TYPEOF(dim) == INTSXP ? XLENGTH(dim) : 0;
  if (nd != 5 && nd != 6)
    throw std::invalid_argument(std::string("the working stock's \"") + slot +
                                "\" is not an array of five or six dimensions");
  const int* d = INTEGER(dim);
  // The cast makes the product of the three extents 64-bit; as int it could overflow.
  Extents e = {d[0], d[1], static_cast<R_xlen_t>(d[2]) * d[3] * d[4],
               nd == 6 ? d[5] : 1, static_cast<int>(nd)};
  // The offsets of for_each_run() are built from these extents alone, so they stay inside the
  // vector only because the product equals its length. For example, 10 quants, 50 years, 1 cell
  // and 200 iterations need 100000 values.
  if (e.nquants * e.nyears * e.ncells * e.niters != XLENGTH(array))
    throw std::invalid_argument(std::string("the working stock's \"") + slot +
                                "\" holds fewer values than its dimensions");
  return e;
}

// Positions (from 1) along a dimension of n entries, from 0.
std::vector<R_xlen_t> positions(SEXP index, R_xlen_t n, const char* what) {
  // Order and duplicates are kept, and an empty index gives an empty selection: 3, 1, 3 along five
  // entries becomes 2, 0, 2. The range check here is what lets the copying loops go without one.
  if (TYPEOF(index) != INTSXP)
    throw std::invalid_argument(std::string(what) +
                                " positions are given as integers");
  const R_xlen_t count = XLENGTH(index);
  const int* at = int_data(index);
  std::vector<R_xlen_t> out(static_cast<std::size_t>(count));
  for (R_xlen_t k = 0; k < count; ++k) {
    if (at[k] == NA_INTEGER || at[k] < 1 || at[k] > n)
      throw std::invalid_argument(std::string("a ") + what +
                                  " position is out of range");
    out[static_cast<std::size_t>(k)] = at[k] - 1;
  }
  return out;
}

std::vector<R_xlen_t> all_positions(R_xlen_t n) {
  std::vector<R_xlen_t> out(static_cast<std::size_t>(n));
  for (R_xlen_t k = 0; k < n; ++k) out[static_cast<std::size_t>(k)] = k;
  return out;
}

// The returned characters belong to the R string, so they are valid while `slot` is. NA is refused
// because its characters would read as a slot named "NA".
const char* slot_name(SEXP slot) {
  if (TYPEOF(slot) != STRSXP || XLENGTH(slot) != 1 ||
      string_elt(slot, 0) == NA_STRING)
    throw std::invalid_argument("a slot is named by one string");
  return R_CHAR(string_elt(slot, 0));
}

// The quants a read takes: `count` of them from position `first` (from 0).
struct QuantRun {
  R_xlen_t first;
  R_xlen_t count;
};

// Consecutive age positions (from 1), or all of them for NULL.
QuantRun quant_run(SEXP ages, R_xlen_t n) {
  if (ages == R_NilValue) return {0, n};
  const std::vector<R_xlen_t> at = positions(ages, n, "age");
  if (at.empty()) throw std::invalid_argument("no age position is given");
  for (std::size_t k = 1; k < at.size(); ++k)
    if (at[k] != at[k - 1] + 1)
      throw std::invalid_argument("age positions are consecutive");
  return {at.front(), static_cast<R_xlen_t>(at.size())};
}

// Calls fun(array_offset, selection_offset) for the run of the quants
// `quants` of each selected year, cell and iteration, in R's order of the
// selection: years within cells within iterations.
template <typename Fun>
void for_each_run(const Extents& e, const QuantRun& quants,
                  const std::vector<R_xlen_t>& years,
                  const std::vector<R_xlen_t>& iters, Fun&& fun) {
  const R_xlen_t per_cell = e.nquants * e.nyears;
  const R_xlen_t per_iter = per_cell * e.ncells;
  R_xlen_t to = 0;
  for (R_xlen_t i : iters)
    for (R_xlen_t c = 0; c < e.ncells; ++c) {
      const R_xlen_t base = i * per_iter + c * per_cell + quants.first;
      for (R_xlen_t y : years) {
        fun(base + y * e.nquants, to);
        to += quants.count;
      }
    }
}

}  // namespace

// The binding's array, copied into the binding first unless it is its one
// reference.
SEXP make_writable(const Binding& b, const char* slot) {
  if (writable_in_place(b.value)) return b.value;
  require_numbers(b.value, slot);
  require_no_open_view(b, slot);
  ProtectScope protect;
  SEXP fresh = protect(alloc_vector(REALSXP, XLENGTH(b.value)));
  copy_as_doubles(b.value, REAL(fresh));
  copy_attributes(fresh, b.value);
  return rebind(b, fresh, slot);
}

SEXP working_array(SEXP working, const char* slot, bool for_write) {
  const Binding b = find_binding(working, slot);
  return for_write ? make_writable(b, slot) : b.value;
}

// ---------------------------------------------------------------------------
// WorkingQuant

WorkingQuant::WorkingQuant(SEXP working, const char* slot) {
  const Binding b = find_binding(working, slot);
  int* open = open_views(b, slot);
  SEXP array = make_writable(b, slot);
  ProtectScope protect;
  QuantShape shape;
  QuantValues values;
  if (!read_quant_object(array, 5, protect, &shape, &values) ||
      values.vector != array)
    throw std::invalid_argument(
        std::string("the working stock's \"") + slot +
        "\" is not a quant array that can be read (its names or shape)");
  data_ = REAL(array);
  array_ = array;
  set_bounds(shape.minquant, shape.maxquant, shape.minyr, shape.maxyr,
             shape.nunits, shape.nseasons, shape.nareas, shape.niters);
  // Counted last: a constructor that throws leaves no count behind.
  open_ = open;
  ++*open_;
}

void WorkingQuant::clear() noexcept {
  data_ = nullptr;
  array_ = R_NilValue;
  open_ = nullptr;
  clear_bounds();
}

WorkingQuant::WorkingQuant(WorkingQuant&& other) noexcept
    : ViewIndex(other), data_(other.data_), array_(other.array_),
      open_(other.open_) {
  other.clear();
}

WorkingQuant& WorkingQuant::operator=(WorkingQuant&& other) noexcept {
  if (this != &other) {
    close();
    static_cast<ViewIndex&>(*this) = other;
    data_ = other.data_;
    array_ = other.array_;
    open_ = other.open_;
    other.clear();
  }
  return *this;
}

}  // namespace mar

// ---------------------------------------------------------------------------
// Entries of the R functions.

extern "C" SEXP workingTake(SEXP working, SEXP slot, SEXP ages, SEXP years,
                            SEXP iters) {
  return mar::guarded_entry([&] {
    const char* name = mar::slot_name(slot);
    SEXP array = mar::working_array(working, name, false);
    mar::require_numbers(array, name);
    const mar::Extents e = mar::extents_of(array, name);
    const mar::QuantRun quants = mar::quant_run(ages, e.nquants);
    const auto ys = mar::positions(years, e.nyears, "year");
    const auto is = iters == R_NilValue ? mar::all_positions(e.niters)
                                        : mar::positions(iters, e.niters, "iteration");
    const R_xlen_t nys = static_cast<R_xlen_t>(ys.size());
    const R_xlen_t nis = static_cast<R_xlen_t>(is.size());
    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(
        TYPEOF(array), quants.count * nys * e.ncells * nis));
    SEXP dim = protect(mar::alloc_vector(INTSXP, e.ndims));
    const int* old = INTEGER(Rf_getAttrib(array, R_DimSymbol));
    for (int k = 0; k < e.ndims; ++k) INTEGER(dim)[k] = old[k];
    INTEGER(dim)[0] = static_cast<int>(quants.count);
    INTEGER(dim)[1] = static_cast<int>(nys);
    if (e.ndims == 6) INTEGER(dim)[5] = static_cast<int>(nis);
    const std::size_t size =
        TYPEOF(array) == REALSXP ? sizeof(double) : sizeof(int);
    const char* from = static_cast<const char*>(mar::data_pointer(array));
    char* to = static_cast<char*>(DATAPTR(out));
    const std::size_t run = size * static_cast<std::size_t>(quants.count);
    mar::for_each_run(e, quants, ys, is, [&](R_xlen_t src, R_xlen_t dst) {
      std::memcpy(to + dst * size, from + src * size, run);
    });
    mar::set_attrib(out, R_DimSymbol, dim);
    return out;
  });
}

extern "C" SEXP workingPut(SEXP working, SEXP slot, SEXP years, SEXP iters,
                           SEXP value) {
  return mar::guarded_entry([&] {
    const char* name = mar::slot_name(slot);
    if (TYPEOF(value) != REALSXP)
      throw std::invalid_argument("the values written are doubles");
    // Checked before the array is made writable, which may copy it.
    SEXP seen = mar::working_array(working, name, false);
    mar::require_numbers(seen, name);
    const mar::Extents e = mar::extents_of(seen, name);
    const auto ys = mar::positions(years, e.nyears, "year");
    const auto is = iters == R_NilValue ? mar::all_positions(e.niters)
                                        : mar::positions(iters, e.niters, "iteration");
    const R_xlen_t per_iter =
        e.nquants * static_cast<R_xlen_t>(ys.size()) * e.ncells;
    const R_xlen_t n = XLENGTH(value);
    if (n != per_iter && n != per_iter * static_cast<R_xlen_t>(is.size()))
      throw std::invalid_argument(
          "the values written are not one iteration or every iteration of "
          "the selection");
    const double* from = mar::real_data(value);
    SEXP array = mar::working_array(working, name, true);
    double* to = REAL(array);
    const std::size_t run = sizeof(double) * static_cast<std::size_t>(e.nquants);
    const mar::QuantRun quants = {0, e.nquants};
    mar::for_each_run(e, quants, ys, is, [&](R_xlen_t dst, R_xlen_t src) {
      // One iteration of values serves every iteration selected.
      std::memcpy(to + dst, from + (n == per_iter ? src % per_iter : src), run);
    });
    return R_NilValue;
  });
}

// Builds a complete new array beside the old one and swaps the binding at the end, so an exception
// during the building leaves the working stock as it was.
extern "C" SEXP workingWiden(SEXP working, SEXP slot, SEXP iter_names) {
  return mar::guarded_entry([&] {
    const char* name = mar::slot_name(slot);
    const mar::Binding b = mar::find_binding(working, name);
    mar::require_numbers(b.value, name);
    const mar::Extents e = mar::extents_of(b.value, name);
    if (e.niters != 1)
      throw std::invalid_argument(std::string("the working stock's \"") + name +
                                  "\" holds more than one iteration already");
    // The upper limit is there because the count is stored as an int in the dim.
    if (TYPEOF(iter_names) != STRSXP || XLENGTH(iter_names) < 1 ||
        XLENGTH(iter_names) > INT_MAX)
      throw std::invalid_argument("the iterations are named by strings");
    const R_xlen_t k = XLENGTH(iter_names);
    const R_xlen_t per = XLENGTH(b.value);
    if (k > R_XLEN_T_MAX / per)
      throw std::invalid_argument("too many iterations for one vector");
    mar::ProtectScope protect;
    SEXP fresh = protect(mar::alloc_vector(REALSXP, per * k));
    double* to = REAL(fresh);
    // Fills the first iteration, converting if needed; the loop then copies that block. With 500
    // values and 3 names, the copies start at 500 and 1000.
    mar::copy_as_doubles(b.value, to);
    for (R_xlen_t i = 1; i < k; ++i)
      std::memcpy(to + i * per, to, static_cast<std::size_t>(per) * sizeof(double));
    // Keeps the other attributes of the old array. Its dim and dimnames describe a single
    // iteration, so they are replaced below.
    mar::copy_attributes(fresh, b.value);
    SEXP dim = protect(mar::alloc_vector(INTSXP, 6));
    const int* old = INTEGER(Rf_getAttrib(b.value, R_DimSymbol));
    for (int d = 0; d < 5; ++d) INTEGER(dim)[d] = old[d];
    INTEGER(dim)[5] = static_cast<int>(k);
    // May be NULL, or a list without names of its own; both cases are handled entry by entry
    // below.
    SEXP old_names = Rf_getAttrib(b.value, R_DimNamesSymbol);
    SEXP names = protect(mar::alloc_vector(VECSXP, 6));
    SEXP labels = protect(mar::alloc_vector(STRSXP, 6));
    SEXP old_labels = TYPEOF(old_names) == VECSXP
                          ? Rf_getAttrib(old_names, R_NamesSymbol)
                          : R_NilValue;
    static const char* const defaults[] = {"age", "year", "unit", "season",
                                           "area", "iter"};
    for (int d = 0; d < 6; ++d) {
      // The old label is kept where there is one. The sixth is "iter" whatever the old array
      // called it.
      SEXP label = d < 5 && TYPEOF(old_labels) == STRSXP &&
                           XLENGTH(old_labels) > d
                       ? mar::string_elt(old_labels, d)
                       : mar::mk_char(defaults[d]);
      SET_STRING_ELT(labels, d, label);
      // A new list starts out filled with NULL, so a dimension without old names simply stays
      // unnamed.
      if (d < 5 && TYPEOF(old_names) == VECSXP && XLENGTH(old_names) > d)
        SET_VECTOR_ELT(names, d, mar::vector_elt(old_names, d));
    }
    SET_VECTOR_ELT(names, 5, iter_names);
    mar::set_attrib(names, R_NamesSymbol, labels);
    // Setting the dim drops the dimnames, which come after.
    mar::set_attrib(fresh, R_DimSymbol, dim);
    mar::set_attrib(fresh, R_DimNamesSymbol, names);
    // Views and pointers taken before this call still refer to the old one-iteration vector, so
    // they must be made anew to see the widened array.
    mar::rebind(b, fresh, name);
    return R_NilValue;
  });
}
