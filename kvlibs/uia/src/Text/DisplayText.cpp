#include "uia/src/Text/DisplayText.h"

#include "gp/src/Strings/UnicodeConversion.h"

namespace KV::UIA {

namespace {

void appendCodePoint(std::string& out, char32_t cp)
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

} // namespace

std::string toDisplayUTF8(const GP::String& text)
{
    std::string out;
    const std::size_t n = text.length();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = text[i];
        if (u == 0)
            break;  // the toolkit's strings end at the first 0
        if (GP::isHighSurrogate(u) && i + 1 < n && GP::isLowSurrogate(text[i + 1])) {
            appendCodePoint(out, GP::combineSurrogates(u, text[i + 1]));
            ++i;
        } else if (GP::isSurrogate(u)) {
            appendCodePoint(out, 0xFFFD);
        } else {
            appendCodePoint(out, u);
        }
    }
    return out;
}

} // namespace KV::UIA
