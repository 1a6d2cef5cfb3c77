/*
 * Binds one device object to the factory's discovery: the two handlers connect or disconnect
 * m_device as matching devices arrive and leave, then call the owner's status callback.
 * initWithDeviceFilter must come before connect, which refuses without a device object and starts
 * discovery with the stored filter.
 */
#include "hdl2/src/AudioDevice.h"

#include "hdl2/src/AccessRights.h"
#include "hdl2/src/USBDeviceDB.h"

#include <cstdio>

namespace KV::HDL2 {

AudioDevice::AudioDevice()
{
    m_factory.setCallbacks([this](const USBDeviceOSHandle& h, const USBDeviceFilter& f) { onDeviceAdded(h, f); },
                           [this](const USBDeviceOSHandle& h, const USBDeviceFilter& f) { onDeviceRemoved(h, f); });
}

AudioDevice::~AudioDevice()
{
    m_factory.deInit();
    if (m_device && m_device->isConnected())
        m_device->disconnect();
}

bool AudioDevice::initWithDeviceFilter(const USBDeviceFilter& filter)
{
    m_filter = filter;
    if (m_device && m_device->isConnected())
        m_device->disconnect();
    m_device = USBDeviceDB::createDeviceFor(filter);
    return m_device != nullptr;
}

bool AudioDevice::connect(tStatusCallback statusCallback)
{
    if (!m_device)
        return false;
    m_statusCallback = std::move(statusCallback);
    // Cleared so that a device refused earlier is logged and reported again when it next arrives.
    m_deniedHandle = USBDeviceOSHandle();
    m_factory.initWithDeviceFilter(m_filter, true);
    return m_device->isConnected();
}

void AudioDevice::disconnect()
{
    m_factory.deInit();
    m_deniedHandle = USBDeviceOSHandle();
    if (m_device && m_device->isConnected())
        m_device->disconnect();
}

bool AudioDevice::isConnected() const
{
    return m_device && m_device->isConnected();
}

const USBDeviceInfo& AudioDevice::getDeviceInfo() const
{
    return m_device->getDeviceInfo();
}

void AudioDevice::notify()
{
    if (m_statusCallback) {
        // Calling a copy keeps the running function alive if the callback assigns
        // m_statusCallback, for instance through connect.
        const tStatusCallback callback = m_statusCallback; // it may replace itself
        callback();
    }
}

void AudioDevice::onDeviceAdded(const USBDeviceOSHandle& handle, const USBDeviceFilter&)
{
    if (!m_device || m_device->isConnected())
        return;
    if (m_device->connect(handle)) {
        // A device with another serial is closed again without a notification, which leaves the
        // slot free for the next arrival.
        if (!m_requiredSerial.empty() && m_device->getDeviceInfo().serialNumber.toUTF8() != m_requiredSerial) {
            m_device->disconnect();
            return;
        }
        m_deniedHandle = USBDeviceOSHandle();
        notify();
        return;
    }
    // Comparing with the stored handle logs each refused device once, even if it is reported again
    // while still plugged in.
    if (m_device->getLastConnectError() == eConnectErrorAccessDenied && m_deniedHandle != handle) {
        // Without this the user would only ever see "not connected" for a device that is
        // plainly plugged in.
        USBDeviceInfo ids;
        USBDevice::getDeviceInfoForOSHandle(handle, ids, false);
        std::fprintf(stderr, "%s\n", AccessRights::deniedLogLine(ids.vendorId, ids.productId).c_str());
        m_deniedHandle = handle;
        notify();
    }
}

void AudioDevice::onDeviceRemoved(const USBDeviceOSHandle& handle, const USBDeviceFilter&)
{
    if (!m_device)
        return;
    // A refused device was never connected, so its departure only ends the access-denied state.
    if (m_deniedHandle.isValid() && m_deniedHandle == handle) {
        m_deniedHandle = USBDeviceOSHandle();
        notify();
        return;
    }
    // Departures of matching devices other than the connected one are ignored.
    if (!m_device->isConnected() || m_device->getHandle() != handle)
        return;
    m_device->disconnect();
    notify();
}

} // namespace KV::HDL2
