/*
 * Supplies the four span routines the drawing code runs per row: an opaque fill, a blended fill, a
 * blended copy and an opaque copy. Each comes in a scalar form and, on x86, in SSE2 and AVX2 forms
 * that repeat the scalar per-channel arithmetic on four or eight pixels at a time. The routines
 * share no state and touch only the count consecutive 32-bit words they are given. They are
 * gathered into constant tables, one per path, and PixelRoutines::forPath hands out a table only
 * for a path the running processor supports, falling back otherwise.
 */
#include "uia/src/Drawing/PixelRoutines.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_PIXEL_X86 1
#endif

namespace KV::UIA {

namespace {

// ---------------------------------------------------------------------------------------
// Reference routines: these define the pixels. Red and blue are worked on together in the
// 0x00FF00FF lanes; no lane can carry into the next because every weighted sum is at most
// 256 x 255.

void fillOpaqueScalar(std::uint32_t* dst, std::size_t count, Colour colour)
{
    // Eight stores per pass, then the remaining count modulo 8 one by one; a count of 0 writes
    // nothing.
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        dst[i] = colour;
        dst[i + 1] = colour;
        dst[i + 2] = colour;
        dst[i + 3] = colour;
        dst[i + 4] = colour;
        dst[i + 5] = colour;
        dst[i + 6] = colour;
        dst[i + 7] = colour;
    }
    for (; i < count; ++i)
        dst[i] = colour;
}

// One pixel of a translucent fill: srcRB and srcG are the colour's channels already multiplied by
// its alpha, and inv is 256 - alpha, so each channel becomes (colour x a + destination x inv) >>
// 8. The top byte is never put back, so it comes out 0.
inline std::uint32_t blendFillPixel(std::uint32_t d, std::uint32_t srcRB, std::uint32_t srcG,
                                    std::uint32_t inv) noexcept
{
    // Worked example: a = 128, red 255 over destination red 0 gives (255 x 128 + 0) >> 8 = 127.
    // The largest lane sum, 255 x 256 = 65280, still fits its 16-bit lane, so no channel spills
    // into the next.
    const std::uint32_t rb = ((srcRB + (d & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu;
    const std::uint32_t g = ((srcG + (d & 0x0000FF00u) * inv) >> 8) & 0x0000FF00u;
    return rb | g;
}

void fillBlendScalar(std::uint32_t* dst, std::size_t count, Colour colour)
{
    // Alpha and the premultiplied source terms are worked out once per span, because they are the
    // same for every pixel.
    const std::uint32_t a = colour >> 24;
    const std::uint32_t inv = 256 - a;
    const std::uint32_t srcRB = (colour & 0x00FF00FFu) * a;
    const std::uint32_t srcG = (colour & 0x0000FF00u) * a;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (std::size_t k = 0; k < 8; ++k)
            dst[i + k] = blendFillPixel(dst[i + k], srcRB, srcG, inv);
    }
    for (; i < count; ++i)
        dst[i] = blendFillPixel(dst[i], srcRB, srcG, inv);
}

// One pixel of a blended copy with the source's own alpha a: 255 returns the source word, 0 leaves
// the destination, and anything between weighs the destination by 255 - a and the source by a.
// Unlike the fill, which uses 256 - a, it keeps the source's top byte.
inline std::uint32_t copyBlendPixel(std::uint32_t d, std::uint32_t s) noexcept
{
    const std::uint32_t a = s >> 24;
    if (a == 255)
        return s;
    if (a == 0)
        return d;
    const std::uint32_t inv = 255 - a;
    const std::uint32_t rb = (((d & 0x00FF00FFu) * inv + (s & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
    const std::uint32_t g = (((d & 0x0000FF00u) * inv + (s & 0x0000FF00u) * a) >> 8) & 0x0000FF00u;
    // Example: s = 0x80FF0000 over d = 0xFF0000FF gives red (0 x 127 + 255 x 128) >> 8 = 127 and
    // blue (255 x 127) >> 8 = 126, so the result is 0x807F007E.
    return rb | g | (s & 0xFF000000u);
}

void copyBlendScalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = copyBlendPixel(dst[i], src[i]);
}

void copyOpaqueScalar(std::uint32_t* dst, const std::uint32_t* src, std::size_t count)
{
    // The test keeps an empty span from reaching memcpy, whose pointers must be valid even for
    // zero bytes.
    if (count != 0)
        std::memcpy(dst, src, count * sizeof(std::uint32_t));
}

#ifdef KV_PIXEL_X86

// Long runs (whole-buffer fills, full-width rows) go to the processor's fast string store,
// which is what memset itself uses at these sizes; short spans stay in vector registers.
constexpr std::size_t kStringStoreMin = 2048;

// Stores count copies of colour with rep stosl. The destination and counter registers are marked
// as modified because the instruction advances them. The memory clobber stops the compiler from
// keeping stale pixel values in registers across the store.
inline void fillStringStore(std::uint32_t* dst, std::size_t count, Colour colour) noexcept
{
    asm volatile("rep stosl" : "+D"(dst), "+c"(count) : "a"(colour) : "memory");
}

// ---------------------------------------------------------------------------------------
// SSE2: four pixels at a time, the channels widened to 16 bits. Every product and sum fits
// in 16 unsigned bits (at most 256 x 255), so mullo/add/srli give exactly the scalar values.

void fillOpaqueSSE2(std::uint32_t* dst, std::size_t count, Colour colour)
{
    // Spans of 2048 pixels (8 KiB) or more go straight to the string store; shorter spans take the
    // vector path below.
    if (count >= kStringStoreMin) {
        fillStringStore(dst, count, colour);
        return;
    }
    std::size_t i = 0;
    // Align the destination so the main loop stores whole cache-line halves.
    while (i < count && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0)
        dst[i++] = colour;
    // After the alignment loop the aligned stores below are legal: blocks of 16 pixels, then 4,
    // then the last 0 to 3 one by one.
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 16 <= count; i += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 4), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 8), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 12), c);
    }
    for (; i + 4 <= count; i += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), c);
    for (; i < count; ++i)
        dst[i] = colour;
}

// Blends four pixels. The bytes are widened to 16-bit lanes (the low two pixels, then the high
// two), and each lane is multiplied by inv16, added to the premultiplied src16, shifted down by 8
// and packed back. Every lane is at most 255 before packing, so the saturating pack never clips.
inline __m128i fillBlend4SSE2(__m128i d, __m128i src16, __m128i inv16, __m128i zero) noexcept
{
    __m128i lo = _mm_unpacklo_epi8(d, zero);
    __m128i hi = _mm_unpackhi_epi8(d, zero);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, inv16), src16), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, inv16), src16), 8);
    return _mm_packus_epi16(lo, hi);
}

void fillBlendSSE2(std::uint32_t* dst, std::size_t count, Colour colour)
{
    const std::uint32_t a = colour >> 24;
    const std::uint32_t inv = 256 - a;
    // The alpha lane gets weight 0 and source 0, so the top byte comes out 0.
    const __m128i inv16 = _mm_set_epi16(0, static_cast<short>(inv), static_cast<short>(inv), static_cast<short>(inv), 0,
                                        static_cast<short>(inv), static_cast<short>(inv), static_cast<short>(inv));
    // Products up to 255 x 255 = 65025 overflow a signed short, but the bits are kept. mullo, add
    // and the logical shift treat the lanes as unsigned, so the results match blendFillPixel.
    const short r = static_cast<short>(((colour >> 16) & 0xFF) * a);
    const short g = static_cast<short>(((colour >> 8) & 0xFF) * a);
    const short b = static_cast<short>((colour & 0xFF) * a);
    // _mm_set_epi16 lists the highest lane first, so in memory each pixel's lanes run blue, green,
    // red, 0, the byte order of an 0xAARRGGBB word on little-endian x86.
    const __m128i src16 = _mm_set_epi16(0, r, g, b, 0, r, g, b);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    // Loads and stores are unaligned, since this routine does no alignment step.
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), fillBlend4SSE2(d, src16, inv16, zero));
    }
    // The last 0 to 3 pixels use the scalar formula, which gives the same values as the vector
    // lanes.
    if (i < count) {
        const std::uint32_t srcRB = (colour & 0x00FF00FFu) * a;
        const std::uint32_t srcG = (colour & 0x0000FF00u) * a;
        for (; i < count; ++i)
            dst[i] = blendFillPixel(dst[i], srcRB, srcG, inv);
    }
}

inline __m128i copyBlend4SSE2(__m128i d, __m128i s, __m128i zero, __m128i all255) noexcept
{
    // Per-pixel alpha broadcast to the four 16-bit lanes of its pixel.
    const __m128i alpha32 = _mm_srli_epi32(s, 24);
    // Example: alpha 0x80 in a 32-bit lane becomes 0x00800080, two 16-bit lanes of 128. Unpacking
    // a16 with itself then gives pixels 0 and 1 (aLo) or 2 and 3 (aHi) four lanes each, lined up
    // with the unpacked channels.
    __m128i a16 = _mm_or_si128(alpha32, _mm_slli_epi32(alpha32, 16)); // a in both halves
    __m128i aLo = _mm_unpacklo_epi32(a16, a16);
    __m128i aHi = _mm_unpackhi_epi32(a16, a16);
    const __m128i invLo = _mm_sub_epi16(all255, aLo);
    const __m128i invHi = _mm_sub_epi16(all255, aHi);
    // Destination x (255 - a) plus source x a, at most 255 x 255 per lane, exactly as
    // copyBlendPixel computes it.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), invLo),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), invHi),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi));
    __m128i blended = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // The computed alpha lane is thrown away and the source's top byte is kept, as in the scalar
    // code.
    blended = _mm_or_si128(_mm_andnot_si128(alphaMask, blended), _mm_and_si128(s, alphaMask));
    // a = 255 takes the source word, a = 0 keeps the destination.
    const __m128i opaque = _mm_cmpeq_epi32(alpha32, _mm_set1_epi32(255));
    const __m128i clear = _mm_cmpeq_epi32(alpha32, zero);
    // The opaque and clear masks are all-ones per whole pixel, so these selects pick whole words
    // and reproduce the two early returns of copyBlendPixel.
    blended = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, blended));
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, blended));
}

void copyBlendSSE2(std::uint32_t* dst, const std::uint32_t* src, std::size_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i all255 = _mm_set1_epi16(255);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i sa = _mm_and_si128(s, alphaMask);
        // When all four source alphas are 255, the source is stored without reading the
        // destination. When all four are 0, nothing is written.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaMask));
        if (mask == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), copyBlend4SSE2(d, s, zero, all255));
    }
    for (; i < count; ++i)
        dst[i] = copyBlendPixel(dst[i], src[i]);
}

// ---------------------------------------------------------------------------------------
// AVX2: the same lane arithmetic on eight pixels. Unpacking works per 128-bit half, and
// packing undoes it per half, so the pixel order is kept.

__attribute__((target("avx2"))) void fillOpaqueAVX2(std::uint32_t* dst, std::size_t count, Colour colour)
{
    // Same threshold and structure as the SSE2 fill, but with 32-byte alignment for the 256-bit
    // aligned stores and blocks of 32 pixels.
    if (count >= kStringStoreMin) {
        fillStringStore(dst, count, colour);
        return;
    }
    std::size_t i = 0;
    while (i < count && (reinterpret_cast<std::uintptr_t>(dst + i) & 31) != 0)
        dst[i++] = colour;
    const __m256i c = _mm256_set1_epi32(static_cast<int>(colour));
    for (; i + 32 <= count; i += 32) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 8), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 16), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 24), c);
    }
    for (; i + 8 <= count; i += 8)
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), c);
    for (; i < count; ++i)
        dst[i] = colour;
}

__attribute__((target("avx2"))) void fillBlendAVX2(std::uint32_t* dst, std::size_t count, Colour colour)
{
    const std::uint32_t a = colour >> 24;
    const std::uint32_t inv = 256 - a;
    const short iv = static_cast<short>(inv);
    // The same lane layout as fillBlendSSE2, repeated over both 128-bit halves.
    const __m256i inv16 = _mm256_set_epi16(0, iv, iv, iv, 0, iv, iv, iv, 0, iv, iv, iv, 0, iv, iv, iv);
    const short r = static_cast<short>(((colour >> 16) & 0xFF) * a);
    const short g = static_cast<short>(((colour >> 8) & 0xFF) * a);
    const short b = static_cast<short>((colour & 0xFF) * a);
    const __m256i src16 = _mm256_set_epi16(0, r, g, b, 0, r, g, b, 0, r, g, b, 0, r, g, b);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i lo = _mm256_unpacklo_epi8(d, zero);
        __m256i hi = _mm256_unpackhi_epi8(d, zero);
        lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, inv16), src16), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, inv16), src16), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    // The remaining 0 to 7 pixels go to the SSE2 fill, which does four at a time and then finishes
    // with scalar pixels.
    if (i < count)
        fillBlendSSE2(dst + i, count - i, colour);
}

__attribute__((target("avx2"))) void copyBlendAVX2(std::uint32_t* dst, const std::uint32_t* src, std::size_t count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i all255 = _mm256_set1_epi16(255);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Spreads each pixel's alpha byte (byte 3 of its word) over the pixel's four 16-bit
    // lanes after unpacking: for the low and high halves of each 128-bit lane.
    const __m256i spreadLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                                              -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i spreadHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
                                              11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i sa = _mm256_and_si256(s, alphaMask);
        const __m256i opaque = _mm256_cmpeq_epi32(sa, alphaMask);
        // movemask yields one bit per byte, 32 in all, so -1 means every byte of all eight pixels
        // matched.
        if (_mm256_movemask_epi8(opaque) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        const __m256i clear = _mm256_cmpeq_epi32(sa, zero);
        if (_mm256_movemask_epi8(clear) == -1)
            continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // Shuffles work within each 128-bit half. Indices 3 and 7 are the alpha bytes of that
        // half's first two pixels, 11 and 15 those of its last two, and -1 writes a zero byte.
        // Each pixel's alpha therefore fills its four 16-bit lanes exactly where unpacklo and
        // unpackhi put its channels.
        const __m256i aLo = _mm256_shuffle_epi8(s, spreadLo);
        const __m256i aHi = _mm256_shuffle_epi8(s, spreadHi);
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(all255, aLo)),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLo));
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(all255, aHi)),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHi));
        __m256i blended = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
        // sa holds only the source alpha byte, so this restores the source's top byte.
        blended = _mm256_or_si256(_mm256_andnot_si256(alphaMask, blended), sa);
        // The masks cover whole pixels, so the byte-wise blendv selects whole words: opaque pixels
        // take the source and clear ones keep the destination.
        blended = _mm256_blendv_epi8(blended, s, opaque);
        blended = _mm256_blendv_epi8(blended, d, clear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blended);
    }
    // Fewer than 8 leftover pixels go to the SSE2 copy.
    if (i < count)
        copyBlendSSE2(dst + i, src + i, count - i);
}

#endif // KV_PIXEL_X86

// One table per path; the fourth entry is the memcpy routine in every table.
const tPixelRoutines kScalar = {fillOpaqueScalar, fillBlendScalar, copyBlendScalar, copyOpaqueScalar};
#ifdef KV_PIXEL_X86
const tPixelRoutines kSSE2 = {fillOpaqueSSE2, fillBlendSSE2, copyBlendSSE2, copyOpaqueScalar};
const tPixelRoutines kAVX2 = {fillOpaqueAVX2, fillBlendAVX2, copyBlendAVX2, copyOpaqueScalar};
#endif

} // namespace

namespace PixelRoutines {

// Reports whether the running processor can execute a path; the scalar path always can. On other
// architectures the vector cases are not compiled, so they fall to false.
bool hasPath(ePixelPath path) noexcept
{
    switch (path) {
    case kPixelPathScalar:
        return true;
#ifdef KV_PIXEL_X86
    case kPixelPathSSE2:
        return __builtin_cpu_supports("sse2");
    case kPixelPathAVX2:
        // Also checks that the OS saves the YMM state (OSXSAVE/XGETBV).
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

// Tries the widest path first: AVX2, then SSE2, then scalar.
ePixelPath bestPath() noexcept
{
    if (hasPath(kPixelPathAVX2))
        return kPixelPathAVX2;
    if (hasPath(kPixelPathSSE2))
        return kPixelPathSSE2;
    return kPixelPathScalar;
}

// Never returns a table the processor can't run: an AVX2 request gets the AVX2 routines only when
// AVX2 is present.
const tPixelRoutines& forPath(ePixelPath path) noexcept
{
#ifdef KV_PIXEL_X86
    if (path == kPixelPathAVX2 && hasPath(kPixelPathAVX2))
        return kAVX2;
    // Otherwise any path that compares at or above kPixelPathSSE2 gets the SSE2 table when the
    // processor has SSE2.
    if (path >= kPixelPathSSE2 && hasPath(kPixelPathSSE2))
        return kSSE2;
#else
    (void)path;
#endif
    // Every other request, and every request on a non-x86 build, gets the scalar routines.
    return kScalar;
}

} // namespace PixelRoutines

} // namespace KV::UIA
