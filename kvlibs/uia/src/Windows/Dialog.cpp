/*
 * Runs a window as a modal dialog in a nested platform loop that endDialog quits, and answers the
 * close and cancel queries from the dialog flags.
 */
#include "uia/src/Windows/Dialog.h"

#include "uia/src/Windows/WindowImpl.h"

namespace KV::UIA {

int Dialog::doDialog(const CreateData& data)
{
    // A dialog that is already shown or running cannot be started again; it gets -1, as a failed
    // creation does.
    if (m_pImpl != nullptr || m_bRunning)
        return -1;
    DETAIL::WindowImpl* impl = DETAIL::WindowImpl::create(*this, data, true);
    if (impl == nullptr)
        return -1;
    attachImpl(impl, data.parent);
    // The result is reset before kEvWindowCreated, so the result a handler gives endDialog is the
    // one returned.
    m_nResult = -1;
    EmptyEventData none;
    sendEvent(kEvWindowCreated, &none);
    if (m_pImpl == nullptr)
        return m_nResult; // a handler of the creation ended it already
    m_pImpl->show(true);
    m_pLoop = DETAIL::WindowImpl::newModalLoop();
    m_bRunning = true;
    DETAIL::WindowImpl::runModalLoop(m_pLoop);
    m_bRunning = false;
    DETAIL::WindowImpl::freeModalLoop(m_pLoop);
    m_pLoop = nullptr;
    return m_nResult;
}

void Dialog::endDialog(int result)
{
    m_nResult = result;
    // Outside the loop, during creation, only the result and the window teardown apply.
    if (m_pLoop != nullptr)
        DETAIL::WindowImpl::quitModalLoop(m_pLoop);
    if (m_pImpl != nullptr) {
        m_pImpl->show(false);
        m_pImpl->destroy();
    }
}

void Dialog::onUserCancel()
{
    QueryEventData query;
    const bool handled = m_pImpl != nullptr && m_pImpl->sendEvent(kEvQueryCancel, &query, false);
    // Only a handler that answers no keeps the dialog; with no window or an unhandled query, the
    // dialog ends with -1.
    if (handled && !query.ok)
        return;
    endDialog(-1);
}

bool Dialog::onEvent(unsigned int id, EventData* data)
{
    if (data == nullptr)
        return false;
    if (id == kEvQueryClose) {
        static_cast<QueryEventData*>(data)->ok = (m_uDialogFlags & kMayClose) != 0;
        return true;
    }
    if (id == kEvQueryCancel) {
        static_cast<QueryEventData*>(data)->ok = (m_uDialogFlags & kMayCancel) != 0;
        return true;
    }
    return false;
}

} // namespace KV::UIA
