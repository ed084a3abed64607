// Round trip of a quant array from R.
#include "MarQuant.h"
#include "../entries.h"

extern "C" SEXP TestMarQuant(SEXP object) {
  return mar::guarded_entry([&] {
    MarQuant quant(object);
    if (quant.InitFlag()) {
      const int year = quant.minyr();
      for (int q = quant.minquant(); q <= quant.maxquant(); ++q)
        quant(q, year, 1, 1, 1, 1) *= 2.0;
    }
    return quant.Return();
  });
}
