// The named conversions into and out of String. On Linux the platform's strings are UTF-8,
// so "through the platform" means through our own strict converters.

#include "gp/src/Strings/String.h"

#include "gp/src/Strings/UnicodeConversion.h"

#include <cstring>

namespace KV::GP {

namespace {

String::Units widenSigned(CharSequence<char> bytes)
{
    String::Units units;
    if (!bytes.ptr)
        return units;
    units.resize(bytes.length);
    // Widening as signed is what callers of this conversion rely on: a stray high byte
    // becomes FF80..FFFF, which no ASCII comparison will ever match.
    for (std::size_t i = 0; i < bytes.length; ++i)
        units[i] = static_cast<WChar>(static_cast<signed char>(bytes.ptr[i]));
    return units;
}

String::Units decodeUTF8(std::string_view bytes)
{
    String::Units units;
    convertUTF8ToUTF16(bytes, units); // empty when invalid
    return units;
}

// The text ends at the view's end or at a 0 byte inside it, whichever comes first: a view
// need not end in 0, so nothing past its length is read.
std::string_view untilNul(CharSequence<char> bytes)
{
    if (!bytes.ptr)
        return {};
    const void* nul = std::memchr(bytes.ptr, 0, bytes.length);
    return {bytes.ptr, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.ptr) : bytes.length};
}

} // namespace

StringASCII::StringASCII(CharSequence<char> bytes) : String(widenSigned(bytes)) {}

StringUTF8::StringUTF8(CharSequence<char> bytes) : String(decodeUTF8(untilNul(bytes))) {}

// A platform string may hold U+0000 like any other character, so its whole length counts.
StringCF::StringCF(std::string_view platformText) : String(decodeUTF8(platformText)) {}

CFString::CFString(CharSequence<WChar> units)
{
    if (units.ptr)
        convertUTF16ToUTF8(units.view(), m_text);
}

CFString::CFString(CharSequence<WChar> units, bool /*copy*/) : CFString(units) {}

std::string wstrToUTF8(CharSequence<WChar> units)
{
    std::string text;
    if (!units.ptr || !convertUTF16ToUTF8(units.view(), text))
        return {};
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

} // namespace KV::GP
