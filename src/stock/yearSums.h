// Entries of the quantities of R/quantities.R (ssb(), tsb(), fbar(),
// recruitment() and catch()); private to the package, not for native
// callers.
#ifndef MARTIDE_STOCK_YEARSUMS_H
#define MARTIDE_STOCK_YEARSUMS_H

#include "MarHelpers.h"

// Sums over ages of numbers times weights (tsb()) or of the spawning
// stock biomass (ssb()) for the given years (integers) and iterations
// (positions, or NULL for all), from a stock, a population or a working
// stock; `slots` names the seven roles (numbers, weights, maturity,
// harvest, its fraction before spawning, m, its fraction), "" for one left
// out. A dim-only array of one age.
extern "C" SEXP stockYearSums(SEXP holder, SEXP slots, SEXP years, SEXP iters);
// The ages selection[[1]] (positions of the first and the last) of the
// years selection[[2]] and iterations selection[[3]] (positions, NULL for
// all) of the quant slot `slot` of a stock, a population or a working
// stock: averaged over those ages when `mean` is TRUE (doubles), taken as
// they are (of the slot's type) otherwise. A dim-only array.
extern "C" SEXP quantYearAges(SEXP holder, SEXP slot, SEXP selection,
                              SEXP mean);

#endif  // MARTIDE_STOCK_YEARSUMS_H
