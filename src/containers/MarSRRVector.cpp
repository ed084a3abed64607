// The model-code vector and the scalar return.
#include <cctype>

#include "container_layout.h"
#include "../helpers/moves.h"

namespace {

const char* const model_names[] = {"mean", "bevholt", "ricker", "qhstk"};

// The code of a model name, by its first character in either case.
MarisConst_SRR model_code(const char* name) {
  // Through unsigned char: a byte above 127 is no undefined behaviour.
  switch (std::tolower(static_cast<unsigned char>(name[0]))) {
    case 'b': return bevholt;
    case 'r': return ricker;
    case 'q': case 's': return qhstk;
    default: return mean;
  }
}

const char* model_name(MarisConst_SRR code) {
  return code >= mean && code <= qhstk ? model_names[code - 1] : model_names[0];
}

}  // namespace

void MarSRRVector::Init(SEXP x) {
  if (!Rf_isVector(x) || !Rf_isString(x)) return;
  mar::vector_read(*this, x, XLENGTH(x), [x](R_xlen_t k) {
    return model_code(R_CHAR(mar::string_elt(x, k)));
  });
}

SEXP MarSRRVector::Return() {
  if (!initflag_) return mar::alloc_vector(STRSXP, 0);
  const long long n = mar::range_count(mindim_, maxdim_);
  mar::ProtectScope protect;
  SEXP out = protect(mar::alloc_vector(STRSXP, static_cast<R_xlen_t>(n)));
  for (long long i = 0; i < n; ++i)
    SET_STRING_ELT(out, i, mar::mk_char(model_name(data_[i])));
  // Names only where they say something: a range from 1 stays unnamed, as
  // callers of an unnamed vector expect.
  if (mindim_ != 1) {
    SEXP names = protect(mar::coerce_vector(
        protect(mar::index_sequence(mindim_, maxdim_)), STRSXP));
    mar::set_attrib(out, R_NamesSymbol, names);
  }
  return out;
}

void MarSRRVector::alloc() { mar::vector_alloc(*this); }
void MarSRRVector::unalloc() { mar::vector_unalloc(*this); }

SEXP mar::ReturnDouble(double x) {
  SEXP out = mar::alloc_vector(REALSXP, 1);
  REAL(out)[0] = x;
  return out;
}

namespace {

void swap_all(MarSRRVector& a, MarSRRVector& b) noexcept {
  mar::swap_members(a, b, &MarSRRVector::initflag_, &MarSRRVector::mindim_,
                    &MarSRRVector::maxdim_, &MarSRRVector::data_);
}

}  // namespace

MarSRRVector::MarSRRVector(MarSRRVector&& other) noexcept : MarSRRVector() { swap_all(*this, other); }

MarSRRVector& MarSRRVector::operator=(MarSRRVector&& other) noexcept {
  return mar::move_assign(*this, other, swap_all);
}
