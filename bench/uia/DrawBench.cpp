// Pixel routines against their anchors: memset for an opaque fill, pixman for blending a
// picture with alpha and for the nine pieces of a resized picture.

#include "uia/src/Pictures/Picture.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

using namespace KV::UIA;

namespace {

// The fill covers the panel's back buffer size: 1000 x 600 pixels at 4 bytes each, 2,400,000 bytes
// per pass.
constexpr int kFillW = 1000, kFillH = 600;

void BM_OpaqueFill_Ours(benchmark::State& state)
{
    Picture p(kFillW, kFillH);
    std::uint32_t colour = 0xFF202020u;
    for (auto _ : state) {
        p.fillArea(0, 0, kFillW, kFillH, colour);
        benchmark::DoNotOptimize(p.getPixels());
        benchmark::ClobberMemory();
        // Flips the low bit of each colour channel so consecutive passes write different values:
        // 0xFF202020 and 0xFF212121 alternate.
        colour ^= 0x00010101u;
    }
    state.SetBytesProcessed(state.iterations() * kFillW * kFillH * 4);
}
BENCHMARK(BM_OpaqueFill_Ours);

void BM_OpaqueFill_Anchor_Memset(benchmark::State& state)
{
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(kFillW) * kFillH);
    // memset repeats one byte, so 0x20 makes each pixel 0x20202020; it alternates with 0x21 like
    // the colour above.
    int value = 0x20;
    for (auto _ : state) {
        std::memset(buffer.data(), value, buffer.size() * 4);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        value ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * kFillW * kFillH * 4);
}
BENCHMARK(BM_OpaqueFill_Anchor_Memset);

// A 256 x 256 source whose opacity runs across the whole range, as in anti-aliased skins.
std::vector<std::uint32_t> blendSource(int w, int h)
{
    std::vector<std::uint32_t> v(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(9);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Opacity climbs with x + y, from 0 at the top-left to 255 at the bottom-right: for
            // 256 x 256 the divisor is 510, so x + y = 255 gives 255 * 255 / 510 = 127. The fixed
            // seed gives every run the same colour bits.
            const std::uint32_t a = static_cast<std::uint32_t>((x + y) * 255 / (w + h - 2));
            v[static_cast<std::size_t>(y) * w + x] = (a << 24) | (rng() & 0x00FFFFFFu);
        }
    return v;
}

// pixman works on premultiplied pixels: the same picture premultiplied.
std::vector<std::uint32_t> premultiplied(const std::vector<std::uint32_t>& v)
{
    std::vector<std::uint32_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::uint32_t a = v[i] >> 24;
        std::uint32_t p = a << 24;
        for (int s = 0; s < 24; s += 8)
            p |= (((v[i] >> s) & 0xFF) * a / 255) << s;
        out[i] = p;
    }
    return out;
}

void BM_AlphaBlit_Ours(benchmark::State& state)
{
    const auto pixels = blendSource(256, 256);
    Picture src(256, 256);
    std::copy(pixels.begin(), pixels.end(), src.getPixels());
    src.setAlphaChannel(true);
    Picture dst(256, 256);
    // The destination starts opaque mid-grey, the same value the pixman buffer starts with.
    std::fill(dst.getPixels(), dst.getPixels() + 256 * 256, 0xFF808080u);
    for (auto _ : state) {
        dst.putPicture(0, 0, src);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_AlphaBlit_Ours);

void BM_AlphaBlit_Anchor_Pixman(benchmark::State& state)
{
    auto pixels = premultiplied(blendSource(256, 256));
    std::vector<std::uint32_t> dstPixels(256 * 256, 0xFF808080u);
    // pixman wraps these vectors without copying, so they must outlive the images, which are
    // released before the vectors go out of scope. The stride is in bytes: 256 pixels * 4.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, pixels.data(), 256 * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, dstPixels.data(), 256 * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 256, 256);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_AlphaBlit_Anchor_Pixman);

// A 64 x 64 skin with 16-pixel borders and translucent edges, drawn at 800 x 600.
constexpr int kSkin = 64, kStretchW = 800, kStretchH = 600;

void BM_NinePartStretch_Ours(benchmark::State& state)
{
    const auto pixels = blendSource(kSkin, kSkin);
    Picture src(kSkin, kSkin);
    std::copy(pixels.begin(), pixels.end(), src.getPixels());
    src.setAlphaChannel(true);
    src.setHorzResizable(true);
    src.setVertResizable(true);
    src.setFixedLeft(16);
    src.setFixedRight(16);
    src.setFixedTop(16);
    src.setFixedBottom(16);
    src.initEmptyAreaFlags();
    Picture dst(kStretchW, kStretchH);
    std::fill(dst.getPixels(), dst.getPixels() + kStretchW * kStretchH, 0xFF808080u);
    for (auto _ : state) {
        dst.putStretched({0, 0, kStretchW, kStretchH}, src);
        benchmark::ClobberMemory();
    }
    // Items are destination pixels: 800 * 600 = 480,000 per pass.
    state.SetItemsProcessed(state.iterations() * kStretchW * kStretchH);
}
BENCHMARK(BM_NinePartStretch_Ours);

// The same nine pieces with pixman: one composite per piece, the corners copied, the edges
// and the centre tiled from their part of the skin (a repeating sub-image, nearest filter,
// no scaling), all blended over the destination as ours does.
void BM_NinePartStretch_Anchor_PixmanNinePieces(benchmark::State& state)
{
    auto pixels = premultiplied(blendSource(kSkin, kSkin));
    std::vector<std::uint32_t> dstPixels(static_cast<std::size_t>(kStretchW) * kStretchH, 0xFF808080u);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kStretchW, kStretchH, dstPixels.data(), kStretchW * 4);
    // With 16-pixel borders the skin's middle is 64 - 32 = 32 pixels, and the stretched middle is
    // 800 - 32 = 768 wide and 600 - 32 = 568 high.
    constexpr int kB = 16, kMid = kSkin - 2 * kB;
    const int midW = kStretchW - 2 * kB, midH = kStretchH - 2 * kB;
    struct tPiece
    {
        int sx, sy, sw, sh, dx, dy, dw, dh;
        pixman_image_t* image;
    };
    // Rows are top, middle, bottom; in each, left, centre, right. Each piece gives its source
    // rectangle, then its destination: corners stay 16 x 16, edges stretch along one axis, the
    // centre along both.
    tPiece pieces[] = {
        {0, 0, kB, kB, 0, 0, kB, kB, nullptr},
        {kB, 0, kMid, kB, kB, 0, midW, kB, nullptr},
        {kB + kMid, 0, kB, kB, kB + midW, 0, kB, kB, nullptr},
        {0, kB, kB, kMid, 0, kB, kB, midH, nullptr},
        {kB, kB, kMid, kMid, kB, kB, midW, midH, nullptr},
        {kB + kMid, kB, kB, kMid, kB + midW, kB, kB, midH, nullptr},
        {0, kB + kMid, kB, kB, 0, kB + midH, kB, kB, nullptr},
        {kB, kB + kMid, kMid, kB, kB, kB + midH, midW, kB, nullptr},
        {kB + kMid, kB + kMid, kB, kB, kB + midW, kB + midH, kB, kB, nullptr},
    };
    for (tPiece& p : pieces) {
        // Each piece is a view into the shared skin starting at row sy, column sx, with the full
        // skin stride of 64 * 4 bytes so its rows step through the skin; the centre starts at
        // element 16 * 64 + 16.
        p.image = pixman_image_create_bits(PIXMAN_a8r8g8b8, p.sw, p.sh,
                                           pixels.data() + static_cast<std::size_t>(p.sy) * kSkin + p.sx, kSkin * 4);
        // Normal repeat tiles the sub-image over its destination rectangle: the 32 x 32 centre
        // covers 768 x 568 with 24 columns and 17.75 rows of tiles.
        pixman_image_set_repeat(p.image, PIXMAN_REPEAT_NORMAL);
        pixman_image_set_filter(p.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    for (auto _ : state) {
        for (const tPiece& p : pieces)
            pixman_image_composite32(PIXMAN_OP_OVER, p.image, nullptr, dst, 0, 0, 0, 0, p.dx, p.dy, p.dw, p.dh);
        benchmark::ClobberMemory();
    }
    for (tPiece& p : pieces)
        pixman_image_unref(p.image);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kStretchW * kStretchH);
}
BENCHMARK(BM_NinePartStretch_Anchor_PixmanNinePieces);

} // namespace
