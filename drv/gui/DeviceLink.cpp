/*
 * Forwards each query and request to the client when there is one. With a null client,
 * isConnected, isAccessDenied and hasPending answer false and getDeviceInfo answers null. The
 * requests and cancelPending do nothing, and a request's callback is dropped without being called.
 */
#include "drv/gui/DeviceLink.h"

namespace KV::DRV::GUI {

bool DeviceLink::isConnected() const
{
    return m_pClient != nullptr && m_pClient->isConnected();
}

bool DeviceLink::isAccessDenied() const
{
    return m_pClient != nullptr && m_pClient->isAccessDenied();
}

const HDL2::USBDeviceInfo* DeviceLink::getDeviceInfo() const
{
    // Checks isConnected first, so a client that exists but is not connected also gives null. The
    // pointer addresses what the client's getDeviceInfo returns.
    return isConnected() ? &m_pClient->getDeviceInfo() : nullptr;
}

void DeviceLink::pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                           std::weak_ptr<void> owner)
{
    // The vector, callback and owner are taken by value and moved on, so the client gets them
    // without another copy.
    if (m_pClient != nullptr)
        m_pClient->pollAsync(setting, std::move(channels), std::move(done), std::move(owner));
}

void DeviceLink::setInputModeAsync(eSetting setting, unsigned char channel, eInputMode mode, ResultCallback done,
                                   std::weak_ptr<void> owner)
{
    if (m_pClient != nullptr)
        m_pClient->setInputModeAsync(setting, channel, mode, std::move(done), std::move(owner));
}

void DeviceLink::setDirectThruAsync(eSetting setting, unsigned char channel, bool on, ResultCallback done,
                                    std::weak_ptr<void> owner)
{
    if (m_pClient != nullptr)
        m_pClient->setDirectThruAsync(setting, channel, on, std::move(done), std::move(owner));
}

void DeviceLink::writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner)
{
    if (m_pClient != nullptr)
        m_pClient->writeSettingsToFlashMemoryAsync(std::move(done), std::move(owner));
}

void DeviceLink::cancelPending()
{
    if (m_pClient != nullptr)
        m_pClient->cancelPending();
}

bool DeviceLink::hasPending() const
{
    return m_pClient != nullptr && m_pClient->hasPending();
}

} // namespace KV::DRV::GUI
