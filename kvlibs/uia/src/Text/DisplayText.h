#pragma once
// Text on its way to and from the screen and the clipboard, where a bad unit must not make
// the whole text vanish: what is not valid is shown as U+FFFD instead.

#include "gp/src/Strings/String.h"

#include <cstddef>
#include <string>

namespace KV::UIA::DETAIL {

// UTF-8 of the text; lone surrogates become U+FFFD; a 0 unit ends the text.
std::string displayText(const GP::String& text);
// The text of UTF-8 bytes; every byte of an ill-formed sequence becomes U+FFFD; 0 bytes are
// dropped.
GP::String displayString(const void* utf8, std::size_t length);

// Calls visit(code point) for each code point of UTF-16 text, lone surrogates as U+FFFD,
// stopping at a 0 unit.
template <typename Visit>
void forEachCodePoint(std::u16string_view text, Visit&& visit);

void appendUTF8(std::string& out, char32_t codePoint);

} // namespace KV::UIA::DETAIL

#include "gp/src/Strings/UnicodeConversion.h"

template <typename Visit>
void KV::UIA::DETAIL::forEachCodePoint(std::u16string_view text, Visit&& visit)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit == 0)
            return;
        if (GP::isHighSurrogate(unit) && i + 1 < text.size() && GP::isLowSurrogate(text[i + 1])) {
            visit(GP::combineSurrogates(unit, text[i + 1]));
            ++i;
        } else if (GP::isSurrogate(unit)) {
            visit(char32_t(0xFFFD));
        } else {
            visit(unit);
        }
    }
}
