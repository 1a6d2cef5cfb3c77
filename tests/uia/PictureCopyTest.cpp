// Copies between pictures: alpha blending, frames, tiling, nine-part stretching, the
// empty-part table, and the properties' stream form.

#include "PictureTestSupport.h"

#include "gp/src/Storage/MemoryStream.h"

#include <gtest/gtest.h>

#include <random>

using namespace KV;
using namespace KV::UIA;
using namespace PictureTestSupport;

namespace {

// Every pixel a distinct opaque value: (x, y) -> 0xFF000000 | y << 8 | x.
void fillCoordinates(Picture& p)
{
    // Packs x into the low byte and y into the next, so pixels stay distinct while the width is at
    // most 256 and the height at most 65536; the pictures in this file are far smaller.
    for (int y = 0; y < p.getHeight(); ++y)
        for (int x = 0; x < p.getWidth(); ++x)
            p.setPixel(x, y, 0xFF000000u | (static_cast<std::uint32_t>(y) << 8) | static_cast<std::uint32_t>(x));
}

void fillWith(Picture& p, std::uint32_t v)
{
    // Fills width * height words from getPixels as one block, so it relies on rows lying back to
    // back; the product is taken in size_t.
    std::fill(p.getPixels(), p.getPixels() + static_cast<std::size_t>(p.getWidth()) * p.getHeight(), v);
}

} // namespace

TEST(PictureCopy, AlphaBlendingRule)
{
    Picture src(2, 1);
    src.setPixel(0, 0, 0x80FF0000u);
    src.setPixel(1, 0, 0x00123456u);
    src.setAlphaChannel(true);
    Picture dst(2, 1);
    fillWith(dst, 0xFFFFFFFFu);
    dst.putPicture(0, 0, src);
    // The test expects 0x80FE7E7E, which matches (s * a + d * (255 - a)) >> 8 per colour channel
    // with a = 0x80: red (255 * 128 + 255 * 127) >> 8 = 254, green and blue (255 * 127) >> 8 =
    // 126, while the alpha byte comes out as the source's 0x80.
    EXPECT_EQ(dst.getPixel(0, 0), 0x80FE7E7Eu);
    // A source alpha of 0 leaves the destination word as it was.
    EXPECT_EQ(dst.getPixel(1, 0), 0xFFFFFFFFu);
    // Without the alpha property the words are copied as they are.
    src.setAlphaChannel(false);
    dst.putPicture(0, 0, src);
    EXPECT_EQ(dst.getPixel(1, 0), 0x00123456u);
}

TEST(PictureCopy, CopiesClipBothPictures)
{
    Picture src(4, 4);
    fillCoordinates(src);
    // A destination rectangle x, y, w, h, a source start sx, sy, and a clip rectangle that applies
    // only when clip is true.
    struct tCase
    {
        const char* name;
        int x, y, w, h, sx, sy;
        bool clip;
        GP::Rect clipRect;
    };
    const tCase cases[] = {
        {"inside", 1, 1, 2, 2, 0, 0, false, {}},
        {"destination past right/bottom, no clip", 4, 4, 4, 4, 0, 0, false, {}},
        {"destination past left/top, no clip", -2, -1, 4, 4, 0, 0, false, {}},
        {"source past right/bottom", 0, 0, 6, 6, 2, 3, false, {}},
        {"source left/top of the picture", 0, 0, 4, 4, -2, -3, false, {}},
        {"clip moves the source", 0, 0, 4, 4, 0, 0, true, {1, 2, 3, 6}},
        {"huge sizes", 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, false, {}},
        {"source far outside", 0, 0, 4, 4, 0x7FFFFFF0, -0x7FFFFFF0, false, {}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh 6 x 6 of 1s per case: 1 has alpha 0, so it never equals a coordinate pixel, and
        // a write where none belongs shows up.
        Picture dst(6, 6);
        fillWith(dst, 1);
        if (c.clip)
            dst.setClipRect(c.clipRect);
        dst.copyArea(c.x, c.y, c.w, c.h, src, c.sx, c.sy);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The expected picture is computed in 64-bit arithmetic so the 0x7FFFFFFF cases
                // cannot wrap; e.g. in "source past right/bottom" destination (1, 0) maps to
                // source (3, 3), inside, and (2, 0) to (4, 3), outside, so it must stay 1.
                const std::int64_t sx = std::int64_t{c.sx} + (x - c.x), sy = std::int64_t{c.sy} + (y - c.y);
                // The clip rectangle is taken as left, top, right, bottom with right and bottom
                // excluded, so {1, 2, 3, 6} lets only x 1..2 and y 2..5 through, and source
                // coordinates still follow from the unclipped start.
                const bool inDest = x >= c.x && y >= c.y && x < std::int64_t{c.x} + c.w &&
                                    y < std::int64_t{c.y} + c.h && (!c.clip || c.clipRect.contains(GP::Point{x, y}));
                const bool inSrc = sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
                const std::uint32_t want = inDest && inSrc ? src.getPixel(int(sx), int(sy)) : 1u;
                ASSERT_EQ(dst.getPixel(x, y), want) << x << "," << y;
            }
        }
    }
    // Copying a picture onto itself with overlap reads the original pixels.
    Picture self(4, 1);
    fillCoordinates(self);
    // Pixels 1..3 take source pixels 0..2 of the same row; a front-to-back copy would spread pixel
    // 0 over all three, so pixel 3 would read 0xFF000000 instead of 0xFF000002.
    self.copyArea(1, 0, 3, 1, self, 0, 0);
    EXPECT_EQ(self.getPixel(1, 0), 0xFF000000u);
    EXPECT_EQ(self.getPixel(3, 0), 0xFF000002u);
}

TEST(PictureCopy, FramesAreSelectedAndClamped)
{
    Picture strip(9, 2); // three 3 x 2 frames side by side
    fillCoordinates(strip);
    strip.setHorizontalAnimation(true);
    strip.setNumAnimations(3);
    EXPECT_EQ(strip.getAnimationWidth(), 3);
    EXPECT_EQ(strip.getAnimationHeight(), 2);
    Picture dst(3, 2);
    // Index 5 is past the last frame, 2, and the expected pixels come from frame 2, which starts
    // at x = 2 * 3 = 6: the index is clamped to the last frame.
    dst.putPicture(0, 0, strip, 5); // frame 2
    EXPECT_EQ(dst.getPixel(0, 0), strip.getPixel(6, 0));
    EXPECT_EQ(dst.getPixel(2, 1), strip.getPixel(8, 1));
    const GP::Rect part{1, 1, 3, 2}; // relative to the frame
    fillWith(dst, 0);
    // The part is offset into frame 1, which starts at strip x = 3, so it reads strip x 4..5 of
    // row 1; being 2 wide, it leaves destination x = 2 at 0.
    dst.putPicture(0, 0, strip, 1, &part);
    EXPECT_EQ(dst.getPixel(0, 0), strip.getPixel(4, 1));
    EXPECT_EQ(dst.getPixel(1, 0), strip.getPixel(5, 1));
    EXPECT_EQ(dst.getPixel(2, 0), 0u);

    Picture column(2, 6); // vertical frames
    fillCoordinates(column);
    // Without the horizontal flag the three frames stack downwards, 2 x 2 each, so frame 1 covers
    // rows 2..3.
    column.setNumAnimations(3);
    Picture d2(2, 2);
    d2.putPicture(0, 0, column, 1);
    EXPECT_EQ(d2.getPixel(1, 1), column.getPixel(1, 3));
    const GP::Rect outside{0, 10, 1, 11};
    fillWith(d2, 0);
    // A part starting at row 10 lies wholly below the 2-row frame, so nothing is read or drawn.
    d2.putPicture(0, 0, column, 0, &outside);
    EXPECT_EQ(pixelsOf(d2), std::vector<std::uint32_t>(4, 0u));
}

TEST(PictureCopy, RepeatedTilesKeepTheirPhaseWhenClipped)
{
    Picture src(5, 5);
    fillCoordinates(src);
    const int tx = 1, ty = 2, tw = 3, th = 2;
    for (bool clipped : {false, true}) {
        Picture dst(12, 9);
        fillWith(dst, 0);
        if (clipped)
            dst.setClipRect({4, 3, 10, 8});
        // The 10 x 7 area at (1, 1) is tiled from the 3 x 2 tile at (1, 2) of the source.
        dst.copyAreaRepeated(1, 1, 10, 7, src, tx, ty, tw, th);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool in =
                    x >= 1 && x < 11 && y >= 1 && y < 8 && (!clipped || (x >= 4 && x < 10 && y >= 3 && y < 8));
                // The phase counts from the area's corner, not the clip's: with the clip, (4, 3)
                // still takes tile column (4 - 1) % 3 = 0 and row (3 - 1) % 2 = 0.
                const std::uint32_t want = in ? src.getPixel(tx + (x - 1) % tw, ty + (y - 1) % th) : 0u;
                ASSERT_EQ(dst.getPixel(x, y), want) << x << "," << y << (clipped ? " clipped" : "");
            }
    }
    // A tile of size 0 or outside the source draws nothing and divides by nothing.
    Picture dst(4, 4);
    fillWith(dst, 9);
    // Zero width, negative height, and a tile at (10, 10) beyond the 5 x 5 source each leave the
    // 9s as they are.
    dst.copyAreaRepeated(0, 0, 4, 4, src, 0, 0, 0, 3);
    dst.copyAreaRepeated(0, 0, 4, 4, src, 0, 0, 3, -1);
    dst.copyAreaRepeated(0, 0, 4, 4, src, 10, 10, 3, 3);
    EXPECT_EQ(pixelsOf(dst), std::vector<std::uint32_t>(16, 9u));
    // A tile reaching past the source is cut to the source.
    dst.copyAreaRepeated(0, 0, 4, 1, src, 3, 0, 5, 1);
    EXPECT_EQ(dst.getPixel(0, 0), src.getPixel(3, 0));
    EXPECT_EQ(dst.getPixel(1, 0), src.getPixel(4, 0));
    EXPECT_EQ(dst.getPixel(2, 0), src.getPixel(3, 0));
}

TEST(PictureCopy, NinePartStretch)
{
    // 30 x 30, horizontally resizable with fixed left and right 10, into 70 x 30: the
    // centre strip appears five times.
    Picture src(30, 30);
    fillCoordinates(src);
    src.setHorzResizable(true);
    src.setFixedLeft(10);
    src.setFixedRight(10);
    Picture dst(70, 30);
    fillWith(dst, 0);
    dst.putStretched({0, 0, 70, 30}, src);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 70; ++x) {
            // The first 10 columns copy as they are, the last 10 take source x - 40 (x = 65 reads
            // 25), and between them the 10-wide centre repeats: x = 37 reads 10 + 27 % 10 = 17.
            const int sx = x < 10 ? x : x >= 60 ? x - 40 : 10 + (x - 10) % 10;
            ASSERT_EQ(dst.getPixel(x, y), src.getPixel(sx, y)) << x << "," << y;
        }

    // Both directions, with a clip and a frame.
    Picture frames(8, 12); // two 8 x 6 frames stacked
    fillCoordinates(frames);
    // Two frames of 8 x 6 stacked vertically; frame 1 starts at row 6.
    frames.setNumAnimations(2);
    frames.setHorzResizable(true);
    frames.setVertResizable(true);
    frames.setFixedLeft(2);
    frames.setFixedRight(1);
    frames.setFixedTop(1);
    frames.setFixedBottom(2);
    Picture d(20, 15);
    fillWith(d, 0);
    d.setClipRect({0, 0, 18, 15});
    const GP::Rect clip{3, 2, 40, 40};
    // Frame 7 is clamped to the last frame, 1. The extra clip is intersected with the picture's
    // own and with the destination, so drawing stays in x 3..17 and y 2..13.
    d.putStretched({1, 1, 19, 14}, frames, 7, &clip);
    EXPECT_TRUE(d.isClipSet());
    EXPECT_EQ(d.getClipRect(), (GP::Rect{0, 0, 18, 15})); // restored
    // Maps a destination coordinate to a frame coordinate: the near border copies one to one, the
    // far border is counted from the destination's end, and the centre repeats; e.g. y = 13 with
    // lo 1, size 13, borders 1 and 2, centre 3 gives o = 12 >= 11, so 1 + 3 + 1 = 5, the frame's
    // last row.
    auto srcCoord = [](int v, int lo, int destSize, int border0, int border1, int centre) {
        const int o = v - lo;
        if (o < border0)
            return o;
        if (o >= destSize - border1)
            return border0 + centre + (o - (destSize - border1));
        return border0 + (o - border0) % centre;
    };
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = x >= 3 && x < 18 && y >= 2 && y < 14 && x >= 1 && x < 19;
            // The destination {1, 1, 19, 14} is 18 x 13; the centres are 8 - 2 - 1 = 5 wide and 6
            // - 1 - 2 = 3 high, and 6 moves rows into frame 1.
            const std::uint32_t want =
                in ? frames.getPixel(srcCoord(x, 1, 18, 2, 1, 5), 6 + srcCoord(y, 1, 13, 1, 2, 3)) : 0u;
            ASSERT_EQ(d.getPixel(x, y), want) << x << "," << y;
        }

    // No centre left, negative borders: nothing drawn, nothing read outside.
    Picture narrow(4, 4);
    fillCoordinates(narrow);
    narrow.setHorzResizable(true);
    narrow.setFixedLeft(2);
    narrow.setFixedRight(2);
    Picture out(10, 10);
    fillWith(out, 0);
    // Borders 2 + 2 use the whole 4-pixel width, leaving a centre of 0 to repeat, so nothing is
    // drawn.
    out.putStretched({0, 0, 10, 10}, narrow);
    EXPECT_EQ(pixelsOf(out), std::vector<std::uint32_t>(100, 0u));
    narrow.setFixedLeft(-50);
    narrow.setFixedRight(-7);
    // Negative borders count as 0, so all 4 columns form the centre and x = 9 reads 9 % 4 = 1.
    out.putStretched({0, 0, 10, 4}, narrow);
    EXPECT_EQ(out.getPixel(9, 3), narrow.getPixel(1, 3)); // borders 0: the whole width tiles

    // Destinations at the ends of the coordinate range draw nothing visible and overflow
    // nothing (the sanitizer build checks the arithmetic).
    fillWith(out, 0);
    frames.setFixedLeft(2);
    // Both rectangles lie far outside the 10 x 10 picture, so each pixel must remain 0.
    out.putStretched({INT32_MAX - 1, 0, INT32_MAX, 10}, frames); // left + fixed left
    out.putStretched({0, INT32_MIN, 10, INT32_MIN + 1}, frames); // bottom - fixed bottom
    EXPECT_EQ(pixelsOf(out), std::vector<std::uint32_t>(100, 0u));
}

TEST(PictureCopy, EmptyPartsAreSkipped)
{
    Picture src(3, 3);
    fillWith(src, 0x00000000u);
    src.setPixel(1, 1, 0xFF00FF00u); // only the centre has pixels
    src.setPixel(2, 2, 0x01000000u); // and the bottom-right corner a faint one
    src.setAlphaChannel(true);
    src.setHorzResizable(true);
    src.setVertResizable(true);
    src.setFixedLeft(1);
    src.setFixedRight(1);
    src.setFixedTop(1);
    src.setFixedBottom(1);
    // Builds, per frame, one flag for each of the nine parts that is fully transparent; with
    // 1-pixel borders each part here is a single pixel, and the corner's alpha of 1 is enough to
    // keep it unflagged.
    src.initEmptyAreaFlags();
    EXPECT_EQ(src.getEmptyAreaFlags(0), Picture::kPartsAll & ~(Picture::kPartCentre | Picture::kPartBottomRight));
    Picture dst(5, 5);
    fillWith(dst, 0xFFFFFFFFu);
    // The centre stretches over destination 1..3 in both directions, while the transparent corner
    // part leaves (0, 0) white.
    dst.putStretched({0, 0, 5, 5}, src);
    EXPECT_EQ(dst.getPixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(dst.getPixel(0, 0), 0xFFFFFFFFu);
    // Changing a property drops the table.
    src.setFixedTop(0);
    // After a property change the table reads back as 0 until initEmptyAreaFlags runs again.
    EXPECT_EQ(src.getEmptyAreaFlags(0), 0u);
}

TEST(PictureProperties, RoundTripThroughAStream)
{
    PictureProperties p;
    p.setAlphaChannel(true);
    p.setHorizontalAnimation(true);
    p.setNumAnimations(4);
    p.setVertResizable(true);
    p.setFixedTop(3);
    p.setFixedBottom(-4);
    p.setFixedLeft(5);
    p.setFixedRight(0x7FFFFFFF);
    // The record is written and read back in both byte orders, so read must honour the stream's
    // order.
    for (auto order : {GP::Endian::kLittleEndian, GP::Endian::kBigEndian}) {
        GP::MemoryStream stream;
        ASSERT_TRUE(stream.getMemoryStorage().initGrowable(GP::IStorage::kAccessReadWrite, 16, 16, 0.0f));
        stream.setByteOrder(order);
        ASSERT_TRUE(p.write(stream));
        EXPECT_EQ(stream.getStorage()->getPos64(), 33); // 8 words and a boolean
        ASSERT_TRUE(stream.getStorage()->seek64(0, GP::IStorage::kSeekStart));
        struct Counting : PictureProperties
        {
            int changes = 0;
            void propertiesChanged() override { ++changes; }
        } q;
        ASSERT_TRUE(q.read(stream));
        // One notification for the whole record, not one per field.
        EXPECT_EQ(q.changes, 1);
        EXPECT_TRUE(q.hasAlphaChannel());
        EXPECT_TRUE(q.isHorizontalAnimation());
        EXPECT_EQ(q.getNumAnimations(), 4u);
        // Only vertical resizing was set and it reads back as 1; the setters at the end show
        // horizontal is 2.
        EXPECT_EQ(q.getResizableFlags(), 1u);
        EXPECT_EQ(q.getFixedTop(), 3);
        EXPECT_EQ(q.getFixedBottom(), -4);
        EXPECT_EQ(q.getFixedLeft(), 5);
        EXPECT_EQ(q.getFixedRight(), 0x7FFFFFFF);

        // A short record changes nothing.
        std::vector<std::uint8_t> bytes(stream.getMemoryStorage().getBuffer(),
                                        stream.getMemoryStorage().getBuffer() + 20);
        // The first 20 of the 33 bytes, in a read-only stream of their own.
        GP::MemoryStream shortStream;
        ASSERT_TRUE(shortStream.init(GP::IStorage::kAccessRead, bytes.data(), bytes.size()));
        PictureProperties r;
        EXPECT_FALSE(r.read(shortStream));
        EXPECT_FALSE(r.hasAlphaChannel());
        EXPECT_EQ(r.getNumAnimations(), 0u);
    }
    // Setters touch only their own bit.
    PictureProperties s;
    s.setHorzResizable(true);
    s.setVertResizable(true);
    s.setVertResizable(false);
    EXPECT_EQ(s.getResizableFlags(), 2u);
}
