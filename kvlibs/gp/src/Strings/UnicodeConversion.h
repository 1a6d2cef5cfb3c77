#pragma once
// Strict conversions between UTF-8, UTF-16 and UTF-32. Every text that enters or leaves the
// program as bytes goes through here, so nothing malformed is ever half-converted: on
// invalid input the output is empty and the result false.
//
// "Strict" means exactly the well-formed sequences of the Unicode standard: no overlong
// UTF-8 forms, no encoded surrogates, nothing above U+10FFFF, no truncated sequences, no
// lone surrogate units in UTF-16.

#include <cstddef>
#include <string>
#include <string_view>

namespace KV::GP {

// The halves of a UTF-16 surrogate pair, for code that walks 16-bit text by code point.
constexpr bool isHighSurrogate(char32_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t unit) noexcept
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool isSurrogate(char32_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}
// The code point of a high and a low surrogate.
constexpr char32_t combineSurrogates(char32_t high, char32_t low) noexcept
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Replaces `out` with the UTF-16 form of `utf8`. A 0 byte is decoded like any other
// character (U+0000); callers that stop at one cut the view first.
bool convertUTF8ToUTF16(std::string_view utf8, std::u16string& out);

// Replaces `out` with the UTF-8 form of `utf16`.
bool convertUTF16ToUTF8(std::u16string_view utf16, std::string& out);

// Appends the UTF-16 form of `utf32` to `out`; when any code point is invalid (a surrogate
// value or above U+10FFFF) nothing is appended.
bool appendUTF32AsUTF16(std::u32string_view utf32, std::u16string& out);

} // namespace KV::GP
