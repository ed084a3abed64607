// Round trip of a list of quant arrays from R.
#include "MarQuant2.h"
#include "../entries.h"

extern "C" SEXP TestMarQuant2(SEXP list) {
  return mar::guarded_entry([&] {
    MarQuant2 quants(list);
    return quants.Return();
  });
}
