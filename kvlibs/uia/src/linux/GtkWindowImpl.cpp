// Windows on GTK 3: a GtkWindow holding a vertical box with the application's menu bar (when
// it has one) above one GtkDrawingArea that is the whole content. GDK events become the
// records of the event table; the draw handler shows the owner's back buffer through the
// window device context.

#include "uia/src/Windows/WindowImpl.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Application/ImplApplication.h"
#include "uia/src/Drawing/CursorManager.h"
#include "uia/src/Drawing/WindowDeviceContext.h"
#include "uia/src/Drawing/linux/CursorGdk.h"
#include "uia/src/DragDrop/DragDropManager.h"
#include "uia/src/Menus/HMenu.h"
#include "uia/src/Module/AppModule.h"
#include "uia/src/Text/DisplayText.h"
#include "uia/src/Windows/Dialog.h"
#include "uia/src/Windows/KeyCodes.h"
#include "uia/src/linux/GtkAccessible.h"
#include "uia/src/linux/GtkWindowIcons.h"

#include "gp/src/Strings/UnicodeConversion.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace KV::UIA::DETAIL {

namespace {

// Folds a GDK modifier state into the records' modifier bits: Alt (Mod1) becomes kModOption, and
// Super or Meta both become kModCommand. Every other bit in the state, such as lock keys and held
// buttons, is dropped. Example: Ctrl+Shift held gives kModShift | kModControl.
std::uint32_t modifiersOf(guint state)
{
    std::uint32_t m = 0;
    if (state & GDK_SHIFT_MASK)
        m |= kModShift;
    if (state & GDK_CONTROL_MASK)
        m |= kModControl;
    if (state & GDK_MOD1_MASK)
        m |= kModOption;
    if (state & (GDK_SUPER_MASK | GDK_META_MASK))
        m |= kModCommand;
    return m;
}

// GDK numbers the middle button 2 and the right one 3; the records say 4 and 2.
eMouseButton buttonOf(guint gdkButton)
{
    // Any other button (side buttons, for example) gives eNone, and the press and release handlers
    // then leave that event to GTK.
    switch (gdkButton) {
    case GDK_BUTTON_PRIMARY:
        return eMouseButton::eLeft;
    case GDK_BUTTON_MIDDLE:
        return eMouseButton::eMiddle;
    case GDK_BUTTON_SECONDARY:
        return eMouseButton::eRight;
    default:
        return eMouseButton::eNone;
    }
}

// Maps keys that carry a meaning rather than a character to the record codes. Keypad keys keep
// their character under kKeyKeypad, so they stay apart from the same characters on the main rows.
// Any other key gives 0, which callers read as "not special".
std::uint32_t specialCode(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Escape:
        return kKeyEscape;
    case GDK_KEY_BackSpace:
        return kKeyBackspace;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return kKeyTab;
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
        return kKeyReturn;
    case GDK_KEY_Delete:
        return kKeyDelete;
    case GDK_KEY_Home:
        return kKeyHome;
    case GDK_KEY_End:
        return kKeyEnd;
    case GDK_KEY_Page_Up:
        return kKeyPageUp;
    case GDK_KEY_Page_Down:
        return kKeyPageDown;
    case GDK_KEY_Up:
        return kKeyUp;
    case GDK_KEY_Down:
        return kKeyDown;
    case GDK_KEY_Left:
        return kKeyLeft;
    case GDK_KEY_Right:
        return kKeyRight;
    case GDK_KEY_Clear:
        return kKeyClear;
    case GDK_KEY_KP_Enter:
        return kKeyEnter;
    case GDK_KEY_KP_Divide:
        return kKeyKeypad | '/';
    case GDK_KEY_KP_Multiply:
        return kKeyKeypad | '*';
    case GDK_KEY_KP_Subtract:
        return kKeyKeypad | '-';
    case GDK_KEY_KP_Add:
        return kKeyKeypad | '+';
    case GDK_KEY_KP_Equal:
        return kKeyKeypad | '=';
    case GDK_KEY_KP_Decimal:
    case GDK_KEY_KP_Separator:
        // The keypad's decimal and separator keys both become a comma.
        return kKeyKeypad | ',';
    default:
        break;
    }
    // GDK numbers KP_0 to KP_9 consecutively. Example: GDK_KEY_KP_7 is 7 past KP_0 and gives
    // kKeyKeypad | '7'.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return kKeyKeypad | ('0' + (keyval - GDK_KEY_KP_0));
    // F1 to F12 carry their number under kKeyFunction: F5 gives kKeyFunction | 5. F13 and above
    // fall through to 0.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return kKeyFunction | (1 + (keyval - GDK_KEY_F1));
    return 0;
}

// A character key: what the layout gives without modifiers, capitalised when that gives
// one character; control characters get no code.
std::uint32_t characterCode(guint keyval)
{
    // A keyval with no character gives 0 here, and the next test turns that into no code.
    gunichar c = gdk_keyval_to_unicode(keyval);
    // Characters below 32 and DEL are control characters.
    if (c < 32 || c == 0x7F)
        return 0;
    const gunichar upper = g_unichar_toupper(c);
    // The upper-case form is taken only when it fits in 16 bits; otherwise the character stays as
    // the layout gave it. Example: 'a' becomes 'A'.
    if (upper < 0x10000)
        c = upper;
    // Characters beyond U+FFFF get no code.
    return c < 0x10000 ? c : 0;
}

// Physical positions of a US layout (evdev key numbers as X reports them), so that a
// scan key means the same key whatever the user's layout.
std::uint32_t scanCodeOf(guint16 hardwareKey, std::uint32_t special)
{
    // Each row is a run of consecutive hardware key numbers starting at its kRowStart entry.
    // Example: hardware key 40 is offset 2 in the row that starts at 38, giving 'D'; key 24 gives
    // 'Q'.
    static const char* const kRows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const int kRowStart[] = {10, 24, 38, 52};
    for (int r = 0; r < 4; ++r) {
        const int offset = int(hardwareKey) - kRowStart[r];
        // The row string's length bounds the offset. Example: the bottom row "ZXCVBNM" covers keys
        // 52 to 58 only.
        if (offset >= 0 && offset < int(std::char_traits<char>::length(kRows[r])))
            return std::uint32_t(kRows[r][offset]);
    }
    if (hardwareKey == 65)
        return ' ';
    // Keys outside the rows and the space bar take the code the layout gave them, passed in
    // without modifiers. Arrows and function keys therefore scan as what they mean, and
    // punctuation scans as its character.
    return special;
}

// Null when there is no area (after disposal) and before the area is realized, so callers need no
// further checks.
GdkWindow* areaWindow(GtkWidget* area)
{
    return area != nullptr ? gtk_widget_get_window(area) : nullptr;
}

// Shared by every window of the process. It grows by one for each window placed by cascading and
// is never reset.
int s_cascadeStep = 0;

} // namespace

// Owns the GtkWindow, its box and drawing area, the input method made on first use, a cached GDK
// cursor and a reference to the toplevel's frame clock. Every signal handler gets this object as
// its user data, which is why disconnectAll must run before either side goes away.
class GtkWindowImpl final : public WindowImpl
{
public:
    // Nothing is made here: create calls build and deletes the object when build fails.
    GtkWindowImpl(WindowBase& owner, bool dialog) : WindowImpl(owner), m_bDialog(dialog) {}
    // Releases the accessible bridge, the cursor and the input method references.
    ~GtkWindowImpl() override
    {
        if (m_access != nullptr)
            m_access->detach();
        if (m_gdkCursor != nullptr)
            g_object_unref(m_gdkCursor);
        if (m_im != nullptr)
            g_object_unref(m_im);
        if (m_pWindow != nullptr) {
            // Still here: the owner went first. The destroy handler sees no owner.
            GtkWidget* w = m_pWindow;
            // The handlers are disconnected and m_pWindow is cleared before gtk_widget_destroy, so
            // the destroy signal cannot reach this half-destroyed object.
            disconnectAll();
            m_pWindow = nullptr;
            gtk_widget_destroy(w);
        }
    }

    bool build(const WindowBase::CreateData& data);

    bool isVisible() const override { return m_pWindow != nullptr && gtk_widget_get_visible(m_pWindow); }
    DeviceContext* getDC() override;
    void releaseDC(DeviceContext* dc) override;
    // GTK takes UTF-8, so the title goes through displayText before it is passed on.
    void setTitle(const GP::String& title) override
    {
        if (m_pWindow != nullptr)
            gtk_window_set_title(GTK_WINDOW(m_pWindow), DETAIL::displayText(title).c_str());
    }
    void setMenu(HMenuBar* menuBar) override;
    bool setWindowIcon(AppModule* module, int iconId) override;
    // The cursor is recorded both here and in CursorManager. applyCursor builds a GDK cursor only
    // when this pointer differs from the one its cached cursor was made for.
    void setCursor(void* cursor) override
    {
        m_pCursor = cursor;
        CursorManager::setSystemCursor(static_cast<const Cursor*>(cursor));
        applyCursor();
    }
    void resetCursor() override
    {
        // The null pointer now differs from the cached one, so applyCursor rebuilds the GDK cursor
        // with a null cursor.
        m_pCursor = nullptr;
        CursorManager::resetSystemCursor();
        applyCursor();
    }
    void show(bool visible) override
    {
        if (m_pWindow == nullptr)
            return;
        if (visible)
            gtk_widget_show(m_pWindow);
        else
            gtk_widget_hide(m_pWindow);
    }
    void activate() override
    {
        if (m_pWindow != nullptr)
            gtk_window_present(GTK_WINDOW(m_pWindow));
    }
    void destroy() override
    {
        // m_bDestroying keeps a second call from destroying twice. The destroy signal then reaches
        // onDestroy, which reports the disposal to the owner.
        if (m_pWindow != nullptr && !m_bDestroying) {
            m_bDestroying = true;
            gtk_widget_destroy(m_pWindow);
        }
    }
    void minimize() override
    {
        if (m_pWindow != nullptr)
            gtk_window_iconify(GTK_WINDOW(m_pWindow));
    }
    bool isMinimized() const override
    {
        GdkWindow* w = m_pWindow != nullptr ? gtk_widget_get_window(m_pWindow) : nullptr;
        return w != nullptr && (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    // Only being minimised counts against a normal size here.
    bool isNormalSize() const override { return m_pWindow != nullptr && !isMinimized(); }
    void invalidate() override
    {
        if (m_pArea != nullptr)
            gtk_widget_queue_draw(m_pArea);
    }
    void invalidateRect(const GP::Rect& rect) override
    {
        // Empty rectangles are dropped. The rectangle is in the area's coordinates and reaches GTK
        // as left, top, width and height.
        if (m_pArea != nullptr && !rect.isEmpty())
            gtk_widget_queue_draw_area(m_pArea, rect.left, rect.top, rect.width(), rect.height());
    }
    void update() override
    {
        // GTK 3 has no other way to run a pending repaint now.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GdkWindow* w = areaWindow(m_pArea))
            gdk_window_process_updates(w, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    // The frame clock paces the frames (to the monitor's refresh where the compositor says
    // it); its update phase comes before layout and paint, so what the owner invalidates
    // there is painted in the same frame.
    void requestFrame() override
    {
        // Without a clock (before realize or after disposal) or while hidden, nothing runs a
        // frame, so the request is dropped rather than kept.
        if (m_pClock == nullptr || !isVisible())
            return;
        // Marks the clock's next update phase as ours, so that onFrameUpdate forwards it.
        m_bFrameWanted = true;
        gdk_frame_clock_request_phase(m_pClock, GDK_FRAME_CLOCK_PHASE_UPDATE);
        // The frame clock runs below the default priority, so a source that stays ready at
        // the default priority (a device node that keeps polling ready) starves it, and GTK
        // also holds a toplevel's clock back while it waits for a resize to be confirmed:
        // either way the change would stay unpainted. A frame that has not come after a
        // short while therefore runs from a time-out.
        armFrameFallback();
    }
    // One without an area; otherwise GTK's integer scale factor, for example 2 on a monitor scaled
    // to 200%.
    int getScale() const override { return m_pArea != nullptr ? gtk_widget_get_scale_factor(m_pArea) : 1; }
    // The frame asked for, from the clock or the time-out, whichever comes first.
    void runFrame();
    // Starts at most one time-out: while one is pending, a further request adds none.
    void armFrameFallback();
    bool getRect(GP::Rect& rect, bool content) const override;
    void setRect(const GP::Rect& rect, bool content) override;
    void setKeyFocus() override
    {
        if (m_pArea != nullptr)
            gtk_widget_grab_focus(m_pArea);
    }
    void* getOSHandle() const override { return m_pWindow; }
    void setAccessibleContent(AccessibleContent* content) override
    {
        // After disposal there is no area, and the bridge is given null instead of the content.
        if (m_access != nullptr)
            m_access->setContent(m_pArea != nullptr ? content : nullptr);
    }
    AccessibleSink* getAccessibleSink() override
    {
        // The sink is handed out only while the bridge is attached; after detach, callers get
        // null.
        return m_access != nullptr && m_access->isAttached() ? m_access.get() : nullptr;
    }

private:
    struct Callbacks;
    friend struct Callbacks;

    // Reached through platformWindowDisposed from onDestroy, while GTK is destroying the widgets.
    // Everything here drops its hold on them.
    void onPlatformWindowDisposed() override { disconnectAll(); }
    void disconnectAll()
    {
        // The menu bar belongs to the application and outlives this window: taken out
        // before the window destroys what it holds.
        if (m_pMenuBar != nullptr && m_pBox != nullptr && gtk_widget_get_parent(m_pMenuBar) == m_pBox)
            gtk_container_remove(GTK_CONTAINER(m_pBox), m_pMenuBar);
        if (m_pMenuBar != nullptr && m_pWindow != nullptr)
            HMenu::setWindowTarget(m_pWindow, nullptr);
        // Removes every handler connected with this object as user data, from the window and the
        // area alike.
        if (m_pWindow != nullptr)
            g_signal_handlers_disconnect_by_data(m_pWindow, this);
        if (m_pArea != nullptr)
            g_signal_handlers_disconnect_by_data(m_pArea, this);
        if (m_access != nullptr)
            m_access->detach();
        if (m_im != nullptr)
            g_signal_handlers_disconnect_by_data(m_im, this);
        // The clock is the one widget-side object referenced here, so it is released as well as
        // disconnected.
        if (m_pClock != nullptr) {
            g_signal_handlers_disconnect_by_data(m_pClock, this);
            g_object_unref(m_pClock);
            m_pClock = nullptr;
        }
        // A frame wanted before disposal is dropped, and the pending time-out is removed so that
        // onFrameFallback cannot run on a freed object.
        m_bFrameWanted = false;
        if (m_uFrameFallback != 0) {
            g_source_remove(m_uFrameFallback);
            m_uFrameFallback = 0;
        }
        // With the pointers cleared, every later call finds no window and does nothing.
        m_pArea = nullptr;
        m_pMenuBar = nullptr;
        m_pBox = nullptr;
        m_pWindow = nullptr;
    }
    // Runs on each mouse event and on focus-in, so the area shows the owner's cursor again after
    // something else has changed it. The GDK cursor is rebuilt only when m_pCursor has changed,
    // and it is set only when the window shows a different one.
    void applyCursor()
    {
        GdkWindow* w = areaWindow(m_pArea);
        if (w == nullptr)
            return;
        if (m_pGdkCursorFor != m_pCursor || m_gdkCursor == nullptr) {
            if (m_gdkCursor != nullptr)
                g_object_unref(m_gdkCursor);
            m_gdkCursor = CursorGdk::create(gdk_window_get_display(w), static_cast<const Cursor*>(m_pCursor));
            m_pGdkCursorFor = m_pCursor;
        }
        if (gdk_window_get_cursor(w) != m_gdkCursor)
            gdk_window_set_cursor(w, m_gdkCursor);
    }
    // The bar's natural height, or 0 with no bar or a hidden one. It converts between window and
    // content coordinates: with a 24 px bar, the content starts 24 px below the window's top.
    int menuBarHeight() const
    {
        if (m_pMenuBar == nullptr || !gtk_widget_get_visible(m_pMenuBar))
            return 0;
        int minimum = 0;
        int natural = 0;
        gtk_widget_get_preferred_height(m_pMenuBar, &minimum, &natural);
        return natural;
    }
    void applyContentSize(GP::Point size);
    // Coordinates are floored rather than truncated: x = -0.5 gives -1, not 0, so a point just
    // left of the area stays outside it.
    void sendMouse(unsigned int id, double x, double y, guint state, eMouseButton button = eMouseButton::eNone,
                   eMouseAction action = eMouseAction::eNone)
    {
        applyCursor();
        MouseEventData d;
        d.x = int(std::floor(x));
        d.y = int(std::floor(y));
        d.modifiers = modifiersOf(state);
        d.button = button;
        d.action = action;
        sendEvent(id, &d, false);
    }
    void sendPlain(unsigned int id)
    {
        EmptyEventData none;
        sendEvent(id, &none, false);
    }
    void sendWheel(double x, double y, guint state, int delta, bool vertical)
    {
        // Zero steps send nothing, so a smooth scroll that has not yet added up to a step produces
        // no event.
        if (delta == 0)
            return;
        MouseWheelEventData d;
        d.x = int(std::floor(x));
        d.y = int(std::floor(y));
        d.modifiers = modifiersOf(state);
        d.delta = delta;
        d.vertical = vertical;
        sendEvent(kEvMouseWheel, &d, false);
    }
    void sendText(const std::string& utf8)
    {
        std::u16string units;
        // Text that does not convert, or converts to nothing, produces no event.
        if (!GP::convertUTF8ToUTF16(utf8, units) || units.empty())
            return;
        TextInputEventData d;
        d.text = GP::String(units.c_str(), units.size());
        sendEvent(kEvTextInput, &d, true);
    }
    // The input method is made when the window first takes keys: loading the input
    // modules is a good part of a window's start, and most windows never see a key.
    GtkIMContext* inputContext();
    bool onKeyPress(GdkEventKey* event);
    void onKeyRelease(GdkEventKey* event);

    // Chooses dialog behaviour. Closing and a bare Escape call onUserCancel, no application menu
    // bar is added, and the window is modal and transient for its parent.
    bool m_bDialog;
    bool m_bDestroying = false;
    GtkWidget* m_pWindow = nullptr;
    GtkWidget* m_pBox = nullptr;
    GtkWidget* m_pArea = nullptr;
    GtkWidget* m_pMenuBar = nullptr; // the menu bar's own widget; the HMenuBar keeps it alive
    GtkIMContext* m_im = nullptr;
    std::shared_ptr<CanvasAccess> m_access; // the content as assistive technologies see it
    GdkCursor* m_gdkCursor = nullptr;
    // The m_pCursor value that m_gdkCursor was built for.
    void* m_pGdkCursorFor = nullptr;
    // One device context serves both painting in onDraw and drawing through getDC.
    WindowDeviceContext m_dc;
    GP::Point m_contentSize; // last size allocated (reported with kEvWindowSized), or asked for at creation
    bool m_bFixedSize = false;
    double m_scrollX = 0; // smooth scrolling not yet worth a whole step
    double m_scrollY = 0;
    std::set<guint16> m_keysDown; // an X auto-repeat is a press of a key that is down
    // These two exist only between getDC and releaseDC; while m_pDrawingContext is set, getDC
    // returns null.
    cairo_region_t* m_pDCRegion = nullptr;
    GdkDrawingContext* m_pDrawingContext = nullptr;
    GdkFrameClock* m_pClock = nullptr; // referenced: the toplevel's, from realize on
    bool m_bFrameWanted = false;       // the clock's next update phase is ours
    guint m_uFrameFallback = 0;        // the time-out that runs a frame the clock held back
    // A frame the clock has not run within 50 ms runs from the time-out instead.
    static constexpr guint kFrameFallbackMs = 50;
};

// The GTK signal handlers, each receiving the GtkWindowImpl as user data. Most open a
// tDispatchScope around the work that reaches the owner.
struct GtkWindowImpl::Callbacks
{
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // A dialog gets no close query: closing it is a cancel, and the dialog decides whether it
        // goes away.
        if (self->m_bDialog) {
            if (auto* dialog = dynamic_cast<Dialog*>(self->m_pOwner))
                dialog->onUserCancel();
            return TRUE;
        }
        QueryEventData query;
        self->sendEvent(kEvQueryClose, &query, false);
        // destroy calls gtk_widget_destroy, whose destroy signal reaches onDestroy below.
        if (query.ok)
            self->destroy();
        return TRUE; // closing is ours: the window stays when the answer was no
    }

    static void onDestroy(GtkWidget*, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // The owner is told that the platform window is gone, which leads to
        // onPlatformWindowDisposed and disconnectAll.
        self->platformWindowDisposed();
    }

    static gboolean onMap(GtkWidget*, GdkEvent*, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        self->sendPlain(kEvWindowShown);
        // FALSE lets GTK's own handling of the event go on.
        return FALSE;
    }

    static gboolean onUnmap(GtkWidget*, GdkEvent*, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        self->sendPlain(kEvWindowHidden);
        return FALSE;
    }

    static void onFrameUpdate(GdkFrameClock*, gpointer p)
    {
        // No dispatch scope here: runFrame opens one when the frame is forwarded.
        auto* self = static_cast<GtkWindowImpl*>(p);
        // The clock also runs for GTK's own needs (menus, resizes): only a frame that was
        // asked for reaches the owner.
        if (!self->m_bFrameWanted)
            return;
        self->runFrame();
    }

    static gboolean onFrameFallback(gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        // The id is cleared first because returning G_SOURCE_REMOVE already removes the source,
        // and runFrame must not remove it a second time.
        self->m_uFrameFallback = 0;
        if (self->m_bFrameWanted)
            self->runFrame();
        return G_SOURCE_REMOVE;
    }

    static void onScaleChanged(GObject*, GParamSpec*, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        self->sendPlain(kEvWindowScaleChanged);
    }

    static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // GTK's cairo context for this draw is attached only for the length of the paint event.
        self->m_dc.attachOSHandle(cr);
        PaintEventData paint;
        paint.dc = &self->m_dc;
        self->sendEvent(kEvWindowPaint, &paint, false);
        // The paint handler may have disposed the window; the context is then left alone.
        if (!self->isDisposed())
            self->m_dc.detachOSHandle();
        // TRUE ends the draw here, so nothing else paints over the content.
        return TRUE;
    }

    static void onSizeAllocate(GtkWidget*, GdkRectangle* a, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        // This is the area's allocation, so the menu bar is excluded. Example: an 800x600 window
        // with a 24 px bar gives 800x576.
        const GP::Point size{a->width, a->height};
        // Each layout pass allocates again; only a change of size is reported.
        if (size == self->m_contentSize)
            return;
        self->m_contentSize = size;
        tDispatchScope scope(*self);
        WindowSizedEventData sized;
        self->sendEvent(kEvWindowSized, &sized, false);
    }

    static gboolean onButtonPress(GtkWidget* area, GdkEventButton* e, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        // GTK reports a double click as press, press, double press and a triple one with
        // a further triple press; the records know press and double click only.
        if (e->type == GDK_3BUTTON_PRESS)
            return TRUE;
        const eMouseButton button = buttonOf(e->button);
        // Unmapped buttons go back to GTK unhandled.
        if (button == eMouseButton::eNone)
            return FALSE;
        tDispatchScope scope(*self);
        // A click focuses the area so that keys follow the click.
        if (!gtk_widget_has_focus(area))
            gtk_widget_grab_focus(area);
        // The second press of a double click arrives as GDK_2BUTTON_PRESS and is sent as
        // eDoubleClick instead of a second eDown.
        self->sendMouse(kEvMouseButton, e->x, e->y, e->state, button,
                        e->type == GDK_2BUTTON_PRESS ? eMouseAction::eDoubleClick : eMouseAction::eDown);
        return TRUE;
    }

    static gboolean onButtonRelease(GtkWidget*, GdkEventButton* e, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        const eMouseButton button = buttonOf(e->button);
        if (button == eMouseButton::eNone)
            return FALSE;
        tDispatchScope scope(*self);
        self->sendMouse(kEvMouseButton, e->x, e->y, e->state, button, eMouseAction::eUp);
        return TRUE;
    }

    static gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // Motion with any of the first three buttons held is a drag, but only when the owner wants
        // drag events; otherwise it is a plain move.
        const bool held = (e->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
        self->sendMouse(held && self->m_bWantDragEvents ? kEvMouseDrag : kEvMouseMove, e->x, e->y, e->state);
        return TRUE;
    }

    static gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // Records count steps away from the user as positive (up, left).
        switch (e->direction) {
        case GDK_SCROLL_UP:
            self->sendWheel(e->x, e->y, e->state, 1, true);
            break;
        case GDK_SCROLL_DOWN:
            self->sendWheel(e->x, e->y, e->state, -1, true);
            break;
        case GDK_SCROLL_LEFT:
            self->sendWheel(e->x, e->y, e->state, 1, false);
            break;
        case GDK_SCROLL_RIGHT:
            self->sendWheel(e->x, e->y, e->state, -1, false);
            break;
        case GDK_SCROLL_SMOOTH: {
            // Touchpads send fractions of a step: whole steps are sent as they add up.
            self->m_scrollX += e->delta_x;
            self->m_scrollY += e->delta_y;
            const int stepsY = int(std::trunc(self->m_scrollY));
            const int stepsX = int(std::trunc(self->m_scrollX));
            self->m_scrollY -= stepsY;
            self->m_scrollX -= stepsX;
            self->sendWheel(e->x, e->y, e->state, -stepsY, true);
            // Sending the vertical steps may have disposed the window.
            if (!self->isDisposed())
                self->sendWheel(e->x, e->y, e->state, -stepsX, false);
            break;
        }
        default:
            break;
        }
        return TRUE;
    }

    static gboolean onCrossing(GtkWidget*, GdkEventCrossing* e, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        // Crossings caused by grabs are not the pointer moving.
        if (e->mode != GDK_CROSSING_NORMAL && e->mode != GDK_CROSSING_UNGRAB)
            return FALSE;
        // Moving into a child window of the area is not leaving it.
        if (e->detail == GDK_NOTIFY_INFERIOR)
            return FALSE;
        tDispatchScope scope(*self);
        self->sendMouse(e->type == GDK_ENTER_NOTIFY ? kEvMouseEnter : kEvMouseLeave, e->x, e->y, e->state);
        // FALSE lets GTK see the crossing as well.
        return FALSE;
    }

    static gboolean onKeyPress(GtkWidget*, GdkEventKey* e, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // These key handlers sit on the toplevel, so they see keys before the focused widget does.
        // FALSE lets GTK's own key handling go on.
        return self->onKeyPress(e) ? TRUE : FALSE;
    }

    static gboolean onKeyRelease(GtkWidget*, GdkEventKey* e, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // A release is never claimed here, so GTK's own handling always follows.
        self->onKeyRelease(e);
        return FALSE;
    }

    static void onCommit(GtkIMContext*, gchar* text, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // Commits come from the input method, either direct characters or the result of composing.
        if (text != nullptr)
            self->sendText(text);
    }

    static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        // The first focus creates the input method, which is then told of the focus.
        if (GtkIMContext* im = self->inputContext())
            gtk_im_context_focus_in(im);
        self->applyCursor();
        self->sendPlain(kEvWindowActivated);
        return FALSE;
    }

    static gboolean onFocusOut(GtkWidget*, GdkEventFocus*, gpointer p)
    {
        auto* self = static_cast<GtkWindowImpl*>(p);
        tDispatchScope scope(*self);
        if (self->m_im != nullptr)
            gtk_im_context_focus_out(self->m_im);
        // Releases that happen while the window lacks focus never arrive here. The set is emptied
        // so that the next press is not taken for a repeat.
        self->m_keysDown.clear();
        // The three events go out in this order, and the loop stops as soon as one of them has
        // disposed the window.
        for (unsigned int id : {kEvLoseCapture, kEvWindowDeactivated, kEvKillFocus}) {
            if (self->isDisposed())
                break;
            self->sendPlain(id);
        }
        return FALSE;
    }
};

void GtkWindowImpl::armFrameFallback()
{
    // g_timeout_add returns a non-zero id, so m_uFrameFallback != 0 means a time-out is pending.
    if (m_uFrameFallback == 0)
        m_uFrameFallback = g_timeout_add(kFrameFallbackMs, &Callbacks::onFrameFallback, this);
}

void GtkWindowImpl::runFrame()
{
    // The wish is cleared and the other route's time-out cancelled, so each request runs at most
    // one frame, whichever route fires first.
    m_bFrameWanted = false;
    if (m_uFrameFallback != 0) {
        g_source_remove(m_uFrameFallback);
        m_uFrameFallback = 0;
    }
    tDispatchScope scope(*this);
    sendPlain(kEvWindowFrame);
}

GtkIMContext* GtkWindowImpl::inputContext()
{
    // After disposal m_pWindow is null, and no input method is made; callers then get null.
    if (m_im == nullptr && m_pWindow != nullptr) {
        m_im = gtk_im_multicontext_new();
        g_signal_connect(m_im, "commit", G_CALLBACK(&Callbacks::onCommit), this);
        gtk_im_context_set_client_window(m_im, gtk_widget_get_window(m_pWindow));
        // When the window already has focus, its focus-in event has passed, so the context is told
        // now.
        if (gtk_window_has_toplevel_focus(GTK_WINDOW(m_pWindow)))
            gtk_im_context_focus_in(m_im);
    }
    return m_im;
}

// The code of a key event: a special key by what it means, any other key by the character
// the layout gives it without modifiers.
static std::uint32_t keyCodeOf(const GdkEventKey* e)
{
    // After translation, plain holds what the same physical key gives with no modifiers in the
    // event's group. Example: Shift+1 on a US layout has keyval exclam but plain '1', so the code
    // is '1'.
    guint plain = e->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
    gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0), e->group, &plain, nullptr,
                                        nullptr, nullptr);
    // The event's own keyval is tried first, so a key whose meaning comes from its modifiers, such
    // as ISO_Left_Tab for Shift+Tab, still counts as Tab.
    std::uint32_t code = specialCode(e->keyval);
    if (code == 0)
        code = specialCode(plain);
    if (code == 0)
        code = characterCode(plain);
    return code;
}

bool GtkWindowImpl::onKeyPress(GdkEventKey* e)
{
    // insert fails when the hardware key is already down, which marks an auto-repeat.
    const bool repeat = !m_keysDown.insert(e->hardware_keycode).second;
    const std::uint32_t code = keyCodeOf(e);
    const std::uint32_t mods = modifiersOf(e->state);
    KeyEventData key;
    // Without a code, key stays 0 rather than carrying modifiers alone.
    key.key = code != 0 ? (code | mods) : 0;
    // The scan key follows the physical position. Example: on a layout where the key at hardware
    // 24 types 'A', key has 'A' but scanKey has 'Q'.
    key.scanKey = scanCodeOf(e->hardware_keycode, code & kKeyCodeMask) | mods;
    key.firstPress = !repeat;

    const std::uint32_t low = code & kKeyCodeMask;
    if (low == kKeyReturn || low == kKeyBackspace) {
        // These reach the program as text: their key-down first, then the character.
        sendEvent(kEvKeyDown, &key, true);
        if (!isDisposed())
            sendText(low == kKeyReturn ? "\r" : "\b");
        return true;
    }
    // A key the owner handles is consumed. A key without a code is not sent as a key-down at all.
    if (code != 0 && sendEvent(kEvKeyDown, &key, true))
        return true;
    // Once the window is disposed, the key is claimed so that GTK does not go on with it.
    if (isDisposed())
        return true;
    // A bare Escape that the owner did not take cancels a dialog; Escape with any modifier goes on
    // to the input method.
    if (m_bDialog && low == kKeyEscape && (mods & (kModShift | kModControl | kModOption | kModCommand)) == 0) {
        if (auto* dialog = dynamic_cast<Dialog*>(m_pOwner))
            dialog->onUserCancel();
        return true;
    }
    // Unhandled: the input method turns it into text (commit), composing where it must.
    if (GtkIMContext* im = inputContext(); im != nullptr && gtk_im_context_filter_keypress(im, e))
        return true;
    // Nobody wanted it: GTK's own handling goes on, so that menu accelerators (Ctrl+Q) and
    // mnemonics (Alt+F) still work.
    return false;
}

void GtkWindowImpl::onKeyRelease(GdkEventKey* e)
{
    m_keysDown.erase(e->hardware_keycode);
    // The input method sees the release first, since composing may use it; a release it takes
    // sends no key-up.
    if (m_im != nullptr && gtk_im_context_filter_keypress(m_im, e))
        return;
    const std::uint32_t code = keyCodeOf(e);
    // Keys without a code send no key-up, matching the press, which sent no key-down.
    if (code == 0)
        return;
    const std::uint32_t mods = modifiersOf(e->state);
    KeyEventData key;
    key.key = code | mods;
    key.scanKey = scanCodeOf(e->hardware_keycode, code & kKeyCodeMask) | mods;
    sendEvent(kEvKeyUp, &key, true);
}

bool GtkWindowImpl::build(const WindowBase::CreateData& data)
{
    using CD = WindowBase::CreateData;
    // The steps run in order: window and flags, box and content area, menu bar, size, position,
    // dialog settings, signals, realize, frame clock. The size step depends on the menu bar being
    // packed already, and the frame clock exists only after realize.
    m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (m_pWindow == nullptr)
        return false;
    GtkWindow* window = GTK_WINDOW(m_pWindow);
    if (data.creationFlags & CD::kHasTitle)
        gtk_window_set_title(window, DETAIL::displayText(data.title).c_str());
    const std::uint32_t style = data.styleFlags;
    // Plain and thin-frame styles both drop the desktop's decoration.
    if (style & (CD::kStylePlain | CD::kStyleThinFrame))
        gtk_window_set_decorated(window, FALSE);
    m_bFixedSize = (style & CD::kStyleFixedSize) != 0;
    gtk_window_set_resizable(window, m_bFixedSize ? FALSE : TRUE);
    if (style & CD::kStyleNoClose)
        gtk_window_set_deletable(window, FALSE);
    if (style & CD::kStyleKeepAbove)
        gtk_window_set_keep_above(window, TRUE);

    m_pBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_pWindow), m_pBox);
    // Every call the accessible bridge makes into the program runs inside a dispatch scope on this
    // window.
    m_access = std::make_shared<CanvasAccess>([this](const std::function<void()>& call) {
        tDispatchScope scope(*this);
        call();
    });
    m_pArea = CanvasAccess::newCanvas(m_access);
    gtk_widget_set_can_focus(m_pArea, TRUE);
    gtk_widget_add_events(m_pArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                       GDK_FOCUS_CHANGE_MASK);
    // Packed at the end, so a bar that setMenu packs at the start sits above the content.
    gtk_box_pack_end(GTK_BOX(m_pBox), m_pArea, TRUE, TRUE, 0);
    // The content is drawn whole from the back buffer; GTK's own double buffer would only
    // copy it once more.
    gtk_widget_set_app_paintable(m_pArea, TRUE);
    // Dialogs get no application menu bar.
    if (!m_bDialog) {
        if (Application* app = theApplication(); app != nullptr && app->getMenu() != nullptr)
            setMenu(app->getMenu());
    }

    const bool useSize = (data.creationFlags & CD::kUseSize) != 0;
    GP::Point size =
        useSize ? GP::Point{data.rect.width(), data.rect.height()} : GP::Point{CD::kDefaultWidth, CD::kDefaultHeight};
    // A size given for the whole window loses the bar's height. Example: 640x480 with a 24 px bar
    // becomes content of 640x456.
    if (!(data.creationFlags & CD::kContentSize))
        size.y -= menuBarHeight();
    // The content is at least 1x1, even when the bar is taller than the size given.
    size.x = std::max(size.x, 1);
    size.y = std::max(size.y, 1);
    // Until it is laid out the content counts as the size asked for; a later change of
    // size is known (and reported) only when the toolkit has allocated it.
    m_contentSize = size;
    applyContentSize(size);

    GP::Point pos{CD::kDefaultLeft, CD::kDefaultTop};
    if (data.creationFlags & CD::kUsePosition) {
        pos = {data.rect.left, data.rect.top};
        if (data.creationFlags & CD::kContentPosition)
            pos.y -= menuBarHeight();
        gtk_window_move(window, pos.x, pos.y);
    } else if ((data.creationFlags & CD::kCentreOnParent) && data.parent != nullptr &&
               data.parent->getOSHandle() != nullptr) {
        gtk_window_set_transient_for(window, GTK_WINDOW(data.parent->getOSHandle()));
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        // Cascaded: each new window a little lower and further right, wrapping early.
        const int step = 24 * (s_cascadeStep++ % 8);
        gtk_window_move(window, pos.x + step, pos.y + step);
    }
    if (m_bDialog) {
        // Modal and transient for its parent, when the parent has a platform window.
        gtk_window_set_modal(window, TRUE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
        if (data.parent != nullptr && data.parent->getOSHandle() != nullptr)
            gtk_window_set_transient_for(window, GTK_WINDOW(data.parent->getOSHandle()));
    }

    g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(&Callbacks::onDelete), this);
    // The destroy handler is what reports disposal to the owner; disconnectAll removes it before
    // the destructor destroys the window itself.
    g_signal_connect(m_pWindow, "destroy", G_CALLBACK(&Callbacks::onDestroy), this);
    g_signal_connect(m_pWindow, "map-event", G_CALLBACK(&Callbacks::onMap), this);
    g_signal_connect(m_pWindow, "unmap-event", G_CALLBACK(&Callbacks::onUnmap), this);
    g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(&Callbacks::onKeyPress), this);
    g_signal_connect(m_pWindow, "key-release-event", G_CALLBACK(&Callbacks::onKeyRelease), this);
    g_signal_connect(m_pWindow, "focus-in-event", G_CALLBACK(&Callbacks::onFocusIn), this);
    g_signal_connect(m_pWindow, "focus-out-event", G_CALLBACK(&Callbacks::onFocusOut), this);
    g_signal_connect(m_pArea, "draw", G_CALLBACK(&Callbacks::onDraw), this);
    g_signal_connect(m_pArea, "size-allocate", G_CALLBACK(&Callbacks::onSizeAllocate), this);
    g_signal_connect(m_pArea, "button-press-event", G_CALLBACK(&Callbacks::onButtonPress), this);
    g_signal_connect(m_pArea, "button-release-event", G_CALLBACK(&Callbacks::onButtonRelease), this);
    g_signal_connect(m_pArea, "motion-notify-event", G_CALLBACK(&Callbacks::onMotion), this);
    g_signal_connect(m_pArea, "scroll-event", G_CALLBACK(&Callbacks::onScroll), this);
    g_signal_connect(m_pArea, "enter-notify-event", G_CALLBACK(&Callbacks::onCrossing), this);
    g_signal_connect(m_pArea, "leave-notify-event", G_CALLBACK(&Callbacks::onCrossing), this);

    if (style & CD::kStyleDragAndDrop)
        DragDropManager::attachDropTarget(m_pArea, m_pOwner, m_pOwner);

    g_signal_connect(m_pArea, "notify::scale-factor", G_CALLBACK(&Callbacks::onScaleChanged), this);

    // show_all on the box shows the content area and the bar, and the window itself stays hidden
    // until show.
    gtk_widget_show_all(m_pBox);
    // Realized now, because an unrealized widget has no frame clock.
    gtk_widget_realize(m_pWindow);
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(m_pWindow)) {
        // The reference keeps the clock valid until disconnectAll releases it.
        m_pClock = GDK_FRAME_CLOCK(g_object_ref(clock));
        g_signal_connect(m_pClock, "update", G_CALLBACK(&Callbacks::onFrameUpdate), this);
    }
    if (Application* app = theApplication())
        app->impl().watchToplevel(m_pWindow);
    return true;
}

void GtkWindowImpl::applyContentSize(GP::Point size)
{
    // A window that cannot be resized grows to fit its area's size request, and resizing it to 1x1
    // shrinks it back to that request.
    if (m_bFixedSize) {
        // A window that cannot be resized takes its content's request as its size.
        gtk_widget_set_size_request(m_pArea, size.x, size.y);
        gtk_window_resize(GTK_WINDOW(m_pWindow), 1, 1);
    } else {
        // The default size sets the first size shown. A window already realized is also resized,
        // both times with room for the bar added.
        gtk_window_set_default_size(GTK_WINDOW(m_pWindow), size.x, size.y + menuBarHeight());
        if (gtk_widget_get_realized(m_pWindow))
            gtk_window_resize(GTK_WINDOW(m_pWindow), size.x, size.y + menuBarHeight());
    }
}

bool GtkWindowImpl::getRect(GP::Rect& rect, bool content) const
{
    // Position comes from GTK and size from m_contentSize, that is, the last allocation or the
    // size asked for. Example: at (100,50), content 800x576 and a 24 px bar give a content rect of
    // (100,74)-(900,650) and a whole rect of (100,50)-(900,650).
    if (m_pWindow == nullptr)
        return false;
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(m_pWindow), &x, &y);
    if (content) {
        // The size the content has or, before it was laid out, the size it was given.
        const int top = y + menuBarHeight();
        rect = {x, top, x + m_contentSize.x, top + m_contentSize.y};
        return true;
    }
    rect = {x, y, x + m_contentSize.x, y + m_contentSize.y + menuBarHeight()};
    return true;
}

void GtkWindowImpl::setRect(const GP::Rect& rect, bool content)
{
    if (m_pWindow == nullptr)
        return;
    const int menu = menuBarHeight();
    // A whole-window rectangle loses the bar's height from its size. A content rectangle keeps its
    // size, and its top moves up by the bar's height: a content top of 74 with a 24 px bar puts
    // the window at 50.
    GP::Point size{rect.width(), rect.height() - (content ? 0 : menu)};
    size.x = std::max(size.x, 1);
    size.y = std::max(size.y, 1);
    gtk_window_move(GTK_WINDOW(m_pWindow), rect.left, rect.top - (content ? menu : 0));
    // An unchanged size only moves the window.
    if (size != m_contentSize)
        applyContentSize(size);
}

void GtkWindowImpl::setMenu(HMenuBar* menuBar)
{
    if (m_pBox == nullptr)
        return;
    GtkWidget* bar = menuBar != nullptr ? static_cast<GtkWidget*>(menuBar->getOSHandle()) : nullptr;
    // The same bar again, or null when none is set, changes nothing.
    if (bar == m_pMenuBar)
        return;
    GtkWindow* window = GTK_WINDOW(m_pWindow);
    // The accelerator group goes with the bar: it is removed along with the old bar and added
    // along with the new one, so key equivalents follow the window that holds the bar.
    auto* accel = static_cast<GtkAccelGroup*>(HMenu::getAccelGroup());
    if (m_pMenuBar != nullptr) {
        gtk_container_remove(GTK_CONTAINER(m_pBox), m_pMenuBar);
        HMenu::setWindowTarget(window, nullptr);
        if (accel != nullptr)
            gtk_window_remove_accel_group(window, accel);
    }
    m_pMenuBar = bar;
    if (bar == nullptr)
        return;
    // The bar's commands reach this window first, and its key equivalents work while the
    // menus are shut.
    HMenu::setWindowTarget(window, m_pOwner);
    if (accel != nullptr)
        gtk_window_add_accel_group(window, accel);
    // A menu bar still packed in another window (the main window made anew) moves here.
    if (GtkWidget* old = gtk_widget_get_parent(bar))
        gtk_container_remove(GTK_CONTAINER(old), bar);
    // Packed at the start of the box, above the content area, without expanding.
    gtk_box_pack_start(GTK_BOX(m_pBox), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
}

DeviceContext* GtkWindowImpl::getDC()
{
    GdkWindow* w = areaWindow(m_pArea);
    // A context outside a draw signal is handed out only while the area is mapped and no other one
    // is open.
    if (w == nullptr || m_pDrawingContext != nullptr || !gtk_widget_get_mapped(m_pArea))
        return nullptr;
    // The drawing frame covers the whole area.
    cairo_rectangle_int_t all{0, 0, gdk_window_get_width(w), gdk_window_get_height(w)};
    m_pDCRegion = cairo_region_create_rectangle(&all);
    m_pDrawingContext = gdk_window_begin_draw_frame(w, m_pDCRegion);
    if (m_pDrawingContext == nullptr) {
        cairo_region_destroy(m_pDCRegion);
        m_pDCRegion = nullptr;
        return nullptr;
    }
    m_dc.attachOSHandle(gdk_drawing_context_get_cairo_context(m_pDrawingContext));
    return &m_dc;
}

void GtkWindowImpl::releaseDC(DeviceContext* dc)
{
    // Only the context handed out by getDC is released; any other call does nothing.
    if (dc != &m_dc || m_pDrawingContext == nullptr)
        return;
    m_dc.detachOSHandle();
    if (GdkWindow* w = areaWindow(m_pArea))
        gdk_window_end_draw_frame(w, m_pDrawingContext);
    m_pDrawingContext = nullptr;
    cairo_region_destroy(m_pDCRegion);
    m_pDCRegion = nullptr;
}

std::string WindowIcons::folderOf(const AppModule* module)
{
    // Without a module the main bundle is used. Without either, the folder is empty, and
    // setWindowIcon's message reports "(no bundle)".
    const MainBundle* bundle = module != nullptr ? module->getOSHandle() : MainBundle::get();
    if (bundle == nullptr)
        return {};
    return GP::wstrToUTF8(bundle->folder().getFullPath()) + "/Resources/pictures/icons/";
}

// Tries each size in kSizes in order. Example: folder + "5-32.png" is the picture for id 5 at size
// 32. Missing files are skipped without count, and the caller owns a reference to each picture
// returned.
std::vector<GdkPixbuf*> WindowIcons::load(const std::string& folder, int iconId, int& broken)
{
    std::vector<GdkPixbuf*> icons;
    broken = 0;
    for (int size : kSizes) {
        const std::string path = folder + std::to_string(iconId) + "-" + std::to_string(size) + ".png";
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            continue;
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
        if (pixbuf == nullptr) {
            ++broken;
            g_clear_error(&error);
            continue;
        }
        icons.push_back(pixbuf);
    }
    return icons;
}

bool GtkWindowImpl::setWindowIcon(AppModule* module, int iconId)
{
    if (m_pWindow == nullptr)
        return false;
    const std::string folder = WindowIcons::folderOf(module);
    int broken = 0;
    std::vector<GdkPixbuf*> icons = WindowIcons::load(folder, iconId, broken);
    // With nothing readable, the message tells apart files that are missing from files that failed
    // to decode.
    if (icons.empty()) {
        std::fprintf(stderr, "window icon %d: %s in %s; the desktop's default icon is shown\n", iconId,
                     broken > 0 ? "no readable picture" : "no picture",
                     folder.empty() ? "(no bundle)" : folder.c_str());
        return false;
    }
    GList* list = nullptr;
    for (GdkPixbuf* p : icons)
        list = g_list_append(list, p);
    // GTK copies the list and takes its own reference to each picture, so the references from load
    // are released right after.
    gtk_window_set_icon_list(GTK_WINDOW(m_pWindow), list);
    g_list_free_full(list, g_object_unref);
    return true;
}

WindowImpl* WindowImpl::create(WindowBase& owner, const WindowBase::CreateData& data, bool dialog)
{
    // Without a default display there is nothing to open a window on, and no window is made.
    if (gdk_display_get_default() == nullptr)
        return nullptr;
    auto* impl = new GtkWindowImpl(owner, dialog);
    if (!impl->build(data)) {
        delete impl;
        return nullptr;
    }
    return impl;
}

void* WindowImpl::newModalLoop()
{
    // A modal loop is created on the default main context. runModalLoop blocks until quitModalLoop
    // is called from a handler while it runs, and freeModalLoop releases it afterwards.
    return g_main_loop_new(nullptr, FALSE);
}

void WindowImpl::runModalLoop(void* loop)
{
    g_main_loop_run(static_cast<GMainLoop*>(loop));
}

void WindowImpl::quitModalLoop(void* loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

void WindowImpl::freeModalLoop(void* loop)
{
    g_main_loop_unref(static_cast<GMainLoop*>(loop));
}

} // namespace KV::UIA::DETAIL
