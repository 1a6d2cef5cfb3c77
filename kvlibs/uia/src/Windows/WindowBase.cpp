/*
 * Forwards every window operation to the platform implementation and answers neutral values (1,
 * false, null, an empty point) while none is attached. The destructor unregisters the window; when
 * a platform window still exists, it detaches that window first and tells the implementation its
 * owner is gone before destroying it, so nothing comes back. sendEvent wraps delivery in a
 * dispatch scope. The auto-delete and drag flags are kept here as well, so an implementation made
 * later starts from them.
 */
#include "uia/src/Windows/WindowBase.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Windows/WindowImpl.h"

#include <atomic>
#include <cstdio>

namespace KV::UIA {

void WindowBase::CreateData::setTitle(const GP::WChar* text)
{
    title = text != nullptr ? GP::String(text) : GP::String();
}

WindowBase::WindowBase() = default;

WindowBase::~WindowBase()
{
    Application::removeWindow(this);
    if (m_pImpl == nullptr)
        return;
    // A window deleted while its platform window still exists takes it along, and the
    // implementation must not report to, or delete, this object again.
    DETAIL::WindowImpl* impl = m_pImpl;
    m_pImpl = nullptr;
    // ownerGone comes before destroy, so anything destroy sends finds no owner and
    // WindowImpl::sendEvent drops it.
    impl->ownerGone();
    impl->destroy();
}

void WindowBase::attachImpl(DETAIL::WindowImpl* impl, WindowBase* parent) noexcept
{
    m_pImpl = impl;
    m_pParent = parent;
}

bool WindowBase::sendEvent(unsigned int id, EventData* data)
{
    // Before creation, or after detachment, there is no depth to raise and delivery goes straight
    // to EventTarget.
    if (m_pImpl == nullptr)
        return EventTarget::sendEvent(id, data);
    // The scope's destructor may delete the implementation, and for an auto-delete window this
    // object too. That happens after the result is computed, and nothing of this object is used
    // after the return.
    DETAIL::WindowImpl::tDispatchScope scope(*m_pImpl);
    return EventTarget::sendEvent(id, data);
}

void WindowBase::setCursor(void* cursor)
{
    if (m_pImpl)
        m_pImpl->setCursor(cursor);
}

void WindowBase::resetCursor()
{
    if (m_pImpl)
        m_pImpl->resetCursor();
}

void WindowBase::destroy()
{
    if (m_pImpl)
        m_pImpl->destroy();
}

bool WindowBase::isVisible() const
{
    return m_pImpl && m_pImpl->isVisible();
}

void WindowBase::setWindowIcon(AppModule* module, int iconId)
{
    if (m_pImpl)
        m_pImpl->setWindowIcon(module, iconId);
}

void WindowBase::setTitle(const GP::String& title)
{
    if (m_pImpl)
        m_pImpl->setTitle(title);
}

void WindowBase::show(bool visible)
{
    if (m_pImpl)
        m_pImpl->show(visible);
}

void WindowBase::activate()
{
    if (m_pImpl)
        m_pImpl->activate();
}

void WindowBase::invalidate()
{
    if (m_pImpl)
        m_pImpl->invalidate();
}

void WindowBase::invalidateRect(const GP::Rect& rect)
{
    if (m_pImpl)
        m_pImpl->invalidateRect(rect);
}

void WindowBase::invalidateRegion(const GP::Region& region)
{
    if (m_pImpl)
        m_pImpl->invalidateRegion(region);
}

void WindowBase::requestFrame()
{
    if (m_pImpl)
        m_pImpl->requestFrame();
}

int WindowBase::getScale() const
{
    // Without a platform window the answer is 1; otherwise the reported value is clamped, e.g. 0
    // gives 1 and 6 gives 4.
    return m_pImpl ? clampScale(m_pImpl->getScale()) : 1;
}

int WindowBase::clampScale(int reported)
{
    if (reported >= 1 && reported <= kMaxScale)
        return reported;
    const int clamped = reported < 1 ? 1 : kMaxScale;
    // Shared by all windows, so a message appears only when the unusable value differs from the
    // last one, e.g. reports 0, 0, 6 print twice. An in-range report returns above without
    // updating it, so 0, 2, 0 prints once.
    static std::atomic<int> s_lastReported{1};
    if (s_lastReported.exchange(reported) != reported)
        std::fprintf(stderr, "window scale %d is not usable; drawing at %d\n", reported, clamped);
    return clamped;
}

void WindowBase::update()
{
    if (m_pImpl)
        m_pImpl->update();
}

GP::Point WindowBase::getSize(bool content) const
{
    return m_pImpl ? m_pImpl->getSize(content) : GP::Point{};
}

void WindowBase::setSize(GP::Point size, bool content)
{
    // Compared with the current size of the same kind (content or outer), so an unchanged size
    // makes no platform call.
    if (m_pImpl && m_pImpl->getSize(content) != size)
        m_pImpl->setSize(size, content);
}

GP::Point WindowBase::getPosition(bool content) const
{
    return m_pImpl ? m_pImpl->getPosition(content) : GP::Point{};
}

void WindowBase::setPosition(GP::Point position, bool content)
{
    if (m_pImpl)
        m_pImpl->setPosition(position, content);
}

bool WindowBase::getState(WindowState& state) const
{
    return m_pImpl && m_pImpl->getState(state);
}

void WindowBase::restoreState(const WindowState& state)
{
    if (m_pImpl)
        m_pImpl->restoreState(state);
}

void WindowBase::setKeyFocus()
{
    if (m_pImpl)
        m_pImpl->setKeyFocus();
}

void WindowBase::setMenu(HMenuBar* menuBar)
{
    if (m_pImpl)
        m_pImpl->setMenu(menuBar);
}

void* WindowBase::getOSHandle() const
{
    return m_pImpl ? m_pImpl->getOSHandle() : nullptr;
}

DeviceContext* WindowBase::getDC()
{
    return m_pImpl ? m_pImpl->getDC() : nullptr;
}

void WindowBase::releaseDC(DeviceContext* dc)
{
    if (m_pImpl)
        m_pImpl->releaseDC(dc);
}

void WindowBase::setAutoDelete(bool on)
{
    // Stored even without an implementation, because WindowImpl's constructor copies both flags
    // from its owner.
    m_bAutoDelete = on;
    if (m_pImpl)
        m_pImpl->setAutoDelete(on);
}

void WindowBase::setWantDragEvents(bool on)
{
    m_bWantDragEvents = on;
    if (m_pImpl)
        m_pImpl->setWantDragEvents(on);
}

} // namespace KV::UIA

namespace KV::UIA {

void WindowBase::setAccessibleContent(AccessibleContent* content)
{
    if (m_pImpl != nullptr)
        m_pImpl->setAccessibleContent(content);
}

AccessibleSink* WindowBase::getAccessibleSink() const
{
    return m_pImpl != nullptr ? m_pImpl->getAccessibleSink() : nullptr;
}

} // namespace KV::UIA
