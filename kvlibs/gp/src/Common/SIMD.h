#pragma once

namespace KV::GP::SIMD {

// The SSE level the fast paths may use: 0 none, 1 SSE, 2 SSE2, 3 SSE3.
class CurrentSSELevel
{
public:
    // From SystemInfo::s_eSIMDSupport; call after SystemInfo::init.
    static void autoDetect() noexcept;
    // The level a support word gives; `current` when it gives none.
    static unsigned int levelFor(unsigned int simdSupport, unsigned int current) noexcept;

    static unsigned int s_uLevel;
};

} // namespace KV::GP::SIMD
