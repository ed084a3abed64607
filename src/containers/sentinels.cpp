// The out-of-bounds sentinels, shared by every container of the process.
#include "MarContainers.h"

namespace mar {
extern "C" {
double outofbounds_double = 0.0;
bool outofbounds_bool = false;
int outofbounds_int = 0;
// Zero at load like the others; accessors reset it to the code of "mean".
MarisConst_SRR outofbounds_MarisConst_SRR = static_cast<MarisConst_SRR>(0);
std::int32_t outofbounds_target = 0;
}
}  // namespace mar
