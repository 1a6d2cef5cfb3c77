#include "drv/audioclient/AudioClientDevice.h"
#include "drv/audioclient/MainLoop.h"

#include "hdl2/src/ControlTransferTiming.h"
#include "hdl2/src/DeviceIds.h"
#include "hdl2/src/XMOSDevice.h"


#include <deque>
#include <map>

namespace KV::DRV::AudioClient {

namespace {

// An empty token means "no owner": such callbacks are always called.
bool ownerGone(const std::weak_ptr<void>& owner) noexcept
{
    const std::weak_ptr<void> none;
    const bool isNone = !owner.owner_before(none) && !none.owner_before(owner);
    return !isNone && owner.expired();
}

// What a queued request does with its result; called exactly once.
using tFinish = std::function<void(Device::eResult, unsigned char)>;

// When each value was last written, in queue order, so a poll can tell whether a write was
// queued after it.
struct tWriteJournal
{
    std::uint64_t queued = 0;                          // requests queued so far
    std::map<unsigned short, std::uint64_t> lastWrite; // by wIndex: the write's queue number
};

struct tPollState
{
    Device::tPollResult result;
    std::size_t remaining = 0;
    std::uint64_t queuedAt = 0;
    Device::PollCallback done;
    std::weak_ptr<void> owner;
    std::shared_ptr<tWriteJournal> journal;

    void finishOne()
    {
        if (--remaining > 0)
            return;
        for (auto& c : result.channels) {
            const auto it = journal->lastWrite.find(Device::requestIndex(result.setting, c.channel));
            c.stale = it != journal->lastWrite.end() && it->second > queuedAt;
        }
        if (done && !ownerGone(owner))
            done(result);
    }
};

// Runs finishers with eGone from the main loop, in queue order. The high priority puts them
// before the answers to requests queued after the cancel, so callers hear in queue order.
void finishGoneLater(std::vector<tFinish> finishers)
{
    if (finishers.empty())
        return;
    MainLoop::postUrgent([finishers = std::move(finishers)] {
        for (const auto& finish : finishers)
            finish(Device::eResult::eGone, 0);
    });
}

} // namespace

// The requests waiting for the interface, sent one at a time in queue order. The device
// owns the only strong reference: a completion that finds it expired knows the client is
// gone and calls nothing.
struct Device::tQueue : std::enable_shared_from_this<Device::tQueue>
{
    struct tItem
    {
        bool read = false;
        unsigned char request = 0;
        unsigned short index = 0;
        unsigned char value = 0;
        std::chrono::milliseconds timeout = HDL2::kControlTransferTimeout;
        tFinish finish;
    };

    explicit tQueue(Device& owner) : device(owner), journal(std::make_shared<tWriteJournal>()) {}

    void pushRead(unsigned char request, unsigned short index, tFinish finish)
    {
        tItem item;
        item.read = true;
        item.request = request;
        item.index = index;
        item.finish = std::move(finish);
        push(std::move(item));
    }

    void pushWrite(unsigned char request, unsigned short index, unsigned char value, std::chrono::milliseconds timeout,
                   tFinish finish)
    {
        tItem item;
        item.request = request;
        item.index = index;
        item.value = value;
        item.timeout = timeout;
        item.finish = std::move(finish);
        push(std::move(item));
    }

    void push(tItem item)
    {
        ++journal->queued;
        if (!item.read)
            journal->lastWrite[item.index] = journal->queued;
        items.push_back(std::move(item));
        send();
    }

    // Sends the next request unless one is on its way. Completions come from the main loop
    // (never from inside this call), so a caller that queues is never called back at once.
    void send()
    {
        if (inFlight || items.empty())
            return;
        tItem item = std::move(items.front());
        items.pop_front();
        inFlight = true;
        current = std::move(item.finish);
        const std::weak_ptr<tQueue> weak = weak_from_this();
        const std::uint64_t round = generation;
        auto done = [weak, round](eResult result, unsigned char byte) {
            tFinish finish;
            {
                const auto self = weak.lock();
                if (!self || self->generation != round)
                    return; // cancelled: its finisher has been told eGone already
                self->inFlight = false;
                finish = std::move(self->current);
                if (result == eResult::eGone && self->device.isAccessDenied())
                    result = eResult::eAccessDenied;
            }
            // The finisher may destroy the client; only the weak reference is used after it.
            finish(result, byte);
            if (const auto self = weak.lock())
                self->send();
        };
        HDL2::XMOSDevice* xmos = device.xmos();
        if (item.read)
            xmos->simpleVendorReadRequestAsync(item.request, item.index, std::move(done));
        else
            xmos->simpleVendorWriteRequestAsync(item.request, item.index, item.value, item.timeout,
                                                [done = std::move(done)](eResult r) { done(r, 0); });
    }

    void cancel()
    {
        std::vector<tFinish> gone;
        if (inFlight)
            gone.push_back(std::move(current));
        for (auto& item : items)
            gone.push_back(std::move(item.finish));
        items.clear();
        inFlight = false;
        ++generation;
        device.xmos()->cancelAsyncRequests();
        finishGoneLater(std::move(gone));
    }

    Device& device;
    std::shared_ptr<tWriteJournal> journal;
    std::deque<tItem> items;
    bool inFlight = false;
    tFinish current;
    // Advanced by cancel, so completions of requests sent before it are ignored.
    std::uint64_t generation = 0;
};

Device::Device() : m_queue(std::make_shared<tQueue>(*this))
{
    const HDL2::USBDeviceFilter filter(HDL2::eUSBDeviceTypeXMOS, "", HDL2::kClassNameUSBDevice, HDL2::kVelmoraVendorId,
                                       HDL2::kCorvidDeckProductId);
    initWithDeviceFilter(filter);
}

Device::~Device()
{
    m_queue->cancel();
}

bool Device::connect(tStatusCallback statusCallback)
{
    return HDL2::AudioDevice::connect([this, statusCallback = std::move(statusCallback)] {
        // A transfer to an interface that has gone may never come back (a device removed
        // while it held an answer back): without this, the queue would wait for it for ever
        // and nothing would reach the interface that arrives next.
        if (hasPending())
            m_queue->cancel();
        if (statusCallback)
            statusCallback();
    });
}

void Device::disconnect()
{
    m_queue->cancel();
    HDL2::AudioDevice::disconnect();
}

namespace {

tFinish resultFinisher(Device::ResultCallback done, std::weak_ptr<void> owner)
{
    return [done = std::move(done), owner = std::move(owner)](Device::eResult result, unsigned char) {
        if (done && !ownerGone(owner))
            done(result);
    };
}

} // namespace

void Device::pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                       std::weak_ptr<void> owner)
{
    auto poll = std::make_shared<tPollState>();
    poll->result.setting = setting;
    poll->done = std::move(done);
    poll->owner = std::move(owner);
    poll->journal = m_queue->journal;
    poll->queuedAt = m_queue->journal->queued;
    poll->remaining = channels.size() * 2;
    for (unsigned char channel : channels) {
        tPollResult::tChannel c;
        c.channel = channel;
        poll->result.channels.push_back(c);
    }
    if (channels.empty()) {
        // Nothing to read, but the answer still comes from the main loop.
        poll->remaining = 1;
        finishGoneLater({[poll](eResult, unsigned char) { poll->finishOne(); }});
        return;
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const unsigned short index = requestIndex(setting, channels[i]);
        m_queue->pushRead(kRequestInputMode, index, [poll, i](eResult result, unsigned char byte) {
            auto& c = poll->result.channels[i];
            // Anything but 0 or 1 is not an answer the firmware gives: no value to show.
            c.inputModeResult = result == eResult::eOk && byte > 1 ? eResult::eFailed : result;
            c.inputMode = (c.inputModeResult == eResult::eOk && byte == 1) ? eInputModePhono : eInputModeLine;
            poll->finishOne();
        });
        m_queue->pushRead(kRequestDirectThru, index, [poll, i](eResult result, unsigned char byte) {
            auto& c = poll->result.channels[i];
            c.directThruResult = result == eResult::eOk && byte > 1 ? eResult::eFailed : result;
            c.directThru = c.directThruResult == eResult::eOk && byte == 1;
            poll->finishOne();
        });
    }
}

void Device::setInputModeAsync(eSetting setting, unsigned char channel, eInputMode mode, ResultCallback done,
                               std::weak_ptr<void> owner)
{
    m_queue->pushWrite(kRequestInputMode, requestIndex(setting, channel), static_cast<unsigned char>(mode),
                       HDL2::kControlTransferTimeout, resultFinisher(std::move(done), std::move(owner)));
}

void Device::setDirectThruAsync(eSetting setting, unsigned char channel, bool on, ResultCallback done,
                                std::weak_ptr<void> owner)
{
    m_queue->pushWrite(kRequestDirectThru, requestIndex(setting, channel), on ? 1 : 0, HDL2::kControlTransferTimeout,
                       resultFinisher(std::move(done), std::move(owner)));
}

void Device::writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner)
{
    // As writeSettingsToFlashMemory: the firmware answers once the flash is written.
    m_queue->pushWrite(kRequestStoreStartup, 0, 0, HDL2::kSlowControlTransferTimeout,
                       resultFinisher(std::move(done), std::move(owner)));
}

void Device::cancelPending()
{
    m_queue->cancel();
}

bool Device::hasPending() const
{
    return m_queue->inFlight || !m_queue->items.empty();
}

const HDL2::USBDeviceInfo* Device::connectedDeviceInfo() const
{
    return isConnected() ? &getDeviceInfo() : nullptr;
}

HDL2::XMOSDevice* Device::xmos() const noexcept
{
    // The filter is of type XMOS, so the device object is always an XMOSDevice.
    return static_cast<HDL2::XMOSDevice*>(getDevice());
}

unsigned short Device::requestIndex(eSetting setting, unsigned char channel) noexcept
{
    return static_cast<unsigned short>(((static_cast<unsigned int>(setting) << 8) | channel) & 0xFFFF);
}

Device::eResult Device::setInputMode(eSetting setting, unsigned char channel, eInputMode mode)
{
    return xmos()->simpleVendorWriteRequest(kRequestInputMode, requestIndex(setting, channel),
                                            static_cast<unsigned char>(mode));
}

Device::eResult Device::setDirectThru(eSetting setting, unsigned char channel, bool on)
{
    return xmos()->simpleVendorWriteRequest(kRequestDirectThru, requestIndex(setting, channel), on ? 1 : 0);
}

Device::eResult Device::getInputMode(eSetting setting, unsigned char channel, eInputMode& mode)
{
    unsigned char byte = 0;
    const eResult result = xmos()->simpleVendorReadRequest(kRequestInputMode, requestIndex(setting, channel), byte);
    if (result == eResult::eOk)
        mode = (byte & 1) ? eInputModePhono : eInputModeLine;
    return result;
}

Device::eResult Device::getDirectThru(eSetting setting, unsigned char channel, bool& on)
{
    unsigned char byte = 0;
    const eResult result = xmos()->simpleVendorReadRequest(kRequestDirectThru, requestIndex(setting, channel), byte);
    on = result == eResult::eOk && byte != 0;
    return result;
}

Device::eResult Device::writeSettingsToFlashMemory(unsigned int)
{
    // Writing the flash takes the firmware far longer than a setting does.
    return xmos()->simpleVendorWriteRequest(kRequestStoreStartup, 0, 0, HDL2::kSlowControlTransferTimeout);
}

} // namespace KV::DRV::AudioClient
