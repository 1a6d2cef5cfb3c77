// The cross-thread post on the GLib main context: an idle source attached to the default
// context (attaching is thread-safe and wakes the loop). This is what
// g_main_context_invoke does while the loop runs; invoke itself is not used because it
// calls the function at once on the calling thread whenever that thread owns the context
// or can acquire it (the main thread itself, or any thread while the loop is not running),
// and a posted event must always arrive later and on the main loop.

#include "uia/src/Timers/MainThreadPost.h"

#include <glib.h>

namespace KV::UIA::DETAIL {

namespace {
struct tCall
{
    MainThreadPost::tFunction function;
    MainThreadPost::tDestroy destroy;
    void* data;
};

gboolean runCall(gpointer p)
{
    auto* call = static_cast<tCall*>(p);
    call->function(call->data);
    return G_SOURCE_REMOVE;
}

void destroyCall(gpointer p)
{
    auto* call = static_cast<tCall*>(p);
    if (call->destroy != nullptr)
        call->destroy(call->data);
    delete call;
}
} // namespace

void MainThreadPost::post(tFunction function, void* data, tDestroy destroy)
{
    auto* call = new tCall{function, destroy, data};
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &runCall, call, &destroyCall);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

} // namespace KV::UIA::DETAIL
