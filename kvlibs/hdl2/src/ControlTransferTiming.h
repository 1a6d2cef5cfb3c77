#pragma once
// How long the program waits for the device, in one place.
//
// Every control transfer has a finite time-out so that a device that stops answering can
// never freeze the user interface (all transfers run on the main thread). The firmware
// answers a setting in about a millisecond, so the default leaves a wide margin. Storing the
// startup configuration makes the firmware write its flash, which takes it longer.
//
// A poll is several reads; if each read of a hung device waited for its own time-out, every
// request queued behind them would wait seconds. After a time-out the device object therefore
// refuses further transfers at once for a short back-off before it tries the device again: a
// hung device costs one time-out per back-off, not one per read. The back-off is shorter than
// the settings' poll period (0.8 s), so that every poll tries the device once: an interface
// that answers again is read on the next poll, not seconds later.

#include <chrono>

namespace KV::HDL2 {

inline constexpr std::chrono::milliseconds kControlTransferTimeout{300};
inline constexpr std::chrono::milliseconds kSlowControlTransferTimeout{2000}; // flash writes
inline constexpr std::chrono::milliseconds kBackOffAfterTimeout{700};

// The back-off state of one device object. Times are passed in so that the policy can be
// checked without waiting.
class TransferBackOff
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TransferBackOff(std::chrono::milliseconds backOff = kBackOffAfterTimeout) noexcept : m_backOff(backOff) {}

    // Whether a transfer may go to the device at `now`.
    bool mayTransfer(Clock::time_point now) const noexcept;
    // Whether a time-out was noted since the last answer: only then is the clock worth
    // reading before a transfer.
    bool isArmed() const noexcept { return m_until != Clock::time_point::min(); }
    // A transfer that started at or before `now` timed out: refuse until now + back-off.
    void noteTimedOut(Clock::time_point now) noexcept;
    // A new connection starts without a back-off.
    void reset() noexcept { m_until = Clock::time_point::min(); }
    // The device answered (or failed otherwise): no back-off.
    void noteAnswered() noexcept { reset(); }

private:
    std::chrono::milliseconds m_backOff;
    // Transfers are refused before this moment; the earliest time point means never.
    Clock::time_point m_until = Clock::time_point::min();
};

} // namespace KV::HDL2
