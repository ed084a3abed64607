// R object helpers: the R boundary (unwinding, protection, guarded R calls),
// number conversions, range vectors, class predicates and list counting.
#ifndef MARTIDE_MARHELPERS_H
#define MARTIDE_MARHELPERS_H

#include <csetjmp>
#include <cstddef>
#include <exception>
#include <type_traits>

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <R.h>
#include <Rinternals.h>

// ---------------------------------------------------------------------------
// The R boundary.
//
// R reports errors by long jumps, which skip C++ destructors. Inside a guarded
// entry point (mar::guarded_entry) every R call that can raise goes through
// mar::r_call, which catches R's jump with R_UnwindProtect, turns it into a
// C++ exception so that native objects are destroyed, and resumes R's own
// error once the entry point's locals are gone. Outside a guarded entry,
// r_call is a plain call and R's jump behaves as it always does.
namespace mar {

// Thrown by r_call when R unwinds; carries R's continuation token.
class RUnwind {
 public:
  explicit RUnwind(SEXP token) noexcept : token_(token) {}
  SEXP token() const noexcept { return token_; }

 private:
  SEXP token_;
};

namespace detail {
int& guard_depth() noexcept;
SEXP unwind_token();
void raise_native_error(const char* what);

template <typename Fun>
SEXP invoke(void* data) {
  return (*static_cast<Fun*>(data))();
}
inline void jump_back(void* jmpbuf, Rboolean jump) {
  if (jump == TRUE) std::longjmp(*static_cast<std::jmp_buf*>(jmpbuf), 1);
}

class GuardDepth {
 public:
  GuardDepth() noexcept { ++guard_depth(); }
  ~GuardDepth() { --guard_depth(); }
  GuardDepth(const GuardDepth&) = delete;
  GuardDepth& operator=(const GuardDepth&) = delete;
};
}  // namespace detail

// Runs fun(), a call into R's API returning a SEXP. Nothing with a
// destructor may live inside fun: R may jump out of it.
template <typename Fun>
SEXP r_call(Fun&& fun) {
  if (detail::guard_depth() == 0) return fun();
  using F = typename std::remove_reference<Fun>::type;
  SEXP token = detail::unwind_token();
  std::jmp_buf jmpbuf;
  if (setjmp(jmpbuf)) throw RUnwind(token);
  SEXP result = R_UnwindProtect(&detail::invoke<F>, &fun, &detail::jump_back,
                                &jmpbuf, token);
  // The token keeps the last result alive; let R collect it.
  SETCAR(token, R_NilValue);
  return result;
}

// Opens and closes an extern "C" entry point: runs body(), destroys its native
// objects on every way out, then resumes an R error that interrupted it.
template <typename Body>
SEXP guarded_entry(Body&& body) noexcept {
  SEXP token = nullptr;
  char message[256] = "unexpected native exception";
  {
    detail::GuardDepth depth;
    try {
      return body();
    } catch (const RUnwind& unwind) {
      token = unwind.token();
    } catch (const std::exception& e) {
      std::size_t k = 0;
      for (const char* w = e.what(); *w != '\0' && k + 1 < sizeof message; ++w)
        message[k++] = *w;
      message[k] = '\0';
    } catch (...) {
    }
  }
  if (token != nullptr) R_ContinueUnwind(token);
  detail::raise_native_error(message);
  return R_NilValue;  // not reached
}

// Protects objects and releases exactly those it protected when it goes out
// of scope, on every way out.
class ProtectScope {
 public:
  ProtectScope() = default;
  ~ProtectScope() {
    if (count_ > 0) Rf_unprotect(count_);
  }
  ProtectScope(const ProtectScope&) = delete;
  ProtectScope& operator=(const ProtectScope&) = delete;

  SEXP operator()(SEXP x) {
    Rf_protect(x);
    ++count_;
    return x;
  }

 private:
  int count_ = 0;
};

// R API calls that can raise, each run under r_call.
SEXP symbol(const char* name);
SEXP slot(SEXP object, SEXP name);
SEXP slot_assign(SEXP object, SEXP name, SEXP value);
SEXP new_object(const char* class_name);
SEXP alloc_vector(SEXPTYPE type, R_xlen_t length);
SEXP alloc_array(SEXPTYPE type, SEXP dim);
SEXP coerce_vector(SEXP x, SEXPTYPE type);
SEXP mk_char(const char* text);
void set_attrib(SEXP x, SEXP name, SEXP value);

// Makes value the data part of the S4 object: gives the same object as
// R_do_slot_assign(object, ".Data", value) for a value that already is of the
// data part's basic type, without evaluating R's setDataPart(). The object's
// attributes (its class and other slots) move onto value, value's own
// attributes win, and value becomes the S4 object that is returned.
SEXP assign_data_part(SEXP object, SEXP value);

// A character vector of the given strings.
SEXP string_vector(const char* const* strings, int n);

// Symbols of the slots and attributes the library uses throughout.
SEXP data_symbol();   // ".Data"
SEXP range_symbol();  // "range"

// R double to an int member: truncation toward zero; NA, NaN, infinities and
// values outside the int range give the smallest int (R's integer NA).
int to_int(double value) noexcept;
// An int member back to an R double: the smallest int is R's NA.
double to_double(int value) noexcept;

}  // namespace mar

// ---------------------------------------------------------------------------
// Range vectors: named numeric vectors ("min", "max", "plusgroup", "minyear",
// "maxyear", "fbar.min", "fbar.max", "start", "end"). Each reader fills only
// the outputs whose name occurs and then releases one protection level: the
// caller protects the range vector just before the call.
void InputAgeRange(SEXP range, int* min, int* max);
void InputRange(SEXP range, int* min, int* max, int* plusgroup, int* minyear,
                int* maxyear);
void InputRange(SEXP range, int* min, int* max, int* plusgroup, int* minyear,
                int* maxyear, int* fbarmin, int* fbarmax);
void InputRange(SEXP range, int* min, int* max, int* plusgroup, int* minyear,
                int* maxyear, double* start, double* end);

// A new, unprotected range vector named "min", "max", "plusgroup", "minyr",
// "maxyr".
SEXP CreateRange(int min, int max, int plusgroup, int minyear, int maxyear);

// Number of elements of an R list; 0 for anything else.
int NElemList(SEXP x);

// Class predicates: true when the first element of the class attribute is
// the class name.
bool isMarQuant(SEXP x);
bool isMarBiol(SEXP x);
bool isMarFleet(SEXP x);
bool isMarcatches(SEXP x);
bool isMarStock(SEXP x);
bool isMarIndex(SEXP x);
bool isMarIndexCom(SEXP x);
bool isMarIndexSurvey(SEXP x);
bool isMarIndexAcoustic(SEXP x);
bool isMarIndices(SEXP x);
bool isMarFleets(SEXP x);
bool isMarCatch(SEXP x);
bool isMarStocks(SEXP x);
bool isMarXSA(SEXP x);
bool isMarBRP(SEXP x);
bool isMarSR(SEXP x);

#endif  // MARTIDE_MARHELPERS_H
