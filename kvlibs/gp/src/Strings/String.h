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
    std::string toUTF8() const;

    String& appendChar(WChar unit);          // a 0 unit is ignored
    String& appendChar(char byte);           // only bytes 1..127 are appended
    String& appendChar(char32_t codePoint);  // UTF-32; 0 ignored; invalid code points append nothing
    // UTF-32 text, kNpos length = up to the terminating 0; nothing is appended when any
    // code point is invalid (a surrogate or above U+10FFFF).
    String& appendWideString(const char32_t* text, std::size_t length = kNpos);
    String& append(const String& other);

    String& cropFirst(std::size_t n);
    String& removeFirst(std::size_t n);
    String& removeLast(std::size_t n);
    String& toLowerRange(std::size_t start, std::size_t count);
    String& toLower();
    String& appendHex(unsigned int value, std::size_t digits);

    // Reads an unsigned decimal number from the ASCII form of the text, starting at byte
    // `start` (leading white space skipped). Returns the position after the number and
    // stores it in `value`; on failure stores 0 and returns kNpos.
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
    explicit CFString(CharSequence<WChar> units);
    const std::string& get() const noexcept { return m_text; }
    const char* c_str() const noexcept { return m_text.c_str(); }

private:
    std::string m_text;
};

// UTF-8 of the units, cut at the first 0 byte; empty for empty or invalid input.
std::string wstrToUTF8(CharSequence<WChar> units);

// Length byte capped at 255, then up to 255 bytes of the text.
void setPascalString(const char* text, unsigned char out[256]);

String operator+(const String& a, const String& b);
String operator+(const String& a, const WChar* b);
String operator+(const WChar* a, const String& b);
String operator+(const String& a, WChar unit);  // unlike appendChar, a 0 unit is appended

// Comparisons of NUL-terminated 16-bit text: negative, 0 or positive.
int wstrcmp(const WChar* a, const WChar* b);
int wstrcmpc(const WChar* a, const WChar* b, bool caseSensitive);
int wstrncmpASCII(const WChar* a, const char* ascii, int n);
int wstrcmpcASCII(const WChar* a, const char* ascii, bool caseSensitive);

struct WCharTraits
{
    static WChar toUpper(WChar unit);
    static WChar toLower(WChar unit);
    static bool isCharEqualNoCase(WChar a, WChar b) { return toUpper(a) == toUpper(b); }
};

} // namespace KV::GP

template <>
struct std::hash<KV::GP::String>
{
    std::size_t operator()(const KV::GP::String& s) const noexcept
    {
        return std::hash<std::u16string>{}(s.units());
    }
};
