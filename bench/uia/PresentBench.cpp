// Showing the back buffer in a real window: our window device context against the plain
// GTK way (cairo_set_source_surface + cairo_paint of an image surface over the same pixels),
// each drawing straight into the drawing area's X window clipped to the damaged region, as
// the draw handler is clipped, for a full 1000 x 600 frame and for a 40 x 20 damaged
// rectangle. The X server's share is waited for, so the times are wall-clock. (GTK's own
// frame around a draw costs about a millisecond whatever is drawn, the same for both, and
// would hide what the blit itself costs.) Needs a display; without one the cases are
// skipped.

#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Drawing/WindowDeviceContext.h"

#include <benchmark/benchmark.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>

using namespace KV::UIA;

namespace {

constexpr int kW = 1000;
constexpr int kH = 600;

struct Target
{
    GtkWidget* window = nullptr;
    GdkWindow* gdkWindow = nullptr;
    DeviceContext buffer{kW, kH};
    cairo_surface_t* anchorSurface = nullptr;
    cairo_surface_t* windowSurface = nullptr;
    bool ok = false;
};

Target& target()
{
    static Target t;
    static bool tried = false;
    if (tried)
        return t;
    tried = true;
    if (!gtk_init_check(nullptr, nullptr))
        return t;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            t.buffer.setPixel(x, y,
                              0xFF000000u | std::uint32_t((x * 7) & 0xFF) << 16 | std::uint32_t((y * 3) & 0xFF) << 8);
    t.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, kW, kH);
    gtk_container_add(GTK_CONTAINER(t.window), area);
    gtk_widget_show_all(t.window);
    while (!gtk_widget_get_mapped(area) || gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    t.gdkWindow = gtk_widget_get_window(area);
    t.anchorSurface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(t.buffer.getPixels()),
                                                          CAIRO_FORMAT_RGB24, kW, kH, kW * 4);
    t.windowSurface = cairo_xlib_surface_create(gdk_x11_display_get_xdisplay(gdk_window_get_display(t.gdkWindow)),
                                                gdk_x11_window_get_xid(t.gdkWindow),
                                                gdk_x11_visual_get_xvisual(gdk_window_get_visual(t.gdkWindow)), kW, kH);
    t.ok = cairo_surface_status(t.windowSurface) == CAIRO_STATUS_SUCCESS;
    return t;
}

template <class Draw>
void presentLoop(benchmark::State& state, cairo_rectangle_int_t damage, Draw draw)
{
    Target& t = target();
    if (!t.ok) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        cairo_t* cr = cairo_create(t.windowSurface);
        cairo_rectangle(cr, damage.x, damage.y, damage.width, damage.height);
        cairo_clip(cr);
        draw(t, cr);
        cairo_destroy(cr);
        cairo_surface_flush(t.windowSurface);
        gdk_display_sync(gdk_window_get_display(t.gdkWindow));
    }
    state.SetItemsProcessed(state.iterations());
}

void ours(Target& t, cairo_t* cr)
{
    static WindowDeviceContext dc;
    dc.attachOSHandle(cr);
    dc.updateFromPicture(t.buffer);
    dc.detachOSHandle();
}

void anchor(Target& t, cairo_t* cr)
{
    cairo_set_source_surface(cr, t.anchorSurface, 0, 0);
    cairo_paint(cr);
}

constexpr cairo_rectangle_int_t kFull{0, 0, kW, kH};
constexpr cairo_rectangle_int_t kDamage{480, 290, 40, 20};

void BM_PresentFull_Ours(benchmark::State& state)
{
    presentLoop(state, kFull, ours);
}
void BM_PresentFull_Anchor_CairoPaint(benchmark::State& state)
{
    presentLoop(state, kFull, anchor);
}
void BM_PresentDamage_Ours(benchmark::State& state)
{
    presentLoop(state, kDamage, ours);
}
void BM_PresentDamage_Anchor_CairoPaint(benchmark::State& state)
{
    presentLoop(state, kDamage, anchor);
}

BENCHMARK(BM_PresentFull_Ours)->UseRealTime();
BENCHMARK(BM_PresentFull_Anchor_CairoPaint)->UseRealTime();
BENCHMARK(BM_PresentDamage_Ours)->UseRealTime();
BENCHMARK(BM_PresentDamage_Anchor_CairoPaint)->UseRealTime();

} // namespace
