#pragma once
// Devices served by the maker's own FX2 kernel audio driver, reached through that
// driver's user client (FX2UserClient). On Linux the driver does not exist, so connecting
// fails cleanly; the record decoding below is what the class adds.

#include "hdl2/src/USBDevice.h"

#include "gp/src/Strings/String.h"

#include <cstddef>
#include <cstdint>

namespace KV::HDL2 {

class FX2Device : public USBDevice
{
public:
    class OSImpl;

    static constexpr std::size_t kInfoRecordSize = 110;
    static constexpr std::size_t kCapabilityRecordSize = 14;

    // What the driver's capability record (method 18) tells about the device.
    struct tCapabilities
    {
        std::uint8_t inputChannels = 0;
        std::uint8_t outputChannels = 0;
        std::uint8_t midiInPorts = 0;
        std::uint8_t midiOutPorts = 0;
        std::uint16_t minBufferFrames = 0;
        std::uint16_t maxBufferFrames = 0;
        std::uint16_t defaultBufferFrames = 0;
        std::uint16_t sampleRateMask = 0;
        std::uint16_t firmwareBuild = 0;
        bool operator==(const tCapabilities&) const = default;
    };

    FX2Device();
    ~FX2Device() override;

    // What the driver reported at connect time.
    using USBDevice::getDriverVersion;
    const GP::String& getDriverVersionText() const noexcept { return m_driverVersion; }
    bool getDriverVersion(unsigned int& version) const;
    const tCapabilities& getCapabilities() const noexcept { return m_capabilities; }
    bool getInfoFlag(std::size_t which) const noexcept { return which < 2 && m_infoFlags[which]; }

    static bool getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings);

    // The driver's info record (little-endian numbers, fixed-width texts that end at their
    // first 0 byte or at the field's end, whichever comes first). False when `size` is
    // short of the record.
    static bool decodeInfoRecord(const std::uint8_t* record, std::size_t size, USBDeviceInfo& info, bool withStrings);
    static bool decodeCapabilities(const std::uint8_t* record, std::size_t size, tCapabilities& capabilities);
    // The capabilities assumed when the driver does not report them.
    static tCapabilities fallbackCapabilities(unsigned short productId);
    // "1.2.3" gives 0x01020300: up to four decimal groups, the first at the top byte,
    // starting at the first digit; or'ed into `version`. True when the result is non-zero.
    static bool parseDriverVersion(const GP::String& text, unsigned int& version);

private:
    friend class OSImpl;
    GP::String m_driverVersion;
    tCapabilities m_capabilities;
    bool m_infoFlags[2] = {false, false};
};

} // namespace KV::HDL2
