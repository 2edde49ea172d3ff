/*
 * Hands the columns to the widest lane loop that build and processor allow.
 */
#include "batchangles.h"

#include "batchangles_lanes.h"
#include "lanes.h"

namespace osmira {

void anglesOfColumns(const AngleColumns &columns)
{
#ifdef OSMIRA_AVX2_ANGLES
    // Asked once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        anglesOfColumnsAvx2(columns);
        return;
    }
#endif
    anglesOfColumnsIn<Lanes2>(columns);
}

} // namespace osmira
