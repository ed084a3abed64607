// The stock-recruitment fit: copied quant arrays and numbers, borrowed
// strings and parameters.
#include "MarStock.h"
#include "../composite/composite.h"
#include "../helpers/moves.h"

namespace {

const mar::QuantSlot<MarSR> sr_slots[] = {
    {"ssb", &MarSR::ssb},
    {"rec", &MarSR::rec},
    {"rechat", &MarSR::rechat},
    {"residuals", &MarSR::residuals},
};

SEXP sr_slot(SEXP x, const char* name) { return mar::slot(x, mar::symbol(name)); }

// The characters of the first string, or null when there is none.
const char* first_string(SEXP strings) {
  if (TYPEOF(strings) != STRSXP || XLENGTH(strings) < 1) return nullptr;
  return R_CHAR(mar::string_elt(strings, 0));
}

// The data of a double vector and its length; null and 0 for anything else.
void borrow(SEXP values, double** data, R_xlen_t* length) {
  if (TYPEOF(values) == REALSXP) {
    // The fit writes through the pointer into the R object, by design; an
    // ALTREP vector is expanded first, so the pointer reaches its own data.
    *data = const_cast<double*>(mar::real_data(values));
    *length = XLENGTH(values);
  } else {
    *data = nullptr;
    *length = 0;
  }
}

// The first count values of data, NA past its length.
void copy_values(const double* data, R_xlen_t length, SEXP out, R_xlen_t count) {
  double* to = REAL(out);
  for (R_xlen_t p = 0; p < count; ++p) to[p] = p < length ? data[p] : NA_REAL;
}

SEXP real_scalar(double value) {
  SEXP out = mar::alloc_vector(REALSXP, 1);
  REAL(out)[0] = value;
  return out;
}

// Assigns a protected value to a slot.
void assign(SEXP object, const char* name, SEXP value) {
  mar::slot_assign(object, mar::symbol(name), value);
}

}  // namespace

MarSR::MarSR()
    : name(nullptr),
      desc(nullptr),
      model(nullptr),
      params(nullptr),
      se(nullptr),
      covar(nullptr),
      var(NA_REAL),
      vara(NA_REAL),
      aic(NA_REAL),
      initialised(false),
      params_length(0),
      se_length(0),
      covar_length(0) {}

MarSR::MarSR(SEXP x) : MarSR() {
  if (isMarSR(x) && !initialised) Init(x);
}

void MarSR::Init(SEXP x) {
  name = first_string(sr_slot(x, "name"));
  desc = first_string(sr_slot(x, "desc"));
  model = first_string(sr_slot(x, "model"));
  mar::read_quant_slots(x, *this, sr_slots);
  borrow(sr_slot(x, "params"), &params, &params_length);
  borrow(sr_slot(x, "se"), &se, &se_length);
  borrow(sr_slot(x, "covar"), &covar, &covar_length);
  var = mar::numeric_element(sr_slot(x, "var"), 0);
  vara = mar::numeric_element(sr_slot(x, "vara"), 0);
  aic = mar::numeric_element(sr_slot(x, "aic"), 0);
}

SEXP MarSR::Return(int n) {
  mar::QuantWriter writer;
  mar::ProtectScope protect;
  SEXP object = protect(mar::new_object("MarSR"));
  SEXP params_out = protect(mar::alloc_matrix(REALSXP, n, 3));
  SEXP se_out = protect(mar::alloc_vector(REALSXP, 3));
  SEXP covar_out = protect(mar::alloc_matrix(REALSXP, 3, 3));
  SEXP var_out = protect(real_scalar(var));
  SEXP vara_out = protect(real_scalar(vara));
  SEXP aic_out = protect(real_scalar(aic));
  copy_values(params, params_length, params_out, 3 * static_cast<R_xlen_t>(n));
  copy_values(se, se_length, se_out, 3);
  copy_values(covar, covar_length, covar_out, 9);
  mar::write_quant_slots(object, *this, sr_slots, writer);
  assign(object, "params", params_out);
  assign(object, "se", se_out);
  assign(object, "covar", covar_out);
  assign(object, "var", var_out);
  assign(object, "vara", vara_out);
  assign(object, "aic", aic_out);
  return object;
}

namespace {

void swap_all(MarSR& a, MarSR& b) noexcept {
  mar::swap_slots(a, b, sr_slots);
  mar::swap_members(a, b, &MarSR::name, &MarSR::desc, &MarSR::model,
                    &MarSR::params, &MarSR::se, &MarSR::covar, &MarSR::var,
                    &MarSR::vara, &MarSR::aic, &MarSR::initialised,
                    &MarSR::params_length, &MarSR::se_length,
                    &MarSR::covar_length);
}

}  // namespace

MarSR::MarSR(MarSR&& other) noexcept : MarSR() { swap_all(*this, other); }

MarSR& MarSR::operator=(MarSR&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
