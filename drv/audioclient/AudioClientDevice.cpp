#include "drv/audioclient/AudioClientDevice.h"

#include "hdl2/src/ControlTransferTiming.h"
#include "hdl2/src/DeviceIds.h"
#include "hdl2/src/XMOSDevice.h"

namespace KV::DRV::AudioClient {

Device::Device()
{
    const HDL2::USBDeviceFilter filter(HDL2::eUSBDeviceTypeXMOS, "", HDL2::kClassNameUSBDevice,
                                       HDL2::kVelmoraVendorId, HDL2::kCorvidDeckProductId);
    initWithDeviceFilter(filter);
}

Device::~Device() = default;

HDL2::XMOSDevice* Device::xmos() const noexcept
{
    // The filter is of type XMOS, so the device object is always an XMOSDevice.
    return static_cast<HDL2::XMOSDevice*>(getDevice());
}

unsigned short Device::requestIndex(eSetting setting, unsigned char channel) noexcept
{
    return static_cast<unsigned short>(((static_cast<unsigned int>(setting) << 8) | channel) & 0xFFFF);
}

bool Device::setInputMode(eSetting setting, unsigned char channel, eInputMode mode)
{
    return xmos()->simpleVendorWriteRequest(kRequestInputMode, requestIndex(setting, channel),
                                            static_cast<unsigned char>(mode));
}

bool Device::setDirectThru(eSetting setting, unsigned char channel, bool on)
{
    return xmos()->simpleVendorWriteRequest(kRequestDirectThru, requestIndex(setting, channel), on ? 1 : 0);
}

void Device::getInputMode(eSetting setting, unsigned char channel, eInputMode& mode)
{
    unsigned char byte = 0;
    if (!xmos()->simpleVendorReadRequest(kRequestInputMode, requestIndex(setting, channel), byte))
        byte = 0;
    mode = (byte & 1) ? eInputModePhono : eInputModeLine;
}

bool Device::getDirectThru(eSetting setting, unsigned char channel, bool& on)
{
    unsigned char byte = 0;
    const bool ok = xmos()->simpleVendorReadRequest(kRequestDirectThru, requestIndex(setting, channel), byte);
    on = ok && byte != 0;
    return ok;
}

bool Device::writeSettingsToFlashMemory(unsigned int)
{
    // Writing the flash takes the firmware far longer than a setting does.
    return xmos()->simpleVendorWriteRequest(kRequestStoreStartup, 0, 0, HDL2::kSlowControlTransferTimeout);
}

bool Device::getDriverVersion(GP::String& version) const
{
    return getDevice()->getDriverVersion(version);
}

bool Device::queryAudioSettings(Settings&) const
{
    return false;
}

bool Device::queryStreamingParams(StreamingParams&) const
{
    return false;
}

bool Device::getStatistics(Statistics&) const
{
    return false;
}

bool Device::queryAudioSettings() const
{
    return false;
}

bool Device::queryStreamingParams() const
{
    return false;
}

} // namespace KV::DRV::AudioClient
