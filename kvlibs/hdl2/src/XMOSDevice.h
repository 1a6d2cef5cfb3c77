#pragma once
// XMOS based devices such as the Corvid Deck: a plain USB device plus the two one-byte
// vendor requests through which the rest of the program talks to the firmware.

#include "hdl2/src/ControlTransferTiming.h"
#include "hdl2/src/USBDevice.h"

#include <chrono>
#include <functional>

namespace KV::HDL2 {

class XMOSDevice : public USBDevice
{
public:
    class OSImpl;

    XMOSDevice();
    ~XMOSDevice() override;

    // Vendor write with the byte in wValue and no data stage; eOk when the device accepted
    // it. Requests the firmware is known to carry out slowly pass a longer time-out
    // (kSlowControlTransferTimeout).
    eRequestResult simpleVendorWriteRequest(unsigned char request, unsigned short index, unsigned char value,
                                            std::chrono::milliseconds timeout = kControlTransferTimeout);
    // Vendor read of one byte; eOk only when the device delivered it (a read that completes
    // without its byte is eFailed). On failure `value` is left as it was.
    eRequestResult simpleVendorReadRequest(unsigned char request, unsigned short index, unsigned char& value);

    // The same two requests without waiting (see USBDevice::deviceRequestAsync): the same
    // result reaches the callback on the main loop; the byte is valid only with eOk.
    using tWriteDone = std::function<void(eRequestResult)>;
    using tReadDone = std::function<void(eRequestResult, unsigned char)>;
    void simpleVendorWriteRequestAsync(unsigned char request, unsigned short index, unsigned char value,
                                       std::chrono::milliseconds timeout, tWriteDone done);
    void simpleVendorReadRequestAsync(unsigned char request, unsigned short index, tReadDone done);

    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);

private:
    // What a one-byte read's result is once the length it delivered is known.
    static eRequestResult readResult(eRequestResult result, std::uint32_t length) noexcept;
};

} // namespace KV::HDL2
