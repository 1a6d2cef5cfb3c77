#pragma once
// The device kinds the program knows, and the device object that serves each kind.

#include "hdl2/src/USBDevice.h"
#include "hdl2/src/USBDeviceFilter.h"

#include <memory>

namespace KV::HDL2 {

class USBDeviceDB
{
public:
    static const USBDeviceFilter USBDevices;   // every USB device
    static const USBDeviceFilter HIDDevices;   // every device with a HID interface
    static const USBDeviceFilter KVUSBDevices; // every USB device of the maker
    static const USBDeviceFilter KVHIDDevices; // every HID device of the maker
    static const USBDeviceFilter CorvidDeck;   // the audio interface

    // A new object of the class the filter's type names; null for an unknown type.
    static std::unique_ptr<USBDevice> createDeviceFor(const USBDeviceFilter& filter);
};

} // namespace KV::HDL2
