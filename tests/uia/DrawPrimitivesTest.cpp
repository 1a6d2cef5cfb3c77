// Drawing primitives checked pixel by pixel against a model written here from the colour
// and clipping rules, for every pixel path the processor has; and the fast span routines
// against the scalar ones on random data.

#include "uia/src/Drawing/CursorManager.h"
#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Drawing/linux/CursorGdk.h"

#include "tests/support/BlendModel.h"
#include "tests/uia/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

using namespace KV;
using namespace KV::UIA;
using KV::Test::idealOver;
using KV::Test::showAs;
using KV::UIA::Test::pixelsOf;

namespace {

// Paths to run every table on.
std::vector<ePixelPath> availablePaths()
{
    // The scalar path is always listed first, being the reference the others are compared with;
    // SSE2 and AVX2 are added only when PixelRoutines::hasPath reports them on this processor.
    std::vector<ePixelPath> paths{kPixelPathScalar};
    for (ePixelPath p : {kPixelPathSSE2, kPixelPathAVX2})
        if (PixelRoutines::hasPath(p))
            paths.push_back(p);
    return paths;
}

// Builds a target on a given path by way of the constructor's switches.
struct PathTarget
{
    // The >= comparisons take the paths as ordered scalar, SSE2, AVX2, so asking for AVX2 turns
    // both switches on and asking for scalar turns both off.
    PathTarget(ePixelPath path, int w, int h)
    {
        const bool sse2 = DeviceContext::s_bAllowISSE2Fill, avx2 = DeviceContext::s_bAllowAVX2Fill;
        DeviceContext::s_bAllowISSE2Fill = path >= kPixelPathSSE2;
        DeviceContext::s_bAllowAVX2Fill = path >= kPixelPathAVX2;
        dc = std::make_unique<DeviceContext>(w, h);
        // The switches are restored right after construction, so later targets built with the
        // default constructor see the values they had; the target keeps the path picked here, as
        // the assertion in the first test checks.
        DeviceContext::s_bAllowISSE2Fill = sse2;
        DeviceContext::s_bAllowAVX2Fill = avx2;
    }
    std::unique_ptr<DeviceContext> dc;
};

// mt19937 yields full 32-bit values, so the top byte, read as opacity, takes every value from 0 to
// 255 across the buffer.
std::vector<std::uint32_t> randomPixels(std::mt19937& rng, std::size_t n)
{
    std::vector<std::uint32_t> v(n);
    for (auto& p : v)
        p = rng();
    return v;
}

// The target's buffer must hold at least pixels.size() entries; nothing here checks the length.
void load(DeviceContext& dc, const std::vector<std::uint32_t>& pixels)
{
    std::copy(pixels.begin(), pixels.end(), dc.getPixels());
}

// The drawable area in drawing coordinates, from the rules: the picture seen from the
// origin; with a clip, its left/top raised to 0 and intersected with the clip.
GP::Rect modelDrawable(int w, int h, GP::Point o, const GP::Rect* clip)
{
    // Example: origin (4,3) on the 13 x 11 picture gives {-4,-3,9,8}; with clip {-5,-5,5,5} the
    // left/top are raised to 0 and the intersection is {0,0,5,5}. Without a clip the negative part
    // stays drawable.
    GP::Rect area{-o.x, -o.y, w - o.x, h - o.y};
    if (!clip)
        return area;
    if (area.isEmpty() || area.right <= 0 || area.bottom <= 0)
        return {};
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    return area.intersected(*clip);
}

// One drawing situation: origin and optional clip for the target, extents x, y, w, h for the
// primitive, and an ARGB colour whose top byte is the opacity.
struct tCase
{
    const char* name;
    GP::Point origin;
    bool hasClip;
    GP::Rect clip;
    int x, y, w, h;
    std::uint32_t colour;
};

// Neither 13 nor 11 is a multiple of 4 or 8, so a full row never splits into whole 4- or 8-pixel
// blocks.
const int kW = 13, kH = 11;

// Each case is drawn with all four primitives on every path. In "huge negative extent", w =
// -0x7FFFFFFF moves x from 3 down to 3 - 0x7FFFFFFF, so the covered pixels are every column below
// 3 and every row below 3: the 3 x 3 top-left block.
const tCase kCases[] = {
    {"inside opaque", {0, 0}, false, {}, 2, 3, 5, 4, 0xFF112233},
    {"inside translucent", {0, 0}, false, {}, 2, 3, 5, 4, 0x80FF0000},
    {"opacity 0", {0, 0}, false, {}, 0, 0, kW, kH, 0x00FF0000},
    {"opacity 254", {0, 0}, false, {}, 0, 0, kW, kH, 0xFEFFFFFF},
    {"opacity 1", {0, 0}, false, {}, 1, 1, 7, 7, 0x01FFFFFF},
    {"whole picture (one run)", {0, 0}, false, {}, 0, 0, kW, kH, 0xFFABCDEF},
    {"past every edge, no clip", {0, 0}, false, {}, -5, -7, kW + 20, kH + 30, 0x7F00FF00},
    {"past left edge, no clip", {0, 0}, false, {}, -3, 2, 6, 3, 0xFF00FF00},
    {"past right edge, no clip", {0, 0}, false, {}, kW - 2, 2, 6, 3, 0xC000FF00},
    {"past top edge, no clip", {0, 0}, false, {}, 2, -4, 3, 6, 0xFF00FF00},
    {"past bottom edge, no clip", {0, 0}, false, {}, 2, kH - 1, 3, 6, 0x4000FF00},
    {"entirely outside", {0, 0}, false, {}, kW, kH, 5, 5, 0xFF00FF00},
    {"huge coordinates", {0, 0}, false, {}, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, 0xFF00FF00},
    {"huge negative extent", {0, 0}, false, {}, 3, 3, -0x7FFFFFFF, -0x7FFFFFFF, 0xFF00FF00},
    {"empty width", {0, 0}, false, {}, 3, 3, 0, 5, 0xFF00FF00},
    {"inverted (negative w/h), clip", {0, 0}, true, {0, 0, kW, kH}, 8, 7, -4, -3, 0xFF0000FF},
    {"inverted, no clip", {0, 0}, false, {}, 8, 7, -4, -3, 0x900000FF},
    {"clip left/top edge", {0, 0}, true, {3, 2, 9, 8}, 0, 0, 6, 6, 0xFF0000FF},
    {"clip right/bottom edge", {0, 0}, true, {3, 2, 9, 8}, 6, 5, 10, 10, 0x800000FF},
    {"clip empty", {0, 0}, true, {5, 5, 5, 9}, 0, 0, kW, kH, 0xFF0000FF},
    {"clip outside picture", {0, 0}, true, {50, 50, 60, 60}, 0, 0, kW, kH, 0xFF0000FF},
    {"origin offset, no clip", {4, 3}, false, {}, -2, -2, 5, 5, 0xFFFF00FF},
    {"origin offset with clip", {4, 3}, true, {-5, -5, 5, 5}, -3, -3, 20, 20, 0xA0FF00FF},
    {"negative origin", {-3, -2}, true, {0, 0, 100, 100}, 2, 2, 20, 20, 0xFFFF00FF},
    {"origin beyond picture with clip", {kW + 1, 0}, true, {-100, -100, 100, 100}, -20, 0, 30, 5, 0xFFFF00FF},
};

// Origin first, then clip: setClipRect takes drawing coordinates relative to the current origin,
// which is also how modelDrawable intersects the clip.
void applyCase(DeviceContext& dc, const tCase& c)
{
    dc.setOrigin(c.origin);
    if (c.hasClip)
        dc.setClipRect(c.clip);
}

// The model result of painting `pixels` (drawing coordinates) once each.
std::vector<std::uint32_t> modelPaint(std::vector<std::uint32_t> buffer, const tCase& c,
                                      const std::function<bool(std::int64_t, std::int64_t)>& covered)
{
    // The buffer is taken by value, so the caller's background stays as it was and can be reused
    // for the next primitive.
    const GP::Rect area = modelDrawable(kW, kH, c.origin, c.hasClip ? &c.clip : nullptr);
    for (int by = 0; by < kH; ++by) {
        for (int bx = 0; bx < kW; ++bx) {
            // Example: with origin (4,3), buffer pixel (0,0) is drawing point (-4,-3).
            const int x = bx - c.origin.x, y = by - c.origin.y;
            // Each pixel is blended at most once, so a primitive that blended a translucent pixel
            // twice would not match.
            if (area.contains(GP::Point{x, y}) && covered(x, y))
                buffer[by * kW + bx] = idealOver(c.colour, buffer[by * kW + bx]);
        }
    }
    return buffer;
}

// 64-bit arithmetic keeps x + w exact where 32 bits would wrap, as in "huge coordinates"
// (0x7FFFFFF0 + 0x7FFFFFFF).
bool inExtents(std::int64_t px, std::int64_t py, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    // A negative extent counts back from the start, excluding the start itself: x 8, w -4 becomes
    // x 4, w 4, covering columns 4 to 7.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return px >= x && px < x + w && py >= y && py < y + h;
}

} // namespace

TEST(DrawPrimitives, FillLinesAndRectanglesMatchTheModelOnEveryPath)
{
    // A fixed seed makes every background the same from run to run.
    std::mt19937 rng(7);
    for (ePixelPath path : availablePaths()) {
        for (const tCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << " path " << path);
            const auto background = randomPixels(rng, kW * kH);
            // A fresh target per case keeps the previous case's origin and clip from carrying
            // over.
            PathTarget t(path, kW, kH);
            DeviceContext& dc = *t.dc;
            // Confirms that the switches actually selected the requested path.
            ASSERT_EQ(dc.getPixelPath(), path);

            load(dc, background);
            applyCase(dc, c);
            dc.fillArea(c.x, c.y, c.w, c.h, c.colour);
            EXPECT_TRUE(showAs(pixelsOf(dc), modelPaint(background, c,
                                                        [&](std::int64_t x, std::int64_t y) {
                                                            return inExtents(x, y, c.x, c.y, c.w, c.h);
                                                        })))
                << "fillArea";

            // Only the pixels are reloaded; the origin and clip from applyCase still hold for this
            // and the next two primitives.
            load(dc, background);
            // The model is a one-pixel-high fill, so a negative w extends the line to the left of
            // x.
            dc.drawLineH(c.x, c.y, c.w, c.colour);
            EXPECT_TRUE(showAs(pixelsOf(dc), modelPaint(background, c,
                                                        [&](std::int64_t x, std::int64_t y) {
                                                            return inExtents(x, y, c.x, c.y, c.w, 1);
                                                        })))
                << "drawLineH";

            load(dc, background);
            dc.drawLineV(c.x, c.y, c.h, c.colour);
            EXPECT_TRUE(showAs(pixelsOf(dc), modelPaint(background, c,
                                                        [&](std::int64_t x, std::int64_t y) {
                                                            return inExtents(x, y, c.x, c.y, 1, c.h);
                                                        })))
                << "drawLineV";

            load(dc, background);
            // The model keeps only the border of the normalised rectangle. Example: x 0, w 4 gives
            // l 0, r 3; when h is 1, t equals b and every covered pixel is on the border.
            dc.drawRectangle(c.x, c.y, c.w, c.h, c.colour);
            EXPECT_TRUE(showAs(pixelsOf(dc), modelPaint(background, c,
                                                        [&](std::int64_t x, std::int64_t y) {
                                                            if (!inExtents(x, y, c.x, c.y, c.w, c.h))
                                                                return false;
                                                            // The sums are taken in 64 bits so c.x + c.w cannot
                                                            // wrap for the huge cases.
                                                            const std::int64_t l =
                                                                std::min<std::int64_t>(c.x, std::int64_t{c.x} + c.w);
                                                            const std::int64_t t =
                                                                std::min<std::int64_t>(c.y, std::int64_t{c.y} + c.h);
                                                            const std::int64_t r = l + std::abs(std::int64_t{c.w}) - 1;
                                                            const std::int64_t b = t + std::abs(std::int64_t{c.h}) - 1;
                                                            return x == l || x == r || y == t || y == b;
                                                        })))
                << "drawRectangle";
        }
    }
}

TEST(DrawPrimitives, LinesAreBresenhamClippedExactly)
{
    // The model walks the whole line with the integer error loop and keeps what is inside.
    auto modelLine = [](int x0, int y0, int x1, int y1) {
        std::vector<GP::Point> pts;
        const int dx = x1 - x0, dy = y1 - y0, adx = std::abs(dx), ady = std::abs(dy);
        // The -1 chosen for a zero delta is never used: with no extent on that axis the error term
        // stays negative and that coordinate never steps.
        const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
        int x = x0, y = y0;
        if (adx > ady) {
            for (int e = 2 * ady - adx; x != x1; x += sx) {
                pts.push_back({x, y});
                if (e >= 0) {
                    y += sy;
                    e -= 2 * adx;
                }
                e += 2 * ady;
            }
        } else {
            for (int e = 2 * adx - ady; y != y1; y += sy) {
                pts.push_back({x, y});
                if (e >= 0) {
                    x += sx;
                    e -= 2 * ady;
                }
                e += 2 * adx;
            }
        }
        return pts;
    };
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-40, 50);
    // Coordinates from -40 to 50 on a 13 x 11 picture put many ends outside, so most lines are
    // clipped; origins cycle through i % 3 and i % 2, three cases in four have a clip, and every
    // fifth line is translucent.
    for (int i = 0; i < 3000; ++i) {
        const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        // The extents are zeros because coverage here comes from the model's points, not from
        // inExtents.
        const tCase c{"line", {i % 3, i % 2}, i % 4 != 0, {1, 0, 10, 9}, 0, 0, 0, 0, i % 5 ? 0xFF00FF00u : 0x80123456u};
        const auto background = randomPixels(rng, kW * kH);
        // The default constructor takes the best available path.
        DeviceContext dc(kW, kH);
        load(dc, background);
        applyCase(dc, c);
        dc.drawLine(x0, y0, x1, y1, c.colour);
        const auto pts = modelLine(x0, y0, x1, y1);
        const auto expected = modelPaint(background, c, [&](std::int64_t x, std::int64_t y) {
            return std::find(pts.begin(), pts.end(), GP::Point{int(x), int(y)}) != pts.end();
        });
        // ASSERT stops at the first mismatch instead of reporting up to 3000.
        ASSERT_TRUE(showAs(pixelsOf(dc), expected)) << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
    // A line from far outside to far outside crosses the picture without walking its length.
    DeviceContext dc(kW, kH);
    // By its slope this line is at y 10 at x 0, so it meets the picture only near its bottom-left
    // corner; the check asks only that some pixel be set.
    std::fill(dc.getPixels(), dc.getPixels() + kW * kH, 0u);
    dc.drawLine(-2000000000, -1999999995, 2000000000, 2000000005, 0xFFFFFFFF);
    int set = 0;
    for (int i = 0; i < kW * kH; ++i)
        set += dc.getPixels()[i] != 0;
    EXPECT_GT(set, 0);
}

TEST(DrawPrimitives, DocumentedExamples)
{
    DeviceContext dc(8, 8);
    // Every pixel starts opaque white, so count() finds the pixels a primitive touched.
    auto clear = [&] { std::fill(dc.getPixels(), dc.getPixels() + 64, 0xFFFFFFFFu); };
    auto count = [&] {
        return std::count_if(dc.getPixels(), dc.getPixels() + 64, [](std::uint32_t p) { return p != 0xFFFFFFFFu; });
    };

    clear();
    // For the colour channels: red (255*128 + 255*128) >> 8 = 255, green and blue (255*128) >> 8 =
    // 127.
    dc.fillArea(0, 0, 1, 1, 0x80FF0000);
    EXPECT_EQ(dc.getPixel(0, 0), 0x00FF7F7Fu);
    dc.fillArea(1, 0, 1, 1, 0xFFFF0000);
    EXPECT_EQ(dc.getPixel(1, 0), 0xFFFF0000u);
    // Opacity 0 leaves the pixel untouched.
    dc.fillArea(2, 0, 1, 1, 0x00FF0000);
    EXPECT_EQ(dc.getPixel(2, 0), 0xFFFFFFFFu);

    clear();
    // Three pixels: the end point (3,0) is excluded.
    dc.drawLine(0, 0, 3, 0, 0xFF000000);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(dc.getPixel(3, 0), 0xFFFFFFFFu);
    clear();
    // A zero-length line draws nothing.
    dc.drawLine(0, 0, 0, 0, 0xFF000000);
    EXPECT_EQ(count(), 0);
    clear();
    dc.drawLine(0, 0, 3, 3, 0xFF000000);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(dc.getPixel(2, 2), 0xFF000000u);

    clear();
    // A 4 x 3 outline is 4 + 4 + 1 + 1 = 10 pixels; a 4 x 1 one is its single row of 4.
    dc.drawRectangle(0, 0, 4, 3, 0xFF000000);
    EXPECT_EQ(count(), 10);
    clear();
    dc.drawRectangle(0, 0, 4, 1, 0xFF000000);
    EXPECT_EQ(count(), 4);
    clear();
    // Corners belong to two edges; a corner blended twice would be darker than 0x007F7F7F and
    // missing from the count.
    dc.drawRectangle(0, 0, 4, 3, 0x80000000); // every pixel blended exactly once
    EXPECT_EQ(std::count(dc.getPixels(), dc.getPixels() + 64, 0x007F7F7Fu), 10);
    clear();
    // With width 1 the left and right edges are the same column; each of its 4 pixels is still
    // blended once.
    dc.drawRectangle(2, 2, 1, 4, 0x80000000); // one column, blended once
    EXPECT_EQ(std::count(dc.getPixels(), dc.getPixels() + 64, 0x007F7F7Fu), 4);

    DeviceContext big(30, 30);
    big.setOrigin({10, 10});
    // The 30 x 30 picture seen from origin (10,10) starts at drawing (-10,-10); its left/top are
    // raised to 0 and intersected with the clip, giving {0,0,5,5}.
    big.setClipRect({-5, -5, 5, 5});
    EXPECT_TRUE(big.isClipSet());
    EXPECT_EQ(big.getClipRect(), (GP::Rect{0, 0, 5, 5}));
    // A clip wholly off the picture stays set but empty, so it allows no drawing rather than the
    // whole picture.
    big.setClipRect({100, 100, 120, 120});
    EXPECT_TRUE(big.isClipSet());
    EXPECT_TRUE(big.getClipRect().isEmpty());
    // Moving the origin keeps a clip where it is on the buffer.
    big.resetOrigin();
    big.setClipRect({4, 4, 8, 8});
    // The clip {4,4,8,8} stays on the same buffer pixels; in the new drawing coordinates it reads
    // {4-2, 4-1, 8-2, 8-1} = {2,3,6,7}.
    big.setOrigin({2, 1});
    EXPECT_EQ(big.getClipRect(), (GP::Rect{2, 3, 6, 7}));
    big.resetClipRect();
    EXPECT_FALSE(big.isClipSet());
    // With no clip the reported rectangle is the whole picture.
    EXPECT_EQ(big.getClipRect(), (GP::Rect{0, 0, 30, 30}));
}

TEST(DrawPrimitives, SetSizeBoundsAndStorage)
{
    DeviceContext dc(10, 10);
    const std::uint32_t* storage = dc.getPixels();
    dc.setOrigin({3, 3});
    dc.setClipRect({0, 0, 2, 2});
    EXPECT_TRUE(dc.setSize(5, 5, false)); // fewer bytes, no shrink: same storage
    EXPECT_EQ(dc.getPixels(), storage);
    // 10 x 10 pixels at 4 bytes each is 400 bytes, kept because no shrink was asked.
    EXPECT_EQ(dc.getAllocatedSize(), 400u);
    // A size change also resets the origin and drops the clip.
    EXPECT_EQ(dc.getOrigin(), (GP::Point{0, 0}));
    EXPECT_FALSE(dc.isClipSet());
    EXPECT_TRUE(dc.setSize(5, 5, true));
    // With shrinking, the storage matches 5 x 5 x 4 = 100 bytes.
    EXPECT_EQ(dc.getAllocatedSize(), 100u);
    EXPECT_TRUE(dc.setSize(0, 0, true));
    EXPECT_EQ(dc.getAllocatedSize(), 16u);
    EXPECT_EQ(dc.getPixels(), nullptr);
    dc.fillArea(0, 0, 10, 10, 0xFFFFFFFF); // nothing to draw into, no crash

    // Sizes whose byte count would wrap 32 bits, or that no screen needs, are refused
    // before anything is allocated, and the target keeps what it had.
    ASSERT_TRUE(dc.setSize(4, 4, true));
    // 65536 x 65536 x 4 bytes is 2^34, which wraps 32 bits; the others exceed kMaxDimension on one
    // axis or are negative.
    for (auto [w, h] : {std::pair{65536, 65536},
                        {DeviceContext::kMaxDimension + 1, 1},
                        {1, DeviceContext::kMaxDimension + 1},
                        {-1, 5},
                        {5, -1}}) {
        EXPECT_FALSE(dc.setSize(w, h, true)) << w << "x" << h;
        EXPECT_EQ(dc.getWidth(), 4);
        EXPECT_EQ(dc.getHeight(), 4);
    }
    // The constructor refuses the same way, leaving an empty target.
    DeviceContext refused(70000, 70000);
    EXPECT_TRUE(refused.isEmpty());
}

TEST(DrawPrimitives, BlendMaskFollowsTheGlyphRuleAndClips)
{
    DeviceContext dc(6, 5);
    std::fill(dc.getPixels(), dc.getPixels() + 30, 0x10204060u);
    // 4 x 3 mask; drawn bottom-up through a negative pitch.
    const std::uint8_t rows[3][4] = {{255, 128, 0, 1}, {64, 255, 255, 255}, {0, 0, 10, 200}};
    const std::uint32_t colour = 0x80FF8000u;
    // Origin x 1 puts drawing x -1 at buffer x 0, and the clip's drawing columns 0 to 2 at buffer
    // columns 1 to 3; mask column 0 at drawing x -1 is clipped away.
    dc.setOrigin({1, 0});
    dc.setClipRect({0, 0, 3, 5});                       // buffer columns 1..3
    // Starting at rows[2] with pitch -4, mask row r reads rows[2 - r] and lands at y 3 + r; row 2
    // falls at y 5, past the 5-row buffer, and is clipped.
    dc.blendMask(&rows[2][0], -4, 4, 3, -1, 3, colour); // mask row 0 = rows[2] at y 3
    auto expect = [&](std::uint32_t d, std::uint8_t g) {
        // m scales coverage by opacity: coverage 128 at opacity 128 gives 16384 / 255 = 64;
        // coverage 1 gives 0 and the pixel stays untouched.
        const std::uint32_t m = g * (colour >> 24) / 255;
        if (m == 0)
            return d;
        std::uint32_t out = 0;
        for (int s = 0; s < 24; s += 8)
            out |= ((((d >> s) & 0xFF) * (256 - m) + ((colour >> s) & 0xFF) * m) >> 8 & 0xFF) << s;
        // Alpha grows by m and saturates at 255.
        return out | (std::min<std::uint32_t>((d >> 24) + m, 255) << 24);
    };
    for (int by = 0; by < 5; ++by) {
        for (int bx = 0; bx < 6; ++bx) {
            // Mask column c at drawing x -1 + c = buffer x c; mask row r (rows[2 - r]) at y 3 + r.
            std::uint32_t want = 0x10204060u;
            const int r = by - 3, c = bx;
            if (r >= 0 && r < 3 && c < 4 && bx >= 1 && bx <= 3)
                want = expect(0x10204060u, rows[2 - r][c]);
            EXPECT_EQ(dc.getPixel(bx, by), want) << bx << "," << by;
        }
    }
    // Full coverage at opacity 0x80 gives m = 128.
    DeviceContext one(1, 1);
    one.getPixels()[0] = 0xFF000000u;
    const std::uint8_t full = 255;
    one.blendMask(&full, 1, 1, 1, 0, 0, 0x80FFFFFFu);
    // Colour channels (0*128 + 255*128) >> 8 = 127; alpha 255 + 128 saturates at 255.
    EXPECT_EQ(one.getPixel(0, 0), 0xFF7F7F7Fu);
}

TEST(DrawPrimitives, FlipFramesAndHandOver)
{
    DeviceContext dc(3, 3);
    for (int i = 0; i < 9; ++i)
        dc.getPixels()[i] = static_cast<std::uint32_t>(i / 3);
    dc.flipVertical();
    EXPECT_EQ(dc.getPixel(0, 0), 2u);
    EXPECT_EQ(dc.getPixel(2, 2), 0u);

    // Neither the direct pixel writes nor flipVertical mark anything dirty.
    EXPECT_TRUE(dc.takeFrame().dirty.isEmpty());
    dc.invalidate({1, 1, 2, 2});
    // The union of {1,1,2,2} and {-5,2,1,50} is {-5,1,2,50}; kept within the 3 x 3 picture it
    // becomes {0,1,2,3}.
    dc.invalidate({-5, 2, 1, 50});
    DeviceContext::tFrame f = dc.takeFrame();
    EXPECT_EQ(f.pixels, dc.getPixels());
    // Three pixels of 4 bytes per row.
    EXPECT_EQ(f.strideBytes, 12);
    EXPECT_EQ(f.dirty, (GP::Rect{0, 1, 2, 3}));
    // takeFrame clears the dirty area it returns.
    EXPECT_TRUE(dc.takeFrame().dirty.isEmpty());

    DeviceContext screen(2, 4);
    std::fill(screen.getPixels(), screen.getPixels() + 8, 7u);
    // Only the overlap of the 3 x 3 picture and the 2 x 4 screen, columns 0 to 1 and rows 0 to 2,
    // is copied; row 3 keeps its 7s and the dirty area covers just the copy.
    screen.updateFromPicture(dc);
    EXPECT_EQ(screen.getPixel(1, 2), dc.getPixel(1, 2));
    EXPECT_EQ(screen.getPixel(0, 3), 7u);
    EXPECT_EQ(screen.takeFrame().dirty, (GP::Rect{0, 0, 2, 3}));
}

TEST(DrawPixelRoutines, FastPathsGiveTheReferencePixels)
{
    const tPixelRoutines& ref = PixelRoutines::forPath(kPixelPathScalar);
    std::mt19937 rng(3);
    const std::uint32_t fixedColours[] = {0xFF123456, 0x00FFFFFF, 0x01FFFFFF, 0xFE000000, 0x80FF0000, 0x7F7F7F7F};
    for (ePixelPath path : availablePaths()) {
        if (path == kPixelPathScalar)
            continue;
        const tPixelRoutines& fast = PixelRoutines::forPath(path);
        for (int round = 0; round < 400; ++round) {
            // Mostly short spans; now and then one long enough for the string-store fill.
            const std::size_t n = round % 50 == 0 ? 2048 + rng() % 1000 : rng() % 70;
            const std::size_t offset = rng() % 8; // unaligned starts
            auto dst = randomPixels(rng, n + 8);
            auto src = randomPixels(rng, n + 8);
            // Sources with runs of fully opaque and fully clear pixels exercise the skips.
            for (std::size_t i = 0; i < src.size(); ++i) {
                // Blocks of 8 source pixels, shifted each round, are made fully opaque (kind 1),
                // fully clear (kind 2) or left random.
                const unsigned kind = (i / 8 + round) % 4;
                if (kind == 1)
                    src[i] |= 0xFF000000u;
                else if (kind == 2)
                    src[i] &= 0x00FFFFFFu;
            }
            // The first six rounds use the fixed colours: opaque, clear, opacity 1, opacity 254,
            // half and 0x7F.
            const std::uint32_t colour = round < 6 ? fixedColours[round] : static_cast<std::uint32_t>(rng());
            // Both copies include the pixels outside the span, so comparing whole vectors also
            // catches writes past either end.
            auto a = dst, b = dst;
            ref.fillOpaque(a.data() + offset, n, colour);
            fast.fillOpaque(b.data() + offset, n, colour);
            ASSERT_EQ(a, b) << "fillOpaque path " << path;
            a = b = dst;
            ref.fillBlend(a.data() + offset, n, colour);
            fast.fillBlend(b.data() + offset, n, colour);
            ASSERT_EQ(a, b) << "fillBlend path " << path << " colour " << std::hex << colour;
            a = b = dst;
            ref.copyBlend(a.data() + offset, src.data() + (round % 5), n);
            fast.copyBlend(b.data() + offset, src.data() + (round % 5), n);
            ASSERT_EQ(a, b) << "copyBlend path " << path;
            a = b = dst;
            ref.copyOpaque(a.data() + offset, src.data(), n);
            fast.copyOpaque(b.data() + offset, src.data(), n);
            ASSERT_EQ(a, b) << "copyOpaque path " << path;
        }
    }
    // Exhaustive over one channel: every destination value and opacity.
    for (ePixelPath path : availablePaths()) {
        const tPixelRoutines& fast = PixelRoutines::forPath(path);
        std::vector<std::uint32_t> d(256), s(256);
        for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
            for (std::uint32_t i = 0; i < 256; ++i) {
                d[i] = i * 0x010101u | 0xFF000000u;
                s[i] = (alpha << 24) | ((255 - i) * 0x010101u);
            }
            auto expect = d;
            for (std::uint32_t i = 0; i < 256; ++i) {
                // This copy rule uses 255 - a, unlike the mask rule's 256 - m. Example: alpha 128,
                // destination 0, source 255 gives (255*128) >> 8 = 127, with alpha 128 in the
                // result.
                const std::uint32_t a = alpha, v = ((d[i] & 0xFF) * (255 - a) + (s[i] & 0xFF) * a) >> 8;
                expect[i] = a == 255 ? s[i] : a == 0 ? d[i] : (a << 24) | v * 0x010101u;
            }
            fast.copyBlend(d.data(), s.data(), 256);
            ASSERT_EQ(d, expect) << "alpha " << alpha << " path " << path;
        }
    }
}

TEST(DrawPixelRoutines, ConstructorPicksThePathFromTheSwitches)
{
    EXPECT_EQ(DeviceContext().getPixelPath(), PixelRoutines::bestPath());
    EXPECT_EQ(PathTarget(kPixelPathScalar, 1, 1).dc->getPixelPath(), kPixelPathScalar);
    // SSE2 is checked only where the processor has it.
    if (PixelRoutines::hasPath(kPixelPathSSE2)) {
        EXPECT_EQ(PathTarget(kPixelPathSSE2, 1, 1).dc->getPixelPath(), kPixelPathSSE2);
    }
}

TEST(DrawCursors, RegistryBlocksAndStandardCursors)
{
    CursorManager::init();
    CursorManager::init(); // once only
    // The second init registered nothing more: the count stays 13.
    EXPECT_EQ(CursorManager::getRegisteredCount(), 13u);
    EXPECT_EQ(CursorManager::getStdCursor(CursorManager::kArrow)->getKind(), Cursor::kKindTheme);
    EXPECT_EQ(CursorManager::getStdCursor(CursorManager::kIBeam)->getThemeCursor(), 4);
    const Cursor* upArrow = CursorManager::getStdCursor(CursorManager::kUpArrow);
    ASSERT_EQ(upArrow->getKind(), Cursor::kKindBitmap);
    // Bitmaps render as 16 x 16 ARGB into 256 entries, indexed row * 16 + column; the hot spot is
    // row 0, column 8.
    EXPECT_EQ(upArrow->getBitmap().hotRow, 0);
    EXPECT_EQ(upArrow->getBitmap().hotColumn, 8);
    std::uint32_t argb[256];
    upArrow->renderBitmap(argb);
    EXPECT_EQ(argb[8], 0xFF000000u); // row 0: 0x0080, the tip
    EXPECT_EQ(argb[7], 0u);
    EXPECT_EQ(argb[15 * 16 + 7], 0xFF000000u); // shaft 0x01C0
    const Cursor* sizeAll = CursorManager::getStdCursor(CursorManager::kSizeAll);
    sizeAll->renderBitmap(argb);
    EXPECT_EQ(argb[15 * 16 + 8], 0xFFFFFFFFu); // mask only: white outline
    CursorManager::getStdCursor(CursorManager::kInvisible)->renderBitmap(argb);
    EXPECT_TRUE(std::all_of(argb, argb + 256, [](std::uint32_t p) { return p == 0; }));

    // A second block; the standard block cannot be unregistered while it is on top.
    const auto block = CursorManager::openRegistration();
    // While a block is open, asking for another returns block -1.
    EXPECT_EQ(CursorManager::openRegistration().block, -1); // one open block at a time
    EXPECT_TRUE(CursorManager::registerCursor(Cursor::createNamed("grab")));
    // Unregistering a block that is still open does nothing.
    CursorManager::unregister(block); // still open: ignored
    EXPECT_EQ(CursorManager::getRegisteredCount(), 14u);
    CursorManager::closeRegistration();
    // After closeRegistration, registering fails.
    EXPECT_FALSE(CursorManager::registerCursor(Cursor::createNamed("lost")));
    CursorManager::unregister({0, 0}); // not the top block: ignored
    EXPECT_EQ(CursorManager::getRegisteredCount(), 14u);
    CursorManager::setSystemCursor(sizeAll);
    EXPECT_EQ(CursorManager::getCurrentCursor(), sizeAll);
    // The closed block on top can now be removed, bringing the count back to 13.
    CursorManager::unregister(block);
    EXPECT_EQ(CursorManager::getRegisteredCount(), 13u);
    CursorManager::deInit();
    // deInit empties the registry.
    EXPECT_EQ(CursorManager::getRegisteredCount(), 0u);
    EXPECT_EQ(CursorManager::getCurrentCursor(), nullptr); // deleted cursor is not kept
}

TEST(DrawCursors, BecomeGdkCursorsOnARealDisplay)
{
    // Skipped when GDK cannot open a display.
    if (!gdk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display";
    GdkDisplay* display = gdk_display_get_default();
    CursorManager::init();
    for (int i = 0; i < CursorManager::kNumStdCursors; ++i) {
        // Every standard cursor, theme or bitmap, must yield a GdkCursor; the reference from
        // create is released right after.
        GdkCursor* c = DETAIL::CursorGdk::create(display, CursorManager::getStdCursor(CursorManager::eStdCursor(i)));
        EXPECT_NE(c, nullptr) << i;
        if (c)
            g_object_unref(c);
    }
    CursorManager::deInit();
}
