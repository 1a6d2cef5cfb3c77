#pragma once
// Driving real windows on the test's X server: the GLib loop pumped until something has
// happened, real pointer and key input through xdotool (XTest), the close request a window
// manager sends, and the pixels the server shows.

#include "tests/support/ChildProcess.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace KV::Test {

// Runs the default GLib context until `condition` holds or `limit` passes (a guard against
// hanging, not a timing assertion), then answers the condition.
template <class F>
bool pumpUntil(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

// Lets everything already queued (and what it queues in turn, for `span`) run.
inline void pumpFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
}

// Runs xdotool with `arguments` (XTest input goes through the server; our windows read
// it when the loop next runs). True when it exited with 0.
inline bool xdotool(std::vector<std::string> arguments)
{
    ChildProcess child("/usr/bin/xdotool", std::move(arguments));
    return child.pid() > 0 && child.waitExit(std::chrono::seconds(20), std::chrono::milliseconds(5)) == 0;
}

inline Window xidOf(GtkWidget* toplevel)
{
    GdkWindow* w = gtk_widget_get_window(toplevel);
    return w != nullptr ? GDK_WINDOW_XID(w) : 0;
}

inline Display* xDisplay()
{
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// The close box as a window manager reports it: a WM_DELETE_WINDOW client message.
inline void sendDeleteWindow(GtkWidget* toplevel)
{
    Display* dpy = xDisplay();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xidOf(toplevel);
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e);
    XFlush(dpy);
}

// The drawing widget that is a window's content (searched depth first), or null.
inline GtkWidget* findDrawingArea(GtkWidget* widget)
{
    if (GTK_IS_DRAWING_AREA(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
        found = findDrawingArea(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// What the server shows of a window, as 0x00RRGGBB words, row by row (empty on failure).
inline std::vector<std::uint32_t> screenPixels(GdkWindow* window, int width, int height)
{
    std::vector<std::uint32_t> out;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
    if (pb == nullptr)
        return out;
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const int channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    out.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* q = p + y * stride + x * channels;
            out[std::size_t(y) * width + x] = (std::uint32_t(q[0]) << 16) | (std::uint32_t(q[1]) << 8) | q[2];
        }
    g_object_unref(pb);
    return out;
}

} // namespace KV::Test
