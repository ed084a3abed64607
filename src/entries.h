// The package's own .Call entry points: the natives of its R functions and
// the test entries. R reaches them by the names src/init.cpp registers;
// downstream code never calls them, so they stay out of the public headers.
// Each file that defines one includes this header, so that its definition
// is checked against the declaration that init.cpp registers.
#ifndef MARTIDE_ENTRIES_H
#define MARTIDE_ENTRIES_H

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <Rinternals.h>

extern "C" {

// Round trips from R, for the tests: TestMarQuant, TestMarStock and
// TestMarBiol double the first year of one array (iteration, unit, season
// and area 1, every quant); TestMarQuant2, TestMarCatch (the first year of
// "catch.n") and TestMarFleet (no change) likewise. Anything that is not of
// the class gives an empty object of it.
SEXP TestMarQuant(SEXP object);
SEXP TestMarQuant2(SEXP list);
SEXP TestMarStock(SEXP x);
SEXP TestMarBiol(SEXP x);
SEXP TestMarCatch(SEXP x);
SEXP TestMarFleet(SEXP x);
// The writable view, for the tests: see src/quant/TestWorkingQuant.cpp.
SEXP TestWorkingQuant(SEXP working, SEXP slot, SEXP what);

// catchesWtByMetier(): element by element first * second / third, matched by
// quant, year, unit, season and area values, for every iteration of the
// first array. A partner with one iteration serves every iteration; an
// element without a partner in the second or third array becomes NA.
// Returns a new "MarQuant" shaped like the first array.
SEXP catchesWtByMetier(SEXP first, SEXP second, SEXP third);

// The number the native readers take from each of the names (a character
// vector): its leading whole number, 0 without one, or NA for a name with
// a letter, which is a label (the readers index a first such name as 1).
SEXP nameNumbers(SEXP names);

// Taking and binding iterations (iterApply() and kin): quantTakeIters copies
// the values of the iterations `index` of a block of `block` values each;
// quantAllocIters makes a vector of `like`'s type and of the given length;
// quantPutIters writes `src` into the vector bound to `name` (one string) in
// the frame of the environment `holder`, from element `offset` (counted from
// 0) on, in place; `src` is of that vector's type. The binding must be an
// ordinary one (not a promise or an active binding) and the only reference
// to the vector, such as a buffer being filled that a private environment
// holds; anything else is refused.
SEXP quantTakeIters(SEXP values, SEXP block, SEXP index);
SEXP quantAllocIters(SEXP like, SEXP length);
SEXP quantPutIters(SEXP holder, SEXP name, SEXP offset, SEXP src);
// quantWriteBlock writes the values of `values` into the file `path` from
// element `offset` on, creating the file without cutting it: the workers of
// one call each write their block of a bound array into one file.
SEXP quantWriteBlock(SEXP path, SEXP offset, SEXP values);
// heapTrim gives the C library's free memory back to the system before
// forks.
SEXP heapTrim();

// The working stock's R functions (readYears(), writeYears() and the
// widening of a slot).
SEXP workingTake(SEXP working, SEXP slot, SEXP years, SEXP iters);
SEXP workingPut(SEXP working, SEXP slot, SEXP years, SEXP iters, SEXP value);
SEXP workingWiden(SEXP working, SEXP slot, SEXP iter_names);
// Sums over ages of numbers times weights (tsb()) or of the spawning stock
// biomass (ssb()) for the given years (integers) and iterations (positions,
// or NULL for all), from a stock, a population or a working stock; `slots`
// names the seven roles (numbers, weights, maturity, harvest, its fraction
// before spawning, m, its fraction), "" for one left out. A dim-only array
// of one age.
SEXP stockYearSums(SEXP holder, SEXP slots, SEXP years, SEXP iters);

}  // extern "C"

// The table of functions that packages built with LinkingTo: MarTide call
// (src/api.cpp, written by tools/make-api.R); init.cpp registers it.
namespace mar {
namespace detail {
struct Api;
}  // namespace detail
}  // namespace mar
const mar::detail::Api* mar_api_table();

#endif  // MARTIDE_ENTRIES_H
