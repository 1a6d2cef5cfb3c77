#pragma once
// The platform part of a window. It owns the platform window and the device context,
// turns platform events into the records of the event table, and outlives its owner's
// handlers: while any handler of this window runs (dispatch depth above 0) the platform
// window may go away, but this object and an auto-delete owner are deleted only when the
// outermost handler has returned, so no handler ever runs on freed memory.

#include "gp/src/Common/Rect.h"
#include "gp/src/Region/Region.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Application/EventData.h"
#include "uia/src/Windows/WindowBase.h"
#include "uia/src/Windows/WindowState.h"

namespace KV::UIA {

class AccessibleContent;
class AccessibleSink;
class AppModule;
class Application;
class DeviceContext;
class HMenuBar;

namespace DETAIL {

// The application windows report to: the module's, else the one that drives the timers.
Application* theApplication() noexcept;

class WindowImpl
{
public:
    explicit WindowImpl(WindowBase& owner);
    virtual ~WindowImpl();
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    virtual bool isVisible() const = 0;
    virtual DeviceContext* getDC() = 0;
    virtual void releaseDC(DeviceContext* dc) = 0;
    virtual void setTitle(const GP::String& title) = 0;
    virtual void setMenu(HMenuBar* menuBar) = 0;
    virtual bool setWindowIcon(AppModule* module, int iconId) = 0;
    virtual void setCursor(void* cursor) = 0;
    virtual void resetCursor() = 0;
    virtual void show(bool visible) = 0;
    virtual void activate() = 0;
    virtual void destroy() = 0;
    virtual void maximize() {}
    virtual void minimize() {}
    virtual void normalSize() {}
    virtual void idealSize();
    virtual bool isMaximized() const { return false; }
    virtual bool isMinimized() const { return false; }
    virtual bool isNormalSize() const { return false; }
    virtual bool isIdealSize();
    virtual void invalidate() = 0;
    virtual void invalidateRect(const GP::Rect& rect) = 0;
    // The bounding rectangle of a one-rectangle region, else each rectangle in list order.
    virtual void invalidateRegion(const GP::Region& region);
    virtual void update() = 0;
    virtual void requestFrame() {}
    virtual int getScale() const { return 1; }
    virtual bool getRect(GP::Rect& rect, bool content) const = 0;
    virtual void setRect(const GP::Rect& rect, bool content) = 0;
    GP::Point getPosition(bool content) const;
    void setPosition(GP::Point position, bool content);
    GP::Point getSize(bool content) const;
    void setSize(GP::Point size, bool content);
    virtual bool getState(WindowState& state) const;
    virtual void restoreState(const WindowState& state);
    virtual void setKeyFocus() = 0;
    virtual void* getOSHandle() const = 0;
    // The drawn content that assistive technologies are shown (null: none), and where
    // its changes go; null where the platform has no accessibility.
    virtual void setAccessibleContent(AccessibleContent* content) { (void)content; }
    virtual AccessibleSink* getAccessibleSink() { return nullptr; }

    // To the owner; when it does not handle the event and toApplication is set, to the
    // application. Nothing reaches an owner that is already gone.
    bool sendEvent(unsigned int id, EventData* data, bool toApplication);

    void setAutoDelete(bool on) noexcept { m_bAutoDelete = on; }
    void setWantDragEvents(bool on) noexcept { m_bWantDragEvents = on; }
    // The owner is being deleted: nothing is sent to it any more, and the platform window
    // goes with it.
    void ownerGone() noexcept;
    WindowBase* getOwner() const noexcept { return m_pOwner; }
    bool isDisposed() const noexcept { return m_bDisposed; }
    int getDispatchDepth() const noexcept { return m_nDispatchDepth; }

    // Nested loops for modal dialogs; the loop lives apart from any window, because the
    // dialog's window may be gone before its loop returns.
    static void* newModalLoop();
    static void runModalLoop(void* loop);
    static void quitModalLoop(void* loop);
    static void freeModalLoop(void* loop);

    // Makes the platform window for owner (standalone window or dialog). Null when there is
    // no display.
    static WindowImpl* create(WindowBase& owner, const WindowBase::CreateData& data, bool dialog);

    // Every platform handler, and every event delivered to the owner, runs inside one of
    // these. The outermost one that ends after the platform window was disposed finishes
    // the disposal.
    class tDispatchScope
    {
    public:
        explicit tDispatchScope(WindowImpl& impl) noexcept : m_impl(impl) { ++m_impl.m_nDispatchDepth; }
        ~tDispatchScope();
        tDispatchScope(const tDispatchScope&) = delete;
        tDispatchScope& operator=(const tDispatchScope&) = delete;

    private:
        WindowImpl& m_impl;
    };

protected:
    // The platform window is gone: kEvWindowDestroyed, then the owner loses its
    // implementation. The deletion itself waits for the outermost handler.
    void platformWindowDisposed();
    // Platform-specific cleanup when the platform window is gone (handlers off).
    virtual void onPlatformWindowDisposed() {}

    WindowBase* m_pOwner;
    bool m_bAutoDelete = false;
    bool m_bWantDragEvents = false;
    int m_nDispatchDepth = 0;
    void* m_pCursor = nullptr;
    bool m_bDisposed = false;
    bool m_bMenuOpeningHandled = false;
};

} // namespace DETAIL
} // namespace KV::UIA
