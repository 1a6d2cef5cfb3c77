#pragma once
// What the portable device classes ask of their platform side, and all they see of it: the
// platform files (linux/) implement these parts and the makers below, and the build picks the
// platform's files. Nothing here names a platform type beyond the opaque device handle.

#include "hdl2/src/FX2Device.h"
#include "hdl2/src/USBDevice.h"
#include "hdl2/src/USBDeviceFactory.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace KV::HDL2 {

class USBDevice::OSImpl
{
public:
    OSImpl() = default;
    virtual ~OSImpl() = default;
    OSImpl(const OSImpl&) = delete;
    OSImpl& operator=(const OSImpl&) = delete;

    virtual bool connect(const USBDeviceOSHandle& handle) = 0;
    virtual void disconnect() = 0;
    // The three numbers, and with strings the three texts read from the device.
    virtual bool getDeviceInfo(USBDeviceInfo& info, bool withStrings) const = 0;
    virtual bool getDriverVersion(GP::String& version) const = 0;
    virtual bool getDriverVersion(unsigned int& version) const = 0;
    virtual eRequestResult deviceRequest(USBDeviceRequest& request) const = 0;
    virtual void deviceRequestAsync(const USBDeviceRequest& request, USBDevice::tRequestDone done) = 0;
    virtual void cancelAsyncRequests() = 0;
    // String descriptor `index` in the device's first language.
    virtual bool readStringDescriptor(unsigned char index, GP::String& text) const = 0;
    virtual eConnectError lastConnectError() const noexcept = 0;
};

class USBDeviceFactory::OSImpl
{
public:
    OSImpl() = default;
    virtual ~OSImpl() = default;
    OSImpl(const OSImpl&) = delete;
    OSImpl& operator=(const OSImpl&) = delete;

    virtual bool init(const USBDeviceFilter& filter) = 0;
    virtual void deInit() = 0;
    virtual std::size_t trackedDeviceCount() const = 0;

protected:
    // The owner's callbacks as they are now, copied: a callback may replace them while it runs.
    static tCallback addedCallback(const USBDeviceFactory& owner) { return owner.m_added; }
    static tCallback removedCallback(const USBDeviceFactory& owner) { return owner.m_removed; }
};

namespace OSSide {

std::unique_ptr<USBDevice::OSImpl> makeUSBDevice();
std::unique_ptr<USBDevice::OSImpl> makeXMOSDevice();
std::unique_ptr<USBDevice::OSImpl> makeFX2Device(FX2Device& owner);
std::unique_ptr<USBDevice::OSImpl> makeHIDDevice();
std::unique_ptr<USBDeviceFactory::OSImpl> makeDeviceFactory(USBDeviceFactory& owner);

std::size_t asyncRequestsAlive() noexcept;
bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);
bool getHIDDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);
bool hasHIDInterface(const USBDeviceOSHandle& handle);

} // namespace OSSide

} // namespace KV::HDL2
