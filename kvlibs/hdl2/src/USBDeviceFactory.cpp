#include "hdl2/src/USBDeviceFactory.h"

#include "hdl2/src/OSSide.h"

namespace KV::HDL2 {

USBDeviceFactory::USBDeviceFactory() : m_impl(OSSide::makeDeviceFactory(*this)) {}

USBDeviceFactory::~USBDeviceFactory() = default;

void USBDeviceFactory::setCallbacks(tCallback added, tCallback removed)
{
    m_added = std::move(added);
    m_removed = std::move(removed);
}

bool USBDeviceFactory::initWithDeviceFilter(const USBDeviceFilter& filter, bool keepWatching)
{
    if (m_initialised)
        m_impl->deInit();
    // Devices already present are reported from inside init, and a callback may call
    // deInit (or restart) there: the flag is set first so that such a call can clear it,
    // and the result of init only stands if it did not.
    m_initialised = true;
    const bool started = m_impl->init(filter);
    m_initialised = m_initialised && started;
    if (!keepWatching)
        m_impl->deInit();
    return started;
}

void USBDeviceFactory::deInit()
{
    m_initialised = false;
    m_impl->deInit();
}

std::size_t USBDeviceFactory::trackedDeviceCount() const
{
    return m_impl->trackedDeviceCount();
}

} // namespace KV::HDL2
