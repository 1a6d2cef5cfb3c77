// Drawing text into a DeviceContext: where glyphs land, how they blend, the baseline, the
// alignment of lines in a rectangle, and that nothing outside the clip is touched.

#include "tests/uia/FontTestSupport.h"
#include "tests/uia/PixelTestSupport.h"

#include <algorithm>
#include <vector>

namespace KV::UIA::Test {
namespace {

constexpr Colour kWhite = 0xFFFFFFFF;
constexpr Colour kBlack = 0xFF000000;

class FontRender : public FontFixture
{};

// Rows (buffer coordinates) that hold a pixel different from `background`.
std::vector<int> inkRows(const DeviceContext& target, Colour background)
{
    // Collects rows top to bottom; the break after the first differing pixel keeps each row in the
    // list at most once, so front() is the highest inked row and back() the lowest.
    std::vector<int> rows;
    for (int y = 0; y < target.getHeight(); ++y)
        for (int x = 0; x < target.getWidth(); ++x)
            if (target.getPixel(x, y) != background) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// The glyph blending rule worked out for one pixel.
std::uint32_t blended(std::uint32_t dst, unsigned g, Colour colour)
{
    // Coverage is scaled by the colour's alpha: full coverage 255 under alpha 0x80 gives m = 255 *
    // 128 / 255 = 128.
    const unsigned m = g * (colour >> 24) / 255;
    // With no effective coverage the destination is returned whole, alpha included.
    if (m == 0)
        return dst;
    auto channel = [&](int shift) {
        // Each colour channel mixes by weights (256 - m) and m over 256: white 255 under black at
        // m = 128 gives (255 * 128 + 0) >> 8 = 127, which is 0x7F.
        return (((dst >> shift) & 0xFF) * (256 - m) + ((colour >> shift) & 0xFF) * m) >> 8;
    };
    // Alpha is not mixed but raised by m and capped at 255, so an opaque background stays opaque.
    const unsigned top = std::min(255u, (dst >> 24) + m);
    return (top << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

TEST_F(FontRender, GlyphLandsAtPenPositionAndBlendsByCoverage)
{
    Font font;
    ASSERT_TRUE(load(font, 40));
    const DETAIL::FTCharBitmap* g = font.getCharBitmap('g');
    ASSERT_TRUE(g != nullptr && g->coverage);
    struct tCase
    {
        GP::Point origin;
        Colour colour;
        Colour background;
    };
    // The cases cover a half-opaque colour on white, a translucent colour on a translucent
    // background, and a negative origin that moves the glyph left.
    const tCase cases[] = {
        {{0, 0}, 0x80000000, kWhite},
        {{5, 3}, 0xC0204060, 0x40A0B0C0},
        {{-4, 2}, kBlack, kWhite},
    };
    for (const tCase& c : cases) {
        DeviceContext target(80, 80);
        target.fillArea(0, 0, 80, 80, c.background);
        // The snapshot is taken before the origin moves, because the expected pixels are worked
        // out in buffer coordinates.
        const std::vector<std::uint32_t> before = pixelsOf(target);
        target.setOrigin(c.origin);
        const int penX = 20, baseline = 50;
        font.renderChar(target, penX, baseline, *g, c.colour);

        int changed = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                // Maps a buffer pixel back into the glyph bitmap: its left column lands at
                // origin.x + penX + left, so with origin (5, 3) it is at x = 25 + left.
                const int col = x - c.origin.x - penX - g->left;
                // Rows count down from the glyph's top, which sits top rows above the baseline,
                // shifted by the origin.
                const int row = y - c.origin.y - baseline + g->top;
                const bool inside = col >= 0 && col < g->width && row >= 0 && row < g->rows;
                // Pixels outside the bitmap get coverage 0 and so must come out unchanged; pitch
                // is the row stride, which may exceed width.
                const unsigned cover = inside ? g->coverage[std::size_t(row) * g->pitch + col] : 0;
                const std::uint32_t expected = blended(before[std::size_t(y) * 80 + x], cover, c.colour);
                ASSERT_EQ(target.getPixel(x, y), expected) << x << "," << y;
                changed += expected != before[std::size_t(y) * 80 + x];
            }
        // Requiring many changed pixels stops the loop from passing when nothing was drawn at all.
        EXPECT_GT(changed, 50);
    }

    // A fully covered pixel under a half-opaque colour takes m = 128.
    const DETAIL::FTCharBitmap* h = font.getCharBitmap('H');
    ASSERT_TRUE(h != nullptr && h->coverage);
    // Looks for a byte of full coverage so that m equals the colour's alpha exactly.
    const auto full = std::find(h->coverage.get(), h->coverage.get() + h->rows * h->pitch, 255);
    ASSERT_NE(full, h->coverage.get() + h->rows * h->pitch) << "a 40 px stem has solid pixels";
    const int index = int(full - h->coverage.get());
    DeviceContext target(80, 80);
    target.fillArea(0, 0, 80, 80, kWhite);
    font.renderChar(target, 10, 50, *h, 0x80000000);
    // The found index splits into column index % pitch and row index / pitch; on white with m =
    // 128 the blend gives 0xFF7F7F7F.
    EXPECT_EQ(target.getPixel(10 + h->left + index % h->pitch, 50 - h->top + index / h->pitch), 0xFF7F7F7Fu);
}

TEST_F(FontRender, InkSitsOnTheBaselineAndDescendersGoBelow)
{
    Font font;
    ASSERT_TRUE(load(font, 16));
    const unsigned topLeft = Font::kAlignTop | Font::kAlignLeft;
    // With top alignment the first line's baseline is one ascent below the rectangle's top.
    const int baseline = font.getAscent(); // first line of a top-aligned text at y 0

    DeviceContext target(200, 40);
    target.fillArea(0, 0, 200, 40, kWhite);
    font.renderTextMultiline(target, {0, 0, 200, 40}, GP::String(u"HxHEx"), kBlack, topLeft, 0);
    std::vector<int> rows = inkRows(target, kWhite);
    ASSERT_FALSE(rows.empty());
    // Letters without descenders put their lowest ink on the row just above the baseline.
    EXPECT_EQ(rows.back(), baseline - 1) << "flat letters end on the row above the baseline";
    EXPECT_GE(rows.front(), baseline - 16) << "and stay within the pixel size";

    target.fillArea(0, 0, 200, 40, kWhite);
    font.renderTextMultiline(target, {0, 0, 200, 40}, GP::String(u"gjpqy"), kBlack, topLeft, 0);
    rows = inkRows(target, kWhite);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.back(), baseline + 1) << "descenders reach below the baseline";
    // Descenders stay inside one line's height.
    EXPECT_LT(rows.back(), font.getCharHeight());
}

TEST_F(FontRender, NothingOutsideTheClipOrTheRectangleIsTouched)
{
    Font font;
    ASSERT_TRUE(load(font, 22));
    // The text holds a line too wide for the 120-pixel target and an empty line, so clipping and
    // line skipping both come into play.
    const GP::String text(u"Corvid Deck\nWWWWWWWWWWWWWWW\nphono / line\n\nDirect Thru");
    struct tCase
    {
        GP::Point origin;
        GP::Rect clip; // empty: no clip set
        GP::Rect rect;
        unsigned alignment;
    };
    const tCase cases[] = {
        {{0, 0}, {20, 10, 90, 45}, {0, 0, 120, 60}, 0},
        {{0, 0}, {20, 10, 90, 45}, {30, 15, 70, 40}, Font::kAlignRight | Font::kAlignBottom},
        {{0, 0}, {}, {-30, -20, 200, 100}, Font::kAlignLeft | Font::kAlignTop},
        {{7, 4}, {0, 0, 50, 30}, {-10, -10, 100, 60}, 0},
        {{-5, 9}, {}, {5, 0, 60, 25}, Font::kAlignRight},
        {{0, 0}, {}, {100, 0, 100, 60}, 0}, // empty rectangle
    };
    for (const tCase& c : cases) {
        DeviceContext target(120, 60);
        // A gradient gives neighbouring pixels different colours, so any write shows up; x * 2 and
        // y * 4 stay below 256 for this size.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
                target.setPixel(x, y, 0xFF000000u | std::uint32_t(x * 2) << 16 | std::uint32_t(y * 4) << 8 | 0x33);
        const std::vector<std::uint32_t> before = pixelsOf(target);
        target.setOrigin(c.origin);
        if (!c.clip.isEmpty())
            target.setClipRect(c.clip);
        // The allowed area is the text rectangle cut to the drawable area and then moved by the
        // origin into buffer coordinates, the frame in which pixels are compared.
        const GP::Rect allowed = c.rect.intersected(target.getDrawableRect()).translated(c.origin.x, c.origin.y);
        // Line spacing 2 is passed to every case.
        font.renderTextMultiline(target, c.rect, text, 0xFFFFFF00, c.alignment, 2);

        int changedInside = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool changed = target.getPixel(x, y) != before[std::size_t(y) * 120 + x];
                if (allowed.contains(GP::Point{x, y})) {
                    changedInside += changed;
                    continue;
                }
                ASSERT_FALSE(changed) << "pixel " << x << "," << y << " outside " << allowed.left << "," << allowed.top
                                      << "," << allowed.right << "," << allowed.bottom;
            }
        // The empty-rectangle case has no allowed area, so only the untouched-outside check
        // applies.
        if (!allowed.isEmpty()) {
            EXPECT_GT(changedInside, 20) << "ink inside " << allowed.left << "," << allowed.top;
        }
        // The target's own clip and origin are as they were.
        EXPECT_EQ(target.getOrigin(), c.origin);
        // Drawing must leave the caller's clip state as it found it.
        EXPECT_EQ(target.isClipSet(), !c.clip.isEmpty());
    }
}

// Draws one line glyph by glyph from (x, baseline), cut at rect.right, as the layout rules
// say renderTextMultiline must.
void drawLineByHand(const Font& font, DeviceContext& target, const GP::Rect& rect, int x, int baseline,
                    std::u16string_view line, Colour colour)
{
    // The rectangle becomes the clip so glyph parts beyond it are cut; glyphs starting at or past
    // rect.right are skipped altogether.
    target.setClipRect(rect);
    for (char16_t c : line) {
        if (x >= rect.right)
            break;
        font.renderChar(target, x, baseline, *font.getCharBitmap(c), colour);
        x += font.getCharWidth(c);
    }
    // The clip is reset so the next hand-drawn line starts from the same state.
    target.resetClipRect();
}

TEST_F(FontRender, LinesAreLaidOutByAlignment)
{
    Font font;
    ASSERT_TRUE(load(font, 14));
    const int H = font.getCharHeight();
    const int A = font.getAscent();
    const GP::Rect rect{10, 5, 150, 75};
    const int W = rect.width();
    const int wCorvid = font.getStringWidth(u"Corvid");
    const int wDeck = font.getStringWidth(u"Deck");
    const int wLong = font.getStringWidth(u"WWWWWWWWWWWWWW");
    // The long line must overflow the rectangle for the last case to test anything.
    ASSERT_GT(wLong, W);

    struct tLine
    {
        std::u16string_view text;
        int x;
        int baseline;
    };
    struct tCase
    {
        const char* name;
        std::u16string text;
        GP::Rect rect;
        unsigned alignment;
        int spacing;
        std::vector<tLine> lines;
    };
    // Two lines take 2 * H; half the leftover height, rounded down, goes above them: for height 70
    // and H 17 that is (70 - 34) / 2 = 18.
    const int centreTop = rect.top + A + (rect.height() - 2 * H) / 2;
    // Spacing goes between lines, so with bottom alignment and spacing 3 only the first line moves
    // up by 3. Centring rounds an odd remainder up: W 140 and width 51 give (89 + 1) / 2 = 45.
    // When height is exactly 4H, centring leaves no offset, and the empty third line takes up a
    // line of height H.
    const tCase cases[] = {
        {"top left",
         u"Corvid\nDeck",
         rect,
         Font::kAlignTop | Font::kAlignLeft,
         0,
         {{u"Corvid", rect.left, rect.top + A}, {u"Deck", rect.left, rect.top + A + H}}},
        {"left wins over right, bottom over top",
         u"Corvid\nDeck",
         rect,
         Font::kAlignLeft | Font::kAlignRight | Font::kAlignTop | Font::kAlignBottom,
         3,
         {{u"Corvid", rect.left, A + rect.bottom - 3 - 2 * H}, {u"Deck", rect.left, A + rect.bottom - 2 * H + H}}},
        {"bottom right",
         u"Corvid\nDeck",
         rect,
         Font::kAlignRight | Font::kAlignBottom,
         0,
         {{u"Corvid", rect.right - wCorvid, A + rect.bottom - 2 * H},
          {u"Deck", rect.right - wDeck, A + rect.bottom - H}}},
        {"centred",
         u"Corvid\nDeck",
         rect,
         0,
         0,
         {{u"Corvid", rect.left + (W - wCorvid + 1) / 2, centreTop},
          {u"Deck", rect.left + (W - wDeck + 1) / 2, centreTop + H}}},
        // One pixel wider: whichever of the two leaves an odd remainder shows the rounding.
        {"centred, one pixel wider",
         u"Corvid\nDeck",
         GP::Rect{10, 5, 151, 75},
         0,
         0,
         {{u"Corvid", rect.left + (W + 1 - wCorvid + 1) / 2, centreTop},
          {u"Deck", rect.left + (W + 1 - wDeck + 1) / 2, centreTop + H}}},
        {"four lines centred in exactly four lines",
         u"Corvid\nDeck\n\nDeck",
         GP::Rect{10, 5, 150, 5 + 4 * H},
         Font::kAlignLeft,
         0,
         {{u"Corvid", 10, 5 + A}, {u"Deck", 10, 5 + A + H}, {u"Deck", 10, 5 + A + 3 * H}}},
        {"right aligned but too wide starts left and is cut",
         u"WWWWWWWWWWWWWW",
         rect,
         Font::kAlignRight | Font::kAlignTop,
         0,
         {{u"WWWWWWWWWWWWWW", rect.left, rect.top + A}}},
    };
    // Each case is checked against a second context drawn glyph by glyph at the expected
    // positions.
    for (const tCase& c : cases) {
        DeviceContext actual(170, 100), expected(170, 100);
        actual.fillArea(0, 0, 170, 100, kWhite);
        expected.fillArea(0, 0, 170, 100, kWhite);
        font.renderTextMultiline(actual, c.rect, GP::String(c.text), kBlack, c.alignment, c.spacing);
        for (const tLine& line : c.lines)
            drawLineByHand(font, expected, c.rect, line.x, line.baseline, line.text, kBlack);
        EXPECT_EQ(pixelsOf(actual), pixelsOf(expected)) << c.name;
        // Also checks that something was drawn, so two blank contexts cannot match by accident.
        EXPECT_NE(pixelsOf(actual), std::vector<std::uint32_t>(170 * 100, kWhite)) << c.name;
    }
}

} // namespace
} // namespace KV::UIA::Test
