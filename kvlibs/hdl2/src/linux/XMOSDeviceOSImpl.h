#pragma once
// The XMOS device's platform part: connecting, the identity and the transfers are those of
// the plain USB device, and there is no driver version.

#include "hdl2/src/XMOSDevice.h"
#include "hdl2/src/linux/USBDeviceOSImpl.h"

namespace KV::HDL2 {

class XMOSDevice::OSImpl : public LibusbDevice
{
public:
    OSImpl() = default;
    ~OSImpl() override = default;
};

} // namespace KV::HDL2
