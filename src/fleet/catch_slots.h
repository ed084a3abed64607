// The quant slots of a catch, shared by the catch and by the fleet's lists
// of catch quantities.
#ifndef MARTIDE_CATCH_SLOTS_H
#define MARTIDE_CATCH_SLOTS_H

#include "MarFleet.h"
#include "../composite/composite.h"

namespace mar {

// The fourteen slots in the declaration order of MarCatch's members.
extern const QuantSlot<MarCatch> catch_slots[14];

// The order in which MarCatch::Init reads them, as positions in
// catch_slots: "catchability" first, the discards before the landings,
// "price" last.
extern const int catch_read_order[14];

}  // namespace mar

#endif  // MARTIDE_CATCH_SLOTS_H
