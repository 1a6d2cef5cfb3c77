#pragma once
// A drawing target's pixels as one vector, row after row, for whole-buffer comparisons.

#include "uia/src/Drawing/DeviceContext.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KV::UIA::Test {

// Pictures are device contexts too. An empty target has no pixels.
inline std::vector<std::uint32_t> pixelsOf(const DeviceContext& target)
{
    if (target.isEmpty())
        return {};
    return {target.getPixels(), target.getPixels() + static_cast<std::size_t>(target.getWidth()) * target.getHeight()};
}

} // namespace KV::UIA::Test
