// The application's platform part on GTK 3: gtk_main as the loop, GLib sources for the
// master timer and posted commands, g_unix_signal_add for the system's quit requests and
// for the front request of a second instance, toplevel focus for activation.

#include "uia/src/Application/ImplApplication.h"

#include "uia/src/Application/Application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <csignal>
#include <vector>

namespace KV::UIA::DETAIL {

struct ImplApplication::tPlatform
{
    std::vector<guint> signalSources;
    std::vector<guint> pendingPosts;
    std::vector<GtkWindow*> watched; // not referenced; removed on "destroy"
    std::vector<GtkWindow*> hidden;  // referenced while hidden by hideAll
    guint launchIdle = 0;
};

namespace {

struct tSignalBinding
{
    ImplApplication* impl;
    Application* app;
    int signal;
};

struct tPostedCommand
{
    ImplApplication* impl;
    Application* app;
    std::vector<guint>* pending;
    guint source;
    int commandId;
};

struct tTimerFire
{
    ImplApplication* impl;
    Application* app;
    unsigned int generation;
    const unsigned int* currentGeneration;
};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP (session end)";
    default:
        return "signal";
    }
}

std::vector<GtkWindow*> ourToplevels()
{
    std::vector<GtkWindow*> out;
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l != nullptr; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        // A plug is a toplevel embedded in another program's window (an XEmbed tray's icon):
        // it is shown while the program is hidden to the tray, and it is not ours to raise.
        if (gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL && !GTK_IS_PLUG(w))
            out.push_back(w);
    }
    g_list_free(list);
    return out;
}

} // namespace

struct ImplApplicationCallbacks
{
    static gboolean onSignal(gpointer data)
    {
        auto* b = static_cast<tSignalBinding*>(data);
        if (b->signal == SIGUSR1)
            b->app->onFrontRequest();
        else
            b->app->onPlatformQuitRequest(signalName(b->signal));
        return G_SOURCE_CONTINUE;
    }

    static gboolean onPosted(gpointer data)
    {
        auto* p = static_cast<tPostedCommand*>(data);
        auto& pending = *p->pending;
        pending.erase(std::remove(pending.begin(), pending.end(), p->source), pending.end());
        CommandEventData command;
        command.commandId = p->commandId;
        p->app->sendEvent(kEvCommand, &command);
        return G_SOURCE_REMOVE;
    }

    static gboolean onMasterTimer(gpointer data)
    {
        auto* f = static_cast<tTimerFire*>(data);
        // A fire of a timer that has been replaced or removed meanwhile is ignored.
        if (f->generation != *f->currentGeneration || f->impl->m_masterTimer == 0)
            return G_SOURCE_REMOVE;
        ImplApplication* impl = f->impl;
        // Counted from when it was due, not from when the loop got to it, so that a late
        // fire does not shift every later one.
        impl->m_lastMasterFireUs += (long long)impl->m_masterStep * 1000;
        const long long now = g_get_monotonic_time();
        if (impl->m_lastMasterFireUs > now || now - impl->m_lastMasterFireUs > 1000000)
            impl->m_lastMasterFireUs = now;
        f->app->processTimer();
        if (f->generation != *f->currentGeneration || impl->m_masterTimer == 0)
            return G_SOURCE_REMOVE; // removed by the ticks themselves
        impl->setMasterStep(f->app->nextTimerStep());
        return G_SOURCE_CONTINUE;
    }

    // A source that is only a ready time: it fires when that is reached, and the callback
    // sets the next one.
    static gboolean dispatchStep(GSource* source, GSourceFunc callback, gpointer data)
    {
        g_source_set_ready_time(source, -1);
        return callback != nullptr ? callback(data) : G_SOURCE_REMOVE;
    }

    static gboolean onLaunch(gpointer data)
    {
        auto* impl = static_cast<ImplApplication*>(data);
        impl->m_pPlatform->launchIdle = 0;
        impl->m_app.onLoopStarted();
        return G_SOURCE_REMOVE;
    }

    static void onActiveChanged(GObject*, GParamSpec*, gpointer data)
    {
        auto* impl = static_cast<ImplApplication*>(data);
        const bool active = impl->isActive();
        if (active == impl->m_bActive)
            return;
        impl->m_bActive = active;
        if (active)
            impl->m_app.onPlatformActivated();
        else
            impl->m_app.onPlatformDeactivated();
    }

    static void onWatchedDestroyed(GtkWidget* widget, gpointer data)
    {
        auto* impl = static_cast<ImplApplication*>(data);
        auto& w = impl->m_pPlatform->watched;
        w.erase(std::remove(w.begin(), w.end(), GTK_WINDOW(widget)), w.end());
    }
};

ImplApplication::ImplApplication(Application& app) : m_app(app), m_pPlatform(new tPlatform)
{
    // Installed now, not when the loop starts: a quit or a front request that arrives while
    // the program is still starting must not end it with the signal's default action. They
    // are handled once the loop runs.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
        auto* binding = new tSignalBinding{this, &app, sig};
        const guint id = g_unix_signal_add_full(G_PRIORITY_DEFAULT, sig, &ImplApplicationCallbacks::onSignal, binding,
                                                [](gpointer p) { delete static_cast<tSignalBinding*>(p); });
        if (id != 0)
            m_pPlatform->signalSources.push_back(id);
    }
}

ImplApplication::~ImplApplication()
{
    removeMasterTimer();
    deInit();
    for (guint id : m_pPlatform->signalSources)
        g_source_remove(id);
    for (guint id : m_pPlatform->pendingPosts)
        g_source_remove(id);
    for (GtkWindow* w : m_pPlatform->watched)
        g_signal_handlers_disconnect_by_data(w, this);
    for (GtkWindow* w : m_pPlatform->hidden)
        g_object_unref(w);
    delete m_pPlatform;
}

void ImplApplication::runLoop()
{
    if (m_bLoopQuitRequested)
        return;
    m_bLoopRunning = true;
    // Before anything queued meanwhile (posted commands, window events): the launch
    // activation is the first thing the loop delivers.
    m_pPlatform->launchIdle = g_idle_add_full(G_PRIORITY_HIGH, &ImplApplicationCallbacks::onLaunch, this, nullptr);
    gtk_main();
    m_bLoopRunning = false;
    deInit();
}

void ImplApplication::quitLoop()
{
    if (m_bLoopQuitRequested)
        return;
    m_bLoopQuitRequested = true;
    // The menu bar's platform menu is destroyed here once menus exist.
    if (m_bLoopRunning && gtk_main_level() > 0)
        gtk_main_quit();
}

void ImplApplication::postCommand(int commandId)
{
    auto* p = new tPostedCommand{this, &m_app, &m_pPlatform->pendingPosts, 0, commandId};
    p->source = g_idle_add_full(G_PRIORITY_DEFAULT, &ImplApplicationCallbacks::onPosted, p,
                                [](gpointer d) { delete static_cast<tPostedCommand*>(d); });
    m_pPlatform->pendingPosts.push_back(p->source);
}

namespace {
GSourceFuncs s_stepFuncs = {nullptr, nullptr, &ImplApplicationCallbacks::dispatchStep, nullptr, nullptr, nullptr};
}

void ImplApplication::installMasterTimer(unsigned int periodMs)
{
    if (m_masterTimer != 0)
        return;
    ++m_masterGeneration;
    auto* fire = new tTimerFire{this, &m_app, m_masterGeneration, &m_masterGeneration};
    GSource* source = g_source_new(&s_stepFuncs, sizeof(GSource));
    // The first fire comes at once, the following ones every step.
    m_masterStep = periodMs;
    m_lastMasterFireUs = g_get_monotonic_time() - (long long)periodMs * 1000;
    g_source_set_ready_time(source, g_get_monotonic_time());
    g_source_set_callback(source, &ImplApplicationCallbacks::onMasterTimer, fire,
                          [](gpointer d) { delete static_cast<tTimerFire*>(d); });
    m_masterTimer = g_source_attach(source, nullptr);
    m_pMasterSource = source;
    g_source_unref(source);
}

void ImplApplication::setMasterStep(unsigned int stepMs)
{
    if (m_masterTimer == 0 || m_pMasterSource == nullptr)
        return;
    m_masterStep = stepMs;
    g_source_set_ready_time(static_cast<GSource*>(m_pMasterSource), m_lastMasterFireUs + (long long)stepMs * 1000);
}

unsigned int ImplApplication::sinceLastMasterFire() const
{
    if (m_masterTimer == 0)
        return 0;
    const long long since = (g_get_monotonic_time() - m_lastMasterFireUs) / 1000;
    return since > 0 ? (unsigned int)since : 0;
}

void ImplApplication::removeMasterTimer()
{
    if (m_masterTimer == 0)
        return;
    const guint id = m_masterTimer;
    m_masterTimer = 0;
    m_pMasterSource = nullptr;
    ++m_masterGeneration;
    g_source_remove(id);
}

bool ImplApplication::isActive() const
{
    for (GtkWindow* w : ourToplevels())
        if (gtk_window_is_active(w))
            return true;
    return false;
}

bool ImplApplication::isVisible() const
{
    for (GtkWindow* w : ourToplevels())
        if (gtk_widget_get_mapped(GTK_WIDGET(w)))
            return true;
    return false;
}

void ImplApplication::hideAll()
{
    for (GtkWindow* w : ourToplevels()) {
        if (!gtk_widget_get_visible(GTK_WIDGET(w)))
            continue;
        g_object_ref(w);
        m_pPlatform->hidden.push_back(w);
        gtk_widget_hide(GTK_WIDGET(w));
    }
}

void ImplApplication::showAll(bool bringToFront)
{
    std::vector<GtkWindow*> hidden;
    hidden.swap(m_pPlatform->hidden);
    for (GtkWindow* w : hidden) {
        gtk_widget_show(GTK_WIDGET(w));
        g_object_unref(w);
    }
    if (!bringToFront)
        return;
    for (GtkWindow* w : ourToplevels())
        if (gtk_widget_get_visible(GTK_WIDGET(w)))
            gtk_window_present(w);
}

void ImplApplication::watchToplevel(void* platformWindow)
{
    if (platformWindow == nullptr)
        return;
    GtkWindow* w = GTK_WINDOW(platformWindow);
    auto& watched = m_pPlatform->watched;
    if (std::find(watched.begin(), watched.end(), w) != watched.end())
        return;
    watched.push_back(w);
    g_signal_connect(w, "notify::is-active", G_CALLBACK(&ImplApplicationCallbacks::onActiveChanged), this);
    g_signal_connect(w, "destroy", G_CALLBACK(&ImplApplicationCallbacks::onWatchedDestroyed), this);
}

void ImplApplication::deInit()
{
    if (m_pPlatform->launchIdle != 0) {
        g_source_remove(m_pPlatform->launchIdle);
        m_pPlatform->launchIdle = 0;
    }
    // Open-document, menu and power handlers are released here once they exist.
}

} // namespace KV::UIA::DETAIL
