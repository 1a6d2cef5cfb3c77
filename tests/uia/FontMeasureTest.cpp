// Loading fonts, their metrics and text measuring, against FreeType's own view of the same
// DejaVu Sans file.

#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/uia/FontTestSupport.h"

#include "gp/src/Storage/FileStream.h"
#include "gp/src/Storage/MemoryStream.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace KV::UIA::Test {
namespace {

// Builds the UTF-16 units the Font under test takes from the same UTF-32 text that ReferenceFace
// measures, so both sides see one string. The conversion goes through GP::String, as a caller's
// text would.
std::u16string utf16(std::u32string_view text)
{
    GP::String s;
    s.appendWideString(text.data(), text.size());
    return s.units();
}

// A bitmap-only font (one 8-pixel strike): FreeType reports 0 units per em and no box.
constexpr const char* kBitmapFont = R"(STARTFONT 2.1
FONT -test-tiny-medium-r-normal--8-80-75-75-c-60-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 6 8 0 -2
STARTPROPERTIES 4
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
FONT_ASCENT 6
FONT_DESCENT 2
ENDPROPERTIES
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 750 0
DWIDTH 6 0
BBX 6 8 0 -2
BITMAP
00
30
48
84
FC
84
84
00
ENDCHAR
STARTCHAR question
ENCODING 63
SWIDTH 750 0
DWIDTH 6 0
BBX 6 8 0 -2
BITMAP
78
84
08
10
10
00
10
00
ENDCHAR
ENDFONT
)";

// Adds nothing of its own: m_engine, load and fontsFolder all come from FontFixture, so every test
// here shares that setup.
class FontMeasure : public FontFixture
{};

// Widths must match FreeType's summed advances exactly, with no tolerance. They are checked at
// four pixel sizes over narrow, wide, digit, punctuation and accented texts, so any difference in
// how advances are rounded or added up shows at some size.
TEST_F(FontMeasure, MeasuresLikeFreeTypeAdvancesSummed)
{
    const std::u32string texts[] = {U"Hello, World",    U"Corvid Deck",
                                    U"iiiiii",          U"WWWWWW",
                                    U"Direct Thru 1/2", U"\u00C4\u00D6\u00DC \u00E4\u00F6\u00FC \u00DF",
                                    U"0123456789"};
    // Each size gets a fresh Font and its own ReferenceFace, so nothing measured at one size
    // carries over to the next.
    for (int size : {9, 12, 17, 24}) {
        Font font;
        ASSERT_TRUE(load(font, size)) << size;
        const ReferenceFace reference("DejaVuSans.ttf", size);
        for (const std::u32string& text : texts) {
            const std::u16string units = utf16(text);
            EXPECT_EQ(font.getStringWidth(units), reference.width(text)) << "size " << size;
        }
    }
}

// Line height is the bounding box's full span scaled to the pixel size, and ascent is its top,
// both rounded to the nearest pixel. For example, a box from -500 to 1500 in a 2000-unit em gives
// a height of 12 and an ascent of 9 at size 12.
TEST_F(FontMeasure, LineHeightAndAscentComeFromTheBoundingBox)
{
    // The face is opened once at size 12 because bbox and units_per_EM are design values in font
    // units and do not change with pixel size.
    const ReferenceFace reference("DejaVuSans.ttf", 12);
    const FT_Face face = reference.face();
    for (int size : {9, 12, 17, 24}) {
        Font font;
        ASSERT_TRUE(load(font, size));
        const double height = double(size) * double(face->bbox.yMax - face->bbox.yMin) / face->units_per_EM;
        const double ascent = double(size) * double(face->bbox.yMax) / face->units_per_EM;
        EXPECT_EQ(font.getCharHeight(), int(std::nearbyint(height))) << size;
        EXPECT_EQ(font.getAscent(), int(std::nearbyint(ascent))) << size;
    }
    // The box covers every glyph, accents included: the line is taller than the pixel size
    // and the ascent lies inside it.
    Font font;
    ASSERT_TRUE(load(font, 12));
    EXPECT_GT(font.getCharHeight(), 12);
    EXPECT_GT(font.getAscent(), 0);
    EXPECT_LT(font.getAscent(), font.getCharHeight());
}

// Measuring ends at the first line feed, the first NUL, or after count units, whichever comes
// first. A count of 0 measures nothing, and -1 measures the whole string.
TEST_F(FontMeasure, WidthStopsAtLineFeedNulAndCount)
{
    Font font;
    ASSERT_TRUE(load(font, 12));
    const int ab = font.getStringWidth(u"ab");
    EXPECT_GT(ab, 0);
    EXPECT_EQ(font.getStringWidth(u"ab\ncd"), ab);
    EXPECT_EQ(font.getStringWidth(std::u16string_view(u"ab\0cd", 5)), ab);
    EXPECT_EQ(font.getStringWidth(u"abcd", 2), ab);
    // A count of 1 ends before the line feed, so the result is just the width of "a".
    EXPECT_EQ(font.getStringWidth(u"ab\ncd", 1), font.getStringWidth(u"a"));
    EXPECT_EQ(font.getStringWidth(u"abcd", 0), 0);
    EXPECT_EQ(font.getStringWidth(u"abcd", -1), font.getStringWidth(u"abcd"));
    EXPECT_EQ(font.getStringWidth(u""), 0);
    // A surrogate pair is one character: DejaVu Sans has no U+1D11E, so it shows one '?'.
    EXPECT_EQ(font.getStringWidth(u"a\U0001D11E"), font.getStringWidth(u"a?"));
}

// getCharPos returns the index of the character boundary for an x offset. With roundDown false, an
// offset in the right part of a character moves to the next index. So w-1 gives 0 when rounding
// down but 1 otherwise, offsets left of 0 give 0, and offsets past the end give the length, 3.
TEST_F(FontMeasure, CharPosFindsTheCharacterUnderAnOffset)
{
    Font font;
    ASSERT_TRUE(load(font, 24));
    const std::u16string text = u"Wil";
    const int w = font.getCharWidth('W'), i = font.getCharWidth('i'), l = font.getCharWidth('l');
    // 'i' must be wider than 3 pixels so that w+i-1 lies nearer the right edge of 'i' than its
    // left edge, which makes that case a real test of rounding up.
    ASSERT_GT(i, 3);
    struct tCase
    {
        int x;
        bool roundDown;
        int expected;
    };
    const tCase cases[] = {
        {-5, false, 0},       {0, true, 0},          {1, true, 0},
        {1, false, 0},        {w - 1, true, 0},      {w - 1, false, 1}, // nearer the right edge of 'W'
        {w, true, 1},         {w, false, 1},                            // exactly on the boundary: the second
        {w + 1, false, 1},    {w + i - 1, false, 2}, {w + i + l - 1, true, 2},
        {w + i + l, true, 3}, {10000, false, 3},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(font.getCharPos(text, c.x, c.roundDown), c.expected) << "x " << c.x << " down " << c.roundDown;
    // The line feed ends the measured line, so even a far offset stops at index 2 rather than the
    // string's length.
    EXPECT_EQ(font.getCharPos(u"ab\ncd", 10000, true), 2);
}

// The third argument of load is a resource id, and the bold flag picks the bold file for the same
// id. Bold must match DejaVu Sans Bold's own widths and differ from regular, which proves a
// different file was read.
TEST_F(FontMeasure, ResourceIdsAndFamiliesMapToBundleFiles)
{
    Font regular, bold, family, familyBold, unknownId;
    ASSERT_TRUE(load(regular, 12, 1));
    ASSERT_TRUE(load(bold, 12, 1, Font::kFlagBold));
    const ReferenceFace referenceBold("DejaVuSans-Bold.ttf", 12);
    EXPECT_EQ(bold.getStringWidth(u"Corvid Deck"), referenceBold.width(U"Corvid Deck"));
    EXPECT_NE(bold.getStringWidth(u"Corvid Deck"), regular.getStringWidth(u"Corvid Deck"));

    Font::CreateData data;
    data.strFileName = GP::String(u"Helvetica");
    data.nSize = 12;
    data.uFlags = Font::kFlagFamily;
    data.pEngine = &m_engine;
    // A family name is looked up by name rather than by id. Adding the bold flag to the family
    // picks the bold file, as the next check shows.
    ASSERT_TRUE(family.create(data)); // not shipped: substituted by DejaVu Sans
    EXPECT_EQ(family.getStringWidth(u"Corvid Deck"), regular.getStringWidth(u"Corvid Deck"));
    data.uFlags = Font::kFlagFamily | Font::kFlagBold;
    ASSERT_TRUE(familyBold.create(data));
    EXPECT_EQ(familyBold.getStringWidth(u"Corvid Deck"), bold.getStringWidth(u"Corvid Deck"));
    // An id the bundle does not know falls back to the regular file instead of failing.
    ASSERT_TRUE(load(unknownId, 12, 4711));
    EXPECT_EQ(unknownId.getStringWidth(u"Corvid Deck"), regular.getStringWidth(u"Corvid Deck"));

    // Both bold fonts read the one bold file; the regular file is the other.
    EXPECT_EQ(m_engine.getFontDataCount(), 2u);
}

// Each refusal here leaves the Font unloaded, so the same object can be tried again. Once a load
// succeeds, a second create is refused and the first size is kept.
TEST_F(FontMeasure, CreateRefusesWhatCannotBeLoaded)
{
    Font font;
    EXPECT_FALSE(load(font, 12, 0)); // no id and no family
    EXPECT_FALSE(load(font, 0, 1));  // no size
    EXPECT_FALSE(load(font, -3, 1));
    ASSERT_TRUE(load(font, 12, 1));
    EXPECT_FALSE(load(font, 14, 1)) << "a loaded font is not loaded again";
    EXPECT_EQ(font.getPixelSize(), 12);

    KV::Test::TempFolder empty;
    // Points the bundle at an empty folder so that only the missing file can make the last load
    // fail.
    FontFiles::setFontsDir(GP::FileName::fromSystemPath(empty.path()));
    Font missing;
    EXPECT_FALSE(load(missing, 12, 1)) << "the font file is not in the bundle";
}

// Four unreadable inputs each make create fail. The Font still answers every query: it reports
// height 10 and width 0, getCharPos returns the string's length (5), and rendering leaves the
// target untouched.
TEST_F(FontMeasure, BrokenFontFileGivesNoFontAndNothingBreaks)
{
    KV::Test::TempFolder folder;
    const std::string real = KV::Test::readFile(fontsFolder() + "DejaVuSans.ttf");
    ASSERT_GT(real.size(), 10000u);
    std::string corrupt = real;
    // Keeps the file's length and its first 12 bytes but overwrites the next 388 bytes with one
    // repeated value.
    for (std::size_t i = 12; i < 400; ++i) // the table directory
        corrupt[i] = char(0xA5);
    const std::pair<const char*, std::string> files[] = {
        {"garbage.ttf", "this is not a font at all"},
        {"truncated.ttf", real.substr(0, 2000)},
        {"corrupt.ttf", corrupt},
        {"empty.ttf", ""},
    };
    for (const auto& [name, bytes] : files) {
        folder.writeFile(name, bytes);
        GP::FileStream stream;
        ASSERT_TRUE(stream.open(GP::FileName::fromSystemPath(folder.path(name)), GP::IStorage::kAccessRead)) << name;
        Font font;
        Font::CreateData data;
        // The name is widened byte by byte into UTF-16, which is enough because these names are
        // plain ASCII.
        data.strFileName = GP::String(std::u16string(name, name + std::char_traits<char>::length(name)));
        data.nSize = 12;
        data.pEngine = &m_engine;
        EXPECT_FALSE(font.create(stream, data)) << name;
        EXPECT_FALSE(font.isValid());
        EXPECT_EQ(font.getCharHeight(), 10);
        EXPECT_EQ(font.getStringWidth(u"Hello"), 0);
        EXPECT_EQ(font.getCharPos(u"Hello", 20, true), 5);

        // The target is filled white first, so any pixel the failed font draws would show as a
        // pixel that is no longer white.
        DeviceContext target(40, 20);
        target.fillArea(0, 0, 40, 20, 0xFFFFFFFF);
        font.renderTextMultiline(target, {0, 0, 40, 20}, GP::String(u"Hello"), 0xFF000000, 0, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(target.getPixel(x, y), 0xFFFFFFFFu) << name;
    }
}

// Seven filler bytes come before the font, and the stream is moved past them. The widths match a
// normally loaded font only if create reads from the stream's current position rather than from
// its start.
TEST_F(FontMeasure, FontFromStreamReadsFromTheCurrentPosition)
{
    const std::string real = KV::Test::readFile(fontsFolder() + "DejaVuSans.ttf");
    std::vector<char> bytes(7, 'x');
    bytes.insert(bytes.end(), real.begin(), real.end());
    GP::MemoryStream stream;
    ASSERT_TRUE(stream.init(GP::IStorage::kAccessRead, bytes.data(), bytes.size()));
    ASSERT_TRUE(stream.getStorage()->seek64(7, GP::IStorage::kSeekStart));
    Font font, reference;
    Font::CreateData data;
    data.strFileName = GP::String(u"embedded.ttf");
    data.nSize = 12;
    data.pEngine = &m_engine;
    ASSERT_TRUE(font.create(stream, data));
    ASSERT_TRUE(load(reference, 12));
    EXPECT_EQ(font.getStringWidth(u"Corvid Deck"), reference.getStringWidth(u"Corvid Deck"));
}

// Installing a new skin replaces its font files while the panel runs: fonts already made
// from the old file, and new sizes of it, must keep the old file's glyphs.
TEST_F(FontMeasure, FontFromFileOutlivesTheFileBeingReplaced)
{
    KV::Test::TempFolder folder;
    folder.writeFile("skin.ttf", KV::Test::readFile(fontsFolder() + "DejaVuSans.ttf"));
    Font font, larger, reference12, reference13;
    Font::CreateData data;
    data.strFileName = GP::String(u"skin.ttf");
    data.nSize = 12;
    data.pEngine = &m_engine;
    {
        GP::FileStream stream;
        ASSERT_TRUE(stream.open(GP::FileName::fromSystemPath(folder.path("skin.ttf")), GP::IStorage::kAccessRead));
        ASSERT_TRUE(font.create(stream, data));
    }
    // The file is removed before it is rewritten, so the new skin.ttf is a different file holding
    // 100000 bytes that are not a font.
    std::filesystem::remove(folder.path("skin.ttf"));
    folder.writeFile("skin.ttf", std::string(100000, 'x'));

    ASSERT_TRUE(load(reference12, 12));
    ASSERT_TRUE(load(reference13, 13));
    EXPECT_EQ(font.getStringWidth(u"Corvid Deck"), reference12.getStringWidth(u"Corvid Deck"));
    GP::FileStream stale;
    ASSERT_TRUE(stale.open(GP::FileName::fromSystemPath(folder.path("skin.ttf")), GP::IStorage::kAccessRead));
    data.nSize = 13;
    // The stream now reads garbage, yet create succeeds, because the engine reuses the bytes it
    // already holds under the name skin.ttf. The width and glyph checks that follow prove the old
    // outlines were used.
    ASSERT_TRUE(larger.create(stale, data)) << "the engine keeps the bytes it has for this name";
    EXPECT_EQ(larger.getStringWidth(u"Corvid Deck"), reference13.getStringWidth(u"Corvid Deck"));
    const auto* glyph = larger.getCharBitmap('W');
    const auto* expected = reference13.getCharBitmap('W');
    ASSERT_NE(glyph, nullptr);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(glyph->width, expected->width);
    ASSERT_EQ(glyph->rows, expected->rows);
    ASSERT_NE(glyph->coverage, nullptr);
    // Compares rows times pitch coverage bytes of the 'W' glyph made from the cached bytes against
    // the same glyph from the bundled file.
    EXPECT_TRUE(std::equal(glyph->coverage.get(), glyph->coverage.get() + glyph->rows * glyph->pitch,
                           expected->coverage.get()));
}

// Fonts of one file and size share a face, so they get the very same glyph bitmap pointer, while a
// different size gets its own. Destroying one font must not disturb another that shares its face.
TEST_F(FontMeasure, FontsOfOneFileAndSizeShareOneFace)
{
    Font a, b, other;
    ASSERT_TRUE(load(a, 12));
    ASSERT_TRUE(load(b, 12));
    ASSERT_TRUE(load(other, 13));
    EXPECT_EQ(a.getCharBitmap('x'), b.getCharBitmap('x'));
    EXPECT_NE(a.getCharBitmap('x'), other.getCharBitmap('x'));
    const int width = b.getStringWidth(u"shared");
    a.destroy();
    EXPECT_EQ(b.getStringWidth(u"shared"), width);
    b.destroy();
    other.destroy();
    // After every font is destroyed, the engine still holds the file's bytes, and a new font of
    // the same size measures as before.
    EXPECT_EQ(m_engine.getFontDataCount(), 1u) << "the file stays in memory";
    Font again;
    ASSERT_TRUE(load(again, 12));
    EXPECT_EQ(again.getStringWidth(u"shared"), width);
}

// Missing code points and a lone high surrogate both resolve to the '?' glyph itself (the same
// pointer), not a copy. Each one then advances by the width of '?'.
TEST_F(FontMeasure, MissingGlyphsShowAsQuestionMark)
{
    Font font;
    ASSERT_TRUE(load(font, 12));
    const DETAIL::FTCharBitmap* question = font.getCharBitmap('?');
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(font.getCharBitmap(0xE000), question); // private use: not in DejaVu Sans
    EXPECT_EQ(font.getCharBitmap(0xD800), question); // a lone surrogate
    EXPECT_EQ(font.getStringWidth(u"\uE000\uE001"), 2 * font.getCharWidth('?'));
}

// A bitmap-only font has 0 units per em, so its metrics cannot be scaled from the bounding box.
// Height 8 and ascent 6 still hold at size 12, because the nearest strike is used unscaled, and
// each glyph advances 6 pixels.
TEST_F(FontMeasure, BitmapOnlyFontHasMetricsWithoutUnitsPerEm)
{
    KV::Test::TempFolder folder;
    folder.writeFile("tiny.bdf", kBitmapFont);
    for (int size : {8, 12}) // 12 has no strike: the nearest one is used
    {
        GP::FileStream stream;
        ASSERT_TRUE(stream.open(GP::FileName::fromSystemPath(folder.path("tiny.bdf")), GP::IStorage::kAccessRead));
        Font font;
        Font::CreateData data;
        data.strFileName = GP::String(u"tiny.bdf");
        data.nSize = size;
        data.pEngine = &m_engine;
        ASSERT_TRUE(font.create(stream, data)) << size;
        EXPECT_EQ(font.getCharHeight(), 8);
        EXPECT_EQ(font.getAscent(), 6);
        EXPECT_EQ(font.getStringWidth(u"AA"), 12);
        EXPECT_EQ(font.getStringWidth(u"AB"), 12) << "B is missing and shows as '?'";

        // The 1-bit strike becomes full coverage: the bar of the A is row 4, columns 0..5.
        const DETAIL::FTCharBitmap* a = font.getCharBitmap('A');
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->width, 6);
        ASSERT_EQ(a->rows, 8);
        EXPECT_EQ(a->top, 6);
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(a->coverage[4 * a->pitch + c], 255);
        // The top-left pixel is blank in the strike and must stay 0, so the full coverage in row 4
        // cannot come from filling the whole glyph.
        EXPECT_EQ(a->coverage[0], 0);
    }
}

// fromBitmap must turn every FreeType layout into top-row-first coverage with the pitch equal to
// the width, one byte per pixel. A negative pitch means the rows are reversed, so bottom-first
// rows are flipped.
TEST(FontCharBitmap, NormalisesPitchAndPixelModes)
{
    // Two rows of 3 grey pixels stored bottom row first: FreeType's negative pitch.
    std::uint8_t grey[] = {7, 8, 9, 1, 2, 3}; // bottom row, then top row
    FT_Bitmap bitmap{};
    bitmap.rows = 2;
    bitmap.width = 3;
    bitmap.pitch = -3;
    bitmap.buffer = grey;
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    auto glyph = DETAIL::FTCharBitmap::fromBitmap(nullptr, bitmap, 640, 1, 2);
    ASSERT_TRUE(glyph->coverage);
    EXPECT_EQ(glyph->pitch, 3);
    EXPECT_EQ(std::vector<int>(glyph->coverage.get(), glyph->coverage.get() + 6), (std::vector<int>{1, 2, 3, 7, 8, 9}));
    EXPECT_EQ(glyph->advance, 640);

    // 1-bit rows, 10 pixels wide (2 bytes a row), padded pitch, bottom row first.
    std::uint8_t mono[] = {0x00, 0x40, 0x00, 0x00,  // bottom: pixel 9 set
                           0x81, 0x80, 0x00, 0x00}; // top: pixels 0, 7, 8 set
    // Only pitch, buffer, width and the pixel mode change here, while rows stays 2. Each set bit
    // becomes 255 and each clear bit 0, and the padding bytes past the 10 pixels are dropped,
    // which is why the pitch comes out as 10.
    bitmap.width = 10;
    bitmap.pitch = -4;
    bitmap.buffer = mono;
    bitmap.num_grays = 2;
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    glyph = DETAIL::FTCharBitmap::fromBitmap(nullptr, bitmap, 0, 0, 0);
    ASSERT_TRUE(glyph->coverage);
    ASSERT_EQ(glyph->pitch, 10);
    const std::vector<int> expected = {255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    EXPECT_EQ(std::vector<int>(glyph->coverage.get(), glyph->coverage.get() + 20), expected);

    // An empty bitmap still advances.
    bitmap.width = 0;
    // With width 0 there is no coverage buffer at all, but the advance passed in is kept, so an
    // empty glyph such as a space still moves the pen.
    glyph = DETAIL::FTCharBitmap::fromBitmap(nullptr, bitmap, 320, 0, 0);
    EXPECT_FALSE(glyph->coverage);
    EXPECT_EQ(glyph->advance, 320);
}

} // namespace
} // namespace KV::UIA::Test
