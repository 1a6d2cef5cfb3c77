/*
 * Keeps the connection flag, handle and identity itself and passes the device work to the platform
 * implementation it owns. connect first drops an earlier connection. Only on success does it store
 * the handle, reread the identity and call postConnect, so a subclass finds the identity filled
 * there. Of the other methods, only getDescriptorString checks the connected flag.
 */
#include "hdl2/src/USBDevice.h"

#include "hdl2/src/OSSide.h"

namespace KV::HDL2 {

USBDevice::USBDevice() : USBDevice(OSSide::makeUSBDevice(), eUSBDeviceTypeUSB) {}

USBDevice::USBDevice(std::unique_ptr<OSImpl> impl, eUSBDeviceType type) : m_impl(std::move(impl)), m_type(type) {}

USBDevice::~USBDevice() = default;

bool USBDevice::connect(const USBDeviceOSHandle& handle)
{
    // Reconnecting first releases the device that is open now, so the platform side is not asked
    // to open a second one.
    if (m_connected)
        disconnect();
    m_connected = m_impl->connect(handle);
    if (m_connected) {
        m_handle = handle;
        // Start from a blank identity: a text that cannot be read must not keep the value
        // of a device connected before.
        m_info = USBDeviceInfo();
        // The result is ignored. The connection stands even when the identity cannot be read, and
        // the fields then stay blank.
        m_impl->getDeviceInfo(m_info, true);
        postConnect();
    }
    return m_connected;
}

void USBDevice::disconnect()
{
    // The handle and flag are cleared before the platform side disconnects, and are cleared even
    // when nothing was connected.
    m_handle = USBDeviceOSHandle();
    m_connected = false;
    m_impl->disconnect();
}

eConnectError USBDevice::getLastConnectError() const noexcept
{
    return m_impl->lastConnectError();
}

bool USBDevice::getDriverVersion(GP::String& version) const
{
    return m_impl->getDriverVersion(version);
}

eRequestResult USBDevice::deviceRequest(USBDeviceRequest& request)
{
    return m_impl->deviceRequest(request);
}

void USBDevice::deviceRequestAsync(const USBDeviceRequest& request, tRequestDone done)
{
    m_impl->deviceRequestAsync(request, std::move(done));
}

void USBDevice::cancelAsyncRequests()
{
    m_impl->cancelAsyncRequests();
}

std::size_t USBDevice::asyncRequestsAlive() noexcept
{
    return OSSide::asyncRequestsAlive();
}

bool USBDevice::getDescriptorString(unsigned char index, std::string& text)
{
    GP::String units;
    if (!m_connected || !m_impl->readStringDescriptor(index, units))
        return false;
    // The descriptor's UTF-16 units become UTF-8 here, and `text` changes only on success.
    text = GP::wstrToUTF8(units);
    return true;
}

bool USBDevice::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    return OSSide::getDeviceInfoForOSHandle(handle, info, withStrings);
}

} // namespace KV::HDL2
