/*
 * Keeps the panel's model of the interface's settings (input mode and Direct Thru, for the two
 * channels element() accepts, in the current and startup configurations) in step with the
 * interface through a RequestQueue. onDeviceStatusChanged handles arrival and departure, and bumps
 * m_uRound so answers queued for an earlier connection are dropped. watch and a repeating
 * main-loop timer drive polls, whose results pass through onPollResult and takeRead into
 * SettingElement::assign, which emits a change signal. Writes keep an element pending until
 * onWriteDone settles it, so polls do not overwrite what the user chose. A startup edit remembers
 * the startup values when it begins, and abandoning it writes back the changed ones: at once,
 * after the remembering poll, or when the same interface returns.
 */
#include "drv/audioclient/DeviceSettings.h"

#include "drv/audioclient/MainLoop.h"
#include "hdl2/src/ControlTransferTiming.h"

#include <cstdio>

namespace KV::DRV::AudioClient {

// Each poll must find the client's back-off after a time-out over, or an interface that
// answers again would be left alone for polls on end.
static_assert(HDL2::kBackOffAfterTimeout < DeviceSettings::kPollInterval);

namespace {

// The two kinds each channel carries. Their order here does not matter, because indexOf, not this
// array, decides where each element sits.
constexpr eSettingKind kKinds[2] = {eSettingKind::eInputMode, eSettingKind::eDirectThru};

// Timeout and back-off both mean the interface gave no answer this time. That differs from a bad
// answer (eFailed, eStall) and from a departure (eGone).
bool isSilence(eResult r) noexcept
{
    return r == eResult::eTimeout || r == eResult::eBackoff;
}

// Used only for stderr messages. Any input-mode value other than eInputModePhono reads as line,
// and any non-zero Direct Thru value reads as on.
const char* valueWord(eSettingKind kind, int value) noexcept
{
    if (kind == eSettingKind::eInputMode)
        return value == eInputModePhono ? "phono" : "line";
    return value != 0 ? "on" : "off";
}

} // namespace

// ---- SettingElement --------------------------------------------------------------------

void SettingElement::assign(bool known, int value, unsigned int writes, int pendingValue)
{
    // A value that is not known carries none: two unknown elements are the same state.
    if (!known)
        value = 0;
    // With no write in flight there is no pending value, so a leftover pendingValue cannot make
    // two equal states compare as different.
    if (writes == 0)
        pendingValue = 0;
    // Emits only on a real change, so repeated polls that read the same values do not re-emit
    // m_changed.
    if (known == m_known && value == m_value && writes == m_writesInFlight && pendingValue == m_pendingValue)
        return;
    m_known = known;
    m_value = value;
    m_writesInFlight = writes;
    m_pendingValue = pendingValue;
    m_changed.emit();
}

std::string SettingElement::describe() const
{
    // Names the element in the stderr messages from takeRead and reportUnrestored.
    std::string text = m_kind == eSettingKind::eInputMode ? "the input mode" : "Direct Thru";
    text += " of channel " + std::to_string(m_channel);
    text += m_configuration == eSettingStartup ? " (startup configuration)" : " (current configuration)";
    return text;
}

// ---- DeviceSettings --------------------------------------------------------------------

DeviceSettings::DeviceSettings(RequestQueue* device) : m_pDevice(device)
{
    // Gives each element its identity once. For example, startup, second channel, Direct Thru
    // lands at 4 + 1·2 + 1 = 7.
    for (const eSetting configuration : {eSettingCurrent, eSettingStartup})
        for (const unsigned char channel : kChannels)
            for (const eSettingKind kind : kKinds) {
                SettingElement& e = m_elements[indexOf(configuration, channel, kind)];
                e.m_configuration = configuration;
                e.m_channel = channel;
                e.m_kind = kind;
            }
    // Takes the device's state at construction. An interface that is already connected is handled
    // as an arrival, and a null device gives eAbsent.
    onDeviceStatusChanged();
}

DeviceSettings::~DeviceSettings()
{
    // Stops the repeating poll so the timer never calls pollNow on a destroyed object. Queued
    // answers are kept away by m_token instead.
    MainLoop::remove(m_timer);
}

std::size_t DeviceSettings::indexOf(eSetting configuration, unsigned char channel, eSettingKind kind)
{
    // Any channel other than kChannels[0] maps to slot 1, so callers must check the channel first,
    // as element() does.
    const std::size_t c = channel == kChannels[0] ? 0 : 1;
    return std::size_t(configuration == eSettingStartup ? 4 : 0) + c * 2 + (kind == eSettingKind::eDirectThru ? 1 : 0);
}

SettingElement* DeviceSettings::element(eSetting configuration, unsigned char channel, eSettingKind kind)
{
    // An unknown channel gives nullptr, which setInputMode and setDirectThru turn into false.
    if (channel != kChannels[0] && channel != kChannels[1])
        return nullptr;
    return &m_elements[indexOf(configuration, channel, kind)];
}

const SettingElement* DeviceSettings::element(eSetting configuration, unsigned char channel, eSettingKind kind) const
{
    return const_cast<DeviceSettings*>(this)->element(configuration, channel, kind);
}

const HDL2::USBDeviceInfo* DeviceSettings::deviceInfo() const
{
    // Null while no interface is present or there is no device.
    return isPresent() && m_pDevice != nullptr ? m_pDevice->connectedDeviceInfo() : nullptr;
}

bool DeviceSettings::isStartupKnown() const
{
    // True only when each startup element holds a value from a read or a confirmed write.
    for (const SettingElement& e : m_elements)
        if (e.configuration() == eSettingStartup && !e.isKnown())
            return false;
    return true;
}

// ---- Connection --------------------------------------------------------------------------

void DeviceSettings::setConnection(eConnection connection)
{
    // An unchanged state emits nothing and leaves the timer as it is.
    if (connection == m_connection)
        return;
    m_connection = connection;
    // The timer follows presence, so it is started or stopped before listeners hear of the change.
    updateTimer();
    m_connectionChanged.emit();
}

void DeviceSettings::forgetAll()
{
    for (SettingElement& e : m_elements)
        e.setKnown(false, 0);
}

void DeviceSettings::onDeviceStatusChanged()
{
    const bool connected = m_pDevice != nullptr && m_pDevice->isConnected();
    // Arrival means a connected client while the model is not yet present. A connected client with
    // a model already present is no change.
    if (connected && !isPresent()) {
        // Arrived. Everything is unknown until read; an edit abandoned while it was away is
        // written back first if it is the same interface.
        ++m_uRound;
        // A new round makes every answer queued before it be ignored, so the in-flight poll flags
        // are cleared here instead of by those answers.
        m_pollInFlight = {};
        const HDL2::USBDeviceInfo* info = m_pDevice->connectedDeviceInfo();
        const GP::String serial = info != nullptr ? info->serialNumber : GP::String();
        // Compares serial numbers to decide whether write-backs owed to the interface that left
        // may go to this one.
        const bool same = serial == m_serial;
        m_serial = serial;
        forgetAll();
        // Present before anyone hears of it, so the write-backs go first in the queue.
        m_connection = eConnection::eOpening;
        if (m_bRestoreOnReturn) {
            m_bRestoreOnReturn = false;
            // Write-backs go only to the interface that left. For a different one, the remembered
            // values are dropped.
            if (same)
                queueRestores();
            else
                for (tRemembered& r : m_remembered)
                    r = {};
        }
        updateTimer();
        m_connectionChanged.emit();
        // The first poll of the new connection, covering whichever configurations are watched.
        pollNow();
        return;
    }
    if (connected)
        return;
    if (isPresent()) {
        // Left. Its answers still in flight come back as eGone.
        ++m_uRound;
        m_pollInFlight = {};
        // An edit still open when the interface leaves is closed. Any startup value it changed is
        // then owed back when the same interface returns.
        if (m_bEditing) {
            m_bEditing = false;
            for (const tRemembered& r : m_remembered)
                m_bRestoreOnReturn = m_bRestoreOnReturn || r.changed;
        }
        forgetAll();
    }
    // With no interface connected, an access-denied client is told apart from an absent one.
    setConnection(m_pDevice != nullptr && m_pDevice->isAccessDenied() ? eConnection::eAccessDenied
                                                                      : eConnection::eAbsent);
}

// ---- Polling -------------------------------------------------------------------------------

void DeviceSettings::watch(eSetting configuration, bool on)
{
    // Watchers are counted per configuration (index 0 current, 1 startup), so several views may
    // watch the same one.
    unsigned int& n = m_watchers[configuration == eSettingStartup ? 1 : 0];
    if (on) {
        ++n;
        // A view that starts showing a configuration wants its values now, not in 0.8 s.
        if (n == 1)
            read(configuration);
    } else if (n > 0) {
        // Floored at zero so that an unmatched stop does not wrap the count.
        --n;
    }
    updateTimer();
}

void DeviceSettings::updateTimer()
{
    // Polls only while an interface is present and some view watches. Repeated calls start at most
    // one timer.
    const bool wanted = isPresent() && (m_watchers[0] + m_watchers[1]) > 0;
    if (wanted && m_timer == 0)
        m_timer = MainLoop::addRepeating(kPollInterval, [this] { pollNow(); });
    else if (!wanted && m_timer != 0) {
        MainLoop::remove(m_timer);
        m_timer = 0;
    }
}

void DeviceSettings::pollNow()
{
    for (const eSetting configuration : {eSettingCurrent, eSettingStartup})
        if (m_watchers[configuration == eSettingStartup ? 1 : 0] > 0)
            read(configuration);
}

void DeviceSettings::read(eSetting configuration)
{
    bool& inFlight = m_pollInFlight[configuration == eSettingStartup ? 1 : 0];
    // A slow interface must not pile up reads behind each other.
    if (!isPresent() || inFlight)
        return;
    // Cleared by the answer, or by a new round in onDeviceStatusChanged when that answer will be
    // dropped.
    inFlight = true;
    queuePoll(configuration, false);
}

void DeviceSettings::queuePoll(eSetting configuration, bool remember)
{
    const unsigned int round = m_uRound;
    m_pDevice->pollAsync(
        configuration, {kChannels[0], kChannels[1]},
        [this, round, remember](const tPollResult& result) {
            // The remembering poll is taken even from an old round, so m_bRememberInFlight never
            // stays set and a deferred write-back can still be queued.
            if (remember)
                onRemembered(result);
            if (round != m_uRound)
                return;
            // Remembering polls never set the in-flight flag, so they leave it alone.
            if (!remember)
                m_pollInFlight[result.setting == eSettingStartup ? 1 : 0] = false;
            onPollResult(result);
        },
        m_token);
}

void DeviceSettings::onPollResult(const tPollResult& result)
{
    bool answered = false;
    bool silent = false;
    bool gone = false;
    for (const auto& c : result.channels)
        for (const eResult r : {c.inputModeResult, c.directThruResult}) {
            answered = answered || r == eResult::eOk;
            silent = silent || isSilence(r);
            gone = gone || r == eResult::eGone || r == eResult::eAccessDenied;
        }
    // Departure is checked before silence, and silence before any value. A single silent transfer
    // voids the whole poll: ok, ok, ok, eTimeout gives eNotResponding and leaves every value
    // unknown.
    if (gone) {
        // The client tells of a departure by its status callback too; asking it now keeps
        // the model right whichever comes first.
        onDeviceStatusChanged();
        if (!isPresent())
            return;
    }
    if (silent) {
        // Nothing read while it is silent tells what it has now: a write may land late.
        setConnection(eConnection::eNotResponding);
        forgetAll();
        return;
    }
    // Values are taken only when no transfer was silent. Failed and stalled transfers make their
    // element unknown.
    for (const auto& c : result.channels) {
        if (SettingElement* e = element(result.setting, c.channel, eSettingKind::eInputMode))
            takeRead(*e, c.inputModeResult, c.inputMode, c.stale);
        if (SettingElement* e = element(result.setting, c.channel, eSettingKind::eDirectThru))
            takeRead(*e, c.directThruResult, c.directThru ? 1 : 0, c.stale);
    }
    // A poll with no eOk at all leaves the connection state as it was.
    if (answered)
        setConnection(eConnection::eConnected);
}

void DeviceSettings::takeRead(SettingElement& e, eResult result, int value, bool stale)
{
    if (result == eResult::eOk) {
        // A good read re-arms the one-time stderr message for a later bad answer.
        e.m_invalidReported = false;
        // Older than a write the user made since: that write tells, not this read.
        if (!stale && !e.isPending())
            e.setKnown(true, value);
        return;
    }
    // eGone, eAccessDenied and silence are handled for the whole poll in onPollResult, not per
    // element.
    if (result != eResult::eFailed && result != eResult::eStall)
        return;
    e.setKnown(false, 0);
    if (!e.m_invalidReported) {
        e.m_invalidReported = true;
        std::fprintf(
            stderr,
            "corvid-deck: the interface gave no valid answer for %s; it shows as unknown until a read succeeds\n",
            e.describe().c_str());
    }
}

// ---- Writes ---------------------------------------------------------------------------------

bool DeviceSettings::setInputMode(eSetting configuration, unsigned char channel, eInputMode mode)
{
    SettingElement* e = element(configuration, channel, eSettingKind::eInputMode);
    return e != nullptr && write(*e, mode, false);
}

bool DeviceSettings::setDirectThru(eSetting configuration, unsigned char channel, bool on)
{
    SettingElement* e = element(configuration, channel, eSettingKind::eDirectThru);
    return e != nullptr && write(*e, on ? 1 : 0, false);
}

bool DeviceSettings::setValue(SettingElement& e, int value)
{
    return write(e, value, false);
}

bool DeviceSettings::write(SettingElement& e, int value, bool restore)
{
    // Nothing is queued without an interface, and the caller gets false.
    if (!isPresent() || m_pDevice == nullptr)
        return false;
    const std::size_t i = indexOf(e.configuration(), e.channel(), e.kind());
    // A write-back stays marked as restoring until its answer arrives, which drain checks. A user
    // write to the startup configuration during an edit marks the element changed, so abandoning
    // the edit writes it back. Writes to the current configuration are not remembered.
    if (restore) {
        m_remembered[i].restoring = true;
    } else if (m_bEditing && e.configuration() == eSettingStartup) {
        m_remembered[i].changed = true;
    }
    // Keeps the last known value but adds a write in flight with its value, so takeRead ignores
    // polls for this element until the write settles.
    e.assign(e.isKnown(), e.value(), e.m_writesInFlight + 1, value);
    // Captures the element by reference. It lives in m_elements, which lasts as long as this
    // object.
    auto done = [this, &e, value, restore](eResult r) { onWriteDone(e, value, restore, r); };
    // Any input-mode value other than eInputModePhono is sent as line.
    if (e.kind() == eSettingKind::eInputMode)
        m_pDevice->setInputModeAsync(e.configuration(), e.channel(),
                                     value == eInputModePhono ? eInputModePhono : eInputModeLine, std::move(done),
                                     m_token);
    else
        m_pDevice->setDirectThruAsync(e.configuration(), e.channel(), value != 0, std::move(done), m_token);
    return true;
}

void DeviceSettings::onWriteDone(SettingElement& e, int value, bool restore, eResult result)
{
    // Floored at zero. With two writes in flight, the element stays pending, keeping the later
    // pending value, until the last one answers.
    const unsigned int writes = e.m_writesInFlight > 0 ? e.m_writesInFlight - 1 : 0;
    const std::size_t i = indexOf(e.configuration(), e.channel(), e.kind());
    if (restore)
        m_remembered[i].restoring = false;
    if (result == eResult::eOk) {
        // A confirmed write makes its value known without waiting for a poll.
        e.assign(true, value, writes, e.m_pendingValue);
        return;
    }
    // The interface may have carried it out all the same: only a read can tell.
    e.assign(false, 0, writes, e.m_pendingValue);
    // Silence on a write voids the whole model just as a silent poll does.
    if (isSilence(result) && isPresent()) {
        setConnection(eConnection::eNotResponding);
        forgetAll();
    }
    if (!restore) {
        // A departure is reported through the connection state, not as a failed write.
        if (result != eResult::eGone)
            m_events.emit(eEvent::eWriteFailed);
        return;
    }
    if (result == eResult::eGone) {
        // It left before the write-back: do it when it returns.
        m_remembered[i].changed = true;
        // The element is marked changed again, so queueRestores picks it up on return.
        m_bRestoreOnReturn = true;
        return;
    }
    // Any other failure of a write-back is reported and not retried.
    reportUnrestored(e, "the interface did not take it");
    m_events.emit(eEvent::eRestoreFailed);
}

bool DeviceSettings::storeStartup()
{
    // One store at a time. A second call while the first is pending returns false and queues
    // nothing.
    if (!isPresent() || m_pDevice == nullptr || m_bStoring)
        return false;
    m_bStoring = true;
    m_pDevice->writeSettingsToFlashMemoryAsync(
        [this](eResult r) {
            m_bStoring = false;
            if (r != eResult::eOk) {
                // Still editing: the user may try again or cancel.
                m_events.emit(eEvent::eStoreFailed);
                return;
            }
            // What was written is kept now: nothing left to take back.
            m_bEditing = false;
            m_bRestoreWhenRemembered = false;
            m_remembered = {};
            m_events.emit(eEvent::eStored);
        },
        m_token);
    return true;
}

// ---- The startup edit -------------------------------------------------------------------------

void DeviceSettings::beginStartupEdit()
{
    // A second begin while editing keeps the first edit's remembered values.
    if (m_bEditing)
        return;
    m_bEditing = true;
    // Starting an edit drops any write-back still owed from an earlier abandoned edit.
    m_bRestoreOnReturn = false;
    m_bRestoreWhenRemembered = false;
    for (const SettingElement& e : m_elements) {
        if (e.configuration() != eSettingStartup)
            continue;
        tRemembered& r = m_remembered[indexOf(e.configuration(), e.channel(), e.kind())];
        r = {};
        // Taken from the model for now. Pending or unknown elements have no remembered value until
        // the remembering poll answers.
        if (e.isKnown() && !e.isPending())
            r.value = e.value();
    }
    if (!isPresent() || m_pDevice == nullptr)
        return;
    // Queued before any write of the edit can be, so it reads the values from before it,
    // also those that changed behind the program's back since the last poll.
    m_bRememberInFlight = true;
    queuePoll(eSettingStartup, true);
}

void DeviceSettings::onRemembered(const tPollResult& result)
{
    m_bRememberInFlight = false;
    for (const auto& c : result.channels) {
        const std::pair<eSettingKind, std::pair<eResult, int>> reads[] = {
            {eSettingKind::eInputMode, {c.inputModeResult, int(c.inputMode)}},
            {eSettingKind::eDirectThru, {c.directThruResult, c.directThru ? 1 : 0}}};
        for (const auto& [kind, read] : reads)
            // Stale or not, the read reached the interface before the edit's writes.
            if (read.first == eResult::eOk && element(eSettingStartup, c.channel, kind) != nullptr)
                m_remembered[indexOf(eSettingStartup, c.channel, kind)].value = read.second;
    }
    // An abandon that came while this poll was pending queues its write-backs now that the values
    // from before the edit are known.
    if (m_bRestoreWhenRemembered) {
        m_bRestoreWhenRemembered = false;
        queueRestores();
    }
}

void DeviceSettings::abandonStartupEdit()
{
    if (!m_bEditing)
        return;
    m_bEditing = false;
    // Without an interface, the write-backs wait for the same interface to return.
    if (!isPresent()) {
        for (const tRemembered& r : m_remembered)
            m_bRestoreOnReturn = m_bRestoreOnReturn || r.changed;
        return;
    }
    // Write-backs need the values from before the edit, so they wait for the remembering poll when
    // it has not answered yet.
    if (m_bRememberInFlight)
        m_bRestoreWhenRemembered = true;
    else
        queueRestores();
}

void DeviceSettings::queueRestores()
{
    if (!isPresent()) {
        for (const tRemembered& r : m_remembered)
            m_bRestoreOnReturn = m_bRestoreOnReturn || r.changed;
        return;
    }
    for (SettingElement& e : m_elements) {
        if (e.configuration() != eSettingStartup)
            continue;
        tRemembered& r = m_remembered[indexOf(e.configuration(), e.channel(), e.kind())];
        if (!r.changed)
            continue;
        r.changed = false;
        // With no value from before the edit there is nothing to write back, so the element is
        // reported instead.
        if (!r.value) {
            reportUnrestored(e, "its value before the edit could not be read");
            m_events.emit(eEvent::eRestoreFailed);
            continue;
        }
        // Changed and changed back: nothing to undo.
        if (e.isKnown() && !e.isPending() && e.value() == *r.value)
            continue;
        // Example: the remembered value is phono, the user set line, and the model now holds line
        // with nothing pending, so a restore write of phono is queued.
        write(e, *r.value, true);
    }
}

void DeviceSettings::reportUnrestored(const SettingElement& e, const char* why) const
{
    const tRemembered& r = m_remembered[indexOf(e.configuration(), e.channel(), e.kind())];
    // Names the value that was meant to be written back, when one was remembered.
    if (r.value)
        std::fprintf(stderr, "corvid-deck: could not write back %s (%s) after the abandoned edit: %s\n",
                     e.describe().c_str(), valueWord(e.kind(), *r.value), why);
    else
        std::fprintf(stderr, "corvid-deck: could not write back %s after the abandoned edit: %s\n",
                     e.describe().c_str(), why);
}

// ---- Quitting ----------------------------------------------------------------------------------

bool DeviceSettings::drain(std::chrono::milliseconds bound)
{
    // Answers already in from the last transfer are delivered from the loop too.
    MainLoop::runUntil([this] { return m_pDevice == nullptr || !m_pDevice->hasPending(); }, bound);
    for (const SettingElement& e : m_elements) {
        const tRemembered& r = m_remembered[indexOf(e.configuration(), e.channel(), e.kind())];
        if (e.configuration() != eSettingStartup)
            continue;
        // A write-back still marked restoring got no answer within the bound. A changed value
        // whose write-back is still owed (on return, after the remembering poll, or because the
        // edit is still open) is reported as not written back.
        if (r.restoring)
            reportUnrestored(e, "the interface did not answer in time");
        else if (r.changed && (m_bRestoreOnReturn || m_bRestoreWhenRemembered || m_bEditing))
            reportUnrestored(e, isPresent() ? "the edit was still open" : "the interface is not connected");
    }
    // True when every queued request was answered within the bound.
    return m_pDevice == nullptr || !m_pDevice->hasPending();
}

} // namespace KV::DRV::AudioClient
