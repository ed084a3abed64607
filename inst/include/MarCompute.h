// The computations of the package are reached from R (catchesWtByMetier());
// this header adds no declaration to MarQuant.h and stays for code that
// includes it by this name.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARCOMPUTE_H
#define MARTIDE_MARCOMPUTE_H

#include "MarQuant.h"

#endif  // MARTIDE_MARCOMPUTE_H
