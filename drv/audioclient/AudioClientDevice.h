#pragma once
// The control panel's one connection to the Corvid Deck: finds it on the bus, keeps the
// connection, and turns the panel's questions and commands into the interface's vendor
// requests.
//
// Two ways to talk to the interface:
// - the synchronous calls (setInputMode, getDirectThru, ...) block until the interface has
//   answered, up to the request's time-out; tests and tools use them;
// - the asynchronous calls (...Async) return at once and queue the request; the window uses
//   them, so a hung or slow interface never freezes it. Do not mix the two on one client
//   while asynchronous requests are pending: a synchronous call would overtake the queue.
//
// The asynchronous queue
// - Requests reach the interface in the order they were queued, one at a time: a write the
//   user made is never overtaken by an older read.
// - Every callback runs on the GLib main loop, never inside the call that queued it, exactly
//   once; or never, when its `owner` token has expired by then. A caller keeps a
//   `std::shared_ptr<int>` member as its token and passes it: when the caller dies, the
//   token expires and nothing calls into the freed caller. An empty weak_ptr means "no
//   owner": that callback is always called.
// - When the interface leaves, the client disconnects or is destroyed, or cancelPending() is
//   called, every pending request's callback is told eGone (still on the main loop, later,
//   and before the answers to requests queued after it). A request queued while no interface
//   is connected is told eGone too.
// - eAccessDenied: the interface is plugged in but this user may not open it; show
//   HDL2::AccessRights::deniedStatusText() (the stderr line with the fix was written when the
//   interface arrived). eBackoff: the interface timed out a moment ago and is left alone for
//   a short while (ControlTransferTiming.h); poll again later.
//
// Stale poll values
// A poll reads the interface's values when its turn in the queue comes. If the user changes
// a value after the poll was queued (a write queued later), the poll's value for it is older
// than what the user just chose: a panel that showed it would flip the switch back for one
// poll period. Such channels come with `stale` set: ignore their values (keep what the user
// chose) and take the next poll's. A write queued before the poll is not a reason: it reaches
// the interface first, so the poll reads its effect.

#include "drv/audioclient/RequestQueue.h"
#include "hdl2/src/AudioDevice.h"
#include "hdl2/src/XMOSDevice.h"

#include "gp/src/Strings/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KV::DRV::AudioClient {

class Device : public HDL2::AudioDevice, public RequestQueue
{
public:
    using eSetting = AudioClient::eSetting;
    using eInputMode = AudioClient::eInputMode;
    using enum AudioClient::eSetting;
    using enum AudioClient::eInputMode;

    // The interface's vendor requests.
    static constexpr unsigned char kRequestDirectThru = 1;
    static constexpr unsigned char kRequestInputMode = 2;
    static constexpr unsigned char kRequestStoreStartup = 16;

    using eResult = AudioClient::eResult;
    using tPollResult = AudioClient::tPollResult;

    Device();
    ~Device();

    // Starts watching (see HDL2::AudioDevice::connect). Whenever the interface arrives or
    // leaves, the requests still queued for the connection before are told eGone first.
    bool connect(tStatusCallback statusCallback);
    // Stops watching and disconnects; pending asynchronous requests are told eGone.
    void disconnect();

    bool isConnected() const override { return HDL2::AudioDevice::isConnected(); }
    bool isAccessDenied() const override { return HDL2::AudioDevice::isAccessDenied(); }
    const HDL2::USBDeviceInfo* connectedDeviceInfo() const override;

    // ---- asynchronous (see the top of this file and RequestQueue.h) ----
    void pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                   std::weak_ptr<void> owner) override;
    void setInputModeAsync(eSetting setting, unsigned char channel, eInputMode mode, ResultCallback done,
                           std::weak_ptr<void> owner) override;
    void setDirectThruAsync(eSetting setting, unsigned char channel, bool on, ResultCallback done,
                            std::weak_ptr<void> owner) override;
    // The time-out is the long one: the firmware answers once the flash is written.
    void writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner) override;
    // Every pending request's callback is told eGone once.
    void cancelPending();
    bool hasPending() const override;

    // ---- synchronous ----

    // Each ends with the result the queued calls hear for the same request.
    eResult setInputMode(eSetting setting, unsigned char channel, eInputMode mode);
    eResult setDirectThru(eSetting setting, unsigned char channel, bool on);
    // `mode` is only changed when the read succeeded (a failed read is not "line").
    eResult getInputMode(eSetting setting, unsigned char channel, eInputMode& mode);
    // `on` is false unless the read succeeded and the byte is non-zero.
    eResult getDirectThru(eSetting setting, unsigned char channel, bool& on);
    // Makes the interface keep its startup configuration across power cycles. The argument
    // is not sent.
    eResult writeSettingsToFlashMemory(unsigned int flags);

    // wIndex of requests 1 and 2: the setting in the high byte, the channel in the low.
    static unsigned short requestIndex(eSetting setting, unsigned char channel) noexcept;

private:
    struct tQueue;
    HDL2::XMOSDevice* xmos() const noexcept;

    std::shared_ptr<tQueue> m_queue;
};

} // namespace KV::DRV::AudioClient
