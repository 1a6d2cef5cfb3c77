#pragma once
// A program that serves exactly one device: one device object, one filter and one
// discovery. The device object is connected to the first matching device that arrives and
// disconnected when that device leaves; the owner hears of both through one callback.

#include "hdl2/src/USBDevice.h"
#include "hdl2/src/USBDeviceFactory.h"
#include "hdl2/src/USBDeviceFilter.h"

#include <functional>
#include <memory>
#include <string>

namespace KV::HDL2 {

class AudioDevice
{
public:
    using tStatusCallback = std::function<void()>;

    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Copies the filter and makes its device object; true when one was made.
    bool initWithDeviceFilter(const USBDeviceFilter& filter);
    // Starts watching; true when a matching device was already present and is connected.
    bool connect(tStatusCallback statusCallback);
    // Stops watching and disconnects; the status callback is not called.
    void disconnect();
    bool isConnected() const;
    // Requires a device object.
    const USBDeviceInfo& getDeviceInfo() const;

    // A matching device is present but could not be opened for lack of access rights.
    // The status callback is called when this starts, so the owner can show
    // AccessRights::deniedStatusText instead of "not connected".
    bool isAccessDenied() const noexcept { return m_deniedHandle.isValid(); }

    // Serve only the device with this serial number (empty: the first that matches). Other
    // matching devices are opened long enough to read their serial, then left alone.
    void requireSerialNumber(std::string serial) { m_requiredSerial = std::move(serial); }

    void onDeviceAdded(const USBDeviceOSHandle& handle, const USBDeviceFilter& filter);
    void onDeviceRemoved(const USBDeviceOSHandle& handle, const USBDeviceFilter& filter);

protected:
    USBDevice* getDevice() const noexcept { return m_device.get(); }

private:
    void notify();

    std::unique_ptr<USBDevice> m_device;
    USBDeviceFilter m_filter;
    USBDeviceFactory m_factory;
    tStatusCallback m_statusCallback;
    // The matching device that refused to open, while it is present.
    USBDeviceOSHandle m_deniedHandle;
    std::string m_requiredSerial; // UTF-8
};

} // namespace KV::HDL2
