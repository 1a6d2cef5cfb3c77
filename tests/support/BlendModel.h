#pragma once
// The ideal of drawing a translucent colour, worked out from what OVER means rather than
// from how the drawing code computes it, and the comparison that allows the drawing code's
// integer rule its rounding. Pixel tests compare against this.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace KV::Test {

// `colour` (opacity a in its top byte) over the pixel `under`: each of red, green and blue is
// a / 255 of the colour's and (255 - a) / 255 of the one under it, rounded down. The top
// byte is left 0: the screen shows buffers as RGB and never looks at it.
inline std::uint32_t idealOver(std::uint32_t colour, std::uint32_t under)
{
    const std::uint32_t a = colour >> 24;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (colour >> shift) & 0xFF, u = (under >> shift) & 0xFF;
        out |= ((a * c + (255 - a) * u) / 255) << shift;
    }
    return out;
}

// Whether `actual` shows as `ideal` on screen: red, green and blue each within one step
// (the drawing rule weighs by 256ths, which may land one step off the exact ratio), the
// top byte not compared.
inline bool showsAs(std::uint32_t actual, std::uint32_t ideal)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((ideal >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

// Every pixel of `actual` shows as its counterpart in `ideal`; the failure names the first few
// that do not.
inline testing::AssertionResult showAs(const std::vector<std::uint32_t>& actual,
                                       const std::vector<std::uint32_t>& ideal)
{
    if (actual.size() != ideal.size())
        return testing::AssertionFailure() << actual.size() << " pixels instead of " << ideal.size();
    std::ostringstream wrong;
    int count = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!showsAs(actual[i], ideal[i]) && ++count <= 5)
            wrong << " [" << i << "] " << std::hex << actual[i] << " instead of " << ideal[i] << std::dec;
    if (count == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << count << " pixels differ:" << wrong.str();
}

} // namespace KV::Test
