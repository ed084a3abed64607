// Test entry of the writable view of a working stock's array. `what` is
//   "write":   writes age * 100 + iteration into every element of the last
//              year, and gives the view's bounds (first and last age and
//              year, iterations);
//   "at":      writes through at() one age past the last, which throws;
//   "address": the address of the array's values, read without a copy;
//   "result":  a QuantResult of the last year alone, holding age * 100 +
//              iteration, for writeYears() to place;
//   "next":    the same for the year after the last;
//   "cells":   writes age + 10 * year + 1000 * unit + 10000 * season +
//              100000 * area + 1000000 * iteration (year from the first,
//              from 0) into every element, through at(), and gives the
//              view's unit, season, area and iteration counts.
// `what` may also be a list of a mode and an R function, which the entry
// calls back with no arguments:
//   "view, then R": opens a view of the slot, calls the function, writes
//              1 into the last year through that view, then opens a second
//              view of the slot and writes 2 into the first year through it;
//   "R, then view": calls the function, then writes as "write" does.
// Either gives the function's value.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "MarWorkingStock.h"
#include "../entries.h"

namespace {

SEXP write_last_year(SEXP working, const char* slot) {
  mar::WorkingQuant n(working, slot);
  const int year = n.maxyr();
  for (int i = 1; i <= n.niters(); ++i)
    for (int area = 1; area <= n.nareas(); ++area)
      for (int season = 1; season <= n.nseasons(); ++season)
        for (int unit = 1; unit <= n.nunits(); ++unit)
          for (int age = n.minquant(); age <= n.maxquant(); ++age)
            n.at(age, year, unit, season, area, i) = age * 100.0 + i;
  SEXP out = mar::alloc_vector(INTSXP, 5);
  const int bounds[] = {n.minquant(), n.maxquant(), n.minyr(), n.maxyr(),
                        n.niters()};
  std::memcpy(INTEGER(out), bounds, sizeof bounds);
  return out;
}

SEXP write_cells(SEXP working, const char* slot) {
  mar::WorkingQuant n(working, slot);
  for (int i = 1; i <= n.niters(); ++i)
    for (int area = 1; area <= n.nareas(); ++area)
      for (int season = 1; season <= n.nseasons(); ++season)
        for (int unit = 1; unit <= n.nunits(); ++unit)
          for (int year = n.minyr(); year <= n.maxyr(); ++year)
            for (int age = n.minquant(); age <= n.maxquant(); ++age)
              n.at(age, year, unit, season, area, i) =
                  age + 10.0 * (year - n.minyr()) + 1000.0 * unit +
                  10000.0 * season + 100000.0 * area + 1000000.0 * i;
  SEXP out = mar::alloc_vector(INTSXP, 4);
  const int counts[] = {n.nunits(), n.nseasons(), n.nareas(), n.niters()};
  std::memcpy(INTEGER(out), counts, sizeof counts);
  return out;
}

// Calls the R function fun with no arguments.
SEXP call_back(SEXP fun, mar::ProtectScope& protect) {
  if (TYPEOF(fun) != CLOSXP)
    throw std::invalid_argument("the callback is an R function");
  SEXP call = protect(mar::r_call([&] { return Rf_lang1(fun); }));
  return protect(mar::r_call([&] { return Rf_eval(call, R_GlobalEnv); }));
}

SEXP with_callback(SEXP working, const char* slot, SEXP what) {
  if (TYPEOF(what) != VECSXP || XLENGTH(what) != 2 ||
      TYPEOF(mar::vector_elt(what, 0)) != STRSXP ||
      XLENGTH(mar::vector_elt(what, 0)) != 1)
    throw std::invalid_argument("what is a mode or a list of a mode and a "
                                "function");
  const char* mode = R_CHAR(mar::string_elt(mar::vector_elt(what, 0), 0));
  SEXP fun = mar::vector_elt(what, 1);
  mar::ProtectScope protect;
  if (std::strcmp(mode, "R, then view") == 0) {
    SEXP value = call_back(fun, protect);
    write_last_year(working, slot);
    return value;
  }
  if (std::strcmp(mode, "view, then R") != 0)
    throw std::invalid_argument("the mode is \"view, then R\" or \"R, then "
                                "view\"");
  mar::WorkingQuant first(working, slot);
  SEXP value = call_back(fun, protect);
  for (int i = 1; i <= first.niters(); ++i)
    for (int age = first.minquant(); age <= first.maxquant(); ++age)
      first.at(age, first.maxyr(), 1, 1, 1, i) = 1;
  mar::WorkingQuant second(working, slot);
  for (int i = 1; i <= second.niters(); ++i)
    for (int age = second.minquant(); age <= second.maxquant(); ++age)
      second.at(age, second.minyr(), 1, 1, 1, i) = 2;
  return value;
}

}  // namespace

extern "C" SEXP TestWorkingQuant(SEXP working, SEXP slot, SEXP what) {
  return mar::guarded_entry([&] {
    if (TYPEOF(slot) != STRSXP || XLENGTH(slot) != 1)
      throw std::invalid_argument("slot is a single string");
    const char* name = R_CHAR(mar::string_elt(slot, 0));
    if (TYPEOF(what) == VECSXP) return with_callback(working, name, what);
    if (TYPEOF(what) != STRSXP || XLENGTH(what) != 1)
      throw std::invalid_argument("what is a single string");
    const char* mode = R_CHAR(mar::string_elt(what, 0));
    if (std::strcmp(mode, "cells") == 0) return write_cells(working, name);
    if (std::strcmp(mode, "write") == 0) return write_last_year(working, name);
    if (std::strcmp(mode, "at") == 0) {
      mar::WorkingQuant n(working, name);
      n.at(n.maxquant() + 1, n.minyr(), 1, 1, 1, 1) = 0;
      return R_NilValue;
    }
    if (std::strcmp(mode, "result") == 0 || std::strcmp(mode, "next") == 0) {
      mar::QuantView like(mar::working_array(working, name, false));
      const int year = like.maxyr() + (std::strcmp(mode, "next") == 0 ? 1 : 0);
      mar::QuantResult out(like, mar::Years{year, year}, like.niters());
      for (int i = 1; i <= out.niters(); ++i)
        for (int age = out.minquant(); age <= out.maxquant(); ++age)
          out.at(age, year, 1, 1, 1, i) = age * 100.0 + i;
      return out.Return();
    }
    if (std::strcmp(mode, "address") == 0) {
      SEXP array = mar::working_array(working, name, false);
      char text[32];
      std::snprintf(text, sizeof text, "%p", mar::data_pointer(array));
      const char* p = text;
      return mar::string_vector(&p, 1);
    }
    throw std::invalid_argument(
        "what is \"write\", \"at\", \"address\", \"result\", \"next\" or "
        "\"cells\"");
  });
}
