// Drawing a 40-character label with a warm glyph cache, against cairo drawing the same
// string with the same FreeType face (same file bytes, same pixel size, no hinting, grey
// antialiasing) into an image surface of the same size.

#include "uia/src/Fonts/Font.h"
#include "uia/src/Fonts/FreeType.h"

#include "gp/src/Storage/MemoryStream.h"

#include "tests/support/Files.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>

#include <string>
#include <vector>

namespace {

using namespace KV;

constexpr int kWidth = 320;
constexpr int kHeight = 24;
constexpr int kPixelSize = 12;
constexpr char kLabel[] = "Direct Thru on inputs 1/2 and 3/4: phono"; // 40 characters
// The array holds the 40 characters plus the terminating null; the item counts below rely on 40.
static_assert(sizeof(kLabel) == 41);

// Both benchmarks load these same file bytes, so both rasterise identical outlines.
std::vector<char> fontBytes()
{
    const std::string bytes = KV::Test::readFile(std::string(KV_TEST_RESOURCES_DIR) + "/fonts/DejaVuSans.ttf");
    return {bytes.begin(), bytes.end()};
}

void BM_TextLabel_Ours(benchmark::State& state)
{
    std::vector<char> bytes = fontBytes();
    // Declared before font, so the engine is still alive when font.destroy() runs at the end.
    UIA::DETAIL::FreeType engine;
    GP::MemoryStream stream;
    stream.init(GP::IStorage::kAccessRead, bytes.data(), bytes.size());
    UIA::Font font;
    UIA::Font::CreateData data;
    data.strFileName = GP::String(u"DejaVuSans.ttf");
    data.nSize = kPixelSize;
    data.pEngine = &engine;
    // On failure the benchmark is skipped and returns before any timing.
    if (!font.create(stream, data)) {
        state.SkipWithError("font did not load");
        return;
    }
    const GP::String label = GP::StringUTF8(GP::CharSequence<char>(kLabel));
    UIA::DeviceContext target(kWidth, kHeight);
    // Opaque white background, matching the cairo surface painted white.
    target.fillArea(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    const GP::Rect rect{0, 0, kWidth, kHeight};
    const unsigned alignment = UIA::Font::kAlignLeft;                        // centred vertically, as labels are
    font.renderTextMultiline(target, rect, label, 0xFF202020, alignment, 0); // warm the glyphs
    for (auto _ : state) {
        // Each pass draws over the previous pass's pixels without clearing, so only drawing text
        // is timed; the cairo loop does the same.
        font.renderTextMultiline(target, rect, label, 0xFF202020, alignment, 0);
        benchmark::DoNotOptimize(target.getPixels());
        benchmark::ClobberMemory();
    }
    // Items are characters: 40 per pass.
    state.SetItemsProcessed(state.iterations() * 40);
    font.destroy();
}
BENCHMARK(BM_TextLabel_Ours);

void BM_TextLabel_Anchor_Cairo(benchmark::State& state)
{
    std::vector<char> bytes = fontBytes();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                                              FT_Long(bytes.size()), 0, &face) != 0) {
        state.SkipWithError("font did not load");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A FreeType memory face reads from bytes without copying them, so bytes stays alive until
    // FT_Done_Face; FT_LOAD_NO_HINTING keeps the outlines unhinted.
    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // With metric hinting off, glyph advances are not rounded to whole pixels, so pen positions
    // stay unhinted like the outlines.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_set_font_face(cr, fontFace);
    cairo_set_font_size(cr, kPixelSize);
    // 0x20 / 255 per channel is the 0xFF202020 colour our label is drawn in.
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
    // The pen position our label gets at 12 pixels: left edge, baseline of the centred line.
    const double baseline = 17;
    cairo_move_to(cr, 0, baseline);
    cairo_show_text(cr, kLabel); // warm the glyphs
    for (auto _ : state) {
        cairo_move_to(cr, 0, baseline);
        cairo_show_text(cr, kLabel);
        // Makes sure cairo has finished writing the surface before its pixels are handed on.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
    // The cairo objects are released before the FreeType face and library they draw with.
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_font_face_destroy(fontFace);
    cairo_surface_destroy(surface);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_TextLabel_Anchor_Cairo);

} // namespace
