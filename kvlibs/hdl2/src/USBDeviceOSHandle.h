#pragma once
// The handle of one USB device as the bus reported it: on Linux a libusb_device. The handle
// itself owns nothing; whoever keeps a device (the discovery map, a connected device
// object) holds its own libusb reference and releases it exactly once.

#include <compare>
#include <cstddef>
#include <functional>

struct libusb_device;

namespace KV::HDL2 {

class USBDeviceOSHandle
{
public:
    USBDeviceOSHandle() = default;
    explicit USBDeviceOSHandle(libusb_device* device) noexcept : m_device(device) {}

    libusb_device* device() const noexcept { return m_device; }
    bool isValid() const noexcept { return m_device != nullptr; }

    friend bool operator==(const USBDeviceOSHandle&, const USBDeviceOSHandle&) = default;
    friend std::strong_ordering operator<=>(const USBDeviceOSHandle& a, const USBDeviceOSHandle& b) noexcept
    {
        // Pointers of unrelated objects are ordered through std::less, which is total.
        if (a.m_device == b.m_device)
            return std::strong_ordering::equal;
        return std::less<const libusb_device*>()(a.m_device, b.m_device) ? std::strong_ordering::less
                                                                         : std::strong_ordering::greater;
    }

private:
    libusb_device* m_device = nullptr;
};

} // namespace KV::HDL2

template <>
struct std::hash<KV::HDL2::USBDeviceOSHandle>
{
    std::size_t operator()(const KV::HDL2::USBDeviceOSHandle& h) const noexcept
    {
        return std::hash<const void*>{}(h.device());
    }
};
