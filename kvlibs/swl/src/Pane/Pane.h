#pragma once
// Holds one widget tree and connects it to a window: turns the window's mouse and key
// records into widget-level events (hover, press, release, drag, wheel), keeps the over,
// down, focus and input widgets that style rules test as states, counts down the widgets'
// timers and drives the update cycle (timers, styling, alignment, painting into the back
// buffer). The window adapter derives from it and feeds it the records of the event table
// exactly as the platform produced them.
//
// Safety rules of the routing: every widget the pane refers to (over, down, entered, ...)
// and every widget a routing call is still going to address is forgotten the moment it is
// destroyed or removed from the tree, so a handler may delete its own widget, a parent or
// the whole subtree and the routing carries on without touching freed memory.

#include "gp/src/Common/Rect.h"
#include "gp/src/Region/Region.h"
#include "swl/src/Accessibility/WidgetAccessible.h"
#include "swl/src/Widget/Widget.h"
#include "uia/src/Application/EventData.h"
#include "uia/src/Windows/Accessible.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace KV::UIA {
class DeviceContext;
class WindowBase;
} // namespace KV::UIA

namespace KV::SWL {

class HelpManager;

class Pane : public UIA::AccessibleContent
{
public:
    enum : std::uint32_t
    {
        kRequestPaint = 1,
        kRequestAlign = 2,
    };
    // Countdown lengths a button uses for press-and-hold repetition (ticks of 40 ms).
    static constexpr int kWaitTicks = 5;
    static constexpr int kRepeatTicks = 1;
    // Alignment passes per update; further passes only run while alignment itself keeps
    // raising requests, which would otherwise never end.
    static constexpr int kMaxAlignPasses = 5;

    Pane();
    // Deletes an owned root; a not-owned root is detached (keeps living without a pane).
    ~Pane() override;
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    // The window the pane lives in; null when there is none (tests, off-screen panes).
    virtual UIA::WindowBase* getWindow() { return nullptr; }
    // The pane got a focus widget: the window adapter gives its window the keyboard focus.
    virtual void onWantKeyFocus() {}
    // Something needs an update cycle: the window adapter asks its window for a frame.
    virtual void onFrameWanted() {}
    // A widget timer was set or stopped: the window adapter times the next one due.
    virtual void onTimersChanged() {}

    // ---- Root and size -----------------------------------------------------------------
    // Deletes the current root when the pane owns it (detaches it otherwise), then installs
    // widget (may be null) sized to the pane and schedules a full restyle and alignment.
    void setRoot(Widget* widget, const GP::String& id = {}, bool owned = true);
    Widget* getRoot() const noexcept { return m_pRoot; }
    void setSize(GP::Point size);
    const GP::Point& getSize() const noexcept { return m_size; }
    // Loads the library's default style sheet (found in the resources by name, read once)
    // and restyles the whole tree. False when it is missing or broken: the rules in use
    // before stay, and the tree is restyled all the same.
    bool loadDefaultStyleSheet(const std::string& name);

    // ---- Requests from widgets ---------------------------------------------------------
    // A request asks the window for one frame, which runs the update cycle; more requests
    // before that frame ask nothing more.
    void setAlign() noexcept
    {
        m_uRequest.exchange(kRequestPaint | kRequestAlign, std::memory_order_acq_rel);
        if (!m_bFrameAsked)
            askFrame();
    }
    void setPaint() noexcept
    {
        m_uRequest.fetch_or(kRequestPaint, std::memory_order_acq_rel);
        if (!m_bFrameAsked)
            askFrame();
    }
    std::uint32_t getRequests() const noexcept { return m_uRequest.load(std::memory_order_acquire); }

    // ---- The update cycle --------------------------------------------------------------
    // One tick of the window timer: widget timers, then styling and alignment (update),
    // then painting the collected region into canvas. The region that was repainted is
    // left in updateRegion (empty when nothing was invalid: then nothing is painted).
    // True when something was painted.
    bool runUpdateCycle(UIA::DeviceContext& canvas, GP::Region& updateRegion);
    // Aligns what needs it (at most kMaxAlignPasses passes); returns the request bits seen.
    std::uint32_t doAlign(const GP::Rect& area, GP::Region& repaint);
    // Aligns and collects the invalid parts (window coordinates, clipped to the pane).
    void update(GP::Region& region);
    // Paints the root where it meets region; an empty region paints the whole root.
    void paint(UIA::DeviceContext& canvas, const GP::Region& region);
    // One alignment into a scratch area, then a regular one requested for the next update.
    void forceAlign();
    // Styling hook, run for every widget restyled in an alignment pass: the widget's
    // drawing cache is rebuilt from the rules that now apply to it.
    virtual void onStyleSheetChanged(Widget& widget);

    // ---- Events ------------------------------------------------------------------------
    // kEvMouse... ids go to onMouse, kEvKey... ids to onKey; other ids are not handled.
    bool onEvent(unsigned int id, UIA::EventData* data);
    bool onMouse(unsigned int id, UIA::MouseEventData* data);
    bool onWheel(UIA::MouseWheelEventData* data);
    bool onKey(unsigned int id, UIA::KeyEventData* data);
    // The window lost keyboard focus / the mouse capture.
    void onKillFocus();
    void onLoseCapture();
    // Delivers a press held back as a possible start of a double click (see onMouse). The
    // next event or timer tick does it anyway.
    void flushPendingPress();
    bool hasPendingPress() const noexcept { return m_pendingPress.has_value(); }

    // ---- Hover, press, focus, input ----------------------------------------------------
    void setOver(Widget* widget);
    void setDown(Widget* widget);
    void setFocus(Widget* widget);
    void killFocus();
    void setInput(Widget* widget);
    Widget* getOver() const noexcept { return m_pOver; }
    Widget* getDown() const noexcept { return m_pDown; }
    Widget* getPressedOutside() const noexcept { return m_pPressedOutside; }
    Widget* getEntered() const noexcept { return m_pEntered; }
    Widget* getFocus() const noexcept { return m_pFocus; }
    Widget* getPrevFocus() const noexcept { return m_pPrevFocus; }
    Widget* getInput() const noexcept { return m_pInput; }
    eMouseButton getPressedButton() const noexcept { return m_pressedButton; }
    const GP::Point& getLastMousePos() const noexcept { return m_lastMousePos; }
    const GP::Point& getPressPos() const noexcept { return m_pressPos; }
    bool isDragStarted() const noexcept { return m_bDragStarted; }
    void setKeyFocusEnabled(bool on) noexcept { m_bKeyFocus = on; }

    // ---- Keyboard and assistive access -------------------------------------------------
    // Presses and releases the left button on the widget as the mouse would, so the same
    // handlers run; the widget takes the focus. Keys and assistive technologies act
    // through this. False when the widget is not enabled or takes no left button.
    bool clickWidget(Widget& widget);
    // The focusable, shown, enabled widgets in reading order: a container before its
    // children, children by rows from the top and from the left within a row.
    void collectFocusOrder(std::vector<Widget*>& out) const;
    // The next or previous widget of the focus order takes the focus (wrapping round).
    // False when no widget can take it.
    bool moveFocus(bool forward);
    // Where changes of the exposed tree go: the window's platform side; null without one.
    virtual UIA::AccessibleSink* getAccessibleSink() { return nullptr; }
    std::vector<std::shared_ptr<UIA::AccessibleNode>> getAccessibleTop() override;
    void onAccessibleClient() override;
    bool hasAccessibleClient() const noexcept { return m_bAccessibleClient; }
    // The focus is drawn once the keyboard moved it (Tab), and no longer after a mouse
    // press: a ring on every clicked button would only distract.
    bool isFocusShown() const noexcept { return m_bFocusShown; }
    void setFocusShown(bool shown);

    // ---- Widget timers -----------------------------------------------------------------
    void setTimer(Widget& widget, int ticks);
    void eraseTimer(Widget& widget);
    // Counts every running, active widget timer down by `ticks` and fires those that reach
    // 0. Handlers may start, stop and delete freely.
    void updateWidgetTimers(int ticks = 1);
    // Ticks until the soonest timer is due (paused ones count too: a widget made active
    // again goes on from there); 0 when no timer runs.
    int getNextTimerTicks() const noexcept;
    // Counts ticks that passed off every active timer without firing any: each keeps at
    // least one. The window does this before it times the next fire anew.
    void chargeTimers(int ticks) noexcept;
    // Remaining ticks, -1 when the widget has no entry.
    int getTimer(const Widget& widget) const;
    std::size_t getTimerCount() const noexcept { return m_timers.size(); }
    int getWaitTimer() const noexcept { return kWaitTicks; }
    int getRepeatTimer() const noexcept { return kRepeatTicks; }

    // ---- Context help ------------------------------------------------------------------
    // Told where the mouse rests (the widget under it and the text of the first help id
    // found going up) and when it left; not owned, null for none. The owner keeps it alive
    // as long as the pane.
    void setHelpManager(HelpManager* manager) noexcept { m_pHelpManager = manager; }
    HelpManager* getHelpManager() const noexcept { return m_pHelpManager; }

    // ---- Cursor ------------------------------------------------------------------------
    void setupCursor(std::function<void(void*)> setCursor, std::function<void()> resetCursor);

    // ---- Called by widgets -------------------------------------------------------------
    // The widget is being destroyed: every reference to it goes.
    void onWidgetDestroyed(Widget& widget) noexcept;
    // The widget (not its subtree: the caller walks it) left this pane's tree alive.
    void onWidgetRemoved(Widget& widget) noexcept;

    // No size limits come from the pane.
    bool getMinSize(GP::Point&) const noexcept { return false; }
    bool getMaxSize(GP::Point&) const noexcept { return false; }
    bool getIdealSize(GP::Point&) const noexcept { return false; }

private:
    // A widget pointer held by routing code across calls into handlers. The pane clears it
    // when the widget is destroyed or removed. Scoped: registers itself on construction.
    class tTracked;
    friend class tTracked;

    void forget(Widget& widget) noexcept;
    void updateRequests(GP::Region& region);
    void updateEnterLeave(Widget* widget);
    void handleButton(unsigned int id, const UIA::MouseEventData& data);
    void handlePress(const UIA::MouseEventData& data, bool doubleClick);
    void handleRelease(const UIA::MouseEventData& data);
    void handleDrag(const UIA::MouseEventData& data);
    void handleMove(const UIA::MouseEventData& data);
    // Sends id to widget with the position made relative to it.
    static void sendRelative(Widget& widget, unsigned int id, const UIA::MouseEventData& data);

    struct tTimer
    {
        int ticks = 0;
        std::uint64_t serial = 0; // tells a reused address from the widget that set it
    };

    GP::Point m_size;
    std::atomic<std::uint32_t> m_uRequest{0};
    Widget* m_pEntered = nullptr;
    Widget* m_pRoot = nullptr;
    Widget* m_pOver = nullptr;
    Widget* m_pDown = nullptr;
    Widget* m_pPressedOutside = nullptr;
    Widget* m_pFocus = nullptr;
    Widget* m_pPrevFocus = nullptr;
    Widget* m_pInput = nullptr;
    bool m_bDragStarted = false;
    bool m_bOwnsRoot = false;
    bool m_bKeyFocus = true;
    eMouseButton m_pressedButton = eMouseButton::eNone;
    eMouseButton m_pressButton = eMouseButton::eNone;
    eMouseButton m_lastReleasedButton = eMouseButton::eNone; // the button of the last release, until another event
    Widget* m_pLastClicked = nullptr;                        // the widget that saw that release as a click
    GP::Point m_pressPos;
    GP::Point m_downAbsPos;
    GP::Point m_lastMousePos;
    std::optional<UIA::MouseEventData> m_pendingPress;
    std::map<Widget*, tTimer> m_timers;
    std::uint64_t m_timerSerial = 0;
    std::vector<Widget**> m_tracked;
    HelpManager* m_pHelpManager = nullptr;
    std::function<void(void*)> m_setCursor;
    std::function<void()> m_resetCursor;

    void notifyContextHelp(Widget& widget);
    void askFrame() noexcept
    {
        m_bFrameAsked = true;
        onFrameWanted();
    }
    // A frame was asked for and has not run the update cycle yet (also set while it runs:
    // what is requested meanwhile is taken by the same cycle).
    bool m_bFrameAsked = false;
    // Tab, Shift+Tab, Space, Return, Escape, and the arrows within a choice, when no widget
    // took them.
    bool onNavigationKey(const UIA::KeyEventData& data);

    // Nothing is compared before a client has asked for the tree: without one, keeping
    // it costs nothing.
    bool m_bAccessibleClient = false;
    bool m_bFocusShown = false;
    AccessibleTracker m_accessibleTracker;
};

} // namespace KV::SWL
