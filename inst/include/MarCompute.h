// Computations exported to R.
#ifndef MARTIDE_MARCOMPUTE_H
#define MARTIDE_MARCOMPUTE_H

#include "MarQuant.h"

// Element by element first * second / third, matched by quant, year, unit,
// season and area values, for every iteration of the first array. A partner
// with one iteration serves every iteration; an element without a partner
// in the second or third array becomes NA. Returns a new "MarQuant" shaped
// like the first array.
extern "C" SEXP catchesWtByMetier(SEXP first, SEXP second, SEXP third);

#endif  // MARTIDE_MARCOMPUTE_H
