#pragma once
// The interface's settings as the program knows them: the one place that says what the
// Corvid Deck has, for every view (the panel, a command-line tool).
//
// Each setting of each configuration and channel is an element with
// - the last value the interface confirmed (a read, or a write it acknowledged) and whether
//   there is one: a value we are not sure of is unknown, never a guess;
// - the write on its way, if any, with the value it asks for;
// - listeners, told once for every change of the above.
// The connection (absent, opening, connected, access denied, not responding) is a state of
// the same model with listeners of its own.
//
// Rules of truth
// - A read sets an element unless a write to it is on its way or was queued after the read
//   (the read would be older than what the user chose).
// - A write that fails or times out leaves the element unknown until a read confirms it: the
//   interface may have carried it out late.
// - While the interface does not answer, every element is unknown; the first answer after it
//   reads everything again.
// - An answer that is not a value (a short read, a byte other than 0 or 1) makes the element
//   unknown, with one line on stderr per element until it reads well again.
//
// Polling runs on a timer of the model's own while somebody watches a configuration, and
// only then. Editing the startup configuration remembers its values first; abandoning the
// edit (CANCEL, the lock, hiding the panel, quitting, the interface leaving) writes back
// exactly the elements the edit changed. drain() lets a quitting program wait for that.
//
// Everything runs on the GLib main loop of the thread that made the model.

#include "drv/audioclient/RequestQueue.h"
#include "drv/audioclient/Signal.h"

#include "gp/src/Strings/String.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace KV::DRV::AudioClient {

enum class eSettingKind
{
    eInputMode, // values of eInputMode: 0 line, 1 phono
    eDirectThru // 0 off, 1 on
};

class SettingElement
{
public:
    eSetting configuration() const noexcept { return m_configuration; }
    unsigned char channel() const noexcept { return m_channel; }
    eSettingKind kind() const noexcept { return m_kind; }

    bool isKnown() const noexcept { return m_known; }
    // The confirmed value; meaningful only while known.
    int value() const noexcept { return m_value; }
    bool isPending() const noexcept { return m_writesInFlight > 0; }
    // The value the newest write asks for; meaningful only while pending.
    int pendingValue() const noexcept { return m_pendingValue; }

    // Called after every change of known, value, pending or the pending value.
    [[nodiscard]] Signal<>::Connection listen(std::function<void()> fn) { return m_changed.connect(std::move(fn)); }

    // "the input mode of channel 3 (startup configuration)", for messages.
    std::string describe() const;

private:
    friend class DeviceSettings;
    // Changes what differs and tells the listeners once.
    void assign(bool known, int value, unsigned int writes, int pendingValue);
    void setKnown(bool known, int value) { assign(known, value, m_writesInFlight, m_pendingValue); }

    eSetting m_configuration = eSettingCurrent;
    unsigned char m_channel = 0;
    eSettingKind m_kind = eSettingKind::eInputMode;
    bool m_known = false;
    int m_value = 0;
    unsigned int m_writesInFlight = 0;
    int m_pendingValue = 0;
    // An invalid answer was reported on stderr and no good read followed yet.
    bool m_invalidReported = false;
    Signal<> m_changed;
};

class DeviceSettings
{
public:
    enum class eConnection
    {
        eAbsent,       // no interface on the bus
        eOpening,      // connected, not yet answered
        eConnected,    // answering
        eAccessDenied, // on the bus, but this user may not open it
        eNotResponding // connected, but requests time out
    };

    enum class eEvent
    {
        eWriteFailed,   // a write the user asked for failed or timed out
        eRestoreFailed, // a value of an abandoned startup edit could not be written back
        eStored,        // the startup configuration is in the flash
        eStoreFailed
    };

    static constexpr unsigned char kChannels[2] = {3, 5};
    static constexpr std::chrono::milliseconds kPollInterval{800};

    // device may be null: an interface that is never there. It must outlive the model.
    explicit DeviceSettings(RequestQueue* device);
    ~DeviceSettings();
    DeviceSettings(const DeviceSettings&) = delete;
    DeviceSettings& operator=(const DeviceSettings&) = delete;

    // Null for a channel the interface does not have.
    SettingElement* element(eSetting configuration, unsigned char channel, eSettingKind kind);
    const SettingElement* element(eSetting configuration, unsigned char channel, eSettingKind kind) const;

    eConnection connection() const noexcept { return m_connection; }
    // Connected or opening: requests can be queued.
    bool isPresent() const noexcept
    {
        return m_connection == eConnection::eOpening || m_connection == eConnection::eConnected ||
               m_connection == eConnection::eNotResponding;
    }
    // Null unless present.
    const HDL2::USBDeviceInfo* deviceInfo() const;
    [[nodiscard]] Signal<>::Connection onConnectionChanged(std::function<void()> fn)
    {
        return m_connectionChanged.connect(std::move(fn));
    }
    [[nodiscard]] Signal<eEvent>::Connection onEvent(std::function<void(eEvent)> fn)
    {
        return m_events.connect(std::move(fn));
    }

    // The client's status callback: the interface arrived, left or refused access.
    void onDeviceStatusChanged();

    // Whoever shows or reports a configuration watches it while it does; calls pair up.
    // Polling runs while anything is watched and the interface is present.
    void watch(eSetting configuration, bool on);
    bool isPolling() const noexcept { return m_timer != 0; }
    // Queues one read of every watched configuration now (the timer's work).
    void pollNow();
    // Queues one read of a configuration, watched or not.
    void read(eSetting configuration);

    // false, and nothing queued, unless the interface is present.
    bool setInputMode(eSetting configuration, unsigned char channel, eInputMode mode);
    bool setDirectThru(eSetting configuration, unsigned char channel, bool on);
    bool setValue(SettingElement& element, int value);
    // Queued behind every write before it, so it stores all of them. The result comes as an
    // event; a successful store ends the startup edit (nothing left to write back).
    bool storeStartup();
    bool isStoring() const noexcept { return m_bStoring; }
    // Every element of the startup configuration is known: a store would keep known values.
    bool isStartupKnown() const;

    // The startup edit.
    void beginStartupEdit();
    // Writes back the remembered value of every element the edit changed.
    void abandonStartupEdit();
    bool isEditingStartup() const noexcept { return m_bEditing; }

    // Runs the main loop until every queued request is answered or the bound has passed;
    // true when the queue ran empty. What could not be written back is said on stderr.
    bool drain(std::chrono::milliseconds bound);

private:
    struct tRemembered
    {
        std::optional<int> value; // before the edit; empty when it could not be read
        bool changed = false;     // the edit wrote this element
        bool restoring = false;   // its write-back is on its way
    };

    static constexpr std::size_t kElements = 8;
    static std::size_t indexOf(eSetting configuration, unsigned char channel, eSettingKind kind);

    void setConnection(eConnection connection);
    void updateTimer();
    void queuePoll(eSetting configuration, bool remember);
    void onPollResult(const tPollResult& result);
    void takeRead(SettingElement& element, eResult result, int value, bool stale);
    void forgetAll();
    bool write(SettingElement& element, int value, bool restore);
    void onWriteDone(SettingElement& element, int value, bool restore, eResult result);
    void onRemembered(const tPollResult& result);
    void queueRestores();
    void reportUnrestored(const SettingElement& element, const char* why) const;

    RequestQueue* m_pDevice;
    std::array<SettingElement, kElements> m_elements;
    eConnection m_connection = eConnection::eAbsent;
    GP::String m_serial;
    Signal<> m_connectionChanged;
    Signal<eEvent> m_events;
    std::array<unsigned int, 2> m_watchers{};
    std::array<bool, 2> m_pollInFlight{};
    unsigned int m_timer = 0;
    bool m_bStoring = false;
    bool m_bEditing = false;
    // Per element of the startup configuration (the first four of m_elements' order).
    std::array<tRemembered, kElements> m_remembered{};
    // An edit abandoned while the interface was away: written back when it returns.
    bool m_bRestoreOnReturn = false;
    // The read of the values before an edit is on its way; a restore asked for meanwhile
    // waits for it.
    bool m_bRememberInFlight = false;
    bool m_bRestoreWhenRemembered = false;
    // Advanced whenever the interface arrives or leaves: answers of an older round are
    // about a connection that is over.
    unsigned int m_uRound = 0;
    // Requests queued by this model answer into it only while it lives.
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
};

} // namespace KV::DRV::AudioClient
