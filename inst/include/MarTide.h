// Everything the library exports to native code.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARTIDE_H
#define MARTIDE_MARTIDE_H

#include "MarHelpers.h"
#include "MarQuant.h"
#include "MarQuantView.h"
#include "MarWorkingStock.h"
#include "MarCompute.h"
#include "MarContainers.h"
#include "MarQuant2.h"
// Composite classes.
#include "MarStock.h"
#include "MarFleet.h"
#include "MarIndex.h"

#endif  // MARTIDE_MARTIDE_H
