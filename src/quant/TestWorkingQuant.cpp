// Test entry of the writable view of a working stock's array. `what` is
//   "write":   writes age * 100 + iteration into every element of the last
//              year, and gives the view's bounds (first and last age and
//              year, iterations);
//   "at":      writes through at() one age past the last, which throws;
//   "address": the address of the array's values, read without a copy;
//   "result":  a QuantResult of the last year alone, holding age * 100 +
//              iteration, for writeYears() to place;
//   "next":    the same for the year after the last.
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

}  // namespace

extern "C" SEXP TestWorkingQuant(SEXP working, SEXP slot, SEXP what) {
  return mar::guarded_entry([&] {
    if (TYPEOF(slot) != STRSXP || XLENGTH(slot) != 1 ||
        TYPEOF(what) != STRSXP || XLENGTH(what) != 1)
      throw std::invalid_argument("slot and what are single strings");
    const char* name = R_CHAR(mar::string_elt(slot, 0));
    const char* mode = R_CHAR(mar::string_elt(what, 0));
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
        "what is \"write\", \"at\", \"address\", \"result\" or \"next\"");
  });
}
