// Fitting texts into a pixel width: the modes as a table over a monospaced measure (every
// unit, the ellipsis too, 10 pixels wide), then the same rules with DejaVu Sans.

#include "tests/uia/FontTestSupport.h"

#include "uia/src/Text/StringCropper.h"

#include <algorithm>

namespace KV::UIA::Test {
namespace {

class CropStringFont : public FontFixture
{};

int monoWidth(GP::CharSequence<GP::WChar> text)
{
    const std::u16string_view v = text.view();
    return 10 * int(v.substr(0, v.find(u'\n')).size());
}

int monoPos(GP::CharSequence<GP::WChar> text, int x)
{
    return std::clamp(x / 10, 0, int(text.view().size()));
}

std::string utf8(const GP::String& s)
{
    return s.toUTF8();
}

TEST(CropString, ModesAsATable)
{
    StringCropper::clearAliases();
    struct tCase
    {
        unsigned mode;
        std::u16string text;
        int width;
        std::u16string expected;
    };
    const tCase cases[] = {
        // No cropping: the text as given, whatever the width; the clip cuts it when drawn.
        {StringCropper::kModeNone, u"Direct Thru", 30, u"Direct Thru"},
        {StringCropper::kModeNone, u"", 30, u""},
        {42, u"Direct Thru", 30, u"Direct Thru"}, // unknown modes crop nothing
        // At the end.
        {StringCropper::kModeAppend, u"Direct Thru", 110, u"Direct Thru"},
        {StringCropper::kModeAppend, u"Direct Thru", 109, u"Direct Th…"},
        {StringCropper::kModeAppend, u"Direct Thru", 80, u"Direct…"}, // no space before "…"
        {StringCropper::kModeAppend, u"Direct Thru", 10, u"…"},
        {StringCropper::kModeAppend, u"Direct Thru", 9, u""},
        {StringCropper::kModeAppend, u"", 0, u""},
        {StringCropper::kModeAppend, u"ab\U0001D11Ecd", 40, u"ab…"}, // never half a pair
        // At the start.
        {StringCropper::kModePrepend, u"Direct Thru", 60, u"…Thru"},
        {StringCropper::kModePrepend, u"Direct Thru", 50, u"…Thru"},
        {StringCropper::kModePrepend, u"Direct Thru", 40, u"…hru"},
        {StringCropper::kModePrepend, u"Direct Thru", 5, u""},
        // In the middle, the head keeping the odd character.
        {StringCropper::kModeShrink, u"Corvid Deck", 110, u"Corvid Deck"},
        {StringCropper::kModeShrink, u"Corvid Deck", 100, u"Corvi…Deck"},
        {StringCropper::kModeShrink, u"Corvid Deck", 60, u"Cor…ck"},
        {StringCropper::kModeShrink, u"Corvid Deck", 20, u"C…"},
        {StringCropper::kModeShrink, u"Corvid Deck", 10, u"…"},
        // Paths: folders fold from the left, then the name alone, then the name shrinks.
        {StringCropper::kModeFileName, u"/home/u/Music/Sets/live.wav", 270, u"/home/u/Music/Sets/live.wav"},
        {StringCropper::kModeFileName, u"/home/u/Music/Sets/live.wav", 260, u"/home/…/Sets/live.wav"},
        {StringCropper::kModeFileName, u"/home/u/Music/Sets/live.wav", 200, u"/home/…/live.wav"},
        {StringCropper::kModeFileName, u"/home/u/Music/Sets/live.wav", 150, u"…/live.wav"},
        {StringCropper::kModeFileName + 3, u"/home/u/Music/Sets/live.wav", 100, u"…/live.wav"},
        {StringCropper::kModeFileName, u"/home/u/Music/Sets/live.wav", 50, u"li…av"},
        {StringCropper::kModeFileName, u"live-at-home.wav", 50, u"li…av"},
    };
    for (const tCase& c : cases) {
        StringCropper cropper;
        cropper.setMode(c.mode);
        const GP::String result = cropper.cropString(c.text, c.width, monoWidth, monoPos);
        EXPECT_EQ(utf8(result), utf8(GP::String(c.expected)))
            << "mode " << c.mode << " width " << c.width << " text " << utf8(GP::String(c.text));
        // What painting relies on to skip the cropper: a mode that crops nothing says so.
        if (cropper.cropsText()) {
            EXPECT_LE(monoWidth(result), std::max(c.width, 0));
        } else {
            EXPECT_EQ(utf8(result), utf8(GP::String(c.text)));
        }
    }
}

TEST(CropString, FileNameModeUsesFolderAliases)
{
    StringCropper::clearAliases();
    StringCropper::addAlias(GP::String(u"/home/u/"), GP::String(u"~"));
    StringCropper::addAlias(GP::String(u"/home/u/Music"), GP::String(u"♪"));
    StringCropper cropper;
    cropper.setMode(StringCropper::kModeFileName);
    // The longest matching folder wins, and only whole folder names match.
    EXPECT_EQ(utf8(cropper.cropString(u"/home/u/Music/Sets/live.wav", 150, monoWidth, monoPos)), "♪/Sets/live.wav");
    EXPECT_EQ(utf8(cropper.cropString(u"/home/u/Musical/live.wav", 200, monoWidth, monoPos)), "~/Musical/live.wav");
    EXPECT_EQ(utf8(cropper.cropString(u"/home/uv/live.wav", 160, monoWidth, monoPos)), "/home/…/live.wav");
    StringCropper::clearAliases();
}

TEST_F(CropStringFont, CroppedTextsFitWithDejaVuSans)
{
    Font font;
    ASSERT_TRUE(load(font, 12));
    const std::u16string text = u"Corvid Deck — Direct Thru on inputs 1/2 and 3/4";
    const int full = font.getStringWidth(text);
    StringCropper cropper;
    EXPECT_EQ(cropper.cropString(text, font, 20).units(), text) << "mode 0 leaves it to the clip";

    for (unsigned mode : {1u, 2u, 7u}) {
        cropper.setMode(mode);
        for (int width = 0; width <= full + 5; width += 7) {
            const GP::String result = cropper.cropString(text, font, width);
            EXPECT_LE(font.getStringWidth(result), width) << "mode " << mode << " width " << width;
            if (width >= full) {
                EXPECT_EQ(result.units(), text);
            } else if (width >= font.getCharWidth(StringCropper::kEllipsis) + 40) {
                EXPECT_NE(result.units().find(StringCropper::kEllipsis), std::u16string::npos);
            }
        }
    }
    // The widest cut is used: one more character would not fit.
    cropper.setMode(StringCropper::kModeAppend);
    const GP::String cut = cropper.cropString(text, font, 100);
    std::size_t more = cut.length(); // the kept prefix plus one character, spaces skipped
    while (more < text.size() && text[more - 1] == u' ')
        ++more;
    const std::u16string longer = text.substr(0, more) + StringCropper::kEllipsis;
    EXPECT_GT(font.getStringWidth(longer), 100);
}

} // namespace
} // namespace KV::UIA::Test
