/*
 * Tests the String class and the free functions beside it: UTF-8 and UTF-16 conversion in both
 * directions, ASCII widening and narrowing, editing, case mapping, number parsing, concatenation
 * and comparison. A PrintTo overload makes gtest show String values as UTF-8 in failure messages.
 * The conversion tests push one shared table through every conversion entry point (StringUTF8,
 * StringCF, wstrToUTF8, toUTF8, CFString). They then check views cut at every prefix, agreement
 * with glibc iconv on randomly corrupted input, and random round trips. The editing tests check
 * that each mutator returns the same object and treats counts past the end as reaching the end,
 * without failing.
 */
#include "gp/src/Strings/String.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace KV::GP {
// Readable failure messages: the text as UTF-8, or its units in hexadecimal when it has none.
void PrintTo(const String& s, std::ostream* os)
{
    // toUTF8 returns the empty string for text it cannot encode, so an empty result for a
    // non-empty String means invalid UTF-16; the raw units are printed instead.
    const std::string utf8 = s.toUTF8();
    if (!utf8.empty() || s.empty()) {
        *os << '"' << utf8 << '"';
        return;
    }
    // Each unit is printed in hexadecimal followed by a space, e.g. a lone high surrogate 0xD800
    // prints as "d800 ".
    for (const WChar unit : s.units())
        *os << std::hex << unsigned(unit) << ' ';
}
} // namespace KV::GP

using namespace KV::GP;

namespace {

// Extracts the raw UTF-16 units so that results compare directly with std::u16string literals.
std::u16string units(const String& s)
{
    return s.units();
}

// ---------------------------------------------------------------------------------------
// Conversions between UTF-8 and UTF-16, both ways, in one table.

enum class eDir
{
    eBoth,     // utf8 <-> utf16 are each other's conversion
    eBadUTF8,  // utf8 must decode to the empty text
    eBadUTF16, // utf16 must encode to the empty text
};

// One table row: name goes to SCOPED_TRACE, and dir says which fields count; in the bad rows the
// field that is not converted from is left empty and is not compared.
struct tConversion
{
    const char* name;
    std::string utf8;
    std::u16string utf16;
    eDir dir;
};

const std::string kLongAscii = "The quick brown fox jumps over the lazy dog"; // > 16 bytes: vector path

// The eBoth rows cover each UTF-8 length boundary and the code points next to the surrogate block.
// The eBadUTF8 rows hold malformed byte sequences, and the eBadUTF16 rows hold unpaired or
// misordered surrogates. Several rows put kLongAscii before the fault or the non-ASCII text, so
// the long ASCII run and whatever follows it are both exercised.
const std::vector<tConversion> kConversions = {
    {"empty", "", u"", eDir::eBoth},
    {"ascii", "Direct Thru", u"Direct Thru", eDir::eBoth},
    {"long ascii", kLongAscii, u"The quick brown fox jumps over the lazy dog", eDir::eBoth},
    {"U+0080", "\xC2\x80", u"\u0080", eDir::eBoth},
    {"U+00E9", "\xC3\xA9", u"\u00E9", eDir::eBoth},
    {"U+07FF", "\xDF\xBF", u"\u07FF", eDir::eBoth},
    {"U+0800", "\xE0\xA0\x80", u"\u0800", eDir::eBoth},
    {"U+D7FF", "\xED\x9F\xBF", u"\uD7FF", eDir::eBoth},
    {"U+E000", "\xEE\x80\x80", u"\uE000", eDir::eBoth},
    {"U+FFFF", "\xEF\xBF\xBF", std::u16string(1, char16_t(0xFFFF)), eDir::eBoth},
    {"U+10000", "\xF0\x90\x80\x80", u"\U00010000", eDir::eBoth},
    {"U+1F600", "\xF0\x9F\x98\x80", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, eDir::eBoth},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", eDir::eBoth},
    {"ascii run then accent", kLongAscii + "\xC3\xA9", u"The quick brown fox jumps over the lazy dog\u00E9",
     eDir::eBoth},
    {"mixed scripts",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
     "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80 and a long ASCII tail after them",
     u"Grüße Привет 你好 \U0001F600 and a long ASCII tail after them", eDir::eBoth},

    {"overlong 2-byte C0", "\xC0\x80", u"", eDir::eBadUTF8},
    {"overlong 2-byte C1", "\xC1\xBF", u"", eDir::eBadUTF8},
    {"overlong 3-byte", "\xE0\x80\x80", u"", eDir::eBadUTF8},
    {"overlong 3-byte max", "\xE0\x9F\xBF", u"", eDir::eBadUTF8},
    {"overlong 4-byte", "\xF0\x8F\xBF\xBF", u"", eDir::eBadUTF8},
    {"encoded high surrogate", "\xED\xA0\x80", u"", eDir::eBadUTF8},
    {"encoded low surrogate", "\xED\xBF\xBF", u"", eDir::eBadUTF8},
    {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", u"", eDir::eBadUTF8},
    {"truncated 2-byte", "ab\xC3", u"", eDir::eBadUTF8},
    {"truncated 3-byte", "\xE2\x82", u"", eDir::eBadUTF8},
    {"truncated 4-byte", "\xF0\x9F\x98", u"", eDir::eBadUTF8},
    {"lone continuation", "a\x80z", u"", eDir::eBadUTF8},
    {"ASCII where continuation due", "\xC3\x41", u"", eDir::eBadUTF8},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"", eDir::eBadUTF8},
    {"lead F5", "\xF5\x80\x80\x80", u"", eDir::eBadUTF8},
    {"byte FF", "\xFF", u"", eDir::eBadUTF8},
    {"invalid after vector block", kLongAscii + "\xE0\x80\x80" + kLongAscii, u"", eDir::eBadUTF8},
    {"truncated at the very end of a long text", kLongAscii + kLongAscii + "\xF0\x9F", u"", eDir::eBadUTF8},

    {"lone high surrogate at end", "", u"ab\xD800", eDir::eBadUTF16},
    {"high surrogate before ASCII", "", std::u16string{0xD83D, u'A'}, eDir::eBadUTF16},
    {"lone low surrogate", "", std::u16string{u'x', 0xDE00}, eDir::eBadUTF16},
    {"reversed pair", "", std::u16string{0xDE00, 0xD83D}, eDir::eBadUTF16},
    {"two low surrogates", "", std::u16string{0xDE00, 0xDE00}, eDir::eBadUTF16},
    {"two high surrogates", "", std::u16string{0xD83D, 0xD83D}, eDir::eBadUTF16},
    {"lone surrogate after vector block", "",
     u"The quick brown fox jumps over the lazy dog" + std::u16string(1, 0xDC00) + u"tail text long enough",
     eDir::eBadUTF16},
};

// Each row goes through every entry point: StringUTF8 and StringCF for decoding, and wstrToUTF8,
// String::toUTF8 and CFString for encoding.
TEST(StringConversion, TableBothWays)
{
    for (const tConversion& c : kConversions) {
        // SCOPED_TRACE attaches the row name to any failure raised in this iteration.
        SCOPED_TRACE(c.name);
        switch (c.dir) {
        case eDir::eBoth:
            EXPECT_EQ(units(StringUTF8(c.utf8)), c.utf16);
            EXPECT_EQ(units(StringCF(c.utf8)), c.utf16);
            EXPECT_EQ(wstrToUTF8(String(c.utf16)), c.utf8);
            EXPECT_EQ(String(c.utf16).toUTF8(), c.utf8);
            EXPECT_EQ(CFString(String(c.utf16)).get(), c.utf8);
            break;
        case eDir::eBadUTF8:
            // A bad-UTF-8 row checks only decoding, because its utf16 field is empty and has no
            // meaning.
            EXPECT_TRUE(StringUTF8(c.utf8).empty());
            EXPECT_TRUE(StringCF(c.utf8).empty());
            break;
        case eDir::eBadUTF16:
            // Invalid UTF-16 must give an empty std::string from all three encoders, never the
            // valid prefix before the fault.
            EXPECT_EQ(wstrToUTF8(String(c.utf16)), "");
            EXPECT_EQ(String(c.utf16).toUTF8(), "");
            EXPECT_EQ(CFString(String(c.utf16)).get(), "");
            break;
        }
    }
}

// Every prefix of a mixed text, taken as a view into the larger buffer: a prefix that ends
// on a character boundary decodes to exactly that prefix (nothing past the view is read);
// one that ends inside a sequence is invalid and gives the empty text.
TEST(StringConversion, EveryPrefixOfAViewReadsOnlyItsLength)
{
    // Multibyte sequences of several lengths sit between long ASCII runs, so the prefixes below
    // end inside sequences of each length.
    const std::string text =
        "Caf\xC3\xA9 " + kLongAscii + " \xD0\x96\xE4\xB8\xAD\xF0\x9F\x8E\xA7" + kLongAscii + "\xC3\xA9\xC3\xA9";
    // An exact-size heap copy without a terminating 0, so that the sanitizer build catches
    // any read past the end of the view.
    const std::vector<char> buffer(text.begin(), text.end());
    // n runs up to and including the full size, so the empty view and the whole buffer are both
    // tested.
    for (std::size_t n = 0; n <= buffer.size(); ++n) {
        SCOPED_TRACE(n);
        const String decoded = StringUTF8(CharSequence<char>(buffer.data(), n));
        // A cut lies on a boundary when it is at the end or the next byte is not a continuation
        // byte (top two bits 10). Cutting between the two bytes of a 2-byte sequence leaves a
        // continuation byte at buffer[n], so that prefix must decode to empty.
        const bool boundary = n == buffer.size() || (static_cast<unsigned char>(buffer[n]) & 0xC0) != 0x80;
        if (boundary)
            EXPECT_EQ(decoded.toUTF8(), text.substr(0, n));
        else
            EXPECT_TRUE(decoded.empty());
    }
}

TEST(StringConversion, Utf8StopsAtZeroByteInsideView)
{
    const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
    // The view length is 5, but decoding ends at the 0 byte, so only the units before it appear.
    EXPECT_EQ(units(StringUTF8(CharSequence<char>(bytes, sizeof bytes))), u"ab");
    // Whatever follows the 0 is not looked at, not even for validity.
    const char bad[] = {'o', 'k', '\0', '\xFF'};
    EXPECT_EQ(units(StringUTF8(CharSequence<char>(bad, sizeof bad))), u"ok");
    // A null pointer with a non-zero length yields the empty text rather than being read.
    EXPECT_TRUE(StringUTF8(CharSequence<char>(nullptr, 5)).empty());
}

// glibc's iconv as an independent judge: random corruptions of a valid text must be
// accepted or refused exactly as iconv does, and give the same units when accepted.
TEST(StringConversion, AgreesWithIconvOnCorruptedText)
{
    // The base text is valid UTF-8 with multibyte sequences on both sides of long ASCII runs, so
    // an edit can land inside a sequence or inside an ASCII block.
    const std::string base = "Gr\xC3\xBC\xC3\x9F"
                             "e " +
                             kLongAscii + " \xD0\x9F\xD1\x80\xE4\xBD\xA0\xF0\x9F\x98\x80" + kLongAscii;
    // The target is little-endian UTF-16, which is why the output bytes are joined into units low
    // byte first further down.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // With a fixed seed every run tries the same corruptions, so a failure reproduces from the
    // round number in the trace.
    std::mt19937 rng(1234);
    // Each edit writes one byte from this set at a random position.
    const unsigned char interesting[] = {0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0,
                                         0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x90, 0x8F, 'A'};
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        // One to three bytes are overwritten per round; the positions may repeat.
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e)
            text[rng() % text.size()] = static_cast<char>(interesting[rng() % sizeof interesting]);

        // Each input byte yields at most one 2-byte UTF-16 unit, so twice the input size plus
        // slack is always enough output room.
        std::vector<char> out(text.size() * 2 + 8);
        char* in = text.data();
        std::size_t inLeft = text.size();
        char* o = out.data();
        std::size_t outLeft = out.size();
        // Calling iconv with all null arguments resets its conversion state, so a failed earlier
        // round cannot affect this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Acceptance needs both a non-error return and every input byte consumed.
        const bool iconvOk = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
        // expected stays empty when iconv refuses, which matches the empty text StringCF must give
        // for invalid input.
        std::u16string expected;
        if (iconvOk)
            for (const char* p = out.data(); p < o; p += 2)
                expected.push_back(
                    static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));

        SCOPED_TRACE(round);
        EXPECT_EQ(units(StringCF(text)), expected);
    }
    iconv_close(cd);
}

// Random texts of all character classes survive UTF-32 -> UTF-16 -> UTF-8 -> UTF-16.
TEST(StringConversion, RandomTextsRoundTrip)
{
    std::mt19937 rng(99);
    // The ASCII range is listed three times, so about three picks in seven are ASCII. The other
    // ranges give 2-byte, 3-byte (below and above the surrogate block) and 4-byte UTF-8 forms, and
    // surrogate code points are never drawn.
    const std::pair<char32_t, char32_t> ranges[] = {{0x20, 0x7E},       {0x20, 0x7E},    {0x20, 0x7E},
                                                    {0x80, 0x7FF},      {0x800, 0xD7FF}, {0xE000, 0xFFFF},
                                                    {0x10000, 0x10FFFF}};
    for (int round = 0; round < 300; ++round) {
        std::u32string cps;
        // Lengths run from 0 to 79 code points, so empty texts occur too.
        const std::size_t length = rng() % 80;
        for (std::size_t i = 0; i < length; ++i) {
            const auto& r = ranges[rng() % std::size(ranges)];
            cps.push_back(r.first + rng() % (r.second - r.first + 1));
        }
        String s;
        s.appendWideString(cps.c_str(), cps.size());
        // One unit per code point up to 0xFFFF and two (a surrogate pair) above it; e.g. 'a'
        // followed by U+1F600 gives 3 units.
        std::size_t expectedUnits = 0;
        for (char32_t cp : cps)
            expectedUnits += cp > 0xFFFF ? 2 : 1;
        ASSERT_EQ(s.length(), expectedUnits);
        const std::string utf8 = s.toUTF8();
        // An empty UTF-8 result is correct only for an empty input; otherwise toUTF8 has refused
        // text that String itself produced.
        ASSERT_FALSE(utf8.empty() && !cps.empty());
        EXPECT_EQ(StringUTF8(utf8), s);
    }
}

TEST(StringConversion, AsciiWidensSignedAndKeepsZeroBytes)
{
    // Bytes are widened as signed char: 0xE9 becomes -23, which as a 16-bit unit is 0xFFE9, not
    // 0x00E9. Zero bytes are kept because the view carries its own length.
    EXPECT_EQ(units(StringASCII(std::string_view("\x41\xE9", 2))), (std::u16string{0x0041, 0xFFE9}));
    EXPECT_EQ(units(StringASCII(std::string_view("a\0b", 3))), std::u16string(u"a\0b", 3));
    EXPECT_TRUE(StringASCII(CharSequence<char>(nullptr, 3)).empty());

    // toAscii narrows only when every unit is a nonzero ASCII character; otherwise it returns the
    // empty string.
    EXPECT_EQ(String(u"abc").toAscii(), "abc");
    EXPECT_EQ(String(u"ab\u00E7").toAscii(), "");                     // all or nothing
    EXPECT_EQ(String(std::u16string_view(u"a\0b", 3)).toAscii(), ""); // 0 counts as non-ASCII
}

TEST(StringConversion, WideToUtf8CutsAtFirstZero)
{
    // wstrToUTF8 stops at the first 0 unit even inside a sized view, while String::toUTF8 encodes
    // the 0 and everything after it.
    EXPECT_EQ(wstrToUTF8(std::u16string_view(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(String(std::u16string_view(u"ab\0cd", 5)).toUTF8(), std::string("ab\0cd", 5));
    EXPECT_EQ(wstrToUTF8(CharSequence<WChar>(nullptr, 4)), "");
}

// ---------------------------------------------------------------------------------------
// Construction and editing

TEST(String, ConstructorLengthAndNull)
{
    const WChar text[] = u"ab\0cd";
    EXPECT_EQ(units(String(text)), u"ab");                      // kNpos: up to the 0 unit
    EXPECT_EQ(units(String(text, 5)), std::u16string(text, 5)); // explicit length copies the 0
    // A null pointer gives the empty text whatever length is passed.
    EXPECT_TRUE(String(static_cast<const WChar*>(nullptr), 7).empty());
    EXPECT_TRUE(String(static_cast<const WChar*>(nullptr)).empty());
}

TEST(String, CopiesAreIndependentValues)
{
    // Changing the copy or the original must not affect the other; the map then checks that String
    // orders as a key, so byName begins at "a".
    String a(u"panel");
    String b = a;
    b.appendChar(u'!');
    // toLower returns the String itself so calls chain; removeFirst then drops the leading 'p'.
    a.toLower().removeFirst(1);
    EXPECT_EQ(units(a), u"anel");
    EXPECT_EQ(units(b), u"panel!");
    std::map<String, int> byName{{String(u"b"), 2}, {String(u"a"), 1}};
    EXPECT_EQ(byName.begin()->second, 1);
}

TEST(String, AppendChar)
{
    String s(u"x");
    // A char above 0x7F and a zero character of every width each append nothing, which leaves just
    // "x".
    s.appendChar(char(0xE9)).appendChar(WChar(0)).appendChar('\0').appendChar(char32_t(0));
    EXPECT_EQ(units(s), u"x");
    // A code point above 0xFFFF is appended as a surrogate pair.
    s.appendChar('y').appendChar(u'\u00E9').appendChar(U'\U0001F600');
    EXPECT_EQ(units(s), (std::u16string{u'x', u'y', 0x00E9, 0xD83D, 0xDE00}));
    // Code points that have no UTF-16 form append nothing.
    s.appendChar(char32_t(0xD800)).appendChar(char32_t(0x110000)).appendChar(static_cast<wchar_t>(0x1F3A7));
    // Of the three calls, only the wchar_t value 0x1F3A7 appends anything, as the pair 0xD83C
    // 0xDFA7; 0xD800 and 0x110000 are dropped.
    EXPECT_EQ(units(s), (std::u16string{u'x', u'y', 0x00E9, 0xD83D, 0xDE00, 0xD83C, 0xDFA7}));

    EXPECT_EQ(units(String(u"a") + WChar(0)), std::u16string(u"a\0", 2)); // operator+ keeps the 0
}

TEST(String, AppendWideStringIsAllOrNothing)
{
    // Each call appends its whole input or nothing: bad holds the lone low surrogate 0xDC00 and
    // tooHigh a value past U+10FFFF, so neither adds its 'o' or "ok", and the null pointer adds
    // nothing.
    String s(u"<");
    const char32_t good[] = U"\u00E9\U0001F600z";
    const char32_t bad[] = {U'o', U'k', 0xDC00, 0};
    const char32_t tooHigh[] = {U'o', 0x110000, 0};
    s.appendWideString(good).appendWideString(bad).appendWideString(tooHigh).appendWideString(
        static_cast<const char32_t*>(nullptr));
    EXPECT_EQ(units(s), u"<\u00E9\U0001F600z");
    // The explicit length 1 limits the wchar_t input to its first character, so only 'w' is added.
    s.appendWideString(L"w\U0001F600", 1);
    EXPECT_EQ(units(s), u"<\u00E9\U0001F600zw");
}

TEST(String, CropAndRemove)
{
    struct tCase
    {
        const char* op;
        std::size_t n;
        std::u16string expected;
    };
    // Every case starts from "abcd". Counts past the length act as the whole length: cropFirst 99
    // keeps everything, and removeFirst kNpos or removeLast 5 empty the text.
    const tCase cases[] = {
        {"cropFirst", 0, u""},      {"cropFirst", 2, u"ab"}, {"cropFirst", 4, u"abcd"},   {"cropFirst", 99, u"abcd"},
        {"removeFirst", 1, u"bcd"}, {"removeFirst", 4, u""}, {"removeFirst", kNpos, u""}, {"removeLast", 1, u"abc"},
        {"removeLast", 4, u""},     {"removeLast", 5, u""},  {"removeLast", 0, u"abcd"},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.n));
        String s(u"abcd");
        const std::string op = c.op;
        // The member is picked by name, and each must return a reference to the same String, which
        // the next line checks.
        String& r = op == "cropFirst" ? s.cropFirst(c.n) : op == "removeFirst" ? s.removeFirst(c.n) : s.removeLast(c.n);
        EXPECT_EQ(&r, &s);
        EXPECT_EQ(units(s), c.expected);
    }
}

// Under the "C" conventions only ASCII letters have case; surrogates are never touched.
TEST(String, CaseMappingIsAsciiOnly)
{
    // The ASCII letter bounds and their neighbours '@', '[', '`' and '{' probe the edges of the
    // letter ranges; the non-ASCII letters and the surrogate pair must pass through unchanged.
    const std::u16string mixed = u"AZaz@[`{ \u00C9\u00E9\u0416 \U0001F600 QX";
    String s(mixed);
    s.toLower();
    EXPECT_EQ(units(s), u"azaz@[`{ \u00C9\u00E9\u0416 \U0001F600 qx");

    String range(u"ABCDEF");
    // toLowerRange(start, count) lowers count units from start, so (1, 2) lowers only "BC".
    EXPECT_EQ(units(String(range).toLowerRange(1, 2)), u"AbcDEF");
    EXPECT_EQ(units(String(range).toLowerRange(4, kNpos)), u"ABCDef"); // no overflow of start + count
    // A start at or past the length changes nothing and is not an error.
    EXPECT_EQ(units(String(range).toLowerRange(6, 3)), u"ABCDEF");
    EXPECT_EQ(units(String(range).toLowerRange(99, 1)), u"ABCDEF");

    // WCharTraits maps single units with the same ASCII-only rule.
    EXPECT_EQ(WCharTraits::toUpper(u'q'), u'Q');
    EXPECT_EQ(WCharTraits::toUpper(u'\u00E9'), u'\u00E9');
    EXPECT_EQ(WCharTraits::toUpper(0xD83D), 0xD83D);
    EXPECT_TRUE(WCharTraits::isCharEqualNoCase(u'k', u'K'));
    EXPECT_FALSE(WCharTraits::isCharEqualNoCase(u'\u00E9', u'\u00C9'));
    EXPECT_FALSE(WCharTraits::isCharEqualNoCase(0xD800, 0xDC00)); // different surrogates stay different
}

TEST(String, AppendHex)
{
    // appendHex writes exactly the given number of uppercase digits. It pads with leading zeros
    // and keeps only the low digits, e.g. 0xABC with 2 digits gives "BC". Zero digits append
    // nothing.
    EXPECT_EQ(units(String().appendHex(0xBEEF, 4)), u"BEEF");
    EXPECT_EQ(units(String().appendHex(0x1F, 4)), u"001F");
    EXPECT_EQ(units(String().appendHex(0xABC, 2)), u"BC");
    // Width 10 for a 32-bit value adds two leading zeros after the existing "x".
    EXPECT_EQ(units(String(u"x").appendHex(0x12345678, 10)), u"x0012345678");
    EXPECT_EQ(units(String().appendHex(0xFFFFFFFF, 0)), u"");
}

TEST(String, GetUnsigned)
{
    struct tCase
    {
        std::u16string text;
        std::size_t start;
        unsigned expectedValue;
        std::size_t expectedResult;
    };
    // getUnsigned(value, start) skips spaces, tabs and a '+' from start and returns the index just
    // past the last digit, e.g. "id<12>" from 3 gives 12 and index 5. It returns kNpos when no
    // digits follow, when start is at or past the end, or when the value exceeds 32 bits.
    const tCase cases[] = {
        {u"42abc", 0, 42, 2},      {u" 7", 0, 7, 2},      {u"id<12>", 3, 12, 5},
        {u"a \t 9", 1, 9, 5},      {u"+3", 0, 3, 2},      {u"4294967295", 0, 4294967295u, 10},
        {u"x", 0, 0, kNpos},       {u"12", 5, 0, kNpos},  {u"12", 2, 0, kNpos},
        {u"", 0, 0, kNpos},        {u"   ", 0, 0, kNpos}, {u"4294967296", 0, 0, kNpos}, // overflow
        {u"-5", 0, 0, kNpos},      // no wrap-around to a huge value
        {u"\u00E91", 1, 0, kNpos}, // non-ASCII anywhere makes the text unreadable
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(String(c.text).toUTF8() + " @" + std::to_string(c.start));
        // 777 is a sentinel: every case, the failing ones too, must overwrite it, and a failure
        // must leave value at 0.
        unsigned value = 777;
        EXPECT_EQ(String(c.text).getUnsigned(value, c.start), c.expectedResult);
        EXPECT_EQ(value, c.expectedValue);
    }
}

TEST(String, Concatenation)
{
    // The operand can be a String, a WChar pointer or a single WChar, on either side; a null
    // pointer counts as empty.
    const String a(u"ab");
    EXPECT_EQ(units(a + String(u"cd")), u"abcd");
    EXPECT_EQ(units(a + u"cd"), u"abcd");
    EXPECT_EQ(units(u"cd" + a), u"cdab");
    EXPECT_EQ(units(static_cast<const WChar*>(nullptr) + a), u"ab");
    EXPECT_EQ(units(a + static_cast<const WChar*>(nullptr)), u"ab");
    EXPECT_EQ(units(a + u'c'), u"abc");
}

TEST(String, PascalString)
{
    unsigned char out[256];
    // setPascalString writes a length byte and then the characters.
    setPascalString("abc", out);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(std::memcmp(out + 1, "abc", 3), 0);
    const std::string longText(300, 'z');
    // Text longer than 255 bytes is cut to 255, the most a length byte can hold, so out[255] is
    // the last 'z' copied.
    setPascalString(longText.c_str(), out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[255], 'z');
    // A null source gives length 0.
    setPascalString(nullptr, out);
    EXPECT_EQ(out[0], 0);
}

// ---------------------------------------------------------------------------------------
// Comparison functions

int sign(int v)
{
    // Reduces a comparison result to -1, 0 or 1, for functions whose results are only checked for
    // sign.
    return (v > 0) - (v < 0);
}

TEST(StringCompare, WideComparisons)
{
    // wstrcmp returns the difference of the first differing units, e.g. 'c' - 'd' = -1. A shorter
    // string compares its terminating 0 against the next unit, giving -'c' for "ab" against "abc".
    EXPECT_EQ(wstrcmp(u"abc", u"abc"), 0);
    EXPECT_EQ(wstrcmp(u"abc", u"abd"), -1);
    EXPECT_EQ(wstrcmp(u"ab", u"abc"), -int(u'c'));
    EXPECT_GT(wstrcmp(u"\uFFFF", u"a"), 0); // units compare unsigned
    // A null pointer compares equal to the empty string.
    EXPECT_EQ(wstrcmp(nullptr, u""), 0);

    // The third argument turns on case-sensitive comparison, and the result is -1, 0 or 1 rather
    // than a difference: 'T' against 't' gives -1, not -32.
    EXPECT_EQ(wstrcmpc(u"Thru", u"thru", false), 0);
    EXPECT_EQ(wstrcmpc(u"Thru", u"thru", true), -1);
    EXPECT_EQ(wstrcmpc(u"b", u"A", false), 1);
    EXPECT_EQ(wstrcmpc(u"abc", u"ABCD", false), -1);
    EXPECT_EQ(wstrcmpc(u"\u00E9", u"\u00C9", false), 1); // no case outside ASCII
    // A null second string orders before a non-empty first one.
    EXPECT_EQ(wstrcmpc(u"pdf", nullptr, false), 1);
}

TEST(StringCompare, AsciiComparisons)
{
    // Compares at most n units against a char string and returns the difference of the first
    // differing characters; an n of 0 or below compares nothing and gives 0.
    EXPECT_EQ(wstrncmpASCII(u"abcdef", "abcxyz", 3), 0);
    EXPECT_EQ(wstrncmpASCII(u"abcdef", "abd", 3), 'c' - 'd');
    EXPECT_EQ(wstrncmpASCII(u"ab", "ab", 10), 0);
    EXPECT_EQ(wstrncmpASCII(u"ab", "abc", 10), -'c');
    EXPECT_EQ(wstrncmpASCII(u"x", "y", 0), 0);
    EXPECT_EQ(wstrncmpASCII(u"x", "y", -4), 0);

    // Case-sensitive mismatches return the unit difference, e.g. 'A' - 'a' = -32.
    EXPECT_EQ(wstrcmpcASCII(u"ABC", "abc", false), 0);
    EXPECT_NE(wstrcmpcASCII(u"ABC", "abc", true), 0);
    EXPECT_EQ(wstrcmpcASCII(u"ABC", "abc", true), 'A' - 'a');
    EXPECT_EQ(wstrcmpcASCII(u"caf\u00E9", "cafe", false), 1);
    EXPECT_EQ(wstrcmpcASCII(u"caf\u00E9", "zzzz", true), 1);
    EXPECT_EQ(wstrcmpcASCII(u"\u00C9", "", false), 1);
    // For a length mismatch, only the sign of the result is checked.
    EXPECT_EQ(sign(wstrcmpcASCII(u"ab", "abc", false)), -1);
    EXPECT_EQ(sign(wstrcmpcASCII(u"abc", "ab", false)), 1);
}

} // namespace
