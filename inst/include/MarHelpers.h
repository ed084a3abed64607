// R object helpers: the R boundary (unwinding, protection, guarded R calls),
// number conversions, range vectors, class predicates and list counting.
#ifndef MARTIDE_MARHELPERS_H
#define MARTIDE_MARHELPERS_H

#include <csetjmp>
#include <cstddef>
#include <cstring>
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
//
// The rule every reader and writer follows: an R API call that can allocate,
// raise or run R code goes through a mar:: wrapper (which uses r_call), or is
// made before any native storage exists, and inside a guarded entry only the
// first is safe, because other native objects may already hold storage. Such
// calls are less obvious than Rf_allocVector:
//   - REAL(), INTEGER(), LOGICAL() and DATAPTR() of an ALTREP vector (a
//     compact sequence such as 1:n, a deferred string, a wrapper) expand it,
//     which allocates: use mar::data_pointer(), mar::real_data() or
//     mar::int_data();
//   - STRING_ELT() of an ALTREP string vector builds the string: use
//     mar::string_elt(); VECTOR_ELT() of an ALTREP list: mar::vector_elt();
//   - coercions (mar::coerce_vector) allocate and may warn or fail;
//   - R_do_slot() on ".Data" evaluates R code with the object in the call:
//     mar::slot() reads the data part without evaluating anything.
// Plain reads of ordinary vectors (TYPEOF, XLENGTH, ATTRIB, Rf_getAttrib of
// "dim", "dimnames", "names" or "class" on a vector, element access of a
// vector that is not ALTREP) neither allocate nor raise and are made directly.
//
// The boundary's own state, the count of guarded entries active on the C
// stack, is kept by mechanism rather than by discipline: guarded_entry runs
// its body under R_UnwindProtect and restores the count on every way out, a
// jump of an R error that no wrapper caught included, and r_call sets it to
// zero while R runs, so that native code called back from R code is never
// taken for the guarded entry further down the stack.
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
// Continuation tokens of r_call and of guarded_entry; created when the
// library is loaded, and at the latest by the first guarded entry.
SEXP unwind_token();
SEXP entry_token();
void raise_native_error(const char* what);

template <typename Fun>
SEXP invoke(void* data) {
  return (*static_cast<Fun*>(data))();
}

// What r_call needs back when R has finished: the guard count to restore and
// where to jump when R unwound.
struct CallFrame {
  std::jmp_buf jmpbuf;
  int depth;
};
inline void leave_call(void* data, Rboolean jump) {
  CallFrame* frame = static_cast<CallFrame*>(data);
  guard_depth() = frame->depth;
  if (jump == TRUE) std::longjmp(frame->jmpbuf, 1);
}

// The body of a guarded entry and how it ended.
template <typename Body>
struct EntryFrame {
  Body* body;
  SEXP result;
  SEXP token;  // R's continuation when an r_call was interrupted
  bool failed;
  // Long enough for the messages of std::out_of_range from at(), which
  // name the index and every bound; longer texts are cut.
  char message[1024];
};

// Runs the body with the guard count raised; no exception leaves it, since
// R's frames lie between it and guarded_entry.
template <typename Body>
SEXP run_entry(void* data) {
  EntryFrame<Body>* frame = static_cast<EntryFrame<Body>*>(data);
  ++guard_depth();
  try {
    frame->result = (*frame->body)();
  } catch (const RUnwind& unwind) {
    frame->token = unwind.token();
  } catch (const std::exception& e) {
    frame->failed = true;
    std::size_t k = 0;
    for (const char* w = e.what();
         *w != '\0' && k + 1 < sizeof frame->message; ++w)
      frame->message[k++] = *w;
    frame->message[k] = '\0';
  } catch (...) {
    frame->failed = true;
  }
  return frame->result;
}

inline void restore_depth(void* data, Rboolean) {
  guard_depth() = *static_cast<int*>(data);
}
}  // namespace detail

// Runs fun(), a call into R's API returning a SEXP. Nothing with a
// destructor may live inside fun: R may jump out of it.
template <typename Fun>
SEXP r_call(Fun&& fun) {
  int& depth = detail::guard_depth();
  if (depth == 0) return fun();
  using F = typename std::remove_reference<Fun>::type;
  SEXP token = detail::unwind_token();
  detail::CallFrame frame;
  frame.depth = depth;
  if (setjmp(frame.jmpbuf)) throw RUnwind(token);
  // R code that fun runs may call native code: none of it is this entry.
  depth = 0;
  SEXP result = R_UnwindProtect(&detail::invoke<F>, &fun, &detail::leave_call,
                                &frame, token);
  // The token keeps the last result alive; let R collect it.
  SETCAR(token, R_NilValue);
  return result;
}

// Opens and closes an extern "C" entry point: runs body(), destroys its native
// objects on every way out, then resumes an R error that interrupted it or
// raises one for a C++ exception. The guard count is restored however the
// body ends, even by an R error that jumped past every wrapper (which still
// skips the destructors of the body's locals: follow the rule above).
template <typename Body>
SEXP guarded_entry(Body&& body) noexcept {
  using B = typename std::remove_reference<Body>::type;
  // Both tokens exist before anything is built.
  detail::unwind_token();
  SEXP cont = detail::entry_token();
  detail::EntryFrame<B> frame;
  frame.body = &body;
  frame.result = R_NilValue;
  frame.token = nullptr;
  frame.failed = false;
  std::strcpy(frame.message, "unexpected native exception");
  int depth = detail::guard_depth();
  R_UnwindProtect(&detail::run_entry<B>, &frame, &detail::restore_depth,
                  &depth, cont);
  SETCAR(cont, R_NilValue);
  if (frame.token != nullptr) R_ContinueUnwind(frame.token);
  if (frame.failed) detail::raise_native_error(frame.message);
  return frame.result;
}

// Protects objects and releases exactly those it protected when it goes out
// of scope, on every way out.
//
// The range readers (InputRange, InputAgeRange) release one protection
// themselves: the one their caller took for the range vector just before
// the call. Hand that protection over, so that the scope does not release it
// a second time:
//
//   mar::ProtectScope protect;
//   SEXP range = protect(mar::slot(object, mar::range_symbol()));
//   protect.hand_over(range);       // InputRange releases it
//   InputRange(range, &min, &max, &plusgroup, &minyear, &maxyear);
//
// Protect the range vector last, hand it over and call the reader at once.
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
    last_ = x;
    return x;
  }

  // Gives up the protection of x, the last object this scope protected, to
  // the range reader called next. Throws std::logic_error for any other
  // object: handing over a protection that is not on top would make the
  // reader release the wrong one.
  void hand_over(SEXP x);

 private:
  int count_ = 0;
  SEXP last_ = nullptr;
};

// R API calls that can raise, each run under r_call.
SEXP symbol(const char* name);
// The value of a slot. The slot ".Data" is the data part: an object of a
// vector type (numbers, logicals, strings, complex, raw, a list) is its own
// data part and carries the values, dim and dimnames (and its other
// attributes too); anything else (a call, a symbol, an environment, a
// closure, an external pointer, an S4 object that is not a vector) has none
// and gives R's NULL. Reading it never evaluates R code. Other slots are read
// with R_do_slot, which then evaluates nothing either; a missing slot is R's
// error.
SEXP slot(SEXP object, SEXP name);
SEXP data_part(SEXP object) noexcept;
SEXP slot_assign(SEXP object, SEXP name, SEXP value);
// The definition of a class, looked up anew on every call, so that a class
// redefined since the last call is honoured: read from the methods
// package's table of classes without evaluating anything, or by R's own
// lookup when the table cannot tell. A class that is not defined is an R
// error that says to load MarTide.
SEXP class_definition(const char* class_name);
// A new, unprotected object of the class that `definition` describes: the
// object R_do_new_object makes, except that the slot values are shared with
// the prototype rather than copied (R copies a shared value before it
// changes it). An object of a virtual class is R's error.
SEXP new_object(SEXP definition);
// new_object(class_definition(class_name)).
SEXP new_object(const char* class_name);
SEXP alloc_vector(SEXPTYPE type, R_xlen_t length);
SEXP alloc_array(SEXPTYPE type, SEXP dim);
SEXP coerce_vector(SEXP x, SEXPTYPE type);
SEXP mk_char(const char* text);
// The value bound to `name` (a symbol) in the frame of the environment
// `env` itself, read without evaluating anything: nullptr when env is not a
// plain environment (one with a class may be a database whose lookups run R
// code) or its frame does not bind name, or binds it actively or to a
// promise.
SEXP frame_value(SEXP env, SEXP name);
// Binds name (a symbol) to value in the frame of env (Rf_defineVar): a
// locked environment or binding is R's error.
void define_var(SEXP name, SEXP value, SEXP env);
// Gives `to` the attributes of `from`, sharing their values, and its object
// and S4 flags (SHALLOW_DUPLICATE_ATTRIB).
void copy_attributes(SEXP to, SEXP from);
// Keeps x from R's garbage collector until release_object(x), in any order
// with other objects and with the protection stack (R_PreserveObject).
void preserve_object(SEXP x);
// Ends what preserve_object(x) began; allocates nothing and cannot raise.
void release_object(SEXP x) noexcept;

// Element access that allocates for ALTREP vectors only: guarded there,
// direct otherwise. data_pointer() gives the values of a vector of a type
// with a data pointer (not strings or lists); real_data() of a double vector,
// int_data() of an integer or logical one.
const void* data_pointer(SEXP x);
inline const double* real_data(SEXP x) {
  return static_cast<const double*>(data_pointer(x));
}
inline const int* int_data(SEXP x) {
  return static_cast<const int*>(data_pointer(x));
}
SEXP string_elt(SEXP x, R_xlen_t i);
SEXP vector_elt(SEXP x, R_xlen_t i);
void set_attrib(SEXP x, SEXP name, SEXP value);

// Makes value the data part of the S4 object: gives the same object as
// R_do_slot_assign(object, ".Data", value) for a value that already is of the
// data part's basic type, without evaluating R's setDataPart(). The object's
// attributes (its class and other slots) move onto value, value's own
// attributes win, and value becomes the S4 object that is returned.
SEXP assign_data_part(SEXP object, SEXP value);

// Makes value the data part of a new object of the class that `definition`
// describes: the object assign_data_part(new_object(definition), value)
// gives, built without making the prototype object first. Protects value
// while it works; returns value, unprotected.
SEXP as_data_part(SEXP definition, SEXP value);

// A character vector of the given strings.
SEXP string_vector(const char* const* strings, int n);

// Symbols of the slots and attributes the library uses throughout.
SEXP data_symbol();   // ".Data"
SEXP range_symbol();  // "range"
SEXP units_symbol();  // "units"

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

// Class predicates: true when x is() of the class, as R's is() answers
// without running R code. The first element of the class attribute is the
// class name (a string comparison, made first), or names a class that the
// methods package's table of classes defines as containing it (setClass(...,
// contains = )); when the table defines no class of that name, any element
// of the class attribute counts, as inherits() has it. A class that extends
// it through coerce methods or a test (setIs) does not count: its objects
// have another structure. The readers of the library test their argument
// with these, so that an object of a subclass is read as its class.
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
