/*
 * Holds the platform-independent part of a window implementation: event delivery to the owner and
 * the application, the deferred disposal that dispatch scopes finish, and position, size,
 * ideal-size and saved-state logic built on getRect and setRect. Disposal is split in two.
 * platformWindowDisposed sends kEvWindowDestroyed and detaches the owner. The outermost dispatch
 * scope that ends afterwards deletes an auto-delete owner and then this object.
 */
#include "uia/src/Windows/WindowImpl.h"

#include "uia/src/Application/Application.h"

namespace KV::UIA::DETAIL {

Application* theApplication() noexcept
{
    // A program has its application through its module; a window made before (or without)
    // one still reaches the application that drives the timers.
    Application* app = Application::getApplication();
    return app != nullptr ? app : Application::getTimerOwner();
}

WindowImpl::WindowImpl(WindowBase& owner)
    : m_pOwner(&owner), m_bAutoDelete(owner.isAutoDelete()), m_bWantDragEvents(owner.wantsDragEvents())
{}

WindowImpl::~WindowImpl() = default;

WindowImpl::tDispatchScope::~tDispatchScope()
{
    // Only the outermost scope acts, and only once the platform window has been disposed.
    if (--m_impl.m_nDispatchDepth > 0 || !m_impl.m_bDisposed)
        return;
    WindowBase* owner = m_impl.m_pOwner;
    const bool autoDelete = m_impl.m_bAutoDelete;
    // The owner pointer is cleared before the owner is deleted, so anything sent while its
    // destructor runs is dropped by sendEvent.
    m_impl.m_pOwner = nullptr;
    if (owner != nullptr && autoDelete)
        delete owner;
    delete &m_impl;
}

void WindowImpl::platformWindowDisposed()
{
    // A second disposal notice is ignored, so kEvWindowDestroyed goes out once.
    if (m_bDisposed)
        return;
    EmptyEventData none;
    sendEvent(kEvWindowDestroyed, &none, false);
    onPlatformWindowDisposed();
    // The owner is detached only while it still points at this implementation.
    if (m_pOwner != nullptr && m_pOwner->getImpl() == this)
        m_pOwner->detachImpl();
    // Set last; from here on sendEvent drops everything except kEvWindowDestroyed.
    m_bDisposed = true;
}

void WindowImpl::ownerGone() noexcept
{
    m_pOwner = nullptr;
    m_bAutoDelete = false;
}

bool WindowImpl::sendEvent(unsigned int id, EventData* data, bool toApplication)
{
    // After kEvWindowDestroyed the owner has no implementation any more and hears nothing.
    if (m_pOwner == nullptr || (m_bDisposed && id != kEvWindowDestroyed))
        return false;
    if (m_pOwner->sendEvent(id, data))
        return true;
    // The destroyed event and the ideal-size queries pass false, so they never reach the
    // application.
    if (!toApplication)
        return false;
    Application* app = theApplication();
    return app != nullptr && app->sendEvent(id, data);
}

void WindowImpl::invalidateRegion(const GP::Region& region)
{
    if (region.isEmpty())
        return;
    // A one-rectangle region costs one call; a region of three disjoint rectangles costs three, in
    // node order.
    if (region.isSingleRect()) {
        invalidateRect(region.getBoundingRect());
        return;
    }
    for (const GP::Region::Node* n = region.getFirstNode(); n != nullptr; n = n->next)
        invalidateRect(n->rect);
}

GP::Point WindowImpl::getPosition(bool content) const
{
    GP::Rect r;
    if (!getRect(r, content))
        return {};
    return {r.left, r.top};
}

void WindowImpl::setPosition(GP::Point position, bool content)
{
    GP::Rect r;
    if (!getRect(r, content))
        return;
    // Moves the rectangle and keeps its size, e.g. a 300 x 200 rectangle moved to (50, 60) becomes
    // {50, 60, 350, 260}.
    setRect({position.x, position.y, position.x + r.width(), position.y + r.height()}, content);
}

GP::Point WindowImpl::getSize(bool content) const
{
    GP::Rect r;
    if (!getRect(r, content))
        return {};
    return {r.width(), r.height()};
}

void WindowImpl::setSize(GP::Point size, bool content)
{
    GP::Rect r;
    if (!getRect(r, content))
        return;
    // Keeps the top-left corner and resizes from there.
    setRect({r.left, r.top, r.left + size.x, r.top + size.y}, content);
}

void WindowImpl::idealSize()
{
    if (isMinimized())
        return;
    IdealSizeEventData ideal;
    // An unanswered query leaves the size as it is, as a minimized window does.
    if (!sendEvent(kEvQueryIdealSize, &ideal, false))
        return;
    if (getSize(true) != GP::Point{ideal.width, ideal.height})
        setSize({ideal.width, ideal.height}, true);
}

bool WindowImpl::isIdealSize()
{
    if (!isNormalSize())
        return false;
    IdealSizeEventData ideal;
    // With no answer, the window counts as ideal whenever it is at normal size.
    if (!sendEvent(kEvQueryIdealSize, &ideal, false))
        return true;
    return getSize(true) == GP::Point{ideal.width, ideal.height};
}

bool WindowImpl::getState(WindowState& state) const
{
    GP::Rect outer;
    GP::Rect content;
    if (!getRect(outer, false) || !getRect(content, true))
        return false;
    state.visibility =
        isMinimized() ? WindowState::kMinimised : (isVisible() ? WindowState::kShown : WindowState::kHidden);
    // The position comes from the outer frame and the size from the content; restoreState applies
    // them with the same kinds.
    state.x = outer.left;
    state.y = outer.top;
    state.width = content.width();
    state.height = content.height();
    state.level = WindowState::kLevelNormal;
    state.indexInLevel = 0;
    return true;
}

void WindowImpl::restoreState(const WindowState& state)
{
    // Sizes below 1 and coordinates below -9999 count as not saved and are skipped; any visibility
    // other than shown or minimised hides the window.
    if (state.width >= 1 && state.height >= 1)
        setSize({state.width, state.height}, true);
    if (state.x >= -9999 && state.y >= -9999)
        setPosition({state.x, state.y}, false);
    switch (state.visibility) {
    case WindowState::kShown:
        show(true);
        break;
    case WindowState::kMinimised:
        minimize();
        break;
    default:
        show(false);
        break;
    }
}

} // namespace KV::UIA::DETAIL
