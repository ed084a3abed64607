// The R object helpers: range readers and builder, list counter, predicates.
#include <climits>
#include <cstring>
#include <stdexcept>

#include "record.h"

namespace {

// Every output of the readers, in the order of range_names.
struct RangeOutputs {
  int ints[7];
  double start;
  double end;
};

const char* const range_names[] = {"min",      "max",      "plusgroup",
                                   "minyear",  "maxyear",  "fbar.min",
                                   "fbar.max", "start",    "end"};

bool read_range(const char* form, SEXP range, RangeOutputs& o) {
  int* i = o.ints;
  if (std::strcmp(form, "age") == 0)
    InputAgeRange(range, &i[0], &i[1]);
  else if (std::strcmp(form, "base") == 0)
    InputRange(range, &i[0], &i[1], &i[2], &i[3], &i[4]);
  else if (std::strcmp(form, "fbar") == 0)
    InputRange(range, &i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6]);
  else if (std::strcmp(form, "index") == 0)
    InputRange(range, &i[0], &i[1], &i[2], &i[3], &i[4], &o.start, &o.end);
  else
    return false;
  return true;
}

}  // namespace

// Reads `range` with one reader ("age": InputAgeRange; "base", "fbar",
// "index": InputRange with five int, seven int, or five int and two double
// outputs), every output preset to `preset`. The range vector is protected
// just before the call, as the readers require. Gives list(values, before,
// after): all nine outputs named as the range names, those the reader does
// not have left at the preset; int outputs as doubles, so that INT_MIN reads
// -2147483648; "before" taken before the protection, "after" after the call.
extern "C" SEXP harness_input_range(SEXP range, SEXP form, SEXP preset) {
  return mar::guarded_entry([&] {
    if (!Rf_isString(form) || XLENGTH(form) != 1)
      throw std::invalid_argument("harness: 'form' must be one string");
    const double fill = harness::real_arg(preset);
    RangeOutputs o;
    for (int& v : o.ints) v = mar::to_int(fill);
    o.start = o.end = fill;

    const int before = harness::protect_depth();
    Rf_protect(range);
    if (!read_range(R_CHAR(STRING_ELT(form, 0)), range, o)) {
      Rf_unprotect(1);
      throw std::invalid_argument("harness: 'form' must be age, base, fbar or index");
    }
    const int after = harness::protect_depth();

    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"values", "before", "after"});
    SEXP values = mar::alloc_vector(REALSXP, 9);
    harness::set(out, "values", values);
    for (int k = 0; k < 7; ++k) REAL(values)[k] = o.ints[k];
    REAL(values)[7] = o.start;
    REAL(values)[8] = o.end;
    mar::set_attrib(values, R_NamesSymbol,
                    protect(mar::string_vector(range_names, 9)));
    harness::set(out, "before", harness::int_scalar(before));
    harness::set(out, "after", harness::int_scalar(after));
    return out;
  });
}

// The protection of a range vector handed over from a ProtectScope to
// InputRange (the five int outputs, preset to NA), with another object
// protected by the scope before it: list(values, before, inside, after),
// "inside" measured after the reader with the scope still open.
extern "C" SEXP harness_range_hand_over(SEXP range) {
  return mar::guarded_entry([&] {
    int v[5] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    const int before = harness::protect_depth();
    int inside = 0;
    {
      mar::ProtectScope protect;
      protect(mar::alloc_vector(REALSXP, 1));
      SEXP r = protect(range);
      protect.hand_over(r);
      InputRange(r, &v[0], &v[1], &v[2], &v[3], &v[4]);
      inside = harness::protect_depth();
    }
    const int after = harness::protect_depth();
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"values", "before", "inside", "after"});
    SEXP values = mar::alloc_vector(REALSXP, 5);
    harness::set(out, "values", values);
    for (int k = 0; k < 5; ++k) REAL(values)[k] = mar::to_double(v[k]);
    harness::set(out, "before", harness::int_scalar(before));
    harness::set(out, "inside", harness::int_scalar(inside));
    harness::set(out, "after", harness::int_scalar(after));
    return out;
  });
}

// Hands over an object that is not the scope's last protection: refused.
extern "C" SEXP harness_hand_over_wrong() {
  return mar::guarded_entry([&] {
    mar::ProtectScope protect;
    SEXP first = protect(mar::alloc_vector(REALSXP, 1));
    protect(mar::alloc_vector(REALSXP, 1));
    protect.hand_over(first);
    return R_NilValue;
  });
}

// CreateRange from five numbers (NA or anything outside the int range gives
// INT_MIN): list(value, before, after).
extern "C" SEXP harness_create_range(SEXP values) {
  return mar::guarded_entry([&] {
    if (!Rf_isNumeric(values) || XLENGTH(values) != 5)
      throw std::invalid_argument("harness: five numbers expected");
    int v[5];
    for (int k = 0; k < 5; ++k) v[k] = harness::int_arg(values, k);
    const int before = harness::protect_depth();
    SEXP range = CreateRange(v[0], v[1], v[2], v[3], v[4]);
    const int after = harness::protect_depth();
    return harness::depth_record(range, before, after);
  });
}

extern "C" SEXP harness_nelem_list(SEXP x) {
  return mar::guarded_entry([&] { return harness::int_scalar(NElemList(x)); });
}

namespace {

struct Predicate {
  const char* name;
  bool (*test)(SEXP);
};

const Predicate predicates[] = {
    {"isMarQuant", isMarQuant},
    {"isMarBiol", isMarBiol},
    {"isMarFleet", isMarFleet},
    {"isMarcatches", isMarcatches},
    {"isMarStock", isMarStock},
    {"isMarIndex", isMarIndex},
    {"isMarIndexCom", isMarIndexCom},
    {"isMarIndexSurvey", isMarIndexSurvey},
    {"isMarIndexAcoustic", isMarIndexAcoustic},
    {"isMarIndices", isMarIndices},
    {"isMarFleets", isMarFleets},
    {"isMarCatch", isMarCatch},
    {"isMarStocks", isMarStocks},
    {"isMarXSA", isMarXSA},
    {"isMarBRP", isMarBRP},
    {"isMarSR", isMarSR},
};

}  // namespace

// All sixteen class predicates of x, as a logical vector named after them.
extern "C" SEXP harness_predicates(SEXP x) {
  return mar::guarded_entry([&] {
    const int n = sizeof predicates / sizeof predicates[0];
    const char* names[n];
    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(LGLSXP, n));
    for (int k = 0; k < n; ++k) {
      names[k] = predicates[k].name;
      LOGICAL(out)[k] = predicates[k].test(x) ? TRUE : FALSE;
    }
    mar::set_attrib(out, R_NamesSymbol, protect(mar::string_vector(names, n)));
    return out;
  });
}
