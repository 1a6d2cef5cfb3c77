#pragma once
// The span routines every drawing primitive ends in. One scalar reference set defines the
// exact pixels; the SSE2 and AVX2 sets must give the same words and are only faster. A
// drawing target picks one set once, when it is built.

#include <cstddef>
#include <cstdint>

namespace KV::UIA {

// 0xAARRGGBB, blue in the lowest byte; A is the opacity (255 opaque, 0 invisible).
using Colour = std::uint32_t;

enum ePixelPath
{
    kPixelPathScalar = 0,
    kPixelPathSSE2 = 1,
    kPixelPathAVX2 = 2,
};

struct tPixelRoutines
{
    // Stores the colour word as it is (the opaque case: the destination is never read).
    void (*fillOpaque)(std::uint32_t* dst, std::size_t count, Colour colour);
    // Translucent fill: each of red, green, blue becomes (A x src + (256 - A) x dst) >> 8
    // and the top byte becomes 0. Defined for every A (255 and 0 included); callers send
    // 255 to fillOpaque and skip 0.
    void (*fillBlend)(std::uint32_t* dst, std::size_t count, Colour colour);
    // Copy with alpha: per source pixel with opacity a, 255 copies the word, 0 keeps the
    // destination, otherwise each channel becomes (dst x (255 - a) + src x a) >> 8 and the
    // top byte becomes a.
    void (*copyBlend)(std::uint32_t* dst, const std::uint32_t* src, std::size_t count);
    // Plain copy of words (sources without meaningful alpha). dst and src do not overlap.
    void (*copyOpaque)(std::uint32_t* dst, const std::uint32_t* src, std::size_t count);
};

namespace PixelRoutines {

// The set for a path; a path the processor lacks falls back to the best one it has.
const tPixelRoutines& forPath(ePixelPath path) noexcept;
// The best path this processor supports (AVX2 only when cpuid and the OS say so).
ePixelPath bestPath() noexcept;
bool hasPath(ePixelPath path) noexcept;

} // namespace PixelRoutines

} // namespace KV::UIA
