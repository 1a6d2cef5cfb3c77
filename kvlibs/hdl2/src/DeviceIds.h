#pragma once
// The identities of the maker and of the Corvid Deck on the USB bus. They are fictional
// values of our own, kept here and nowhere else: the build and the scripts read the two ids
// from this file for the udev rule, the modalias and udevadm (cmake/DeviceIds.cmake,
// scripts/usb-ids), so keep each on one line as "name = 0xNNNN;".

#include <cstdint>

namespace KV::HDL2 {

inline constexpr std::uint16_t kVelmoraVendorId = 0x3E71;
inline constexpr std::uint16_t kCorvidDeckProductId = 0xCD01;
// The interface's class GUID, as the device database names it.
inline constexpr const char* kCorvidDeckGuid = "{6F1D3A52-8C4B-4E37-9B1A-2D5C7E90F413}";

} // namespace KV::HDL2
