/*
 * Implements String as the owner of UTF-16 code units, with conversion out to ASCII and UTF-8,
 * appends of 8-, 16- and 32-bit characters, trimming, lower-casing, hex output and unsigned
 * parsing. Code points of 32-bit characters go through the UTF-32 to UTF-16 helper into the same
 * unit buffer. Appending a single 0 character adds nothing, and toAscii gives an empty result
 * rather than a partial one.
 */
#include "gp/src/Strings/String.h"

#include "gp/src/Strings/UnicodeConversion.h"

#include <algorithm>
#include <limits>

namespace KV::GP {

namespace {

constexpr char16_t kHexDigits[16] = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                                     u'8', u'9', u'A', u'B', u'C', u'D', u'E', u'F'};

constexpr bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

String::String(const WChar* units, std::size_t length)
{
    // A null pointer gives the empty string whatever the length; kNpos measures up to the first 0
    // unit.
    if (!units)
        return;
    if (length == kNpos)
        length = std::char_traits<WChar>::length(units);
    m_units.assign(units, length);
}

String::String(std::u16string_view units) : m_units(units) {}

String::String(Units&& units) noexcept : m_units(std::move(units)) {}

std::string String::toAscii() const
{
    std::string result;
    result.reserve(m_units.size());
    for (const WChar unit : m_units) {
        // One 0 or non-ASCII unit makes the whole result empty, so "aé" gives "" and not "a".
        if (unit == 0 || unit > 127)
            return {};
        result.push_back(static_cast<char>(unit));
    }
    return result;
}

std::string String::toUTF8() const
{
    std::string result;
    convertUTF16ToUTF8(m_units, result);
    return result;
}

String& String::appendChar(WChar unit)
{
    // A 0 unit is dropped, so this append never embeds a terminator.
    if (unit != 0)
        m_units.push_back(unit);
    return *this;
}

String& String::appendChar(char byte)
{
    // A 0 byte is dropped, as for the other single-character appends.
    if (byte > 0) // 1..127; the high half is negative as a (signed) char
        m_units.push_back(static_cast<WChar>(byte));
    return *this;
}

String& String::appendChar(char32_t codePoint)
{
    // The code point goes through the UTF-32 helper, which appends its UTF-16 units.
    if (codePoint != 0)
        appendUTF32AsUTF16(std::u32string_view(&codePoint, 1), m_units);
    return *this;
}

String& String::appendChar(wchar_t codePoint)
{
    return appendChar(static_cast<char32_t>(codePoint));
}

String& String::appendWideString(const char32_t* text, std::size_t length)
{
    if (!text)
        return *this;
    if (length == kNpos)
        length = std::char_traits<char32_t>::length(text);
    appendUTF32AsUTF16(std::u32string_view(text, length), m_units);
    return *this;
}

String& String::appendWideString(const wchar_t* text, std::size_t length)
{
    // The copy only retypes each unit; with wchar_t as wide as char32_t the values are unchanged.
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters are UTF-32 here");
    if (!text)
        return *this;
    if (length == kNpos)
        length = std::char_traits<wchar_t>::length(text);
    // Same size and representation: the code points are read as they are.
    std::u32string utf32(length, U'\0');
    std::transform(text, text + length, utf32.begin(), [](wchar_t c) { return static_cast<char32_t>(c); });
    appendUTF32AsUTF16(utf32, m_units);
    return *this;
}

String& String::append(const String& other)
{
    m_units.append(other.m_units);
    return *this;
}

String& String::cropFirst(std::size_t n)
{
    // Keeps the first n units; n at or past the length changes nothing.
    if (n < m_units.size())
        m_units.resize(n);
    return *this;
}

String& String::removeFirst(std::size_t n)
{
    // Clamped to the length, so removing more units than there are empties the string.
    m_units.erase(0, std::min(n, m_units.size()));
    return *this;
}

String& String::removeLast(std::size_t n)
{
    if (n >= m_units.size())
        m_units.clear();
    else
        m_units.resize(m_units.size() - n);
    return *this;
}

String& String::toLowerRange(std::size_t start, std::size_t count)
{
    // start + count saturates: kNpos as count means "to the end".
    const std::size_t size = m_units.size();
    // Size 5, start 2: count kNpos gives end 5 and count 2 gives end 4. A start at or past end
    // lowers nothing.
    const std::size_t end = count > size ? size : std::min(size, start + count);
    for (std::size_t i = start; i < end; ++i)
        m_units[i] = WCharTraits::toLower(m_units[i]);
    return *this;
}

String& String::toLower()
{
    return toLowerRange(0, kNpos);
}

String& String::appendHex(unsigned int value, std::size_t digits)
{
    constexpr std::size_t kValueDigits = 2 * sizeof(unsigned int);
    // Digits go out most significant first, one nibble each: 0xAB with 4 digits gives "00AB".
    // Positions beyond the width of unsigned int are written as '0' instead of shifting by the
    // full width or more, which C++ leaves undefined.
    for (std::size_t i = digits; i-- > 0;)
        m_units.push_back(i < kValueDigits ? kHexDigits[(value >> (4 * i)) & 0xFu] : u'0');
    return *this;
}

std::size_t String::getUnsigned(unsigned int& value, std::size_t start) const
{
    // The reading rules of a "C"-locale stream extracting an unsigned number: skip white
    // space, take an optional '+', then decimal digits; overflow fails. Unlike the stream,
    // a '-' fails too: wrapping "-5" round to 4294967291 is no unsigned number.
    value = 0;
    // Parsing runs on the ASCII form, so a string holding any unit outside 1..127 gives an empty
    // text, the start check fails and the result is kNpos.
    const std::string text = toAscii();
    if (start >= text.size())
        return kNpos;
    std::size_t i = start;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    const std::size_t firstDigit = i;
    unsigned long long number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The running value is held in 64 bits, so the check after each digit catches overflow
        // before it wraps: "4294967296" fails at its last digit.
        number = number * 10 + static_cast<unsigned>(text[i] - '0');
        if (number > std::numeric_limits<unsigned int>::max())
            return kNpos;
        ++i;
    }
    // No digit after the optional space and sign, as in "-5" or " +", fails with value left at 0.
    if (i == firstDigit)
        return kNpos;
    value = static_cast<unsigned int>(number);
    // Returns the index just past the last digit: " +42x" from 0 gives value 42 and index 4.
    return i;
}

String operator+(const String& a, const String& b)
{
    String::Units units;
    // One reservation for both parts, so the appends do not reallocate.
    units.reserve(a.length() + b.length());
    units.append(a.units()).append(b.units());
    return String(std::move(units));
}

String operator+(const String& a, const WChar* b)
{
    return a + String(b);
}

String operator+(const WChar* a, const String& b)
{
    return String(a) + b;
}

String operator+(const String& a, WChar unit)
{
    String::Units units;
    units.reserve(a.length() + 1);
    units.append(a.units()).push_back(unit);
    return String(std::move(units));
}

void setPascalString(const char* text, unsigned char out[256])
{
    std::size_t length = 0;
    if (text)
        while (length < 255 && text[length] != '\0')
            ++length;
    // The layout is a length byte, then up to 255 bytes of text with no terminator; longer text is
    // cut at 255, and null text gives length 0.
    out[0] = static_cast<unsigned char>(length);
    std::copy(text, text + length, out + 1);
}

} // namespace KV::GP
