// The focus ring of a 132 x 30 button (2 px, corner radius 6, antialiased) drawn over its
// pixels, against cairo filling the same ring (the outer rounded rectangle minus the inner
// one, even-odd, default antialiasing) over an image surface of the same size. Both draw
// the whole ring once per iteration, blending onto what is there.

#include "swl/src/Widget/PaintContext.h"
#include "uia/src/Drawing/DeviceContext.h"

#include "gp/src/Region/Region.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

namespace {

using namespace KV;

constexpr int kWidth = 132;
constexpr int kHeight = 30;
constexpr int kRingWidth = 2;
constexpr int kRadius = 6;

void BM_FocusRing_Ours(benchmark::State& state)
{
    UIA::DeviceContext canvas(kWidth, kHeight);
    canvas.fillArea(0, 0, kWidth, kHeight, 0xFF2F333A);
    const GP::Rect rect{0, 0, kWidth, kHeight};
    const GP::Region area(rect);
    const SWL::PaintContext context(canvas, area, rect);
    for (auto _ : state) {
        context.drawRing(rect, kRingWidth, kRadius, 0xFF3FA7FF);
        benchmark::DoNotOptimize(canvas.getPixels());
    }
}
BENCHMARK(BM_FocusRing_Ours);

void roundedRect(cairo_t* cr, double x0, double y0, double x1, double y1, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void BM_FocusRing_Anchor_Cairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0x2F / 255.0, 0x33 / 255.0, 0x3A / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0x3F / 255.0, 0xA7 / 255.0, 0xFF / 255.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        roundedRect(cr, 0, 0, kWidth, kHeight, kRadius);
        roundedRect(cr, kRingWidth, kRingWidth, kWidth - kRingWidth, kHeight - kRingWidth, kRadius - kRingWidth);
        cairo_fill(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_FocusRing_Anchor_Cairo);

} // namespace
