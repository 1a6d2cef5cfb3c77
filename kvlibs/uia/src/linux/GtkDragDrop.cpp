// Drag and drop on GTK: a window's drawing widget becomes a drop site whose GTK drag signals
// are turned into the manager's request, leave and receive; a drag starts with our formats
// as its data. GTK itself guards the pointer and the cursor.

#include "uia/src/DragDrop/DragDropManager.h"

#include "uia/src/Application/EventTarget.h"
#include "uia/src/linux/GtkSelectionData.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace KV::UIA {

namespace {

// These keys hold data on GObjects: the site is kept on the drop widget, the exchange on the drag
// context and the payload on the source widget, and each is freed with its object.
constexpr const char* kSiteKey = "kv-drop-site";
constexpr const char* kExchangeKey = "kv-drag-exchange";
constexpr const char* kPayloadKey = "kv-drag-payload";
// How long a drop waits for the source to hand over one format.
constexpr gint64 kDataWaitUs = 2 * G_USEC_PER_SEC;

// There is one site per drop widget, and destroySite frees it. window becomes null once the window
// is forgotten. pendingLeave is the id of the idle source that delivers a leave, or 0 when none is
// pending.
struct DropSite
{
    EventTarget* window = nullptr;
    const WindowBase* owner = nullptr;
    guint pendingLeave = 0;
};

// Sites whose window still lives; a window that goes is forgotten by every site.
std::set<DropSite*>& sites()
{
    static std::set<DropSite*> all;
    return all;
}

// The internal format of the drag this process is running, if any.
std::unique_ptr<InternalClipBoardFormat>& activeInternal()
{
    // startDrag sets this; it is reset when a drag ends or fails to start.
    static std::unique_ptr<InternalClipBoardFormat> format;
    return format;
}

// Other GDK action bits are dropped. For example, GDK_ACTION_COPY|GDK_ACTION_MOVE gives
// kDropEffectCopy|kDropEffectMove.
std::uint32_t effectsOf(GdkDragAction actions)
{
    std::uint32_t effects = 0;
    if (actions & GDK_ACTION_COPY)
        effects |= kDropEffectCopy;
    if (actions & GDK_ACTION_MOVE)
        effects |= kDropEffectMove;
    if (actions & GDK_ACTION_LINK)
        effects |= kDropEffectLink;
    return effects;
}

// The one action to show for an effect: copy before move before link, as the source allows.
GdkDragAction actionFor(std::uint32_t effect, GdkDragAction allowed)
{
    // For example, an effect of copy and move with only GDK_ACTION_MOVE allowed gives MOVE. A
    // result of 0 refuses the drop.
    if ((effect & kDropEffectCopy) && (allowed & GDK_ACTION_COPY))
        return GDK_ACTION_COPY;
    if ((effect & kDropEffectMove) && (allowed & GDK_ACTION_MOVE))
        return GDK_ACTION_MOVE;
    if ((effect & kDropEffectLink) && (allowed & GDK_ACTION_LINK))
        return GDK_ACTION_LINK;
    return GdkDragAction(0);
}

// This is the data of one drag as the drop side sees it. It lives on the context and is shared by
// motion and drop, so fetched formats are asked for only once per drag.
class DragExchange : public ExchangeData
{
public:
    DragExchange(GtkWidget* widget, GdkDragContext* context) : m_widget(widget), m_context(context) {}
    ~DragExchange() override
    {
        // The cache owns copies of the answers, and a null entry marks a target the source never
        // answered.
        for (auto& entry : m_cache)
            if (entry.second != nullptr)
                gtk_selection_data_free(entry.second);
    }

    // This is the time of the latest motion or drop event, and gtk_drag_get_data sends it with the
    // request.
    void setTime(guint time) noexcept { m_time = time; }

    bool getFormat(ClipBoardFormat& format) override
    {
        if (format.getHandle() == InternalClipBoardFormat::FormatHandle()) {
            // Only a drag of this very process carries it; it never leaves the process.
            const auto& internal = activeInternal();
            // A null source widget means the drag comes from another process.
            if (internal == nullptr || gtk_drag_get_source_widget(m_context) == nullptr)
                return false;
            return format.readRawData(internal->bytes().data(), internal->bytes().size());
        }
        std::vector<GdkAtom> targets;
        for (GList* l = gdk_drag_context_list_targets(m_context); l != nullptr; l = l->next)
            targets.push_back(GDK_POINTER_TO_ATOM(l->data));
        if (!DETAIL::offersFormat(format, targets.data(), int(targets.size())))
            return false;
        // The exact target is used when it is offered; otherwise the first text target is used,
        // since offersFormat has already accepted the format.
        GdkAtom target = DETAIL::targetFor(format);
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            for (GdkAtom t : targets)
                if (gtk_targets_include_text(&t, 1)) {
                    target = t;
                    break;
                }
        GtkSelectionData* data = fetch(target);
        // The data belongs to the cache and is not freed here.
        return data != nullptr && DETAIL::readSelection(data, format);
    }

    void onReceived(GtkSelectionData* selection)
    {
        // Only the awaited target is kept, so answers to anything else are ignored.
        if (m_waitingFor != GDK_NONE && gtk_selection_data_get_target(selection) == m_waitingFor) {
            m_cache[m_waitingFor] = gtk_selection_data_copy(selection);
            m_waitingFor = GDK_NONE;
        }
    }

private:
    // Asks the source for one target and serves the loop until it answers.
    GtkSelectionData* fetch(GdkAtom target)
    {
        // A cached null is returned as well, so a failed target is not asked for again.
        const auto cached = m_cache.find(target);
        if (cached != m_cache.end())
            return cached->second;
        m_waitingFor = target;
        gtk_drag_get_data(m_widget, m_context, target, m_time);
        const gint64 end = g_get_monotonic_time() + kDataWaitUs;
        // Each turn runs one loop iteration without blocking, and it sleeps 1 ms when nothing was
        // dispatched. The wait ends when onReceived clears m_waitingFor or after kDataWaitUs.
        while (m_waitingFor != GDK_NONE && g_get_monotonic_time() < end) {
            if (!g_main_context_iteration(nullptr, FALSE))
                g_usleep(1000);
        }
        if (m_waitingFor != GDK_NONE) {
            m_waitingFor = GDK_NONE;
            m_cache[target] = nullptr; // a silent source is not asked again in this drag
        }
        // This is either the copy stored by onReceived or the null stored just above.
        return m_cache[target];
    }

    GtkWidget* m_widget;
    GdkDragContext* m_context;
    guint m_time = GDK_CURRENT_TIME;
    GdkAtom m_waitingFor = GDK_NONE;
    std::map<GdkAtom, GtkSelectionData*> m_cache;
};

DragExchange* exchangeFor(GtkWidget* widget, GdkDragContext* context, guint time)
{
    // One exchange is made per context and is deleted when the context drops its data.
    auto* exchange = static_cast<DragExchange*>(g_object_get_data(G_OBJECT(context), kExchangeKey));
    if (exchange == nullptr) {
        exchange = new DragExchange(widget, context);
        g_object_set_data_full(G_OBJECT(context), kExchangeKey, exchange,
                               [](gpointer p) { delete static_cast<DragExchange*>(p); });
    }
    exchange->setTime(time);
    return exchange;
}

void fillRecord(DragEventData& record, GtkWidget* widget, GdkDragContext* context, int x, int y, guint time)
{
    record.exchange = exchangeFor(widget, context, time);
    record.x = x;
    record.y = y;
    GdkModifierType mask = GdkModifierType(0);
    // Without a GdkWindow the mask stays 0, so no modifiers are reported.
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_get_device_position(window, gdk_drag_context_get_device(context), nullptr, nullptr, &mask);
    record.modifiers = ((mask & GDK_SHIFT_MASK) ? kModShift : 0u) | ((mask & GDK_CONTROL_MASK) ? kModControl : 0u) |
                       ((mask & GDK_MOD1_MASK) ? kModOption : 0u);
    record.allowedEffects = effectsOf(gdk_drag_context_get_actions(context));
    // The source's suggested action is the starting drop effect.
    record.dropEffect = effectsOf(gdk_drag_context_get_suggested_action(context));
}

// A drag back over the site, or dropped on it, was not leaving after all.
void cancelPendingLeave(DropSite* site)
{
    if (site->pendingLeave != 0) {
        g_source_remove(site->pendingLeave);
        site->pendingLeave = 0;
    }
}

// Returning TRUE claims the motion, and gdk_drag_status tells the source whether the drop would be
// accepted and with which action.
gboolean onMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
    auto* site = static_cast<DropSite*>(data);
    cancelPendingLeave(site);
    DragDropRequestEventData record;
    fillRecord(record, widget, context, x, y, time);
    const std::uint32_t effect = DragDropManager::handleDragRequestEvent(site->window, record, site->owner);
    const GdkDragAction action = actionFor(effect, gdk_drag_context_get_actions(context));
    gdk_drag_status(context, action, time);
    // The widget is highlighted only while the manager accepts an action the source allows.
    if (action != 0)
        gtk_drag_highlight(widget);
    else
        gtk_drag_unhighlight(widget);
    return TRUE;
}

// The id is cleared first because returning G_SOURCE_REMOVE ends the source.
gboolean leaveLater(gpointer data)
{
    auto* site = static_cast<DropSite*>(data);
    site->pendingLeave = 0;
    DragDropLeavedEventData record;
    DragDropManager::handleDragLeavedEvent(site->window, record);
    return G_SOURCE_REMOVE;
}

// GTK sends "drag-leave" just before "drag-drop" too; the leave is only real when no drop
// follows in the same turn of the loop.
void onLeave(GtkWidget* widget, GdkDragContext*, guint, gpointer data)
{
    auto* site = static_cast<DropSite*>(data);
    gtk_drag_unhighlight(widget);
    // A second leave before the idle runs adds no second source.
    if (site->pendingLeave == 0)
        site->pendingLeave = g_idle_add(leaveLater, site);
}

// A drop cancels the queued leave, so the manager sees a receive without a leave before it.
gboolean onDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data)
{
    auto* site = static_cast<DropSite*>(data);
    cancelPendingLeave(site);
    DragDropReceiveEventData record;
    fillRecord(record, widget, context, x, y, time);
    const std::uint32_t effect = DragDropManager::handleDragReceiveEvent(site->window, record);
    const GdkDragAction action = actionFor(effect, gdk_drag_context_get_actions(context));
    gtk_drag_unhighlight(widget);
    // Success is reported when an action was chosen, and a move asks the source to delete its
    // data.
    gtk_drag_finish(context, action != 0, action == GDK_ACTION_MOVE, time);
    return TRUE;
}

// GTK delivers the data while fetch runs its nested loop, and this passes it to the exchange
// stored on the context.
void onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint,
                    gpointer)
{
    if (auto* exchange = static_cast<DragExchange*>(g_object_get_data(G_OBJECT(context), kExchangeKey)))
        exchange->onReceived(selection);
}

// This runs when the widget drops its kSiteKey data. Cancelling the idle first keeps leaveLater
// from reaching a freed site.
void destroySite(gpointer data)
{
    auto* site = static_cast<DropSite*>(data);
    cancelPendingLeave(site);
    sites().erase(site);
    delete site;
}

using Payload = std::vector<ClipBoardOSData>;

// The source widget's current payload serves every target that is asked for.
void onDataGet(GtkWidget* widget, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer)
{
    if (auto* payload = static_cast<Payload*>(g_object_get_data(G_OBJECT(widget), kPayloadKey)))
        DETAIL::fillSelection(selection, *payload);
}

void onDragEnd(GtkWidget*, GdkDragContext*, gpointer)
{
    activeInternal().reset();
}

} // namespace

// Flags of 0 mean GTK does no default handling, so the four handlers below do motion, highlight,
// drop and data themselves.
void DragDropManager::attachDropTarget(void* widgetHandle, EventTarget* window, const WindowBase* owner)
{
    GtkWidget* widget = GTK_WIDGET(widgetHandle);
    auto* site = new DropSite;
    site->window = window;
    site->owner = owner;
    sites().insert(site);
    g_object_set_data_full(G_OBJECT(widget), kSiteKey, site, destroySite);

    gtk_drag_dest_set(widget, GtkDestDefaults(0), nullptr, 0,
                      GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
    // The internal format is accepted only from a drag of the same application.
    gtk_target_list_add(list, gdk_atom_intern(InternalClipBoardFormat::FormatHandle().name().c_str(), FALSE),
                        GTK_TARGET_SAME_APP, 0);
    gtk_drag_dest_set_target_list(widget, list);
    gtk_target_list_unref(list);
    g_signal_connect(widget, "drag-motion", G_CALLBACK(onMotion), site);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(onLeave), site);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(onDrop), site);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(onDataReceived), site);
}

bool DragDropManager::startDrag(void* widgetHandle, std::vector<std::unique_ptr<ClipBoardFormat>> formats,
                                std::uint32_t allowedEffects, const void* sourceObject, const WindowBase* sourceWindow)
{
    GtkWidget* widget = GTK_WIDGET(widgetHandle);
    auto* payload = new Payload;
    for (const auto& f : formats)
        if (f != nullptr)
            f->writeOSData(*payload);
    // Setting the key again frees the previous drag's payload through its destroy notify.
    g_object_set_data_full(G_OBJECT(widget), kPayloadKey, payload, [](gpointer p) { delete static_cast<Payload*>(p); });
    // The flag key makes sure the source handlers are connected only once per widget.
    if (g_object_get_data(G_OBJECT(widget), "kv-drag-source") == nullptr) {
        g_object_set_data(G_OBJECT(widget), "kv-drag-source", GINT_TO_POINTER(1));
        g_signal_connect(widget, "drag-data-get", G_CALLBACK(onDataGet), nullptr);
        g_signal_connect(widget, "drag-end", G_CALLBACK(onDragEnd), nullptr);
    }
    GtkTargetList* list = DETAIL::makeTargetList(*payload);
    gtk_target_list_add(list, gdk_atom_intern(InternalClipBoardFormat::FormatHandle().name().c_str(), FALSE),
                        GTK_TARGET_SAME_APP, 0);
    // This is set before the drag begins, so a drop on this process's own sites can read it.
    activeInternal() = std::make_unique<InternalClipBoardFormat>(sourceObject, sourceWindow);
    GdkDragAction actions = GdkDragAction(0);
    if (allowedEffects & kDropEffectCopy)
        actions = GdkDragAction(actions | GDK_ACTION_COPY);
    if (allowedEffects & kDropEffectMove)
        actions = GdkDragAction(actions | GDK_ACTION_MOVE);
    if (allowedEffects & kDropEffectLink)
        actions = GdkDragAction(actions | GDK_ACTION_LINK);
    GdkEvent* event = gtk_get_current_event();
    // The drag uses button 1 and the current event, and -1, -1 takes the start position from that
    // event.
    GdkDragContext* context = gtk_drag_begin_with_coordinates(widget, list, actions, 1, event, -1, -1);
    if (event != nullptr)
        gdk_event_free(event);
    gtk_target_list_unref(list);
    if (context == nullptr)
        activeInternal().reset();
    return context != nullptr;
}

// Sites stay attached to their widgets, but with no window they no longer lead to the dead window.
void DETAIL::forgetDropSiteWindow(const EventTarget* target) noexcept
{
    for (DropSite* site : sites())
        if (site->window == target)
            site->window = nullptr;
}

} // namespace KV::UIA
