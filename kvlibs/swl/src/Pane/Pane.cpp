/*
 * Routes the platform's mouse, wheel and key events into the widget tree under the pane's root,
 * and runs the update cycle that fires widget timers, aligns, collects invalid regions and paints.
 * Mouse routing locates the widget under the pointer and turns raw presses, releases and drags
 * into widget-relative press, click, drag and release-outside events. Hover, down, focus, input
 * and entered widgets are kept as raw pointers. Keys go along the input chain, then the focus
 * chain, then to Tab, Escape, Space/Return and arrow navigation. Handlers may delete widgets, so
 * forget() clears every pointer the pane holds, including live tTracked locals, and routing
 * rereads its tracked pointers after each call out.
 */
#include "swl/src/Pane/Pane.h"

#include "swl/src/Painting/DrawingCache.h"
#include "swl/src/Resources/StyleSheetManager.h"
#include "swl/src/Widget/ChoiceGroup.h"
#include "swl/src/Pane/HelpManager.h"

#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Windows/KeyCodes.h"

#include <algorithm>

namespace KV::SWL {

// A widget pointer that routing code still means to use after calling into a handler.
// The pane nulls it when that widget is destroyed or leaves the tree in the meantime.
class Pane::tTracked
{
public:
    // Registers the address of its own pointer, so forget() can null it in place. That address
    // must stay fixed, which is why copying is deleted.
    tTracked(Pane& pane, Widget* widget) : m_pane(pane), m_pWidget(widget) { pane.m_tracked.push_back(&m_pWidget); }
    ~tTracked()
    {
        auto& slots = m_pane.m_tracked;
        // Searches from the back because tracked pointers nest like stack frames, so the newest
        // slot is usually last. Erasing through base() of the next reverse iterator removes
        // exactly the found element.
        const auto it = std::find(slots.rbegin(), slots.rend(), &m_pWidget);
        if (it != slots.rend())
            slots.erase(std::next(it).base());
    }
    tTracked(const tTracked&) = delete;
    tTracked& operator=(const tTracked&) = delete;

    Widget* get() const noexcept { return m_pWidget; }

private:
    Pane& m_pane;
    Widget* m_pWidget;
};

namespace {

// Maps a mouse button to the widget flag that accepts it. Any other button gives 0, which
// handlePress treats as not accepted.
std::uint32_t buttonFlag(eMouseButton button) noexcept
{
    switch (button) {
    case eMouseButton::eLeft:
        return Widget::kFlagLeftButton;
    case eMouseButton::eMiddle:
        return Widget::kFlagMiddleButton;
    case eMouseButton::eRight:
        return Widget::kFlagRightButton;
    default:
        return 0;
    }
}

} // namespace

Pane::Pane()
{
    // Room for a few nested tracked pointers, so registering them during routing seldom
    // reallocates.
    m_tracked.reserve(8);
}

Pane::~Pane()
{
    // m_pRoot is cleared before the root is deleted or detached. Anything its teardown calls back
    // into then already finds the pane without a root.
    Widget* root = m_pRoot;
    const bool owned = m_bOwnsRoot;
    m_pRoot = nullptr;
    if (root != nullptr) {
        if (owned)
            delete root;
        else
            root->detachFromPane();
    }
}

// ---- Root and size ---------------------------------------------------------------------

void Pane::setRoot(Widget* widget, const GP::String& id, bool owned)
{
    // Setting the current root again only updates ownership and id. No restyle or alignment
    // follows.
    if (widget != nullptr && widget == m_pRoot) {
        m_bOwnsRoot = owned;
        widget->m_strId = id;
        return;
    }
    Widget* old = m_pRoot;
    const bool ownedOld = m_bOwnsRoot;
    m_pRoot = nullptr;
    m_bOwnsRoot = false;
    // The old root goes first: it is deleted when owned, and otherwise only detached, so a
    // caller-owned widget stays alive.
    if (old != nullptr) {
        if (ownedOld)
            delete old;
        else
            old->detachFromPane();
    }
    if (widget == nullptr)
        return;
    // A widget taken from another tree leaves its parent, and leaves another pane, before this
    // pane claims it.
    if (Widget* parent = widget->getParent())
        parent->remove(*widget);
    if (widget->m_pPane != nullptr && widget->m_pPane != this)
        widget->detachFromPane();
    m_bOwnsRoot = owned;
    m_pRoot = widget;
    widget->setPaneRecursive(this);
    widget->m_strId = id;
    // The new root takes the pane's size and is marked for restyle and alignment. forceAlign then
    // lays it out at once instead of waiting for the next update.
    widget->setSize(m_size);
    widget->setStyleSheetChanged();
    widget->setAlign();
    forceAlign();
}

void Pane::setSize(GP::Point size)
{
    m_size = size;
    // Only a real change of size reaches the root, so repeated resizes to the same size ask for no
    // alignment.
    if (m_pRoot != nullptr && m_pRoot->getSize() != size) {
        m_pRoot->setSize(size);
        m_pRoot->setAlign();
    }
}

// ---- Update cycle ----------------------------------------------------------------------

bool Pane::runUpdateCycle(UIA::DeviceContext& canvas, GP::Region& updateRegion)
{
    updateRegion.clear();
    // Timers fire before update, so whatever their handlers request is aligned and painted in the
    // same cycle. The call returns false, with nothing painted, when no region is invalid.
    updateWidgetTimers();
    update(updateRegion);
    if (updateRegion.isEmpty())
        return false;
    paint(canvas, updateRegion);
    return true;
}

std::uint32_t Pane::doAlign(const GP::Rect& area, GP::Region& repaint)
{
    std::uint32_t accumulated = 0;
    for (int passes = 0;;) {
        // Takes and clears all pending request bits in one step. Requests that align() raises
        // during a pass show up in the next exchange.
        const std::uint32_t taken = m_uRequest.exchange(0, std::memory_order_acq_rel);
        // Stops once no alignment is asked for. The returned bits tell the caller whether a paint
        // is due.
        if (((accumulated | taken) & kRequestAlign) == 0)
            return accumulated | taken;
        if (m_pRoot != nullptr)
            m_pRoot->align(this, area, repaint);
        // Hover follows widgets that moved under a still mouse.
        if (m_pDown == nullptr && m_pPressedOutside == nullptr && m_pRoot != nullptr) {
            if (Widget* w = m_pRoot->locate(m_lastMousePos))
                setOver(w);
        }
        // Alignment bits are dropped after each pass, and other bits such as paint accumulate. For
        // example, taking align|paint leaves paint.
        accumulated = (accumulated | taken) & ~kRequestAlign;
        // Bounds the loop at kMaxAlignPasses passes, so an alignment that keeps asking for itself
        // cannot spin forever.
        if (++passes >= kMaxAlignPasses) {
            // Alignment that keeps asking for itself is cut off here; a paint it asked for
            // is kept, so that what it invalidated still reaches the screen.
            accumulated |= m_uRequest.exchange(0, std::memory_order_acq_rel) & kRequestPaint;
            return accumulated;
        }
    }
}

void Pane::update(GP::Region& region)
{
    // Set only while updateRequests runs. handleButton skips its own askFrame while this flag is
    // set.
    m_bFrameAsked = true;
    updateRequests(region);
    m_bFrameAsked = false;
    // Raised after the last alignment pass took the requests: one more frame.
    if (m_uRequest.load(std::memory_order_acquire) != 0)
        askFrame();
}

void Pane::updateRequests(GP::Region& region)
{
    if (m_pRoot == nullptr)
        return;
    const GP::Rect area{0, 0, m_size.x, m_size.y};
    // Invalid regions are collected only when some pass asked for paint. The region is then
    // clipped to the pane's area.
    if (doAlign(area, region) & kRequestPaint)
        m_pRoot->collectInvalidRegions(region);
    if (!region.isEmpty())
        GP::Region::intersect(region, region, GP::Region(area));
    // Whatever a client can see change (states, text, layout, the tree) repaints something.
    if (m_bAccessibleClient && !region.isEmpty()) {
        // The tracker resyncs only after a client has appeared through onAccessibleClient, and
        // only when something will be repainted.
        if (UIA::AccessibleSink* sink = getAccessibleSink())
            m_accessibleTracker.sync(*this, *sink);
    }
}

void Pane::paint(UIA::DeviceContext& canvas, const GP::Region& region)
{
    if (m_pRoot == nullptr)
        return;
    // With a region, painting is skipped when the root's clip rect lies wholly outside it. An
    // empty region means the whole root is repainted.
    if (!region.isEmpty()) {
        if (region.testRect(m_pRoot->getClipRect()) == GP::Region::kOutside)
            return;
        m_pRoot->paint(canvas, region);
        return;
    }
    const GP::Region whole(GP::Rect{0, 0, m_pRoot->getWidth(), m_pRoot->getHeight()});
    m_pRoot->paint(canvas, whole);
}

void Pane::forceAlign()
{
    if (m_pRoot == nullptr)
        return;
    GP::Region scratch;
    // Aligns against a fixed area and discards the repaint region. setAlign then marks the root,
    // so the next update aligns it again against the pane's real size. The root is tested again
    // because alignment handlers may remove it.
    doAlign({0, 0, 100, 100}, scratch);
    if (m_pRoot != nullptr)
        m_pRoot->setAlign();
}

// ---- Events ----------------------------------------------------------------------------

bool Pane::onEvent(unsigned int id, UIA::EventData* data)
{
    // A null record, and every id outside wheel, the mouse range and key down/up, is reported
    // unhandled.
    if (data == nullptr)
        return false;
    if (id == UIA::kEvMouseWheel)
        return onWheel(static_cast<UIA::MouseWheelEventData*>(data));
    if (id >= 1000 && id <= 1099)
        return onMouse(id, static_cast<UIA::MouseEventData*>(data));
    // Text input travels in a record of its own that no widget here takes.
    if (id == UIA::kEvKeyDown || id == UIA::kEvKeyUp)
        return onKey(id, static_cast<UIA::KeyEventData*>(data));
    return false;
}

void Pane::sendRelative(Widget& widget, unsigned int id, const UIA::MouseEventData& data)
{
    // Works on a copy, so the caller's record keeps pane coordinates. For example, a press at
    // (50,30) on a widget at (40,20) arrives at (10,10).
    UIA::MouseEventData copy = data;
    copy.x -= widget.getAbsPos().x;
    copy.y -= widget.getAbsPos().y;
    widget.sendMouseEvent(id, &copy);
}

void Pane::flushPendingPress()
{
    if (!m_pendingPress)
        return;
    // The record is copied and the slot emptied before handlePress runs. Anything that flushes
    // again during the press then finds nothing pending.
    const UIA::MouseEventData press = *m_pendingPress;
    m_pendingPress.reset();
    if (m_pRoot == nullptr)
        return;
    m_lastMousePos = {press.x, press.y};
    handlePress(press, false);
}

bool Pane::onMouse(unsigned int id, UIA::MouseEventData* data)
{
    if (data == nullptr)
        return false;
    // GTK reports the second click of a double click as a press followed at once by a
    // double press. A press that may be such a second click (the button of the last click,
    // on the widget that was clicked) is held back until the next event shows what it is, so that it reaches
    // the widget exactly once: as a double-click press when the double press follows,
    // as a plain press otherwise.
    if (m_pendingPress) {
        // Only a double press of the same button resolves the held press. It replaces the press,
        // so the widget receives one double-click press and never the plain one.
        if (id == UIA::kEvMouseButton && data->action == eMouseAction::eDoubleClick &&
            data->button == m_pendingPress->button) {
            m_pendingPress.reset();
            if (m_pRoot == nullptr)
                return false;
            m_lastMousePos = {data->x, data->y};
            handlePress(*data, true);
            return true;
        }
        // Any other event first releases the held press as a plain press, then is handled itself,
        // keeping the user's order.
        flushPendingPress();
    }
    if (m_pRoot == nullptr)
        return false;
    m_lastMousePos = {data->x, data->y};
    switch (id) {
    case UIA::kEvMouseLeave:
        // The entered pointer is cleared before the leave handler runs, so nothing that handler
        // triggers sends leave to the same widget again.
        if (Widget* entered = m_pEntered) {
            m_pEntered = nullptr;
            sendRelative(*entered, UIA::kEvMouseLeave, *data);
        }
        // Leaving the pane forgets the last release, so a press after re-entering is never held
        // back as a possible second click.
        m_lastReleasedButton = eMouseButton::eNone;
        if (m_pHelpManager != nullptr)
            m_pHelpManager->resetContextHelpAction();
        setOver(nullptr);
        return true;
    case UIA::kEvMouseEnter:
        setOver(nullptr);
        // Entering clears any drag-off state left from a press that ended outside.
        m_pPressedOutside = nullptr;
        return true;
    case UIA::kEvMouseButton:
        handleButton(id, *data);
        return true;
    case UIA::kEvMouseDrag:
        handleDrag(*data);
        return true;
    case UIA::kEvMouseMove:
        handleMove(*data);
        return true;
    default:
        // Other ids in the mouse range are consumed without further action.
        return true;
    }
}

void Pane::handleButton(unsigned int, const UIA::MouseEventData& data)
{
    if (data.action == eMouseAction::eUp) {
        handleRelease(data);
        return;
    }
    if (data.action == eMouseAction::eDoubleClick) {
        // The double press of a press that was already delivered (the button is still
        // held): the click is under way and must not be pressed twice.
        if (m_pressedButton != eMouseButton::eNone && m_pressedButton == data.button)
            return;
        handlePress(data, true);
        return;
    }
    // Holds the press only when no button is held, the button matches the last release, and the
    // pointer is over the widget that last received a click. For example, a quick second left
    // click on the same button is held.
    if (m_pressedButton == eMouseButton::eNone && data.button != eMouseButton::eNone &&
        data.button == m_lastReleasedButton && m_pLastClicked != nullptr &&
        m_pRoot->locate({data.x, data.y}) == m_pLastClicked) {
        m_pendingPress = data;
        // The frame delivers it unless the double press that GTK queues right behind it
        // comes first, which it does: events go before frames.
        if (!m_bFrameAsked)
            askFrame();
        return;
    }
    handlePress(data, false);
}

void Pane::handlePress(const UIA::MouseEventData& data, bool doubleClick)
{
    m_bDragStarted = false;
    // Clearing the last release means only a press that directly follows a click can be held back.
    m_lastReleasedButton = eMouseButton::eNone;
    // Tracked, because setFocus and setInput call handlers (onWantKeyFocus, onInput) that may
    // delete the widget. Hence the checks after each call.
    tTracked w(*this, m_pRoot != nullptr ? m_pRoot->locate({data.x, data.y}) : nullptr);
    if (w.get() == nullptr)
        return;
    setFocusShown(false);
    setFocus(w.get());
    if (w.get() != nullptr)
        setInput(w.get());
    if (w.get() == nullptr || !w.get()->isEnabled())
        return;
    // m_pressButton records the button even when the widget refuses it. m_pressedButton, set
    // below, marks only a press the widget accepted.
    m_pressButton = data.button;
    const std::uint32_t accepts = buttonFlag(data.button);
    // A widget without the flag for this button still gets focus and input, but no hover, down
    // state or press event.
    if (accepts == 0 || !w.get()->hasFlags(accepts))
        return;
    setOver(w.get());
    setDown(w.get());
    m_pressedButton = data.button;
    m_pressPos = {data.x, data.y};
    m_downAbsPos = w.get()->getAbsPos();
    sendRelative(*w.get(), widgetMouseId(doubleClick ? kEvWidgetDoublePress : kEvWidgetPress, data.button), data);
}

void Pane::handleRelease(const UIA::MouseEventData& data)
{
    // Only the release of the button that started an accepted press counts. Other releases are
    // ignored and the press stays.
    if (data.button == eMouseButton::eNone || data.button != m_pressedButton)
        return;
    const eMouseButton button = m_pressedButton;
    m_bDragStarted = false;
    m_pressedButton = eMouseButton::eNone;
    m_pressButton = eMouseButton::eNone;
    m_lastReleasedButton = button;
    // Cleared first and set again only for a release inside the down widget. Only a real click can
    // then make the next press wait as a possible double click.
    m_pLastClicked = nullptr;
    tTracked w(*this, m_pRoot != nullptr ? m_pRoot->locate({data.x, data.y}) : nullptr);
    // Drags do not update enter and leave, so the release brings them up to date with where the
    // pointer ended.
    updateEnterLeave(w.get());
    if (m_pDown != nullptr) {
        tTracked down(*this, m_pDown);
        setDown(nullptr);
        setOver(w.get());
        m_pPressedOutside = nullptr;
        // Releasing over the pressed widget sends a click. Anywhere else, the pressed widget gets
        // release-outside.
        const bool inside = w.get() != nullptr && w.get() == down.get();
        m_pLastClicked = inside ? down.get() : nullptr;
        if (down.get() != nullptr)
            sendRelative(*down.get(), widgetMouseId(inside ? kEvWidgetClick : kEvWidgetReleaseOutside, button), data);
    }
    m_pPressedOutside = nullptr;
}

void Pane::handleDrag(const UIA::MouseEventData& data)
{
    tTracked w(*this, m_pRoot->locate({data.x, data.y}));
    if (m_pDown != nullptr) {
        // For a widget that must look released once the pointer leaves it, m_pPressedOutside holds
        // that state. It is set and repainted when the pointer leaves the down widget, and cleared
        // and repainted when the pointer comes back.
        if (m_pDown->hasFlags(Widget::kFlagUpWhenDraggedOff)) {
            if (w.get() != nullptr && w.get() == m_pPressedOutside) {
                m_pPressedOutside->setInvalid();
                m_pPressedOutside = nullptr;
            } else if (w.get() != m_pDown && m_pPressedOutside != m_pDown) {
                m_pPressedOutside = m_pDown;
                m_pDown->setInvalid();
            }
        }
        // The down widget keeps the mouse while the button is held, wherever it goes.
        if (m_pressedButton != eMouseButton::eNone)
            sendRelative(*m_pDown, widgetMouseId(kEvWidgetDrag, m_pressedButton), data);
    }
    if (w.get() == nullptr)
        return;
    // Hover follows the pointer during a drag only when nothing is down, or when the down widget
    // allows hover elsewhere and the pointer is over another widget.
    if (m_pDown == nullptr || (m_pDown->hasFlags(Widget::kFlagHoverWhilePressed) && w.get() != m_pDown))
        setOver(w.get());
}

void Pane::handleMove(const UIA::MouseEventData& data)
{
    tTracked w(*this, m_pRoot->locate({data.x, data.y}));
    updateEnterLeave(w.get());
    // Only widgets with the mouse-move flag get move events, whereas every widget gets enter and
    // leave.
    if (w.get() != nullptr && w.get()->hasFlags(Widget::kFlagMouseMove))
        sendRelative(*w.get(), UIA::kEvMouseMove, data);
    // Off every widget (or onto a hidden or disabled one) nothing shows hover any more.
    setOver(w.get());
    if (w.get() != nullptr && m_pHelpManager != nullptr)
        notifyContextHelp(*w.get());
}

void Pane::notifyContextHelp(Widget& widget)
{
    // Only the first help id on the way up counts: an inner widget with an id but no
    // text silences the outer ones, so a tooltip never explains the wrong thing.
    for (const Widget* w = &widget; w != nullptr; w = w->getParent()) {
        // A negative help id means none, so the walk moves on to the parent.
        if (w->getHelpId() < 0)
            continue;
        if (const GP::String* text = m_pHelpManager->findHelpString(unsigned(w->getHelpId()))) {
            m_pHelpManager->performContextHelpAction(&widget, *text);
            return;
        }
        break;
    }
    // Reached when no widget up the chain has an id, or the first id found has no text.
    m_pHelpManager->resetContextHelpAction();
}

void Pane::updateEnterLeave(Widget* widget)
{
    if (widget == m_pEntered)
        return;
    tTracked w(*this, widget);
    // Enter and leave carry the last known pointer position, with no button and no action.
    const UIA::MouseEventData at{{}, m_lastMousePos.x, m_lastMousePos.y, 0, eMouseButton::eNone, eMouseAction::eNone};
    if (Widget* entered = m_pEntered) {
        m_pEntered = nullptr;
        sendRelative(*entered, UIA::kEvMouseLeave, at);
    }
    if (w.get() != nullptr) {
        m_pEntered = w.get();
        sendRelative(*w.get(), UIA::kEvMouseEnter, at);
    }
}

bool Pane::onWheel(UIA::MouseWheelEventData* data)
{
    if (data == nullptr)
        return false;
    // A held press goes out before the wheel, so widgets see events in the order they happened.
    flushPendingPress();
    if (m_pRoot == nullptr)
        return false;
    m_lastMousePos = {data->x, data->y};
    Widget* w = m_pRoot->locate(m_lastMousePos);
    // The wheel is consumed without delivery when nothing is under the pointer, or while a press
    // or drag-off is active.
    if (w == nullptr || m_pDown != nullptr || m_pPressedOutside != nullptr)
        return true;
    UIA::MouseWheelEventData copy = *data;
    // Negated and divided by the platform's unit with integer division. A raw delta of twice the
    // unit becomes -2, and half a unit becomes 0.
    copy.delta = -data->delta / UIA::MouseWheelEventData::getDeltaUnit();
    copy.x -= w->getAbsPos().x;
    copy.y -= w->getAbsPos().y;
    w->onWheel(&copy);
    return true;
}

bool Pane::onKey(unsigned int id, UIA::KeyEventData* data)
{
    flushPendingPress();
    // Along the input widget and its parents, then along the focus widget and its
    // parents. A handler may delete the widget it runs in or any ancestor, so the next
    // step is held as a tracked pointer.
    for (int chain = 0; chain < 2; ++chain) {
        // The focus chain is tried only while m_bKeyFocus is set.
        if (chain == 1 && !m_bKeyFocus)
            break;
        const std::uint32_t flag = chain == 0 ? Widget::kFlagCanInput : Widget::kFlagCanFocus;
        Widget* current = chain == 0 ? m_pInput : m_pFocus;
        while (current != nullptr) {
            tTracked next(*this, current->getParent());
            // A widget sees the key only when it has the chain's flag. The first widget that
            // handles it ends the routing.
            if (current->hasFlags(flag) && current->onKey(id, data))
                return true;
            current = next.get();
        }
    }
    // Navigation runs only on key down, and only when no widget in either chain took the key.
    if (id == UIA::kEvKeyDown && data != nullptr)
        return onNavigationKey(*data);
    return false;
}

bool Pane::onNavigationKey(const UIA::KeyEventData& data)
{
    const std::uint32_t code = data.key & UIA::kKeyCodeMask;
    const std::uint32_t mods = data.key & (UIA::kModShift | UIA::kModControl | UIA::kModOption | UIA::kModCommand);
    // Tab alone moves forward and Shift+Tab moves backward. Any other modifier leaves Tab
    // unhandled.
    if (code == UIA::kKeyTab && (mods & ~UIA::kModShift) == 0)
        return moveFocus((mods & UIA::kModShift) == 0);
    if (code == UIA::kKeyEscape && mods == 0 && m_pRoot != nullptr) {
        // The topmost shown cancel widget: later children are drawn over earlier ones.
        Widget* cancel = nullptr;
        // Depth-first walk that pushes children in reverse, so they pop in order and the last
        // cancel widget visited wins. A hidden or disabled widget is skipped together with its
        // subtree.
        std::vector<Widget*> walk{m_pRoot};
        while (!walk.empty()) {
            Widget* w = walk.back();
            walk.pop_back();
            if (!w->isShownForAccessibility() || !w->isEnabled())
                continue;
            if (w->hasFlags(Widget::kFlagCancel))
                cancel = w;
            walk.insert(walk.end(), w->getChildren().rbegin(), w->getChildren().rend());
        }
        // Escape counts as handled only when such a widget exists and clickWidget accepts it.
        return cancel != nullptr && clickWidget(*cancel);
    }
    if ((code == ' ' || code == UIA::kKeyReturn) && mods == 0 && m_pFocus != nullptr) {
        // Held keys repeat; a switch must not flicker through its states (and write each
        // one to the interface).
        if (!data.firstPress)
            return true;
        return clickWidget(*m_pFocus);
    }
    const bool arrow = code == UIA::kKeyUp || code == UIA::kKeyDown || code == UIA::kKeyLeft || code == UIA::kKeyRight;
    // Arrows act only on a focused widget that belongs to a choice group, and only without
    // modifiers.
    if (arrow && mods == 0 && m_pFocus != nullptr && m_pFocus->getChoiceGroup() != nullptr) {
        // Within a choice the arrows choose the next or previous member, the way radio
        // buttons go; once per press, as Space.
        if (!data.firstPress)
            return true;
        Widget* next =
            m_pFocus->getChoiceGroup()->neighbour(*m_pFocus, code == UIA::kKeyDown || code == UIA::kKeyRight);
        // When neighbour gives no widget, the key is still consumed.
        if (next == nullptr)
            return true;
        // Arrow navigation shows the focus, and clickWidget then moves the focus to the chosen
        // member.
        setFocusShown(true);
        return clickWidget(*next);
    }
    return false;
}

bool Pane::clickWidget(Widget& widget)
{
    // Refuses widgets of another pane, disabled widgets, and widgets that take no left button.
    if (widget.getPane() != this || !widget.isEnabled() || !widget.hasFlags(Widget::kFlagLeftButton))
        return false;
    flushPendingPress();
    tTracked w(*this, &widget);
    // setFocus may run handlers that delete the widget, hence the tracked checks that follow.
    setFocus(&widget);
    if (w.get() == nullptr)
        return true;
    UIA::MouseEventData data;
    // The press lands at the widget's centre in pane coordinates. For example, a 40×20 widget at
    // (100,50) receives (20,10) after sendRelative.
    data.x = widget.getAbsPos().x + widget.getWidth() / 2;
    data.y = widget.getAbsPos().y + widget.getHeight() / 2;
    data.button = eMouseButton::eLeft;
    data.action = eMouseAction::eDown;
    // Sends only a press event then a click event. Hover, down state and the pressed button are
    // left as they were.
    sendRelative(*w.get(), widgetMouseId(kEvWidgetPress, eMouseButton::eLeft), data);
    if (w.get() == nullptr)
        return true;
    data.action = eMouseAction::eUp;
    sendRelative(*w.get(), widgetMouseId(kEvWidgetClick, eMouseButton::eLeft), data);
    return true;
}

namespace {

void collectFocusable(Widget& widget, std::vector<Widget*>& out)
{
    // Hidden, disabled or fully clipped widgets are skipped together with all their descendants.
    if (!widget.isShownForAccessibility() || !widget.isEnabled() || widget.getClipRect().isEmpty())
        return;
    if (widget.hasFlags(Widget::kFlagCanFocus))
        out.push_back(&widget);
    // Within each container the way the eye reads: rows from the top, each from the left,
    // whatever order the layout inserted them in (a right-aligned bar puts its first child
    // rightmost).
    std::vector<Widget*> children(widget.getChildren());
    // stable_sort keeps tree order for widgets at the same position. For example, children at
    // (200,0), (10,0) and (10,30) become (10,0), (200,0), (10,30).
    std::stable_sort(children.begin(), children.end(), [](const Widget* a, const Widget* b) {
        const GP::Point& pa = a->getAbsPos();
        const GP::Point& pb = b->getAbsPos();
        return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    for (Widget* child : children)
        collectFocusable(*child, out);
}

} // namespace

void Pane::collectFocusOrder(std::vector<Widget*>& out) const
{
    out.clear();
    if (m_pRoot != nullptr)
        collectFocusable(*m_pRoot, out);
}

bool Pane::moveFocus(bool forward)
{
    std::vector<Widget*> order;
    collectFocusOrder(order);
    if (order.empty())
        return false;
    // When the focus is not in the order (none, or no longer focusable), forward starts at the
    // first widget and backward at the last.
    const auto it = std::find(order.begin(), order.end(), m_pFocus);
    std::size_t next = 0;
    if (it == order.end())
        next = forward ? 0 : order.size() - 1;
    else if (forward)
        next = (std::size_t(it - order.begin()) + 1) % order.size();
    else
        next = (std::size_t(it - order.begin()) + order.size() - 1) % order.size();
    setFocus(order[next]);
    setFocusShown(true);
    return true;
}

void Pane::setFocusShown(bool shown)
{
    // Only a real change repaints the focus widget, the one that draws the ring.
    if (shown == m_bFocusShown)
        return;
    m_bFocusShown = shown;
    if (m_pFocus != nullptr)
        m_pFocus->setInvalid();
}

void Pane::onAccessibleClient()
{
    if (m_bAccessibleClient)
        return;
    m_bAccessibleClient = true;
    // The tracker records the tree once, when the first client appears. After that, updateRequests
    // keeps it in sync.
    m_accessibleTracker.record(*this);
}

std::vector<std::shared_ptr<UIA::AccessibleNode>> Pane::getAccessibleTop()
{
    std::vector<std::shared_ptr<WidgetAccessible>> exposed;
    if (m_pRoot != nullptr)
        collectExposedWidgets(*m_pRoot, exposed);
    // The range constructor converts each WidgetAccessible pointer to its AccessibleNode base.
    return {exposed.begin(), exposed.end()};
}

void Pane::onKillFocus()
{
    // Losing keyboard focus drops only the input widget; the focus widget stays.
    setInput(nullptr);
}

void Pane::onLoseCapture()
{
    // Drops all press state, including a held press that would otherwise be delivered later. The
    // down widget is repainted so it no longer looks pressed.
    m_pendingPress.reset();
    setOver(nullptr);
    if (m_pDown != nullptr) {
        m_pDown->setInvalid();
        m_pDown = nullptr;
    }
    m_pPressedOutside = nullptr;
    m_pressedButton = eMouseButton::eNone;
    m_pressButton = eMouseButton::eNone;
    m_lastReleasedButton = eMouseButton::eNone;
}

// ---- Hover, press, focus, input --------------------------------------------------------

void Pane::setOver(Widget* widget)
{
    if (widget == m_pOver)
        return;
    // Only widgets that can show hover are repainted. A disabled widget can become m_pOver but is
    // not repainted on entry.
    if (m_pOver != nullptr && m_pOver->canOver())
        m_pOver->setInvalid();
    m_pOver = widget;
    if (widget != nullptr && widget->canOver() && widget->isEnabled())
        widget->setInvalid();
}

void Pane::setDown(Widget* widget)
{
    if (widget == m_pDown)
        return;
    if (m_pDown != nullptr)
        m_pDown->setInvalid();
    m_pDown = widget;
    if (widget != nullptr)
        widget->setInvalid();
}

void Pane::setFocus(Widget* widget)
{
    Widget* target = widget;
    // Focus goes to the nearest focusable widget at or above the given one. Without one, the focus
    // stays where it was. onWantKeyFocus runs whenever any focus exists, even if it did not
    // change.
    while (target != nullptr && !target->hasFlags(Widget::kFlagCanFocus))
        target = target->getParent();
    if (target != nullptr && target != m_pFocus) {
        if (m_pFocus != nullptr)
            m_pFocus->setInvalid();
        m_pPrevFocus = m_pFocus;
        m_pFocus = target;
        target->setInvalid();
    }
    if (m_pFocus != nullptr)
        onWantKeyFocus();
}

void Pane::killFocus()
{
    if (m_pFocus == nullptr)
        return;
    m_pFocus->setInvalid();
    m_pFocus = nullptr;
}

void Pane::setInput(Widget* widget)
{
    Widget* candidate = widget;
    while (candidate != nullptr && !candidate->hasFlags(Widget::kFlagCanInput))
        candidate = candidate->getParent();
    // A disabled input widget found this way means no input widget at all.
    if (candidate != nullptr && !candidate->isEnabled())
        candidate = nullptr;
    if (candidate == m_pInput)
        return;
    tTracked old(*this, m_pInput);
    tTracked next(*this, candidate);
    // Both are tracked because onInput handlers may delete either. m_pInput changes before any
    // handler runs, so the old widget's onInput already sees that it lost input.
    m_pInput = candidate;
    if (old.get() != nullptr) {
        old.get()->setInvalid();
        old.get()->onInput();
    }
    if (next.get() != nullptr) {
        // Taking input also moves the focus there.
        setFocus(next.get());
        if (next.get() != nullptr) {
            next.get()->setInvalid();
            next.get()->onInput();
        }
    }
}

// ---- Widget timers ---------------------------------------------------------------------

void Pane::setTimer(Widget& widget, int ticks)
{
    // Zero or negative ticks stop the timer.
    if (ticks <= 0) {
        eraseTimer(widget);
        return;
    }
    // Each set gets a fresh serial, so a walk in progress can tell this timer from an earlier one
    // it snapshotted at the same address.
    m_timers[&widget] = {ticks, ++m_timerSerial};
    onTimersChanged();
}

void Pane::eraseTimer(Widget& widget)
{
    const auto it = m_timers.find(&widget);
    // Stopping only zeroes the ticks. The next updateWidgetTimers erases the entry, and until then
    // getTimer reports 0 rather than -1.
    if (it != m_timers.end() && it->second.ticks != 0) {
        it->second.ticks = 0;
        onTimersChanged();
    }
}

int Pane::getTimer(const Widget& widget) const
{
    const auto it = m_timers.find(const_cast<Widget*>(&widget));
    return it == m_timers.end() ? -1 : it->second.ticks;
}

int Pane::getNextTimerTicks() const noexcept
{
    // Stays 0 when no timer is running.
    int soonest = 0;
    for (const auto& [w, t] : m_timers)
        if (t.ticks > 0 && (soonest == 0 || t.ticks < soonest))
            soonest = t.ticks;
    return soonest;
}

void Pane::chargeTimers(int ticks) noexcept
{
    if (ticks <= 0)
        return;
    for (auto& [w, t] : m_timers) {
        // Timers at 1 or less, and those of inactive widgets, are left alone. The rest drop but
        // never below 1, so charging never fires a timer: 5 charged by 7 leaves 1.
        if (t.ticks <= 1 || !w->isActiveInTree())
            continue;
        t.ticks = std::max(1, t.ticks - ticks);
    }
}

void Pane::updateWidgetTimers(int ticks)
{
    flushPendingPress();
    if (m_timers.empty() || ticks <= 0)
        return;
    // Handlers may set, stop and delete timers (and widgets) while the walk runs, so it
    // goes over a snapshot and looks every entry up again before touching it; the serial
    // tells the widget that set a timer from a new one at the same address.
    std::vector<std::pair<Widget*, std::uint64_t>> walk;
    walk.reserve(m_timers.size());
    for (const auto& [w, t] : m_timers)
        walk.emplace_back(w, t.serial);
    for (const auto& [w, serial] : walk) {
        const auto it = m_timers.find(w);
        if (it == m_timers.end() || it->second.serial != serial)
            continue;
        // Stopped timers are erased here, during the walk.
        if (it->second.ticks <= 0) {
            m_timers.erase(it);
            continue;
        }
        // The timers of inactive widgets pause without counting down.
        if (!w->isActiveInTree())
            continue;
        // Counts down and fires at zero. For example, 3 ticks minus 5 gives 0 and onTimer runs. A
        // timer left at zero is erased on the next walk unless its handler set it again.
        it->second.ticks = std::max(0, it->second.ticks - ticks);
        if (it->second.ticks == 0)
            w->onTimer();
    }
}

// ---- Cursor ----------------------------------------------------------------------------

void Pane::setupCursor(std::function<void(void*)> setCursor, std::function<void()> resetCursor)
{
    m_setCursor = std::move(setCursor);
    m_resetCursor = std::move(resetCursor);
}

// ---- Widgets going away ----------------------------------------------------------------

void Pane::forget(Widget& widget) noexcept
{
    // Clears every widget pointer the pane holds, so routing never touches a widget that has gone.
    Widget* const w = &widget;
    if (m_pEntered == w)
        m_pEntered = nullptr;
    if (m_pLastClicked == w)
        m_pLastClicked = nullptr;
    if (m_pOver == w)
        m_pOver = nullptr;
    if (m_pDown == w)
        m_pDown = nullptr;
    if (m_pPressedOutside == w)
        m_pPressedOutside = nullptr;
    if (m_pFocus == w)
        m_pFocus = nullptr;
    if (m_pPrevFocus == w)
        m_pPrevFocus = nullptr;
    if (m_pInput == w)
        m_pInput = nullptr;
    m_timers.erase(w);
    // Live tTracked pointers to the widget become null, which routing code checks after each
    // handler returns.
    for (Widget** slot : m_tracked) {
        if (*slot == w)
            *slot = nullptr;
    }
}

void Pane::onWidgetDestroyed(Widget& widget) noexcept
{
    forget(widget);
    // A root destroyed from outside is cleared without being deleted again.
    if (m_pRoot == &widget) {
        m_pRoot = nullptr;
        m_bOwnsRoot = false;
    }
}

void Pane::onWidgetRemoved(Widget& widget) noexcept
{
    forget(widget);
}

bool Pane::loadDefaultStyleSheet(const std::string& name)
{
    StyleSheetManager* manager = StyleSheetManager::get();
    const bool loaded = manager != nullptr && manager->loadDefault(name);
    // The root is marked for restyle even when loading fails.
    if (m_pRoot != nullptr)
        m_pRoot->setStyleSheetChanged();
    return loaded;
}

void Pane::onStyleSheetChanged(Widget& widget)
{
    // Rebuilds the widget's drawing cache, if it has one, as soon as its style changes instead of
    // at the next paint.
    DrawingCache::rebuildFor(widget);
}

} // namespace KV::SWL
