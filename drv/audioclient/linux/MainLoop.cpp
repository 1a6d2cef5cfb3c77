// The loop is GLib's default main context, which GTK and libusb's event source share.

#include "drv/audioclient/MainLoop.h"

#include <glib.h>

#include <utility>

namespace KV::DRV::AudioClient::MainLoop {

namespace {

using tTask = std::function<void()>;

void deleteTask(gpointer task)
{
    delete static_cast<tTask*>(task);
}

} // namespace

tTimer addRepeating(std::chrono::milliseconds interval, std::function<void()> tick)
{
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(interval.count()),
        [](gpointer task) -> gboolean {
            (*static_cast<tTask*>(task))();
            return G_SOURCE_CONTINUE;
        },
        new tTask(std::move(tick)), &deleteTask);
}

void remove(tTimer timer)
{
    if (timer != 0)
        g_source_remove(timer);
}

void postUrgent(std::function<void()> task)
{
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer task) -> gboolean {
            (*static_cast<tTask*>(task))();
            return G_SOURCE_REMOVE;
        },
        new tTask(std::move(task)), &deleteTask);
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    bool timedOut = false;
    const guint alarm = g_timeout_add(
        guint(bound.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done() && !timedOut)
        g_main_context_iteration(nullptr, TRUE);
    if (!timedOut)
        g_source_remove(alarm);
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    return !timedOut;
}

} // namespace KV::DRV::AudioClient::MainLoop
