/*
 * Sets the SSE level for the fast paths from the SIMD word that SystemInfo collected.
 */
#include "gp/src/Common/SIMD.h"

#include "gp/src/Common/IA32.h"
#include "gp/src/Common/SystemInfo.h"

namespace KV::GP::SIMD {

unsigned int CurrentSSELevel::s_uLevel = 0;

// The highest bit wins: SSE3 gives 3 even without SSE2. A word with none of the three leaves
// current as it was.
unsigned int CurrentSSELevel::levelFor(unsigned int simdSupport, unsigned int current) noexcept
{
    if (simdSupport & IA32::kSIMD_SSE3)
        return 3;
    if (simdSupport & IA32::kSIMD_SSE2)
        return 2;
    if (simdSupport & IA32::kSIMD_SSE)
        return 1;
    return current;
}

void CurrentSSELevel::autoDetect() noexcept
{
    s_uLevel = levelFor(SystemInfo::s_eSIMDSupport, s_uLevel);
}

} // namespace KV::GP::SIMD
