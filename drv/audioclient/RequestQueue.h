#pragma once
// What the settings model needs of the interface: its connection and identity, and requests
// that never block the caller. Every request is queued and answered on the main loop, in
// queue order, exactly once, or never once its owner token has expired (the rules in
// AudioClientDevice.h). The audio-interface client serves it from the USB bus; the model's
// tests serve it from a script.

#include "hdl2/src/USBDevice.h"
#include "hdl2/src/USBDeviceInfo.h"

#include <functional>
#include <memory>
#include <vector>

namespace KV::DRV::AudioClient {

enum eSetting
{
    eSettingCurrent = 0, // effective at once, lost when the interface restarts
    eSettingStartup = 1  // used at power-up; kept after a store to flash
};

enum eInputMode
{
    eInputModeLine = 0,
    eInputModePhono = 1
};

// How a request ended (the same values as the device layer's).
using eResult = HDL2::eRequestResult;

// What one poll read, per channel in the order asked.
struct tPollResult
{
    eSetting setting = eSettingCurrent;
    struct tChannel
    {
        unsigned char channel = 0;
        eResult inputModeResult = eResult::eGone;
        eInputMode inputMode = eInputModeLine; // valid when inputModeResult is eOk
        eResult directThruResult = eResult::eGone;
        bool directThru = false; // valid when directThruResult is eOk
        // A write to one of this channel's values (this setting) was queued after the poll's
        // reads were queued: the values read do not tell the interface's state.
        bool stale = false;
    };
    std::vector<tChannel> channels;
};

class RequestQueue
{
public:
    using ResultCallback = std::function<void(eResult)>;
    using PollCallback = std::function<void(const tPollResult&)>;

    virtual bool isConnected() const = 0;
    // A matching interface is present but may not be opened (no udev rule).
    virtual bool isAccessDenied() const = 0;
    // Null while no interface is connected.
    virtual const HDL2::USBDeviceInfo* connectedDeviceInfo() const = 0;

    // Reads the input mode and then the Direct Thru of each channel, for one setting, and
    // delivers them together. A byte other than 0 or 1 is reported as eFailed.
    virtual void pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                           std::weak_ptr<void> owner) = 0;
    virtual void setInputModeAsync(eSetting setting, unsigned char channel, eInputMode mode, ResultCallback done,
                                   std::weak_ptr<void> owner) = 0;
    virtual void setDirectThruAsync(eSetting setting, unsigned char channel, bool on, ResultCallback done,
                                    std::weak_ptr<void> owner) = 0;
    // eOk means the interface accepted the store (it answers once the flash is written).
    virtual void writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner) = 0;
    virtual bool hasPending() const = 0;

protected:
    ~RequestQueue() = default;
};

} // namespace KV::DRV::AudioClient
