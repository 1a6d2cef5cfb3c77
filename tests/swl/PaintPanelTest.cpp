// The panel drawer on a real back buffer: a Button in a pane, styled from a sheet given as
// text, painted through the pane and checked pixel by pixel.

#include "swl/src/Controls/Button.h"
#include "swl/src/Painting/DrawingCache.h"
#include "swl/src/Style/StyleResourceResolver.h"
#include "swl/src/Style/StyleSheet.h"

#include "uia/src/Fonts/Font.h"
#include "uia/src/Fonts/FreeType.h"
#include "uia/src/Pictures/Picture.h"

#include "gp/src/Storage/MemoryStream.h"

#include "PaneTestSupport.h"
#include "tests/support/BlendModel.h"
#include "tests/support/Files.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

namespace KV::SWL::Test {
namespace {

constexpr std::uint32_t kUntouched = 0xFF112233;
constexpr GP::Rect kButtonRect{4, 4, 24, 16};

using KV::Test::idealOver;
using KV::Test::showsAs;

class RestylePane : public TestPane
{
public:
    void onStyleSheetChanged(Widget& widget) override
    {
        ++restyles;
        DrawingCache::rebuildFor(widget);
    }
    int restyles = 0;
};

class PaintPanel : public LibFixture
{
protected:
    void SetUp() override
    {
        LibFixture::SetUp();
        StyleSheet::setDefault(&sheet);
        pane.setSize({40, 30});
        root = new Probe("root", nullptr);
        pane.setRoot(root);
        button = new Button;
        root->insert(*button);
        button->style(GP::String(), nullptr);
        button->setPos({kButtonRect.left, kButtonRect.top});
        button->setMinSize({0, 0});
        button->setSize({kButtonRect.width(), kButtonRect.height()});
    }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        StyleSheet::setDefault(nullptr);
        LibFixture::TearDown();
    }

    void load(const char* text)
    {
        ASSERT_TRUE(sheet.createDirect(text, false)) << text;
        button->setStyleSheetChanged();
        updateOnce(pane);
        // Restyling must not undo the size the test set.
        button->setMinSize({0, 0});
        button->setSize({kButtonRect.width(), kButtonRect.height()});
        updateOnce(pane);
    }

    // Clears the buffer to kUntouched, then paints the tree where it meets area.
    void paint(const GP::Region& area)
    {
        canvas.fillArea(0, 0, canvas.getWidth(), canvas.getHeight(), kUntouched);
        pane.paint(canvas, area);
    }
    void paintAll() { paint(GP::Region(GP::Rect{0, 0, 40, 30})); }

    // Every pixel against expected(x, y) as the screen shows it; reports the first few
    // mismatches.
    void expectPixels(const std::function<std::uint32_t(int, int)>& expected)
    {
        int failures = 0;
        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (!showsAs(canvas.getPixel(x, y), expected(x, y)) && ++failures <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << canvas.getPixel(x, y)
                                  << " instead of " << expected(x, y);
        EXPECT_EQ(failures, 0);
    }
    static bool inside(const GP::Rect& r, int x, int y)
    {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }

    StyleSheet sheet;
    RestylePane pane;
    UIA::Picture canvas{40, 30};
    Probe* root = nullptr;
    Button* button = nullptr;
};

TEST_F(PaintPanel, TransparentOrUnsetColoursDrawNothing)
{
    for (const char* text :
         {"Button { background-color: rgba(0, 0, 0, 0) }",
          "Button { background-color: rgba(9, 9, 9, 0); background-border-color: no }", "Button { width: 3 }"}) {
        SCOPED_TRACE(text);
        load(text);
        paintAll();
        expectPixels([](int, int) { return kUntouched; });
    }
}

TEST_F(PaintPanel, FillAndBorderCoverExactlyTheWidget)
{
    load("Button { background-color: rgb(4, 5, 6); background-border-color: rgb(7, 8, 9) }");
    paintAll();
    const GP::Rect r = kButtonRect;
    expectPixels([&](int x, int y) -> std::uint32_t {
        if (!inside(r, x, y))
            return kUntouched;
        const bool edge = x == r.left || y == r.top || x == r.right - 1 || y == r.bottom - 1;
        return edge ? 0xFF070809 : 0xFF040506;
    });
}

TEST_F(PaintPanel, PressStateChangesFillWithoutRestyle)
{
    load("Button:down { background-color: rgb(1, 2, 3) } Button { background-color: rgb(4, 5, 6) }");
    const int restyles = pane.restyles;
    const auto fillOf = [&](std::uint32_t colour) {
        return [=](int x, int y) { return inside(kButtonRect, x, y) ? colour : kUntouched; };
    };

    paintAll();
    expectPixels(fillOf(0xFF040506));
    pane.setDown(button);
    ASSERT_TRUE(button->isDown());
    paintAll();
    expectPixels(fillOf(0xFF010203));
    pane.setDown(nullptr);
    paintAll();
    expectPixels(fillOf(0xFF040506));
    EXPECT_EQ(pane.restyles, restyles);
}

TEST_F(PaintPanel, ValueOfAnotherKindFallsThroughToLessSpecificRule)
{
    // The nearer rule gives a number, not a colour: the type rule's colour applies.
    load("Button:!over { background-color: 5 } Button { background-color: rgb(4, 5, 6) }");
    paintAll();
    expectPixels([](int x, int y) { return inside(kButtonRect, x, y) ? 0xFF040506u : kUntouched; });
}

TEST_F(PaintPanel, TwoRectangleRegionDrawsEachPrimitiveOncePerRectangle)
{
    // Half-transparent fill: a piece drawn twice would blend twice and show a darker colour.
    load("Button { background-color: rgba(200, 100, 50, 128); background-border-color: rgb(7, 8, 9) }");
    const GP::Rect a{6, 2, 10, 9};    // crosses the button's top edge
    const GP::Rect b{14, 10, 30, 20}; // crosses its bottom-right corner
    GP::Region area;
    GP::Region::add(area, GP::Region(a), GP::Region(b));
    paint(area);

    const GP::Rect r = kButtonRect;
    const std::uint32_t once = idealOver(0x80C86432, kUntouched);
    expectPixels([&](int x, int y) -> std::uint32_t {
        if (!inside(r, x, y) || !(inside(a, x, y) || inside(b, x, y)))
            return kUntouched;
        const bool edge = x == r.left || y == r.top || x == r.right - 1 || y == r.bottom - 1;
        return edge ? 0xFF070809 : once;
    });
}

class OnePicture : public StyleResourceResolver
{
public:
    OnePicture() { picture.fillArea(0, 0, 4, 4, 0xFF00FF00); }
    const UIA::Font* getFont(const tFontDescription&) override { return nullptr; }
    const UIA::Picture* getImage(const std::string&, const UIA::PictureProperties&) override { return &picture; }
    UIA::Picture picture{4, 4};
};

TEST_F(PaintPanel, PicturePlacedByMarginsAndFillDrawnOverIt)
{
    OnePicture resolver;
    sheet.setResourceResolver(&resolver);
    const struct
    {
        const char* text;
        int inset;
    } rows[] = {
        {"Button { image: url(\"p.png\"); margin: 3; background-color: rgba(200, 100, 50, 128) }", 3},
        {"Button { image: url(\"p.png\"); margin: 3; picture-includes-margin: true;"
         " background-color: rgba(200, 100, 50, 128) }",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        load(row.text);
        paintAll();
        const GP::Rect pic = GP::Rect{0, 0, 4, 4}.translated(kButtonRect.left + row.inset, kButtonRect.top + row.inset);
        expectPixels([&](int x, int y) -> std::uint32_t {
            if (!inside(kButtonRect, x, y))
                return kUntouched;
            return idealOver(0x80C86432, inside(pic, x, y) ? 0xFF00FF00 : kUntouched);
        });
    }
    sheet.setResourceResolver(nullptr);
}

class OneFont : public StyleResourceResolver
{
public:
    bool load()
    {
        const std::string file = KV::Test::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        bytes.assign(file.begin(), file.end());
        if (bytes.empty() || !stream.init(GP::IStorage::kAccessRead, bytes.data(), bytes.size()))
            return false;
        UIA::Font::CreateData data;
        data.strFileName = GP::String(u"paint-test.ttf");
        data.nSize = 12;
        data.pEngine = &engine;
        return font.create(stream, data);
    }
    const UIA::Font* getFont(const tFontDescription&) override { return &font; }
    const UIA::Picture* getImage(const std::string&, const UIA::PictureProperties&) override { return nullptr; }

    std::vector<char> bytes;
    GP::MemoryStream stream;
    UIA::DETAIL::FreeType engine;
    UIA::Font font;
};

TEST_F(PaintPanel, TextCutByTheClipAndHiddenWithoutForegroundColour)
{
    OneFont resolver;
    if (!resolver.load())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    sheet.setResourceResolver(&resolver);
    button->setText(GP::String(u"WWWWWWWWWWWWWWWWWWWW")); // far wider than the button

    load("Button { font-name: url(\"x.ttf\"); font-size: 12; foreground-color: rgb(255, 255, 255) }");
    paintAll();
    int inked = 0;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x) {
            if (canvas.getPixel(x, y) == kUntouched)
                continue;
            ++inked;
            EXPECT_TRUE(inside(kButtonRect, x, y)) << "ink outside the widget at " << x << ", " << y;
        }
    EXPECT_GT(inked, 0);

    load("Button { font-name: url(\"x.ttf\"); font-size: 12; foreground-color: no }");
    paintAll();
    expectPixels([](int, int) { return kUntouched; });
    sheet.setResourceResolver(nullptr);
}

TEST_F(PaintPanel, FocusRingIsTwoPixelsWithRoundedCornersOnlyWhileTheKeyboardFocusShows)
{
    load("Button { background-color: rgb(10, 20, 30) }"
         "Button:focus { focus-ring-color: rgb(250, 0, 0); focus-ring-radius: 4 }");
    const auto at = [this](int x, int y) {
        return canvas.getPixel(kButtonRect.left + x, kButtonRect.top + y) & 0xFFFFFF;
    };
    constexpr std::uint32_t kFill = 0x0A141E;
    // Fully covered ring pixels: the blend of a coverage mask keeps a trace (1/256) of
    // what was below, so the red is 249 or 250.
    const auto ring = [&](int x, int y) {
        const std::uint32_t p = at(x, y);
        return (p >> 16) >= 0xF9 && (p & 0xFFFF) == 0;
    };

    pane.setFocus(button); // as a mouse press would: no ring
    updateOnce(pane);
    paintAll();
    EXPECT_EQ(at(10, 0), kFill);

    pane.setFocusShown(true); // the keyboard moved it
    updateOnce(pane);
    paintAll();
    // The button is 20 x 12: on every straight edge two pixels of ring, then the fill.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{10, 0}, {10, 1}, {10, 10}, {10, 11}, {0, 6}, {1, 6}, {18, 6}, {19, 6}})
        EXPECT_TRUE(ring(x, y)) << x << "," << y << ": " << std::hex << at(x, y);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, 2}, {10, 9}, {2, 6}, {17, 6}, {10, 6}})
        EXPECT_EQ(at(x, y), kFill) << x << "," << y;
    // The corner pixel lies outside a radius of 4 (its nearest point is 4.2 from the
    // centre (4, 4)); the next one inward is cut by the curve: partly ring.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {19, 0}, {0, 11}, {19, 11}})
        EXPECT_EQ(at(x, y), kFill) << x << "," << y;
    const std::uint32_t cut = at(1, 1);
    EXPECT_GT(cut >> 16, 0x0Au);
    EXPECT_LT(cut >> 16, 0xFAu);
    // The four corners are mirror images, the inner curve's pixels too.
    EXPECT_EQ(at(18, 1), cut);
    EXPECT_EQ(at(1, 10), cut);
    EXPECT_EQ(at(18, 10), cut);
    const std::uint32_t innerCut = at(2, 2);
    EXPECT_NE(innerCut, kFill);
    EXPECT_FALSE(ring(2, 2));
    EXPECT_EQ(at(17, 2), innerCut);
    EXPECT_EQ(at(2, 9), innerCut);
    EXPECT_EQ(at(17, 9), innerCut);
    // Nothing outside the widget.
    EXPECT_EQ(canvas.getPixel(2, 2), kUntouched);

    // Inset by 2 (inside an accent fill): the edge keeps the fill.
    load("Button { background-color: rgb(10, 20, 30) }"
         "Button:focus { focus-ring-color: rgb(250, 0, 0); focus-ring-radius: 4; focus-ring-inset: 2 }");
    paintAll();
    EXPECT_EQ(at(10, 1), kFill);
    EXPECT_TRUE(ring(10, 2));
    EXPECT_TRUE(ring(10, 3));
    EXPECT_EQ(at(10, 4), kFill);

    // Focus gone: no ring.
    pane.killFocus();
    updateOnce(pane);
    paintAll();
    EXPECT_EQ(at(10, 2), kFill);
}

} // namespace
} // namespace KV::SWL::Test
