#pragma once
// What the panels need of the interface: its connection and identity, and reads and writes
// that never block the window. Every request is queued and answered on the main loop, in
// queue order, exactly once, or never once its owner token has expired; so a panel that is
// destroyed with requests in flight is never called back. DeviceLink serves it from the
// audio-interface client; the panel tests serve it from a script.

#include "drv/audioclient/AudioClientDevice.h"
#include "hdl2/src/USBDeviceInfo.h"

#include <functional>
#include <memory>
#include <vector>

namespace KV::DRV::GUI {

class PanelDevice
{
public:
    using eSetting = AudioClient::Device::eSetting;
    using eInputMode = AudioClient::Device::eInputMode;

    // The client's own records: the panels speak exactly its asynchronous protocol.
    using eResult = AudioClient::Device::eResult;
    using tPollResult = AudioClient::Device::tPollResult;
    using ResultCallback = AudioClient::Device::ResultCallback;
    using PollCallback = AudioClient::Device::PollCallback;

    virtual bool isConnected() const = 0;
    // A matching interface is present but may not be opened (no udev rule).
    virtual bool isAccessDenied() const = 0;
    // Null while no interface is connected.
    virtual const HDL2::USBDeviceInfo* getDeviceInfo() const = 0;

    virtual void pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                           std::weak_ptr<void> owner) = 0;
    virtual void setInputModeAsync(eSetting setting, unsigned char channel, eInputMode mode, ResultCallback done,
                                   std::weak_ptr<void> owner) = 0;
    virtual void setDirectThruAsync(eSetting setting, unsigned char channel, bool on, ResultCallback done,
                                    std::weak_ptr<void> owner) = 0;
    virtual void writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner) = 0;
    virtual void cancelPending() = 0;
    virtual bool hasPending() const = 0;

protected:
    ~PanelDevice() = default;
};

} // namespace KV::DRV::GUI
