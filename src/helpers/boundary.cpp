// The R boundary: guarded R calls, the unwind token and the symbols in use.
#include "MarHelpers.h"

#include <climits>
#include <stdexcept>

namespace mar {
namespace detail {

int& guard_depth() noexcept {
  static int depth = 0;
  return depth;
}

namespace {
SEXP preserved_token() {
  SEXP t = R_MakeUnwindCont();
  R_PreserveObject(t);
  return t;
}
}  // namespace

// One continuation token serves every guarded call: R calls the library on
// its main thread only, one call at a time.
SEXP unwind_token() {
  static SEXP token = preserved_token();
  return token;
}

// A token of its own: r_call's token holds R's continuation while the entry
// winds down, and the entry's R_UnwindProtect writes to its token on return.
SEXP entry_token() {
  static SEXP token = preserved_token();
  return token;
}

void raise_native_error(const char* what) { Rf_error("%s", what); }

namespace {
// An empty list: the sentinel alone, its own previous and next cell.
SEXP empty_list() {
  SEXP sentinel = Rf_cons(R_NilValue, R_NilValue);
  SETCAR(sentinel, sentinel);
  SETCDR(sentinel, sentinel);
  return sentinel;
}

EntryStore made_process_store() {
  SEXP sentinel = Rf_protect(empty_list());
  R_PreserveObject(sentinel);
  Rf_unprotect(1);
  return EntryStore{sentinel, 0, nullptr};
}

// Moves every cell of the list behind `from` to the front of the list behind
// `to`, leaving `from` empty.
void splice(SEXP from, SEXP to) noexcept {
  SEXP first = CDR(from);
  if (first == from) return;
  SEXP last = CAR(from);
  SEXP next = CDR(to);
  SETCDR(to, first);
  SETCAR(first, to);
  SETCDR(last, next);
  SETCAR(next, last);
  SETCAR(from, from);
  SETCDR(from, from);
}
}  // namespace

EntryStore& process_store() {
  static EntryStore store = made_process_store();
  return store;
}

EntryStore*& current_store() noexcept {
  static EntryStore* store = nullptr;
  return store;
}

void close_store(EntryStore& store) noexcept {
  if (store.sentinel == nullptr) return;
  EntryStore& parent = *store.parent;
  if (parent.sentinel != nullptr) {
    splice(store.sentinel, parent.sentinel);
  } else if (CDR(store.sentinel) != store.sentinel) {
    // The parent is an entry that has preserved nothing yet: this list
    // becomes its own, in its slot.
    parent.sentinel = store.sentinel;
    R_Reprotect(store.sentinel, parent.index);
  }
  store.sentinel = nullptr;
}


}  // namespace detail

SEXP symbol(const char* name) {
  return r_call([&] { return Rf_install(name); });
}

SEXP data_part(SEXP object) noexcept {
  switch (TYPEOF(object)) {
    case LGLSXP: case INTSXP: case REALSXP: case CPLXSXP: case STRSXP:
    case RAWSXP: case VECSXP:
      return object;
    default:
      return R_NilValue;
  }
}

SEXP slot(SEXP object, SEXP name) {
  // R's own lookup of ".Data" builds a call with the object spliced in and
  // evaluates it: a crafted object would run its own code.
  if (name == data_symbol()) return data_part(object);
  return r_call([&] { return R_do_slot(object, name); });
}

SEXP slot_assign(SEXP object, SEXP name, SEXP value) {
  return r_call([&] { return R_do_slot_assign(object, name, value); });
}

namespace {

// A binding's value without forcing anything: a promise that has not been
// forced gives nullptr, and so does a missing binding.
SEXP bound_value(SEXP env, SEXP name) {
  if (TYPEOF(env) != ENVSXP) return nullptr;
  SEXP value = Rf_findVarInFrame(env, name);
  if (TYPEOF(value) == PROMSXP) value = PRVALUE(value);
  return value == R_UnboundValue ? nullptr : value;
}

// The definition the methods package holds for the class in its table of
// classes, read without evaluating anything; nullptr when the table holds
// no single definition under that name (several packages defining it, say),
// which R's own lookup then resolves. R's getClassDef() finds the same
// definition there first, through an R call that costs microseconds.
SEXP cached_class_definition(const char* class_name) {
  static SEXP names[2];
  if (names[1] == nullptr) {
    names[0] = Rf_install("methods");
    names[1] = Rf_install(".classTable");
  }
  SEXP table = bound_value(bound_value(R_NamespaceRegistry, names[0]), names[1]);
  if (table == nullptr) return nullptr;
  SEXP definition = bound_value(table, Rf_install(class_name));
  if (definition == nullptr || TYPEOF(definition) != S4SXP) return nullptr;
  return definition;
}

// The slots of a class definition that new objects are made from; installed
// at the first use (under r_call; an R error leaves the rest for the next).
SEXP slot_symbol(int k) {
  static const char* const names[] = {"virtual", "className", "prototype"};
  static SEXP symbols[3];
  if (symbols[k] == nullptr) symbols[k] = Rf_install(names[k]);
  return symbols[k];
}

}  // namespace

SEXP class_definition(const char* class_name) {
  return r_call([&] {
    SEXP definition = cached_class_definition(class_name);
    if (definition == nullptr) definition = R_getClassDef(class_name);
    // The classes are defined by the R package, which the standalone library
    // needs as well.
    if (definition == R_NilValue)
      Rf_error("class \"%s\" is not defined: load the MarTide package "
               "(library(MarTide)) before calling the native library",
               class_name);
    return definition;
  });
}

SEXP new_object(SEXP definition) {
  return r_call([&] {
    SEXP name = R_do_slot(definition, slot_symbol(1));
    SEXP prototype = R_do_slot(definition, slot_symbol(2));
    const int type = TYPEOF(prototype);
    // A virtual class is R's error; environments and the like are R's own
    // business.
    if (Rf_asLogical(R_do_slot(definition, slot_symbol(0))) != 0 ||
        type == ENVSXP || type == SYMSXP || type == EXTPTRSXP)
      return R_do_new_object(definition);
    // R_do_new_object less its deep copy: the slot values stay shared with
    // the prototype, and R copies a shared value before it changes it.
    SEXP object = Rf_protect(Rf_shallow_duplicate(prototype));
    if (type == S4SXP || Rf_getAttrib(name, R_PackageSymbol) != R_NilValue) {
      Rf_setAttrib(object, R_ClassSymbol, name);
      SET_S4_OBJECT(object);
    }
    Rf_unprotect(1);
    return object;
  });
}

SEXP new_object(const char* class_name) {
  ProtectScope protect;
  return new_object(protect(class_definition(class_name)));
}

SEXP as_data_part(SEXP definition, SEXP value) {
  return r_call([&] {
    // A virtual class is R's error.
    if (Rf_asLogical(R_do_slot(definition, slot_symbol(0))) != 0)
      return R_do_new_object(definition);
    SEXP prototype = R_do_slot(definition, slot_symbol(2));
    Rf_protect(value);
    // The object new_object() makes holds the prototype's attributes and the
    // class; value keeps its own where it has them.
    for (SEXP attribute = ATTRIB(prototype); attribute != R_NilValue;
         attribute = CDR(attribute)) {
      SEXP tag = TAG(attribute);
      if (tag != R_ClassSymbol && Rf_getAttrib(value, tag) == R_NilValue)
        Rf_setAttrib(value, tag, CAR(attribute));
    }
    Rf_setAttrib(value, R_ClassSymbol, R_do_slot(definition, slot_symbol(1)));
    SET_S4_OBJECT(value);
    Rf_unprotect(1);
    return value;
  });
}

SEXP frame_value(SEXP env, SEXP name) {
  if (TYPEOF(env) != ENVSXP || OBJECT(env) || TYPEOF(name) != SYMSXP)
    return nullptr;
  // An active binding's value is a call of its function: asked whether it
  // is one first (which needs the binding to exist) and never read.
  SEXP value = r_call([&] {
    if (!R_existsVarInFrame(env, name) || R_BindingIsActive(name, env))
      return R_UnboundValue;
    return Rf_findVarInFrame(env, name);
  });
  if (value == R_UnboundValue || TYPEOF(value) == PROMSXP) return nullptr;
  return value;
}

void define_var(SEXP name, SEXP value, SEXP env) {
  r_call([&] {
    Rf_defineVar(name, value, env);
    return R_NilValue;
  });
}

void copy_attributes(SEXP to, SEXP from) {
  r_call([&] {
    SHALLOW_DUPLICATE_ATTRIB(to, from);
    return R_NilValue;
  });
}

SEXP alloc_vector(SEXPTYPE type, R_xlen_t length) {
  return r_call([&] { return Rf_allocVector(type, length); });
}

SEXP alloc_array(SEXPTYPE type, SEXP dim) {
  return r_call([&] { return Rf_allocArray(type, dim); });
}

SEXP coerce_vector(SEXP x, SEXPTYPE type) {
  return r_call([&] { return Rf_coerceVector(x, type); });
}

SEXP mk_char(const char* text) {
  return r_call([&] { return Rf_mkChar(text); });
}

void preserve_object(SEXP x) {
  r_call([&] {
    R_PreserveObject(x);
    return R_NilValue;
  });
}

void release_object(SEXP x) noexcept { R_ReleaseObject(x); }

SEXP preserve(SEXP x) {
  detail::EntryStore* store = detail::current_store();
  if (store == nullptr) store = &detail::process_store();
  if (store->sentinel == nullptr) {
    SEXP sentinel = r_call([] { return detail::empty_list(); });
    R_Reprotect(sentinel, store->index);
    store->sentinel = sentinel;
  }
  SEXP head = store->sentinel;
  SEXP cell = r_call([&] { return Rf_cons(head, CDR(head)); });
  SET_TAG(cell, x);
  SETCAR(CDR(head), cell);
  SETCDR(head, cell);
  return cell;
}

void release(SEXP cell) noexcept {
  if (cell == nullptr || cell == R_NilValue) return;
  SEXP previous = CAR(cell);
  SEXP next = CDR(cell);
  SETCDR(previous, next);
  SETCAR(next, previous);
  SET_TAG(cell, R_NilValue);
}

const void* data_pointer(SEXP x) {
  if (!ALTREP(x)) return DATAPTR_RO(x);
  const void* data = nullptr;
  r_call([&] {
    data = DATAPTR_RO(x);
    return R_NilValue;
  });
  return data;
}

SEXP string_elt(SEXP x, R_xlen_t i) {
  if (!ALTREP(x)) return STRING_ELT(x, i);
  return r_call([&] { return STRING_ELT(x, i); });
}

SEXP vector_elt(SEXP x, R_xlen_t i) {
  if (!ALTREP(x)) return VECTOR_ELT(x, i);
  return r_call([&] { return VECTOR_ELT(x, i); });
}

void set_attrib(SEXP x, SEXP name, SEXP value) {
  r_call([&] { return Rf_setAttrib(x, name, value); });
}

SEXP string_vector(const char* const* strings, int n) {
  ProtectScope protect;
  SEXP out = protect(alloc_vector(STRSXP, n));
  for (int k = 0; k < n; ++k) SET_STRING_ELT(out, k, mk_char(strings[k]));
  return out;
}

SEXP data_symbol() {
  static SEXP sym = symbol(".Data");
  return sym;
}

SEXP range_symbol() {
  static SEXP sym = symbol("range");
  return sym;
}

SEXP units_symbol() {
  static SEXP sym = symbol("units");
  return sym;
}

int to_int(double value) noexcept {
  // NaN fails both comparisons.
  if (value > -2147483649.0 && value < 2147483648.0)
    return static_cast<int>(value);
  return INT_MIN;
}

double to_double(int value) noexcept {
  return value == NA_INTEGER ? NA_REAL : static_cast<double>(value);
}

}  // namespace mar

namespace mar {

void ProtectScope::hand_over(SEXP x) {
  if (count_ == 0 || x != last_)
    throw std::logic_error(
        "ProtectScope::hand_over: not the last object this scope protected");
  --count_;
  last_ = nullptr;
}

SEXP assign_data_part(SEXP object, SEXP value) {
  ProtectScope protect;
  protect(value);
  for (SEXP attribute = ATTRIB(object); attribute != R_NilValue;
       attribute = CDR(attribute)) {
    SEXP tag = TAG(attribute);
    if (Rf_getAttrib(value, tag) == R_NilValue)
      set_attrib(value, tag, CAR(attribute));
  }
  SET_S4_OBJECT(value);
  return value;
}

}  // namespace mar
