#include "gp/src/Strings/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using namespace KV::GP;

namespace {

std::u16string fmt(const String& s)
{
    return s.units();
}

// The forms the program's messages use.
TEST(StringFormat, PositionalDirectives)
{
    EXPECT_EQ(fmt(formatMessage(u"application.internalclipboardformat.%1%", String(u"x\u00E9"))),
              u"application.internalclipboardformat.x\u00E9");
    EXPECT_EQ(fmt(formatMessage(u"%1% of %2% bytes", 512ull, 18446744073709551615ull)),
              u"512 of 18446744073709551615 bytes");
    EXPECT_EQ(fmt(formatMessage(u"%2%-%1%-%2%", 1ull, 2ull)), u"2-1-2");
    EXPECT_EQ(fmt(formatMessage(u"100%% %1%", u"done")), u"100% done");
    EXPECT_EQ(fmt(formatMessage(u"no arguments")), u"no arguments");
    EXPECT_EQ(fmt(formatMessage(u"%1$s=%1$x", 255)), u"255=ff");
}

TEST(StringFormat, PrintfDirectives)
{
    EXPECT_EQ(fmt(formatMessage(u"%d", -42)), u"-42");
    EXPECT_EQ(fmt(formatMessage(u"%d|%s", INT_MIN, LLONG_MIN)), u"-2147483648|-9223372036854775808");
    EXPECT_EQ(fmt(formatMessage(u"%x %X %#x %o %#o", 0xBEEFu, 0xBEEFu, 255u, 8u, 8u)), u"beef BEEF 0xff 10 010");
    EXPECT_EQ(fmt(formatMessage(u"%x %lx", -1, std::int64_t(-1))), u"ffffffff ffffffffffffffff");
    EXPECT_EQ(fmt(formatMessage(u"[%5d][%-5d][%05d][%+d][% d]", 42, 42, -42, 7, 7)), u"[   42][42   ][-0042][+7][ 7]");
    EXPECT_EQ(fmt(formatMessage(u"[%#06x]", 0x2Au)), u"[0x002a]");
    EXPECT_EQ(fmt(formatMessage(u"[%6s][%-6s][%.2s]", u"ab", String(u"ab"), u"abcdef")), u"[    ab][ab    ][ab]");
    EXPECT_EQ(fmt(formatMessage(u"%d %s", String(u"text"), 5ull)), u"text 5"); // the type only picks a base
    EXPECT_EQ(fmt(formatMessage(u"%c%c", u'\u00E9', 65)), u"\u00E96");         // "c" keeps the first character
    EXPECT_EQ(fmt(formatMessage(u"%s %s", true, u'Z')), u"1 Z");
}

// Broken format texts and argument counts give nothing instead of throwing or printing half.
TEST(StringFormat, MismatchesGiveEmptyText)
{
    EXPECT_TRUE(formatMessage(u"%1% %2%", 1).empty());   // too few
    EXPECT_TRUE(formatMessage(u"%1%", 1, 2).empty());    // too many
    EXPECT_TRUE(formatMessage(u"%2%", 1).empty());       // Boost needs argument 1 fed as well
    EXPECT_TRUE(formatMessage(u"%1% %s", 1, 2).empty()); // positional and sequential mixed
    EXPECT_TRUE(formatMessage(u"50%", 1).empty());       // lone '%' at the end
    EXPECT_TRUE(formatMessage(u"%y", 1).empty());        // unknown type
    EXPECT_TRUE(formatMessage(u"%0%", 1).empty());       // there is no argument 0
    EXPECT_TRUE(formatMessage(static_cast<const WChar*>(nullptr), 1).empty());
}

TEST(StringFormat, LocaleIsClassicAndShared)
{
    EXPECT_EQ(&Format::getLocale(), &Format::getLocale());
    EXPECT_EQ(Format::getLocale(), std::locale::classic());
}

} // namespace
