#pragma once
// One USB device of a known kind, once discovery has found it: connecting reads its
// identity, and control transfers go over its default control pipe. The device is never
// claimed exclusively. The platform work is in the nested OSImpl.

#include "hdl2/src/USBDeviceFilter.h"
#include "hdl2/src/USBDeviceInfo.h"
#include "hdl2/src/USBDeviceOSHandle.h"
#include "hdl2/src/USBDeviceRequest.h"

#include "gp/src/Strings/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace KV::HDL2 {

// Why the last connect failed.
enum eConnectError
{
    eConnectErrorNone = 0,
    eConnectErrorAccessDenied, // the device is there, but this user may not open it
    eConnectErrorNoDevice,     // it went away before it could be opened
    eConnectErrorOther
};

// How a request ended, whether it was waited for or not.
enum class eRequestResult
{
    eOk,           // the device answered (a read may still have answered short: see the length)
    eStall,        // the device refused the request (STALL)
    eTimeout,      // no answer within the request's time-out; the back-off starts
    eGone,         // not connected, unplugged, disconnected or cancelled
    eAccessDenied, // the device is there but this user may not use it (see AccessRights)
    eBackoff,      // refused without touching the device: it timed out a moment ago
    eFailed        // any other failure, or a read that delivered fewer bytes than asked
};

// What a request sent without waiting gives its callback. `data` points at the bytes the
// device sent (reads) and is valid only during the callback.
struct tRequestOutcome
{
    eRequestResult result = eRequestResult::eFailed;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

class USBDevice
{
public:
    using tRequestDone = std::function<void(const tRequestOutcome&)>;

    class OSImpl;

    USBDevice();
    virtual ~USBDevice();
    USBDevice(const USBDevice&) = delete;
    USBDevice& operator=(const USBDevice&) = delete;

    // Opens the device and reads its identity with its texts. False leaves the object not
    // connected; getLastConnectError says why.
    bool connect(const USBDeviceOSHandle& handle);
    void disconnect();
    // Called after every successful connect.
    virtual void postConnect() {}

    bool isConnected() const noexcept { return m_connected; }
    eUSBDeviceType getDeviceType() const noexcept { return m_type; }
    const USBDeviceOSHandle& getHandle() const noexcept { return m_handle; }
    const USBDeviceInfo& getDeviceInfo() const noexcept { return m_info; }
    eConnectError getLastConnectError() const noexcept;

    // False and the text unchanged when the device class has no driver version.
    bool getDriverVersion(GP::String& version) const;
    // One control transfer; request.wLenDone says how many bytes the data stage moved.
    eRequestResult deviceRequest(USBDeviceRequest& request);
    // The same transfer without waiting: `done` runs exactly once, on the GLib main loop,
    // never inside this call, with the data stage copied (writes) or delivered (reads). The
    // time-out and back-off are those of deviceRequest. request.pData is read at once (writes)
    // and never written: a read's bytes reach `done` only.
    void deviceRequestAsync(const USBDeviceRequest& request, tRequestDone done);
    // Ends every request of this object that is in flight; each callback then hears eGone.
    // disconnect() does this too.
    void cancelAsyncRequests();
    // Transfers sent without waiting that have not yet finished (their callback has not
    // returned), in the whole process. The libusb context lives as long as one does.
    static std::size_t asyncRequestsAlive() noexcept;
    // String descriptor `index` as UTF-8; false when not connected or on failure.
    bool getDescriptorString(unsigned char index, std::string& text);

    // The identity of a device that is not connected. Without strings nothing is sent to
    // the device (the numbers come from the descriptor the system keeps).
    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);

protected:
    USBDevice(std::unique_ptr<OSImpl> impl, eUSBDeviceType type);
    OSImpl& impl() noexcept { return *m_impl; }
    const OSImpl& impl() const noexcept { return *m_impl; }

private:
    std::unique_ptr<OSImpl> m_impl;
    bool m_connected = false;
    eUSBDeviceType m_type = eUSBDeviceTypeUSB;
    USBDeviceOSHandle m_handle;
    USBDeviceInfo m_info;
};

} // namespace KV::HDL2
