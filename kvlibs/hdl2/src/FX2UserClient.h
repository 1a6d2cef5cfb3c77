#pragma once
// The connection to the user client of the maker's FX2 kernel audio driver. That driver
// does not exist on Linux, so the platform's opener always fails; the seam lets a test put
// a stand-in for the driver behind FX2Device.

#include "hdl2/src/USBDeviceOSHandle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace KV::HDL2 {

class FX2UserClient
{
public:
    static constexpr std::uint32_t kMethodGetInfo = 3;          // the 110-byte info record
    static constexpr std::uint32_t kMethodGetCapabilities = 18; // the 14-byte capability record
    static constexpr std::uint32_t kSharedMemoryRegion = 1;

    using tOpener = std::function<std::unique_ptr<FX2UserClient>(const USBDeviceOSHandle&)>;

    virtual ~FX2UserClient() = default;

    // Calls a driver method with a structure output of `size` bytes; `size` becomes the
    // number of bytes the driver wrote. False when the call failed.
    virtual bool callMethod(std::uint32_t selector, void* output, std::size_t& size) = 0;
    // The driver's "driverVersion" property, when it has one.
    virtual std::optional<std::string> driverVersion() = 0;
    // Maps one of the driver's shared memory regions; null when it cannot.
    virtual void* mapMemory(std::uint32_t region, std::size_t& size) = 0;

    // Opens the user client of the driver serving `handle` through the current opener.
    static std::unique_ptr<FX2UserClient> open(const USBDeviceOSHandle& handle);
    // Replaces the opener (an empty one restores the platform's) and returns the previous.
    static tOpener setOpener(tOpener opener);

private:
    static std::unique_ptr<FX2UserClient> openPlatform(const USBDeviceOSHandle& handle);
};

} // namespace KV::HDL2
