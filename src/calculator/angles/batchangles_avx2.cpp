// anglesOfColumns() four lanes at a time, built for AVX2 (see
// CMakeLists.txt) and called only where the processor has it. Without FMA:
// a fused multiply and add would round otherwise than the two steps do, and
// the bytes written would depend on the processor.
#include "batchangles_lanes.h"

namespace osmira {

void anglesOfColumnsAvx2(const AngleColumns &columns) { anglesOfColumnsIn<Lanes4>(columns); }

} // namespace osmira
