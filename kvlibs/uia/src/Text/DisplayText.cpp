/*
 * Converts text between UTF-8 and UTF-16. displayText writes each code point of a GP::String as
 * UTF-8. displayString decodes UTF-8 bytes into UTF-16 and puts U+FFFD for every malformed byte
 * instead of failing.
 */
#include "uia/src/Text/DisplayText.h"

namespace KV::UIA::DETAIL {

// Chooses 1 to 4 bytes by range, assuming cp is at most 0x10FFFF; U+20AC gives E2 82 AC.
void appendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string displayText(const GP::String& text)
{
    std::string out;
    out.reserve(text.length());
    forEachCodePoint(text.view(), [&](char32_t cp) { appendUTF8(out, cp); });
    return out;
}

// One mark per bad byte: the substitution of maximal subparts buys nothing on screen.
GP::String displayString(const void* utf8, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(utf8);
    std::u16string out;
    out.reserve(n);
    std::size_t i = 0;
    auto put = [&](char32_t cp) {
        // Code points above U+FFFF become a surrogate pair: U+1F600 gives D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    };
    while (i < n) {
        const std::uint8_t b = p[i];
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // A stray continuation byte or a byte F8..FF matches no branch and leaves len at 0, which
        // fails below.
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
            min = 0x10000;
        }
        // A sequence cut short by the end of the data fails here.
        bool ok = len > 0 && i + std::size_t(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and
        // surrogate halves.
        if (ok && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            put(0xFFFD);
            // Only the lead byte is replaced and decoding resumes at the next byte, so E2 82 41
            // gives two U+FFFD and then 'A'.
            ++i;
            continue;
        }
        // A 00 byte is dropped from the result.
        if (cp != 0)
            put(cp);
        i += std::size_t(len);
    }
    return GP::String(std::move(out));
}


} // namespace KV::UIA::DETAIL
