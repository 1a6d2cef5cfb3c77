#pragma once
// The one text type of the program: UTF-16 code units with value semantics, plus the
// converters from and to ASCII, UTF-8 and UTF-32 that all other code goes through.
// Invalid input to a converter gives the empty text, never a partial one.

#include "gp/src/Strings/CharSequence.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace KV::GP {

class String
{
public:
    using Units = std::u16string;

    String() = default;
    // Copies the units; a length of kNpos means "up to the terminating 0 unit", a null
    // pointer gives the empty text whatever the length.
    String(const WChar* units, std::size_t length = kNpos);
    String(std::u16string_view units);
    String(Units&& units) noexcept;

    const Units& units() const noexcept { return m_units; }
    std::size_t length() const noexcept { return m_units.size(); }
    bool empty() const noexcept { return m_units.empty(); }
    const WChar* c_str() const noexcept { return m_units.c_str(); }
    WChar operator[](std::size_t i) const { return m_units[i]; }
    operator CharSequence<WChar>() const noexcept { return {m_units.data(), m_units.size()}; }
    std::u16string_view view() const noexcept { return m_units; }

    // All units as bytes when every unit lies in 1..127, else the empty text.
    std::string toAscii() const;
    // Strict UTF-8; the empty text when the units are not valid UTF-16 (lone surrogates).
    // Embedded 0 units stay as 0 bytes; wstrToUTF8 is the form that cuts at the first.
    std::string toUTF8() const;

    String& appendChar(WChar unit);         // a 0 unit is ignored
    String& appendChar(char byte);          // only bytes 1..127 are appended
    String& appendChar(char32_t codePoint); // UTF-32; 0 ignored; invalid code points append nothing
    // UTF-32 text, kNpos length = up to the terminating 0; nothing is appended when any
    // code point is invalid (a surrogate or above U+10FFFF).
    String& appendWideString(const char32_t* text, std::size_t length = kNpos);
    // The same for the platform's wide characters, which are UTF-32 on Linux.
    String& appendChar(wchar_t codePoint);
    String& appendWideString(const wchar_t* text, std::size_t length = kNpos);
    String& append(const String& other);

    String& cropFirst(std::size_t n);   // keeps the first n units
    String& removeFirst(std::size_t n); // n >= length empties the text
    String& removeLast(std::size_t n);  // n >= length empties the text
    // Lower-cases [start, start + count) clipped to the text (count may be kNpos). Only
    // the ASCII letters change, as under the "C" conventions.
    String& toLowerRange(std::size_t start, std::size_t count);
    String& toLower();
    // The lowest `digits` hexadecimal digits of value, upper case, most significant first;
    // digits beyond the eighth are 0.
    String& appendHex(unsigned int value, std::size_t digits);

    // Reads an unsigned decimal number from the ASCII form of the text, starting at byte
    // `start` (leading white space and one '+' skipped). Returns the position after the
    // number and stores it in `value`; on failure (no digits, a '-' sign, a value beyond
    // unsigned int, start past the end, non-ASCII text) stores 0 and returns kNpos.
    std::size_t getUnsigned(unsigned int& value, std::size_t start = 0) const;

    friend bool operator==(const String&, const String&) = default;
    friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept
    {
        return a.m_units.compare(b.m_units) <=> 0;
    }

private:
    Units m_units;
};

// Named conversions: the class names the source of the text at the call site and adds
// nothing else, so the results are used as plain Strings.
class StringASCII : public String
{
public:
    // One unit per byte, the byte taken as signed and widened (0x80..0xFF become
    // 0xFF80..0xFFFF); embedded 0 bytes are copied.
    explicit StringASCII(CharSequence<char> bytes);
};

class StringUTF8 : public String
{
public:
    // Decodes the view up to its first 0 byte, never beyond its length; invalid UTF-8
    // (overlong forms, surrogates, truncated sequences, > U+10FFFF) gives the empty text.
    explicit StringUTF8(CharSequence<char> bytes);
};

// Text handed over by the platform: on Linux the platform's strings are UTF-8.
class StringCF : public String
{
public:
    explicit StringCF(std::string_view platformText);
};

// A platform string made from UTF-16 units, for calls that need one (UTF-8 on Linux).
class CFString
{
public:
    // Invalid UTF-16 gives the empty platform string.
    explicit CFString(CharSequence<WChar> units);
    // Whether the caller's units may be referenced instead of copied; a UTF-8 platform
    // string is always a converted copy, so both forms are the same here.
    CFString(CharSequence<WChar> units, bool copy);
    const std::string& get() const noexcept { return m_text; }
    const char* c_str() const noexcept { return m_text.c_str(); }

private:
    std::string m_text;
};

// UTF-8 of the units, cut at the first 0 byte; empty for empty or invalid input.
std::string wstrToUTF8(CharSequence<WChar> units);

// Length byte capped at 255, then up to 255 bytes of the text; a null text counts as empty.
void setPascalString(const char* text, unsigned char out[256]);

String operator+(const String& a, const String& b);
String operator+(const String& a, const WChar* b); // a null pointer counts as empty
String operator+(const WChar* a, const String& b);
String operator+(const String& a, WChar unit); // unlike appendChar, a 0 unit is appended

// Comparisons of NUL-terminated 16-bit text: negative, 0 or positive. A null pointer
// counts as the empty text.
//
// Difference of the first differing units (as unsigned 16-bit values).
int wstrcmp(const WChar* a, const WChar* b);
// Unit order, -1, 0 or 1; without case sensitivity both sides are folded with
// WCharTraits::toUpper first (ASCII letters only, the "C" conventions every other text
// operation here follows, so equal-ignoring-case agrees with isCharEqualNoCase).
int wstrcmpc(const WChar* a, const WChar* b, bool caseSensitive);
// At most n positions (n < 1 gives 0); the first difference is unit - byte.
int wstrncmpASCII(const WChar* a, const char* ascii, int n);
// 1 when `a` holds any unit outside 1..127 (no such text equals an ASCII literal);
// otherwise the first difference unit - byte, after folding to upper case when not
// case-sensitive.
int wstrcmpcASCII(const WChar* a, const char* ascii, bool caseSensitive);

// Case mapping of single units under the "C" conventions: only the ASCII letters change
// case; every other unit, surrogates included, maps to itself.
struct WCharTraits
{
    static WChar toUpper(WChar unit) { return unit >= u'a' && unit <= u'z' ? WChar(unit - 0x20) : unit; }
    static WChar toLower(WChar unit) { return unit >= u'A' && unit <= u'Z' ? WChar(unit + 0x20) : unit; }
    static bool isCharEqualNoCase(WChar a, WChar b) { return toUpper(a) == toUpper(b); }
};

} // namespace KV::GP

template <>
struct std::hash<KV::GP::String>
{
    std::size_t operator()(const KV::GP::String& s) const noexcept { return std::hash<std::u16string>{}(s.units()); }
};
