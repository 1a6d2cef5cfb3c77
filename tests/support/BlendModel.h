#pragma once
// The drawing buffers' blending rule, written out independently of the drawing code: the
// oracle pixel tests compare against.

#include <cstdint>

namespace KV::Test {

// `colour` (alpha in its top byte) drawn over the pixel `under`. Opaque replaces, alpha 0
// leaves `under`; in between each channel is (a * colour + (256 - a) * under) >> 8 and the
// result's alpha byte is 0.
inline std::uint32_t blendOver(std::uint32_t colour, std::uint32_t under)
{
    const std::uint32_t a = colour >> 24;
    if (a == 255)
        return colour;
    if (a == 0)
        return under;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (colour >> shift) & 0xFF, u = (under >> shift) & 0xFF;
        out |= (((a * c + (256 - a) * u) >> 8) & 0xFF) << shift;
    }
    return out;
}

} // namespace KV::Test
