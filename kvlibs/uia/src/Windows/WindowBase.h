#pragma once
// A platform window whose whole content is one drawing surface. The window object turns
// nothing into events itself: its implementation (DETAIL::WindowImpl) does, and every
// operation here forwards to it and does nothing (answers 0, false or an empty size) while
// there is none, before creation and after the platform window went away.

#include "gp/src/Common/Rect.h"
#include "gp/src/Region/Region.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Application/EventTarget.h"
#include "uia/src/Windows/WindowState.h"

#include <cstdint>

namespace KV::UIA {

class AccessibleContent;
class AccessibleSink;
class AppModule;
class DeviceContext;
class HMenuBar;

namespace DETAIL {
class WindowImpl;
}

class WindowBase : public EventTarget
{
public:
    // What a window is made from. Creation flags say which parts of the rectangle count;
    // style flags choose the frame.
    struct CreateData
    {
        enum : std::uint32_t
        {
            kUseSize = 0x01,     // otherwise 300 x 200
            kUsePosition = 0x02, // otherwise (100, 100), then centred or cascaded
            kContentSize = 0x04, // otherwise the outer size (frame and menu bar included)
            kContentPosition = 0x08,
            kHasTitle = 0x10,
            kCentreOnParent = 0x40,
        };
        enum : std::uint32_t
        {
            kStyleFixedSize = 0x01,
            kStyleThinFrame = 0x08,
            kStyleNoClose = 0x20,
            kStylePlain = 0x80,
            kStyleKeepAbove = 0x100,
            kStyleDragAndDrop = 0x400,
        };
        static constexpr int kDefaultWidth = 300;
        static constexpr int kDefaultHeight = 200;
        static constexpr int kDefaultLeft = 100;
        static constexpr int kDefaultTop = 100;

        std::uint32_t creationFlags = 0;
        std::uint32_t styleFlags = 0;
        GP::Rect rect;
        // Copies the text up to its terminator; null clears it.
        void setTitle(const GP::WChar* title);
        const GP::String& getTitle() const noexcept { return title; }
        GP::String title;
        WindowBase* parent = nullptr;
    };

    WindowBase();
    // Takes the platform window with it; no event reaches this object afterwards.
    ~WindowBase() override;

    // Delivers the event with the window's dispatch depth raised, so that a window
    // destroyed by its own handler (a timer tick included) is deleted only after it.
    bool sendEvent(unsigned int id, EventData* data) override;

    virtual void setCursor(void* cursor);
    virtual void resetCursor();

    // Hides and releases the platform window; kEvWindowDestroyed follows, and an
    // auto-delete window deletes itself once no handler of it runs any more.
    void destroy();
    bool isVisible() const;
    void setWindowIcon(AppModule* module, int iconId);
    void setTitle(const GP::String& title);
    void show(bool visible);
    void activate();
    void invalidate();
    void invalidateRect(const GP::Rect& rect);
    // Each rectangle of the region, so that the platform repaints only what changed.
    void invalidateRegion(const GP::Region& region);
    // Forces a pending repaint now.
    void update();
    // Asks for one frame: kEvWindowFrame arrives before the window's next paint, once for
    // any number of requests made before it. Nothing comes while the window is not shown.
    void requestFrame();
    // Device pixels per unit of the window's coordinates (2 on a HiDPI screen); 1 without a
    // platform window.
    int getScale() const;
    // A scale the platform reports outside 1 to kMaxScale is taken as the nearest of those,
    // and said once on stderr: a buffer of 0 or of 8 x 8 pixels per unit helps nobody.
    static constexpr int kMaxScale = 4;
    static int clampScale(int reported);
    GP::Point getSize(bool content) const;
    // Only when the size differs from the current one.
    void setSize(GP::Point size, bool content);
    GP::Point getPosition(bool content) const;
    void setPosition(GP::Point position, bool content);
    bool getState(WindowState& state) const;
    void restoreState(const WindowState& state);
    void setKeyFocus();
    void setMenu(HMenuBar* menuBar);
    // The platform window (a GtkWindow*), null without one.
    void* getOSHandle() const;
    // What assistive technologies are shown of the content; null takes it away. The
    // content must be taken away before it is destroyed.
    void setAccessibleContent(AccessibleContent* content);
    // Where the content reports its changes; null without a platform window.
    AccessibleSink* getAccessibleSink() const;
    // A device context attached to the window's surface, for drawing outside a paint
    // event; give it back with releaseDC. Null without a platform window.
    DeviceContext* getDC();
    void releaseDC(DeviceContext* dc);

    void setAutoDelete(bool on);
    bool isAutoDelete() const noexcept { return m_bAutoDelete; }
    void setWantDragEvents(bool on);
    bool wantsDragEvents() const noexcept { return m_bWantDragEvents; }
    WindowBase* getParent() const noexcept { return m_pParent; }

    DETAIL::WindowImpl* getImpl() const noexcept { return m_pImpl; }
    // Called by the implementation when the platform window is gone.
    void detachImpl() noexcept { m_pImpl = nullptr; }

protected:
    void attachImpl(DETAIL::WindowImpl* impl, WindowBase* parent) noexcept;

    DETAIL::WindowImpl* m_pImpl = nullptr;
    WindowBase* m_pParent = nullptr;
    bool m_bAutoDelete = false;
    bool m_bWantDragEvents = false;
};

} // namespace KV::UIA
