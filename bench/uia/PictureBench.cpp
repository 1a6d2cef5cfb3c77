// PNG decoding of a 1024 x 1024 RGBA picture: ours (libpng into the picture's rows) against
// libspng and against libpng's simplified reader.

#include "gp/src/Storage/MemoryStream.h"
#include "uia/src/Pictures/Picture.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <random>
#include <vector>

using namespace KV;
using namespace KV::UIA;

namespace {

// libpng's write callback: the I/O pointer is the vector given to png_set_write_fn, and each chunk
// of encoded bytes is appended to it.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The output is memory, so libpng's flush request has nothing to do.
void flushNothing(png_structp) {}

// Smooth gradients with some noise and translucent areas: a photo-like skin, encoded with
// libpng's default settings.
const std::vector<std::uint8_t>& testPng()
{
    // Encoded once, on the first call, and shared by all three benchmarks, so encoding never falls
    // inside a timed loop.
    static const std::vector<std::uint8_t> file = [] {
        const int n = 1024;
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(n) * n * 4);
        std::mt19937 rng(4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * n + x) * 4];
                p[0] = static_cast<std::uint8_t>(x / 4 + (rng() & 7));
                p[1] = static_cast<std::uint8_t>(y / 4 + (rng() & 7));
                p[2] = static_cast<std::uint8_t>((x + y) / 8);
                // Left half opaque; right half ramps alpha from 0 at x = 512 up to (1023 - 512) /
                // 2 = 255 at x = 1023.
                p[3] = static_cast<std::uint8_t>(x < 512 ? 255 : (x - 512) / 2);
            }
        std::vector<std::uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, appendBytes, flushNothing);
        png_set_IHDR(png, info, n, n, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < n; ++y)
            png_write_row(png, &rgba[static_cast<std::size_t>(y) * n * 4]);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

void BM_PngDecode_Ours(benchmark::State& state)
{
    auto file = testPng();
    Picture p;
    for (auto _ : state) {
        // A new stream each pass over the same bytes, so every decode reads the file from its
        // first byte.
        GP::MemoryStream stream;
        stream.init(GP::IStorage::kAccessRead, file.data(), file.size());
        if (!p.readPNG(stream))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(p.getPixels());
    }
    // Throughput counts decoded RGBA bytes, 1024 * 1024 * 4 per pass, not the compressed file's
    // size, in all three cases.
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}
BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond);

void BM_PngDecode_Anchor_Spng(benchmark::State& state)
{
    auto file = testPng();
    // Allocated once, sized exactly for 1024 x 1024 RGBA8, so allocation stays out of the timing.
    std::vector<std::uint8_t> out(1024 * 1024 * 4);
    for (auto _ : state) {
        // A fresh context each pass, so context setup counts as part of each decode.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, file.data(), file.size());
        if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0) != 0)
            state.SkipWithError("decode failed");
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}
BENCHMARK(BM_PngDecode_Anchor_Spng)->Unit(benchmark::kMillisecond);

void BM_PngDecode_Anchor_LibpngSimplified(benchmark::State& state)
{
    auto file = testPng();
    std::vector<std::uint8_t> out(1024 * 1024 * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
            state.SkipWithError("decode failed");
            // Leaves the loop: without the header there are no image parameters to finish a read
            // with.
            break;
        }
        // BGRA and spng's RGBA8 are both 4 bytes per pixel, so the same buffer size fits both.
        image.format = PNG_FORMAT_BGRA;
        // A row stride of 0 lets libpng use the minimal stride, width * 4 bytes here; no
        // background or colour map is passed.
        if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}
BENCHMARK(BM_PngDecode_Anchor_LibpngSimplified)->Unit(benchmark::kMillisecond);

} // namespace
