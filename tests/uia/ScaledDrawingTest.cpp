// Drawing on a buffer of scale 2 (a HiDPI back buffer). Shapes must land where they land at
// scale 1, each unit covering 2 x 2 device pixels: the expected buffer is the scale-1
// drawing blown up by this file's own nearest-pixel enlargement. Text must be rasterised at
// twice the size, which is what a font of twice the size draws at scale 1 into the doubled
// rectangle, and so not the blown-up scale-1 text. Pictures come from their variant for
// the scale, or resampled when they have none.

#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Pictures/Picture.h"

#include "tests/uia/FontTestSupport.h"
#include "tests/uia/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace KV::UIA::Test {
namespace {

// Odd sizes in units, so that halving or doubling by 2 cannot hide an off-by-one at the right or
// bottom edge.
constexpr int kW = 23;
constexpr int kH = 17;

// Every pixel of `from` as an s x s block.
std::vector<std::uint32_t> enlarged(const DeviceContext& from, int s)
{
    // Output is row-major with w = width * s; device pixel (x, y) takes source pixel (x / s, y /
    // s). With s = 2, (5, 3) reads (2, 1).
    const int w = from.getWidth() * s;
    std::vector<std::uint32_t> out(std::size_t(w) * from.getHeight() * s);
    for (int y = 0; y < from.getHeight() * s; ++y)
        for (int x = 0; x < w; ++x)
            out[std::size_t(y) * w + x] = from.getPixel(x / s, y / s);
    return out;
}

void fillWithNoise(DeviceContext& dc, unsigned seed)
{
    // A fixed seed gives identical noise on every run. Each value is a full 32-bit word, so the
    // background's top byte varies too, and blending is tested over varied pixels.
    std::mt19937 rng(seed);
    for (int y = 0; y < dc.getHeight(); ++y)
        for (int x = 0; x < dc.getWidth(); ++x)
            dc.setPixel(x, y, rng());
}

// The same background at scale 1 and, enlarged, at scale 2.
void sameBackground(DeviceContext& one, DeviceContext& two)
{
    fillWithNoise(one, 7);
    const std::vector<std::uint32_t> big = enlarged(one, 2);
    // Writes straight into the scale-2 buffer, so `two` must hold exactly twice `one`'s width and
    // height in device pixels.
    std::copy(big.begin(), big.end(), two.getPixels());
}

struct tShape
{
    const char* name;
    std::function<void(DeviceContext&)> draw;
};

TEST(ScaledDrawing, ShapesCoverTheSameUnitsAtDevicePixels)
{
    // Given in units and set on both targets. At scale 2 it must clip at the doubled device
    // positions.
    const GP::Rect clip{2, 1, 15, 12};
    // The shapes include translucent colours, negative extents, coordinates past every edge and
    // the unclipped forms, so clipping and blending are compared as well as plain coverage.
    const std::vector<tShape> shapes = {
        {"opaque fill", [](DeviceContext& dc) { dc.fillArea(3, 2, 9, 6, 0xFF3366CC); }},
        {"translucent fill past the edges", [](DeviceContext& dc) { dc.fillArea(-4, 10, 40, 20, 0x80FF8000); }},
        {"negative extents", [](DeviceContext& dc) { dc.fillArea(12, 9, -7, -4, 0xC0102030); }},
        {"lines",
         [](DeviceContext& dc) {
             dc.drawLineH(1, 3, 20, 0xFF00FF00);
             dc.drawLineV(5, 0, 30, 0x90FFFFFF);
             dc.drawLineH(18, 15, -9, 0xFF0000FF);
         }},
        {"outlines",
         [](DeviceContext& dc) {
             dc.drawRectangle(2, 2, 10, 8, 0xFFFF0000);
             dc.drawRectangle(14, 4, 1, 6, 0x80000000);
             dc.drawRectangle(-3, -3, 12, 30, 0xFF00FFFF);
         }},
        {"sloped lines",
         [](DeviceContext& dc) {
             dc.drawLine(0, 0, 22, 9, 0xFFFFFF00);
             dc.drawLine(20, 1, 4, 16, 0xA0FF00FF);
             dc.drawLine(-10, 30, 30, -5, 0xFF123456);
         }},
        {"unclipped forms",
         [](DeviceContext& dc) {
             dc.fillAreaUC(1, 1, 4, 4, 0xFFABCDEF);
             dc.drawRectangleUC(6, 6, 5, 3, 0x80FEDCBA);
             dc.drawLineVUC(0, 2, 5, 0xFF010203);
         }},
    };
    for (const auto& shape : shapes) {
        // Variant 0 draws with neither origin nor clip, variant 1 with origin (3, 2), and variant
        // 2 with the origin and the clip rectangle.
        for (int variant = 0; variant < 3; ++variant) {
            DeviceContext one(kW, kH);
            DeviceContext two(kW * 2, kH * 2);
            // setScale clears the origin and the clip, as the next test shows, so the scale must
            // be set before the loop that sets them.
            two.setScale(2);
            sameBackground(one, two);
            for (DeviceContext* dc : {&one, &two}) {
                if (variant >= 1)
                    dc->setOrigin({3, 2});
                if (variant == 2)
                    dc->setClipRect(clip);
            }
            shape.draw(one);
            shape.draw(two);
            // The drawable rectangle is in units, so both targets must report the same one.
            EXPECT_EQ(two.getDrawableRect(), one.getDrawableRect()) << shape.name;
            EXPECT_EQ(pixelsOf(two), enlarged(one, 2)) << shape.name << ", variant " << variant;
        }
    }
}

TEST(ScaledDrawing, ScaleIsClampedAndResetsOriginAndClip)
{
    DeviceContext dc(40, 40);
    dc.setOrigin({3, 3});
    dc.setClipRect({0, 0, 5, 5});
    // Pairs of asked and used scale: values below 1 become 1 and values above 4 become 4. For
    // example, 1000 gives 4, and the drawable rectangle is then 40 / 4 = 10 units square.
    for (auto [asked, used] : {std::pair{0, 1}, {-2, 1}, {1, 1}, {2, 2}, {4, 4}, {5, 4}, {1000, 4}}) {
        dc.setScale(asked);
        EXPECT_EQ(dc.getScale(), used) << asked;
        // The origin and clip were set only once, before the loop, so these checks show that every
        // setScale clears them again, not just the first.
        EXPECT_FALSE(dc.isClipSet());
        EXPECT_EQ(dc.getOrigin(), (GP::Point{0, 0}));
        EXPECT_EQ(dc.getDrawableRect(), (GP::Rect{0, 0, 40 / used, 40 / used}));
    }
}

// A small three-frame nine-part picture with every pixel different.
std::unique_ptr<Picture> ninePart(bool alpha)
{
    // Three frames of 5 rows each, stacked vertically in one 6 x 15 image.
    auto p = std::make_unique<Picture>(6, 3 * 5);
    std::mt19937 rng(11);
    for (int y = 0; y < p->getHeight(); ++y)
        for (int x = 0; x < p->getWidth(); ++x)
            p->setPixel(x, y, alpha ? rng() : (rng() | 0xFF000000));
    p->setNumAnimations(3);
    p->setHorzResizable(true);
    p->setVertResizable(true);
    p->setFixedLeft(2);
    p->setFixedRight(1);
    p->setFixedTop(1);
    p->setFixedBottom(2);
    p->setAlphaChannel(alpha);
    // Called after the pixels and all the settings are in place.
    p->initEmptyAreaFlags();
    return p;
}

TEST(ScaledDrawing, PicturesWithoutAVariantAreDrawnResampled)
{
    // No scale loader is set on `source`, so the scale-2 target has no variant and must resample.
    // The result must match the scale-1 drawing enlarged, with and without alpha.
    for (bool alpha : {false, true}) {
        const auto source = ninePart(alpha);
        Picture one(kW, kH);
        Picture two(kW * 2, kH * 2);
        two.setScale(2);
        sameBackground(one, two);
        for (Picture* dc : {&one, &two}) {
            dc->setOrigin({1, 1});
            dc->setClipRect({0, 0, 19, 14});
            // Frame 1 is stretched, frame 2 is placed partly off the left edge, and a
            // sub-rectangle of frame 0 is placed at the top. This covers the nine-part, offset and
            // partial paths under the origin and clip.
            dc->putStretched({2, 1, 17, 12}, *source, 1);
            dc->putPicture(-2, 9, *source, 2);
            const GP::Rect part{1, 1, 4, 3};
            dc->putPicture(15, 0, *source, 0, &part);
        }
        EXPECT_EQ(pixelsOf(two), enlarged(one, 2)) << "alpha " << alpha;
    }
}

TEST(ScaledDrawing, ThePicturesVariantForTheScaleIsDrawnPixelForPixel)
{
    auto source = ninePart(false);
    // The 2x file: drawn for the screen, here simply other pixels, borders in its pixels.
    const auto make2x = [&](int scale) {
        // Twice the size of `source`: 12 x 30, three frames of 10 rows each. y * 256 + x gives
        // each pixel its own value; the largest is 29 * 256 + 11.
        auto p = std::make_shared<Picture>(12, 3 * 10);
        for (int y = 0; y < p->getHeight(); ++y)
            for (int x = 0; x < p->getWidth(); ++x)
                p->setPixel(x, y, 0xFF000000u | std::uint32_t(y * 256 + x));
        // Copies frames, resizability and alpha from `source`. The borders, in the 2x file's own
        // pixels, are then set to double the originals.
        static_cast<PictureProperties&>(*p) = *source;
        p->setFixedLeft(4);
        p->setFixedRight(2);
        p->setFixedTop(2);
        p->setFixedBottom(4);
        p->setScale(scale);
        return p;
    };
    const auto hiRes = make2x(2);
    // The same pixels at scale 1, used to build the expected stretched result on a plain scale-1
    // target.
    const auto hiResAtOne = make2x(1);
    int asked = 0;
    source->setScaleLoader([&](const Picture& base, int scale) -> std::shared_ptr<const Picture> {
        ++asked;
        EXPECT_EQ(&base, source.get());
        EXPECT_EQ(scale, 2);
        return hiRes;
    });

    Picture two(40, 40);
    two.setScale(2);
    fillWithNoise(two, 3);
    // Unit (3, 4) at scale 2 is device (6, 8); frame 1 of the 2x file is its rows 10 to 19.
    two.putPicture(3, 4, *source, 1);
    // Frame 1 of the 2x file, 12 x 10 pixels, at device (6, 8).
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(two.getPixel(6 + x, 8 + y), hiRes->getPixel(x, 10 + y)) << x << ", " << y;

    // Stretched: the 2x file stretched at scale 1 into the doubled rectangle.
    Picture expected(40, 40);
    fillWithNoise(expected, 3);
    // Both buffers are reset to the same seed-3 noise, so only the stretched draw can make them
    // differ.
    fillWithNoise(two, 3);
    two.putStretched({1, 2, 15, 19}, *source, 2);
    expected.putStretched({2, 4, 30, 38}, *hiResAtOne, 2);
    EXPECT_EQ(pixelsOf(two), pixelsOf(expected));
    // Two draws requested the variant, but the loader ran once, so the result is kept on `source`
    // after the first request.
    EXPECT_EQ(asked, 1) << "the variant is asked for once";

    // Back at scale 1 the picture's own pixels are drawn.
    Picture one(20, 20);
    Picture plain(20, 20);
    fillWithNoise(one, 5);
    fillWithNoise(plain, 5);
    one.putPicture(2, 2, *source, 0);
    // Frame 0 is the top 5 rows of the 6-wide source, so a plain copy of 6 x 5 from (0, 0) is the
    // expected result.
    plain.copyArea(2, 2, 6, 5, *source, 0, 0);
    EXPECT_EQ(pixelsOf(one), pixelsOf(plain));
}

class ScaledText : public FontFixture
{};

TEST_F(ScaledText, TextIsRasterisedAtTheScaledSize)
{
    const GP::String text(u"Phono \u00C4gy\nLine 12");
    for (unsigned alignment :
         {0u, unsigned(Font::kAlignLeft | Font::kAlignTop), unsigned(Font::kAlignRight | Font::kAlignBottom)}) {
        Font font;
        Font doubled;
        ASSERT_TRUE(load(font, 13));
        ASSERT_TRUE(load(doubled, 26));
        DeviceContext two(2 * 90, 2 * 50);
        two.setScale(2);
        DeviceContext expected(2 * 90, 2 * 50);
        DeviceContext blownUp(90, 50);
        for (DeviceContext* dc : {&two, &expected, &blownUp})
            dc->fillArea(0, 0, dc->getUnitWidth(), dc->getUnitHeight(), 0xFF202020);
        two.setOrigin({4, 3});
        two.setClipRect({0, 0, 70, 36});
        // Origin and clip of `two`, doubled, for the scale-1 target that holds the expected
        // result.
        expected.setOrigin({8, 6});
        expected.setClipRect({0, 0, 140, 72});
        blownUp.setOrigin({4, 3});
        blownUp.setClipRect({0, 0, 70, 36});
        font.renderTextMultiline(two, {1, 2, 80, 40}, text, 0xFFF0F0F0, alignment, 1);
        doubled.renderTextMultiline(expected, {2, 4, 160, 80}, text, 0xFFF0F0F0, alignment, 2);
        font.renderTextMultiline(blownUp, {1, 2, 80, 40}, text, 0xFFF0F0F0, alignment, 1);
        EXPECT_EQ(pixelsOf(two), pixelsOf(expected)) << alignment;
        EXPECT_NE(pixelsOf(two), enlarged(blownUp, 2)) << "text scaled up, not drawn at the device size";
    }
}

} // namespace
} // namespace KV::UIA::Test
