#pragma once
// The identity of a USB device: the numbers of its device descriptor and its three texts.

#include "gp/src/Strings/String.h"

namespace KV::HDL2 {

struct USBDeviceInfo
{
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    // bcdDevice; the control panel shows it as the firmware version.
    unsigned short releaseNumber = 0;
    GP::String manufacturerName;
    GP::String productName;
    GP::String serialNumber;

    bool operator==(const USBDeviceInfo&) const = default;
};

} // namespace KV::HDL2
