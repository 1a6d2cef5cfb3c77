#include "gp/src/Strings/UnicodeConversion.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KV::GP {

namespace {

constexpr bool isContinuation(unsigned byte)
{
    return (byte & 0xC0u) == 0x80u;
}

// Gives the buffer back as well: a failed conversion should not keep a large allocation
// alive in the caller's string.
template <class S>
bool fail(S& out)
{
    S().swap(out);
    return false;
}

// The decoder and encoder size their output for the worst case; when the text turned out
// much denser than that, hand the surplus back rather than keep it for the string's life.
template <class S>
void trimTo(S& out, std::size_t used)
{
    out.resize(used);
    if (out.capacity() / 2 > used)
        out.shrink_to_fit();
}

} // namespace

bool convertUTF8ToUTF16(std::string_view utf8, std::u16string& out)
{
    const std::size_t n = utf8.size();
    // Every UTF-8 sequence yields no more units than it has bytes, so `n` units always
    // suffice, and the vector stores below (16 units at o <= i, while i + 16 <= n) stay
    // inside the buffer.
    std::u16string result;
    if (n == 0) {
        out.swap(result);
        return true;
    }
    result.resize(n);
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    char16_t* d = result.data();
    std::size_t i = 0;
    std::size_t o = 0;

    while (i < n) {
        const unsigned b = s[i];
        if (b < 0x80u) {
#if defined(__SSE2__)
            // Most text is ASCII in long runs: widen 16 bytes at once. A block with a
            // non-ASCII byte is still widened whole; only its ASCII prefix is kept and
            // the rest is overwritten by the following steps.
            if (n - i >= 16) {
                const __m128i zero = _mm_setzero_si128();
                unsigned mask;
                do {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o + 8), _mm_unpackhi_epi8(v, zero));
                    mask = static_cast<unsigned>(_mm_movemask_epi8(v));
                    const unsigned ascii = mask ? static_cast<unsigned>(__builtin_ctz(mask)) : 16u;
                    i += ascii;
                    o += ascii;
                } while (mask == 0 && n - i >= 16);
                continue;
            }
#endif
            d[o++] = static_cast<char16_t>(b);
            ++i;
            continue;
        }

        const std::size_t left = n - i;
        if (b < 0xE0u) {
            // C0 and C1 would only start overlong forms; 80..BF cannot start anything.
            if (b < 0xC2u || left < 2 || !isContinuation(s[i + 1]))
                return fail(out);
            d[o++] = static_cast<char16_t>(((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu));
            i += 2;
        } else if (b < 0xF0u) {
            if (left < 3 || !isContinuation(s[i + 1]) || !isContinuation(s[i + 2]))
                return fail(out);
            const unsigned cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            if (cp < 0x800u || (cp - 0xD800u) < 0x800u) // overlong, or an encoded surrogate
                return fail(out);
            d[o++] = static_cast<char16_t>(cp);
            i += 3;
        } else {
            if (b > 0xF4u || left < 4 || !isContinuation(s[i + 1]) || !isContinuation(s[i + 2]) ||
                !isContinuation(s[i + 3]))
                return fail(out);
            const unsigned cp =
                ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            if (cp < 0x10000u || cp > 0x10FFFFu)
                return fail(out);
            const unsigned v = cp - 0x10000u;
            d[o++] = static_cast<char16_t>(0xD800u + (v >> 10));
            d[o++] = static_cast<char16_t>(0xDC00u + (v & 0x3FFu));
            i += 4;
        }
    }
    trimTo(result, o);
    out.swap(result);
    return true;
}

bool convertUTF16ToUTF8(std::u16string_view utf16, std::string& out)
{
    const std::size_t n = utf16.size();
    std::string result;
    if (n == 0) {
        out.swap(result);
        return true;
    }
    // At most three bytes per unit (a surrogate pair takes four bytes for two units). The
    // vector store writes 16 bytes at o <= 3 * i while i + 16 <= n: inside the buffer.
    result.resize(3 * n);
    const char16_t* s = utf16.data();
    auto* d = reinterpret_cast<unsigned char*>(result.data());
    std::size_t i = 0;
    std::size_t o = 0;

    while (i < n) {
        const unsigned u = s[i];
        if (u < 0x80u) {
#if defined(__SSE2__)
            if (n - i >= 16) {
                const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
                const __m128i zero = _mm_setzero_si128();
                unsigned asciiMask;
                do {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), _mm_packus_epi16(a, b));
                    const __m128i isAscii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero),
                                                            _mm_cmpeq_epi16(_mm_and_si128(b, high), zero));
                    asciiMask = static_cast<unsigned>(_mm_movemask_epi8(isAscii));
                    const unsigned ascii =
                        asciiMask == 0xFFFFu ? 16u : static_cast<unsigned>(__builtin_ctz(~asciiMask));
                    i += ascii;
                    o += ascii;
                } while (asciiMask == 0xFFFFu && n - i >= 16);
                continue;
            }
#endif
            d[o++] = static_cast<unsigned char>(u);
            ++i;
        } else if (u < 0x800u) {
            d[o++] = static_cast<unsigned char>(0xC0u | (u >> 6));
            d[o++] = static_cast<unsigned char>(0x80u | (u & 0x3Fu));
            ++i;
        } else if ((u - 0xD800u) >= 0x800u) {
            d[o++] = static_cast<unsigned char>(0xE0u | (u >> 12));
            d[o++] = static_cast<unsigned char>(0x80u | ((u >> 6) & 0x3Fu));
            d[o++] = static_cast<unsigned char>(0x80u | (u & 0x3Fu));
            ++i;
        } else {
            // A high surrogate followed by a low one; anything else is a lone surrogate.
            if (u >= 0xDC00u || n - i < 2 || (s[i + 1] - 0xDC00u) >= 0x400u)
                return fail(out);
            const unsigned cp = 0x10000u + ((u - 0xD800u) << 10) + (s[i + 1] - 0xDC00u);
            d[o++] = static_cast<unsigned char>(0xF0u | (cp >> 18));
            d[o++] = static_cast<unsigned char>(0x80u | ((cp >> 12) & 0x3Fu));
            d[o++] = static_cast<unsigned char>(0x80u | ((cp >> 6) & 0x3Fu));
            d[o++] = static_cast<unsigned char>(0x80u | (cp & 0x3Fu));
            i += 2;
        }
    }
    trimTo(result, o);
    out.swap(result);
    return true;
}

bool appendUTF32AsUTF16(std::u32string_view utf32, std::u16string& out)
{
    // Validate first so that a bad code point late in the text leaves `out` untouched.
    std::size_t units = 0;
    for (const char32_t cp : utf32) {
        if (cp > 0x10FFFFu || (cp >= 0xD800u && cp <= 0xDFFFu))
            return false;
        units += cp > 0xFFFFu ? 2 : 1;
    }
    out.reserve(out.size() + units);
    for (const char32_t cp : utf32) {
        if (cp <= 0xFFFFu) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            const std::uint32_t v = cp - 0x10000u;
            out.push_back(static_cast<char16_t>(0xD800u + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00u + (v & 0x3FFu)));
        }
    }
    return true;
}

} // namespace KV::GP
