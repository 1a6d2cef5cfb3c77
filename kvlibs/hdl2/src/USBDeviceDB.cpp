/*
 * Defines the fixed filters for the known device kinds and maps a filter's type to the class that
 * serves it. A vendor or product id of 0 matches any, so the first four filters differ only in
 * type and vendor, and only the last names a single product.
 */
#include "hdl2/src/USBDeviceDB.h"

#include "hdl2/src/DeviceIds.h"
#include "hdl2/src/FX2Device.h"
#include "hdl2/src/HIDDevice.h"
#include "hdl2/src/XMOSDevice.h"

namespace KV::HDL2 {

namespace {
constexpr const char* kUSBGuidMarker = "usb-guid-magic";
constexpr const char* kHIDGuidMarker = "hid-guid-magic";
} // namespace

const USBDeviceFilter USBDeviceDB::USBDevices(eUSBDeviceTypeUSB, kUSBGuidMarker, kClassNameUSBDevice, 0, 0);
const USBDeviceFilter USBDeviceDB::HIDDevices(eUSBDeviceTypeHID, kHIDGuidMarker, kClassNameHIDDevice, 0, 0);
const USBDeviceFilter USBDeviceDB::KVUSBDevices(eUSBDeviceTypeUSB, kUSBGuidMarker, kClassNameUSBDevice,
                                                kVelmoraVendorId, 0);
const USBDeviceFilter USBDeviceDB::KVHIDDevices(eUSBDeviceTypeHID, kHIDGuidMarker, kClassNameHIDDevice,
                                                kVelmoraVendorId, 0);
const USBDeviceFilter USBDeviceDB::CorvidDeck(eUSBDeviceTypeXMOS, kCorvidDeckGuid, kClassNameUSBDevice,
                                              kVelmoraVendorId, kCorvidDeckProductId);

std::unique_ptr<USBDevice> USBDeviceDB::createDeviceFor(const USBDeviceFilter& filter)
{
    // Only the type decides the class: the vendor, product and class name of the filter play no
    // part.
    switch (filter.type) {
    case eUSBDeviceTypeUSB:
        return std::make_unique<USBDevice>();
    case eUSBDeviceTypeFX2:
        return std::make_unique<FX2Device>();
    case eUSBDeviceTypeHID:
        return std::make_unique<HIDDevice>();
    case eUSBDeviceTypeXMOS:
        return std::make_unique<XMOSDevice>();
    }
    // This is reached when a type value lies outside the four enumerators, which the fixed
    // underlying type lets a filter carry.
    return nullptr;
}

} // namespace KV::HDL2
