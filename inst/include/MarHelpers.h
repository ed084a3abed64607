// R object helpers: the R boundary (unwinding, protection, guarded R calls),
// number conversions, range vectors, class predicates and list counting.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARHELPERS_H
#define MARTIDE_MARHELPERS_H

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// Both, before R's headers: the names R's headers define without them (length,
// error, PI, ...) would clash with C++ code, and cpp11 refuses R's headers
// included without them.
#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#ifndef STRICT_R_HEADERS
#define STRICT_R_HEADERS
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
// taken for the guarded entry further down the stack. The same holds for
// what an entry keeps alive across its body (mar::preserve): each entry
// keeps it in a list of its own, which an R error that jumps out of the body
// releases.
//
// Code written with Rcpp or cpp11 opens its entries with mar::rcpp_entry or
// mar::cpp11_entry, from MarTideRcpp.h or MarTideCpp11.h, which run the body
// in the same way and hand R errors to the framework's own unwinding.
//
// What is one per process, and how packages share it. A package built with
// LinkingTo: MarTide alone does not link MarTide's shared object: every
// function these headers declare without a definition is defined inline by
// MarTideApi.h and calls the library's own through a table of functions
// that MarTide registers with R when it loads (R_RegisterCCallable); each
// package looks it up once (R_GetCCallable) and keeps the pointer. The
// state that must be one per process therefore stays in MarTide's library,
// reached through the table: the continuation tokens (unwind_token(),
// entry_token()), the count of guarded entries (guard_depth(), a reference
// to MarTide's count), what results keep alive (preserve(), release(), the
// stores of current_store() and process_store()) and the class-definition
// lookups (class_definition(), new_object()). One count and one store serve
// code of every package on the C stack, so an entry of one package that
// calls another's code, or R code that calls back into either, is seen as
// it is. The out-of-bounds sentinels are the one exception, kept per
// package: see MarContainers.h. A function of the library that throws
// hands its exception back through the table, and the caller throws one of
// the same standard class and message, so that no exception crosses from
// one shared object to another. Code that links the library (the library
// itself, MarCoreClasses and its consumers, LdFlags()) defines
// MARTIDE_LINKED and calls it directly.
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
// Raises an R error whose message is the text as it stands.
[[noreturn]] void raise_native_error(const char* what);

// Where mar::preserve() keeps objects: a circular doubly linked list of
// cells (CAR the previous cell, CDR the next, TAG the object) behind one
// sentinel, so that a cell is released in constant time whatever order
// cells are released in. Each guarded entry has its own, made at its first
// preserve() and held in a protection slot that the entry reserves before
// its body runs: when the body is left by a long jump that no wrapper
// caught, R's unwinding drops the slot, and with it every object preserved
// in the entry whose owner's destructor was skipped. Outside any entry the
// process-wide list, kept by R's preserved list, holds them.
struct EntryStore {
  SEXP sentinel;        // nullptr until the first preserve()
  PROTECT_INDEX index;  // the reserved slot (unused by the process store)
  EntryStore* parent;
};
// The store of the innermost entry whose body is running; the process
// store outside any entry, and while r_call runs R code.
EntryStore*& current_store() noexcept;
EntryStore& process_store();
// Hands the objects still preserved in store (their owners outlive the
// entry) to its parent; allocates nothing.
void close_store(EntryStore& store) noexcept;

template <typename Fun>
SEXP invoke(void* data) {
  return (*static_cast<Fun*>(data))();
}

// What a function of MarTide's library threw, carried back to the caller
// through the table of MarTideApi.h, so that no exception crosses from one
// shared object to another: the library's side records the exception being
// handled, the caller's side throws one of the same standard class with the
// same message (RUnwind with the same token).
class ApiFault {
 public:
  ApiFault() noexcept { message_[0] = '\0'; }
  ApiFault(const ApiFault&) = delete;
  ApiFault& operator=(const ApiFault&) = delete;

  // In a catch (...) block of the library.
  void capture() noexcept {
    try {
      throw;
    } catch (const RUnwind& jump) {
      set(unwind, "");
      token_ = jump.token();
    } catch (const std::out_of_range& e) {
      set(out_of_range, e.what());
    } catch (const std::invalid_argument& e) {
      set(invalid_argument, e.what());
    } catch (const std::length_error& e) {
      set(length_error, e.what());
    } catch (const std::logic_error& e) {
      set(logic_error, e.what());
    } catch (const std::bad_alloc&) {
      set(bad_alloc, "");
    } catch (const std::exception& e) {
      set(runtime_error, e.what());
    } catch (...) {
      set(runtime_error,
          "MarTide: native code threw an exception that is not a "
          "std::exception");
    }
  }

  // In the caller, once the call is back: throws what was recorded.
  void rethrow() const {
    switch (kind_) {
      case none: return;
      case unwind: throw RUnwind(token_);
      case out_of_range: throw std::out_of_range(message_);
      case invalid_argument: throw std::invalid_argument(message_);
      case length_error: throw std::length_error(message_);
      case logic_error: throw std::logic_error(message_);
      case bad_alloc: throw std::bad_alloc();
      case runtime_error: throw std::runtime_error(message_);
    }
  }

 private:
  enum Kind {
    none,
    unwind,
    out_of_range,
    invalid_argument,
    length_error,
    logic_error,
    bad_alloc,
    runtime_error
  };
  void set(Kind kind, const char* what) noexcept {
    kind_ = kind;
    std::size_t k = 0;
    for (; what[k] != '\0' && k + 1 < sizeof message_; ++k) message_[k] = what[k];
    message_[k] = '\0';
  }
  Kind kind_ = none;
  SEXP token_ = nullptr;
  // As long as guarded_entry's message: longer texts are cut.
  char message_[1024];
};

// What r_call needs back when R has finished: the guard count and store to
// restore and where to jump when R unwound.
struct CallFrame {
  std::jmp_buf jmpbuf;
  int depth;
  EntryStore* store;
};
inline void leave_call(void* data, Rboolean jump) {
  CallFrame* frame = static_cast<CallFrame*>(data);
  guard_depth() = frame->depth;
  current_store() = frame->store;
  if (jump == TRUE) std::longjmp(frame->jmpbuf, 1);
}

// What an entry restores however its body ends.
struct EntryState {
  int depth;
  EntryStore* store;
};
inline void leave_entry(void* data, Rboolean) {
  EntryState* state = static_cast<EntryState*>(data);
  guard_depth() = state->depth;
  current_store() = state->store;
}

template <typename Thunk>
struct BodyFrame {
  Thunk* thunk;
  EntryStore* store;
};

// Runs the body with the guard count raised and the entry's store current;
// the thunk lets no exception out, since R's frames lie between it and the
// entry.
template <typename Thunk>
SEXP run_body(void* data) {
  BodyFrame<Thunk>* frame = static_cast<BodyFrame<Thunk>*>(data);
  ++guard_depth();
  current_store() = frame->store;
  (*frame->thunk)();
  return R_NilValue;
}

// The one way every entry runs its body: thunk() catches everything thrown
// in it and records it for the caller to act on once this returns. The
// guard count and the current store are restored on every way out, a jump
// of an R error that no wrapper caught included; that jump goes on past
// this function once the entry's store is dropped.
template <typename Thunk>
void run_entry(Thunk& thunk) {
  // The tokens and the process store exist before anything is built.
  unwind_token();
  process_store();
  SEXP cont = entry_token();
  EntryState saved = {guard_depth(), current_store()};
  EntryStore store = {nullptr, 0,
                      saved.store != nullptr ? saved.store : &process_store()};
  R_ProtectWithIndex(R_NilValue, &store.index);
  BodyFrame<Thunk> frame = {&thunk, &store};
  R_UnwindProtect(&run_body<Thunk>, &frame, &leave_entry, &saved, cont);
  SETCAR(cont, R_NilValue);
  close_store(store);
  Rf_unprotect(1);
}

// Copies what into a buffer of n characters, cut to fit.
inline void copy_message(char* buffer, std::size_t n, const char* what) {
  std::size_t k = 0;
  for (; what[k] != '\0' && k + 1 < n; ++k) buffer[k] = what[k];
  buffer[k] = '\0';
}

// The value a framework entry's body returned, held past the body's scope.
template <typename T>
class Returned {
 public:
  Returned() = default;
  Returned(const Returned&) = delete;
  Returned& operator=(const Returned&) = delete;
  ~Returned() {
    if (held_) value()->~T();
  }
  template <typename Body>
  void run(Body& body) {
    new (&storage_) T(body());
    held_ = true;
  }
  T take() { return std::move(*value()); }

 private:
  T* value() { return reinterpret_cast<T*>(&storage_); }
  typename std::aligned_storage<sizeof(T), alignof(T)>::type storage_;
  bool held_ = false;
};
template <>
class Returned<void> {
 public:
  template <typename Body>
  void run(Body& body) {
    body();
  }
  void take() {}
};

// The body of an entry into code written with a C++ framework for R (see
// MarTideRcpp.h and MarTideCpp11.h): runs body() as guarded_entry does, then
// gives an R error that interrupted one of MarTide's R calls to unwind(token),
// which throws the framework's own unwinding exception, and rethrows every
// other exception as it was thrown, for the framework's entry to handle.
template <typename Body, typename Unwind>
typename std::decay<decltype(std::declval<Body&>()())>::type framework_entry(
    Body& body, Unwind unwind) {
  using T = typename std::decay<decltype(body())>::type;
  Returned<T> returned;
  SEXP token = nullptr;
  std::exception_ptr error;
  auto thunk = [&]() noexcept {
    try {
      returned.run(body);
    } catch (const RUnwind& jump) {
      token = jump.token();
    } catch (...) {
      error = std::current_exception();
    }
  };
  run_entry(thunk);
  if (token != nullptr) unwind(token);
  if (error) std::rethrow_exception(error);
  return returned.take();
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
  frame.store = detail::current_store();
  if (setjmp(frame.jmpbuf)) throw RUnwind(token);
  // R code that fun runs may call native code: none of it is this entry.
  depth = 0;
  detail::current_store() = &detail::process_store();
  SEXP result = R_UnwindProtect(&detail::invoke<F>, &fun, &detail::leave_call,
                                &frame, token);
  // The token keeps the last result alive; let R collect it.
  SETCAR(token, R_NilValue);
  return result;
}

// Opens and closes an extern "C" entry point: runs body(), destroys its native
// objects on every way out, then resumes an R error that interrupted it or
// raises one for a C++ exception, whose message is the exception's what() as
// it stands (cut to 1023 characters). The guard count is restored however the
// body ends, even by an R error that jumped past every wrapper; that jump
// still skips the destructors of the body's locals (follow the rule above),
// but what they held through mar::preserve() is released with the entry.
//
// Code written with Rcpp or cpp11 opens its entries with mar::rcpp_entry
// (MarTideRcpp.h) or mar::cpp11_entry (MarTideCpp11.h) instead: R errors in
// the framework's own calls come back as the framework's exceptions, which
// guarded_entry cannot tell from others.
template <typename Body>
SEXP guarded_entry(Body&& body) noexcept {
  SEXP result = R_NilValue;
  SEXP token = nullptr;  // R's continuation when an r_call was interrupted
  bool failed = false;
  // Long enough for the messages of std::out_of_range from at(), which
  // name the index and every bound; longer texts are cut.
  char message[1024];
  auto thunk = [&]() noexcept {
    try {
      result = body();
    } catch (const RUnwind& jump) {
      token = jump.token();
    } catch (const std::exception& e) {
      failed = true;
      detail::copy_message(message, sizeof message, e.what());
    } catch (...) {
      failed = true;
      detail::copy_message(
          message, sizeof message,
          "MarTide: native code threw an exception that is not a "
          "std::exception (code written with Rcpp or cpp11 opens its entry "
          "points with mar::rcpp_entry or mar::cpp11_entry)");
    }
  };
  detail::run_entry(thunk);
  if (token != nullptr) R_ContinueUnwind(token);
  if (failed) detail::raise_native_error(message);
  return result;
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
// with other objects and with the protection stack (R_PreserveObject): for
// objects kept across calls. R's release searches its list, so use
// preserve() for anything made and released within a call.
void preserve_object(SEXP x);
// Ends what preserve_object(x) began; allocates nothing and cannot raise.
void release_object(SEXP x) noexcept;
// Keeps x (protected by the caller while this runs) from R's garbage
// collector, in any order with other objects and with the protection stack,
// until release(cell) of the cell it returns, which takes constant time
// however many objects are kept. Inside a guarded entry (or a framework
// entry) the object is also released when the entry is left by a long jump
// that skipped its owner's destructor, so nothing a call made outlives the
// call: an owner that outlives the entry it was made in (moved into an
// enclosing entry's object, say) must not be left by such a jump. Outside
// any entry nothing learns of a jump, and the object stays kept.
SEXP preserve(SEXP x);
// Ends what preserve(x) began: once for each cell; allocates nothing and
// cannot raise.
void release(SEXP cell) noexcept;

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
namespace mar {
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
}  // namespace mar

// ---------------------------------------------------------------------------
// Global names.
//
// Everything the headers declare lives in mar::, but for the classes
// (MarQuant, MarStock, ...) and the class predicates (isMarQuant, ...),
// which stay global. The generic helpers (InputRange, InputAgeRange,
// CreateRange, NElemList; in MarContainers.h the model codes MarisConst_SRR
// with mean, bevholt, ricker and qhstk, ReturnDouble and the outofbounds_*
// sentinels) are also declared globally by default, for code written
// against those spellings. Defining MARTIDE_NO_GLOBAL_NAMES before the first
// MarTide header leaves them in mar:: only, so that code can say `using
// namespace Rcpp;` and call mean(v), or define its own ricker() or mean().
// The framework headers MarTideRcpp.h and MarTideCpp11.h define it: include
// one of them before any other MarTide header.
#ifndef MARTIDE_NO_GLOBAL_NAMES
#define MARTIDE_GLOBAL_NAMES_DECLARED
using mar::CreateRange;
using mar::InputAgeRange;
using mar::InputRange;
using mar::NElemList;
#endif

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

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_HELPERS
#include "MarTideApi.h"

#endif  // MARTIDE_MARHELPERS_H
