#include "hdl2/src/USBDeviceFactory.h"

#include "hdl2/src/linux/USBDeviceFactoryOSImpl.h"

namespace KV::HDL2 {

USBDeviceFactory::USBDeviceFactory() : m_impl(std::make_unique<OSImpl>(*this)) {}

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
    m_initialised = m_impl->init(filter);
    if (!keepWatching)
        m_impl->deInit();
    return m_initialised;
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
