#pragma once
// What kind of USB device a piece of code is looking for, and which device class serves it.

#include <string>

namespace KV::HDL2 {

enum eUSBDeviceType : int
{
    // Fixed underlying type: a filter may carry a type no class serves, and must say so.
    eUSBDeviceTypeUSB = 0, // USBDevice: a plain USB device
    eUSBDeviceTypeFX2 = 1, // FX2Device: served by the maker's own kernel audio driver
    eUSBDeviceTypeHID = 2, // HIDDevice: a USB HID device
    eUSBDeviceTypeXMOS = 3 // XMOSDevice: vendor control requests on the default pipe
};

// The registry class names a filter can match by.
inline constexpr const char* kClassNameUSBDevice = "IOUSBDevice"; // every USB device
inline constexpr const char* kClassNameHIDDevice = "IOHIDDevice"; // devices with a HID interface
// The class of the maker's FX2 kernel audio driver. No such driver exists on Linux, so a
// filter naming it matches nothing here.
inline constexpr const char* kClassNameFX2Driver = "VelmoraFX2AudioDriver";

struct USBDeviceFilter
{
    USBDeviceFilter() = default;
    // A null text pointer gives the empty text.
    USBDeviceFilter(eUSBDeviceType type, const char* guid, const char* className, unsigned short vendorId,
                    unsigned short productId);

    eUSBDeviceType type = eUSBDeviceTypeUSB;
    // Carried with the filter; discovery on this platform does not read it.
    std::string guid;
    std::string className;
    unsigned short vendorId = 0;  // 0: any vendor
    unsigned short productId = 0; // 0: any product

    bool operator==(const USBDeviceFilter&) const = default;
};

} // namespace KV::HDL2
