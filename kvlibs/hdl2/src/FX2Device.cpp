/*
 * Decodes the FX2 driver's fixed-layout records into device info and capabilities, and turns a
 * driver version text into a packed number. getDeviceInfoForOSHandle opens a user client for one
 * handle, asks it for the info record and hands the bytes to decodeInfoRecord; the connected
 * object itself works through the implementation OSSide makes for it.
 */
#include "hdl2/src/FX2Device.h"

#include "hdl2/src/USBDescriptors.h"
#include "hdl2/src/FX2UserClient.h"
#include "hdl2/src/OSSide.h"

namespace KV::HDL2 {

namespace {
// Reads two bytes as little-endian: 0x34, 0x12 gives 0x1234.
std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
} // namespace

FX2Device::FX2Device() : USBDevice(OSSide::makeFX2Device(*this), eUSBDeviceTypeFX2) {}

FX2Device::~FX2Device() = default;

bool FX2Device::getDriverVersion(unsigned int& version) const
{
    return impl().getDriverVersion(version);
}

bool FX2Device::getDeviceInfoForOSHandle(const USBDeviceOSHandle& handle, USBDeviceInfo& info, bool withStrings)
{
    auto client = FX2UserClient::open(handle);
    if (!client)
        return false;
    std::uint8_t record[kInfoRecordSize] = {};
    std::size_t size = sizeof record;
    return client->callMethod(FX2UserClient::kMethodGetInfo, record, size) &&
           decodeInfoRecord(record, size, info, withStrings);
}

bool FX2Device::decodeInfoRecord(const std::uint8_t* record, std::size_t size, USBDeviceInfo& info, bool withStrings)
{
    if (!record || size < kInfoRecordSize)
        return false;
    // Layout: ids at 0 and 2, serial at 4 (33 bytes), product name at 37 (33), manufacturer at 70
    // (34), release at 104; bytes 106 to 109 are not read.
    info.vendorId = le16(record + 0);
    info.productId = le16(record + 2);
    info.releaseNumber = le16(record + 104);
    if (withStrings) {
        info.manufacturerName = GP::StringUTF8(USBDescriptors::fixedWidthText(record + 70, 34));
        info.productName = GP::StringUTF8(USBDescriptors::fixedWidthText(record + 37, 33));
        info.serialNumber = GP::StringUTF8(USBDescriptors::fixedWidthText(record + 4, 33));
    }
    return true;
}

bool FX2Device::decodeCapabilities(const std::uint8_t* record, std::size_t size, tCapabilities& capabilities)
{
    if (!record || size < kCapabilityRecordSize)
        return false;
    // Four single-byte counts come first, then five 16-bit values at offsets 4 to 12, which fill
    // all 14 bytes.
    capabilities.inputChannels = record[0];
    capabilities.outputChannels = record[1];
    capabilities.midiInPorts = record[2];
    capabilities.midiOutPorts = record[3];
    capabilities.minBufferFrames = le16(record + 4);
    capabilities.maxBufferFrames = le16(record + 6);
    capabilities.defaultBufferFrames = le16(record + 8);
    capabilities.sampleRateMask = le16(record + 10);
    capabilities.firmwareBuild = le16(record + 12);
    return true;
}

FX2Device::tCapabilities FX2Device::fallbackCapabilities(unsigned short)
{
    // No product of the maker that this program knows is served by the FX2 driver, so
    // every product gets the same conservative stereo set.
    tCapabilities c;
    c.inputChannels = 2;
    c.outputChannels = 2;
    c.minBufferFrames = 64;
    c.maxBufferFrames = 2048;
    c.defaultBufferFrames = 256;
    c.sampleRateMask = 0x0003; // 44.1 and 48 kHz
    return c;
}

bool FX2Device::parseDriverVersion(const GP::String& text, unsigned int& version)
{
    const auto& units = text.units();
    std::size_t i = 0;
    // Leading text such as "v" is skipped up to the first digit.
    while (i < units.size() && !(units[i] >= u'0' && units[i] <= u'9'))
        ++i;
    unsigned int result = 0;
    for (int group = 0; group < 4 && i < units.size(); ++group) {
        unsigned int value = 0;
        bool digits = false;
        while (i < units.size() && units[i] >= u'0' && units[i] <= u'9') {
            value = value * 10 + (units[i] - u'0');
            // Clamping at each digit also keeps value from overflowing: it never exceeds 255
            // before the next multiply.
            if (value > 0xFF)
                value = 0xFF; // a group is one byte; a larger number must not spill over
            digits = true;
            ++i;
        }
        // A group without digits ends parsing, so "1..2" gives 0x01000000.
        if (!digits)
            break;
        result |= value << (24 - 8 * group);
        if (i >= units.size() || units[i] != u'.')
            break;
        ++i;
    }
    // Bits already in version are kept, so the result can be true even when text holds no number.
    version |= result;
    return version != 0;
}

} // namespace KV::HDL2
