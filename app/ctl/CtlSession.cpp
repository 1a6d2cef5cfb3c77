/*
 * Runs one parsed tCtlCommand against a Corvid Deck and maps the outcome to an eExit status. run()
 * answers list by its own discovery, checks a load file before anything is opened, and otherwise
 * connect() builds the Device client and the Settings model over it. Each command then queues
 * reads or writes on the model, lets waitForAnswers drain the answers, and judges the result in a
 * fixed order: the events it subscribed to, then the connection state, then the confirmed element
 * values. Results go through printResult as a table or JSON; errors go through fail as one stderr
 * line.
 */
#include "app/ctl/CtlSession.h"

#include "hdl2/src/USBDeviceDB.h"
#include "hdl2/src/USBDeviceFactory.h"

#include <glib-unix.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace KV::Ctl {

namespace {

using DRV::AudioClient::DeviceSettings;
using eEvent = DeviceSettings::eEvent;
using DRV::AudioClient::eInputModePhono;
using DRV::AudioClient::eSetting;
using DRV::AudioClient::eSettingCurrent;
using DRV::AudioClient::eSettingKind;
using DRV::AudioClient::eSettingStartup;
using DRV::AudioClient::SettingElement;
using DRV::AudioClient::SettingsFile;
using DRV::AudioClient::tConfigurationValues;
using Json = nlohmann::ordered_json;

// Only prints; the caller picks and returns the exit status.
void fail(const std::string& message)
{
    std::fprintf(stderr, "corvid-deck-ctl: %s\n", message.c_str());
}

// The release number is binary-coded decimal, so printing both bytes in hex shows the digits:
// 0x0123 gives "1.23".
std::string firmwareText(unsigned short bcd)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X.%02X", static_cast<unsigned>(bcd >> 8), static_cast<unsigned>(bcd & 0xFF));
    return text;
}

// Any value other than startup is named current.
const char* configurationName(eSetting configuration)
{
    return configuration == eSettingStartup ? "startup" : "current";
}

const char* settingName(eSettingKind kind)
{
    return kind == eSettingKind::eInputMode ? "input" : "thru";
}

// For input mode every value other than phono reads as line; for thru every nonzero value reads as
// on.
std::string valueText(eSettingKind kind, int value)
{
    if (kind == eSettingKind::eInputMode)
        return value == eInputModePhono ? "phono" : "line";
    return value != 0 ? "on" : "off";
}

// Thru goes out as a JSON boolean, input mode as a string.
Json valueJson(eSettingKind kind, int value)
{
    if (kind == eSettingKind::eInputMode)
        return value == eInputModePhono ? "phono" : "line";
    return value != 0;
}

// Keyed by channel number as text, in the order of values.channels, which ordered_json keeps: a
// channel 3 entry becomes "3": {"input": "phono", "thru": false}.
Json configurationJson(const tConfigurationValues& values)
{
    Json out = Json::object();
    for (const auto& c : values.channels)
        out[std::to_string(c.channel)] = {{"input", c.inputMode == eInputModePhono ? "phono" : "line"},
                                          {"thru", c.directThru}};
    return out;
}

// "current 3  input phono": one change or one confirmed value, for people.
std::string changeLine(const SettingElement& e, int value)
{
    // %-5s pads the setting name, so "thru " lines up with "input" in the next column.
    char line[64];
    std::snprintf(line, sizeof line, "%s %u  %-5s %s", configurationName(e.configuration()), unsigned(e.channel()),
                  settingName(e.kind()), valueText(e.kind(), value).c_str());
    return line;
}

Json changeJson(const SettingElement& e, int value)
{
    return {{"configuration", configurationName(e.configuration())},
            {"channel", e.channel()},
            {"setting", settingName(e.kind())},
            {"value", valueJson(e.kind(), value)}};
}

// The rows of one configuration for people.
std::string configurationRows(eSetting configuration, const tConfigurationValues& values)
{
    std::string out;
    for (const auto& c : values.channels) {
        // Each row starts with 11 characters ("current 3  " or "startup 3  "), exactly the indent
        // of kTableHeader, so "phono" falls under "input" and the on/off word, 2 spaces after the
        // 5-wide mode, falls under "thru".
        char line[64];
        std::snprintf(line, sizeof line, "%s %u  %-5s  %s\n", configurationName(configuration), unsigned(c.channel),
                      c.inputMode == eInputModePhono ? "phono" : "line", c.directThru ? "on" : "off");
        out += line;
    }
    return out;
}

constexpr const char* kTableHeader = "           input  thru\n";

} // namespace

CtlSession::CtlSession(const tCtlCommand& command) : m_command(command) {}

// Disconnect first, then release the model before the client it points into; last, dispatch at
// most 100 pending main-loop events without blocking, stopping as soon as an iteration dispatches
// nothing.
CtlSession::~CtlSession()
{
    // The model first: its requests answer into nothing once it is gone; then the client,
    // whose pending requests are cancelled (a transfer in flight is discarded by libusb).
    if (m_device != nullptr)
        m_device->disconnect();
    m_settings.reset();
    m_device.reset();
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

int CtlSession::run()
{
    using eVerb = tCtlCommand::eVerb;
    // list enumerates interfaces itself and needs neither the model nor a connection.
    if (m_command.verb == eVerb::eList)
        return runList();
    // A settings file is judged before the interface is even opened: a refused file writes
    // nothing.
    std::optional<tConfigurationValues> fileValues;
    if (m_command.verb == eVerb::eLoad) {
        std::string error;
        fileValues = SettingsFile::load(m_command.file, error);
        if (!fileValues) {
            fail(error + "; nothing was written to the interface");
            return eExitUsage;
        }
    }
    if (const int status = connect(); status != eExitOk)
        return status;
    switch (m_command.verb) {
    case eVerb::eGet:
        return runGet();
    case eVerb::eSet:
        return runSet();
    case eVerb::eStore:
        return runStore();
    case eVerb::eSave:
        return runSave();
    case eVerb::eLoad:
        // fileValues is always set here: the load branch above returned when the file was refused.
        m_fileValues = *fileValues;
        return runLoad();
    case eVerb::eWatch:
        return runWatch();
    default:
        return eExitUsage;
    }
}

int CtlSession::connect()
{
    // The serial has to be required before connect(), which already finds the interfaces that are
    // plugged in.
    m_device = std::make_unique<DRV::AudioClient::Device>();
    if (!m_command.serial.empty())
        m_device->requireSerialNumber(m_command.serial);
    // The model holds the client's raw pointer, so m_device must outlive m_settings, as the
    // destructor's order ensures.
    m_settings = std::make_unique<Settings>(m_device.get());
    // Interfaces already plugged in are found inside connect(); later arrivals and departures
    // come from the main loop (only watch runs long enough to see them).
    m_device->connect([this] { m_settings->onDeviceStatusChanged(); });
    // Called once directly so that the model reflects the state connect() left before any command
    // queues a request.
    m_settings->onDeviceStatusChanged();
    if (m_device->isConnected())
        return eExitOk;
    if (m_device->isAccessDenied()) {
        // The client has said on stderr which rule to install; the status is what scripts test.
        return eExitNoAccess;
    }
    fail(m_command.serial.empty() ? "no Corvid Deck found"
                                  : "no Corvid Deck with serial " + m_command.serial + " found");
    return eExitNoInterface;
}

int CtlSession::waitForAnswers(bool report)
{
    // `report` chooses whether a lost connection is printed; the writing commands pass false to
    // check their own events first.
    m_settings->drain(kAnswerBound);
    return connectionStatus(report);
}

// An interface that went away or may no longer be opened both count as gone (2); one that does not
// answer is a device error (4); any other state is 0.
int CtlSession::connectionStatus(bool report) const
{
    switch (m_settings->connection()) {
    case Settings::eConnection::eAbsent:
    case Settings::eConnection::eAccessDenied:
        if (report)
            fail("the Corvid Deck went away");
        return eExitNoInterface;
    case Settings::eConnection::eNotResponding:
        if (report)
            fail("the Corvid Deck does not answer");
        return eExitDevice;
    default:
        return eExitOk;
    }
}

// An empty `configuration` means both: the reads for both are queued before the one wait, and the
// current configuration is checked before the startup one.
int CtlSession::readAndWait(std::optional<eSetting> configuration)
{
    for (const eSetting c : {eSettingCurrent, eSettingStartup})
        if (!configuration || *configuration == c)
            m_settings->read(c);
    if (const int status = waitForAnswers(true); status != eExitOk)
        return status;
    for (const eSetting c : {eSettingCurrent, eSettingStartup})
        if ((!configuration || *configuration == c) && !confirmed(c))
            return notConfirmed(c);
    return eExitOk;
}

// Walks the channels of a default tConfigurationValues, so the channel list comes from that type;
// one missing or unknown element makes the whole configuration unconfirmed.
std::optional<tConfigurationValues> CtlSession::confirmed(eSetting configuration) const
{
    tConfigurationValues values;
    for (auto& c : values.channels) {
        const SettingElement* input = m_settings->element(configuration, c.channel, eSettingKind::eInputMode);
        const SettingElement* thru = m_settings->element(configuration, c.channel, eSettingKind::eDirectThru);
        if (input == nullptr || thru == nullptr || !input->isKnown() || !thru->isKnown())
            return std::nullopt;
        c.inputMode = input->value() == eInputModePhono ? eInputModePhono : DRV::AudioClient::eInputModeLine;
        c.directThru = thru->value() != 0;
    }
    return values;
}

int CtlSession::notConfirmed(eSetting configuration) const
{
    fail(std::string("the Corvid Deck gave no valid answer for the ") + configurationName(configuration) +
         " configuration");
    return eExitDevice;
}

void CtlSession::printResult(const std::string& text) const
{
    // --quiet drops results only; fail() still writes errors.
    if (m_command.quiet)
        return;
    std::fputs(text.c_str(), stdout);
    // Flushed each time, so watch lines reach a pipe as they happen instead of when the buffer
    // fills.
    std::fflush(stdout);
}

void CtlSession::printConfiguration(eSetting configuration, const tConfigurationValues& values, const char* file) const
{
    if (m_command.json) {
        Json out = Json::object();
        // The file name appears only in the JSON form; the table ignores it.
        if (file != nullptr)
            out["file"] = file;
        out["configuration"] = configurationName(configuration);
        out["values"] = configurationJson(values);
        printResult(out.dump() + "\n");
        return;
    }
    printResult(std::string(kTableHeader) + configurationRows(configuration, values));
}

// ---- the commands ------------------------------------------------------------------------

int CtlSession::runList()
{
    // Without access the serial stays empty and the table shows "?".
    struct tFound
    {
        std::string serial;
        std::string firmware;
        bool access = false;
    };
    std::vector<tFound> found;
    const HDL2::USBDeviceFilter& filter = HDL2::USBDeviceDB::CorvidDeck;
    HDL2::USBDeviceFactory factory;
    // Each interface is opened while discovery reports it, long enough to read its serial.
    factory.setCallbacks(
        [&](const HDL2::USBDeviceOSHandle& handle, const HDL2::USBDeviceFilter&) {
            tFound f;
            std::unique_ptr<HDL2::USBDevice> device = HDL2::USBDeviceDB::createDeviceFor(filter);
            // An interface that opens yields its serial and firmware; one that does not still
            // yields its firmware, read from the OS handle without opening it.
            if (device != nullptr && device->connect(handle)) {
                const HDL2::USBDeviceInfo& info = device->getDeviceInfo();
                f.serial = info.serialNumber.toUTF8();
                f.firmware = firmwareText(info.releaseNumber);
                f.access = true;
                device->disconnect();
            } else {
                HDL2::USBDeviceInfo info;
                HDL2::USBDevice::getDeviceInfoForOSHandle(handle, info, false);
                f.firmware = firmwareText(info.releaseNumber);
            }
            // With --serial, an opened interface with another serial is dropped, while an unopened
            // one is kept because it might be the one asked for.
            if (m_command.serial.empty() || (f.access && f.serial == m_command.serial) || !f.access)
                found.push_back(std::move(f));
        },
        {});
    // Discovery and its callbacks run inside init, so `found` is complete when it returns, and the
    // factory is closed at once.
    factory.initWithDeviceFilter(filter, false);
    factory.deInit();
    // Unopened interfaces have an empty serial and so sort first.
    std::sort(found.begin(), found.end(), [](const tFound& a, const tFound& b) { return a.serial < b.serial; });
    // With --serial an interface that cannot be opened might be the one: it stays listed.
    const bool any = std::any_of(found.begin(), found.end(), [&](const tFound& f) {
        return !f.access || m_command.serial.empty() || f.serial == m_command.serial;
    });
    // JSON always prints the array, even "[]", and still exits 2 when nothing counts as found; the
    // table is printed only when something was found.
    if (m_command.json) {
        Json out = Json::array();
        for (const tFound& f : found)
            out.push_back({{"serial", f.access ? Json(f.serial) : Json(nullptr)},
                           {"firmware", f.firmware},
                           {"access", f.access ? "ok" : "denied"}});
        printResult(out.dump() + "\n");
    } else if (!found.empty()) {
        std::string text = "serial            firmware  access\n";
        for (const tFound& f : found) {
            char line[160];
            std::snprintf(line, sizeof line, "%-16s  %-8s  %s\n", f.access ? f.serial.c_str() : "?", f.firmware.c_str(),
                          f.access ? "ok" : "denied (install the udev rule: make install-udev)");
            text += line;
        }
        printResult(text);
    }
    if (!any) {
        fail(m_command.serial.empty() ? "no Corvid Deck found"
                                      : "no Corvid Deck with serial " + m_command.serial + " found");
        return eExitNoInterface;
    }
    return eExitOk;
}

int CtlSession::runGet()
{
    if (const int status = readAndWait(std::nullopt); status != eExitOk)
        return status;
    const HDL2::USBDeviceInfo* info = m_settings->deviceInfo();
    const std::string serial = info != nullptr ? info->serialNumber.toUTF8() : "";
    const std::string firmware = info != nullptr ? firmwareText(info->releaseNumber) : "";
    // readAndWait succeeded for both configurations, so both values are present here.
    const tConfigurationValues current = *confirmed(eSettingCurrent);
    const tConfigurationValues startup = *confirmed(eSettingStartup);
    if (m_command.json) {
        const Json out = {{"serial", serial},
                          {"firmware", firmware},
                          {"current", configurationJson(current)},
                          {"startup", configurationJson(startup)}};
        printResult(out.dump() + "\n");
        return eExitOk;
    }
    printResult("serial    " + serial + "\nfirmware  " + firmware + "\n\n" + kTableHeader +
                configurationRows(eSettingCurrent, current) + configurationRows(eSettingStartup, startup));
    return eExitOk;
}

int CtlSession::runSet()
{
    const eSetting configuration = m_command.configuration();
    SettingElement* e = m_settings->element(configuration, m_command.channel, m_command.kind);
    bool refused = false;
    // `events` keeps the subscription for the whole function; any eWriteFailed during the wait
    // sets `refused`, and nothing resets it.
    const auto events = m_settings->onEvent([&](eEvent event) { refused = refused || event == eEvent::eWriteFailed; });
    // A missing element or a write the model will not queue both mean no connection: exit 2 before
    // anything is sent.
    if (e == nullptr || !m_settings->setValue(*e, m_command.value)) {
        fail("the Corvid Deck is not connected");
        return eExitNoInterface;
    }
    // Queued behind the write, so it reads what the write left.
    m_settings->read(configuration);
    // A refused write is the one message; otherwise say why nothing came back.
    waitForAnswers(false);
    if (refused) {
        fail("the Corvid Deck did not take the write to " + e->describe() + "; it is unknown until read again");
        return eExitDevice;
    }
    if (const int status = connectionStatus(true); status != eExitOk)
        return status;
    if (!e->isKnown())
        return notConfirmed(configuration);
    // The readback must equal the request: writing phono and reading back line ends with exit 4.
    if (e->value() != m_command.value) {
        fail("the Corvid Deck reports " + valueText(e->kind(), e->value()) + " for " + e->describe() +
             " after the write");
        return eExitDevice;
    }
    printResult(m_command.json ? changeJson(*e, e->value()).dump() + "\n" : changeLine(*e, e->value()) + "\n");
    return eExitOk;
}

int CtlSession::runStore()
{
    // Holds the last store event seen; if no answer arrives it stays empty, which also counts as a
    // failed store below.
    std::optional<eEvent> outcome;
    const auto events = m_settings->onEvent([&](eEvent event) {
        if (event == eEvent::eStored || event == eEvent::eStoreFailed)
            outcome = event;
    });
    if (!m_settings->storeStartup()) {
        fail("the Corvid Deck is not connected");
        return eExitNoInterface;
    }
    // Read after the store, so the printed startup configuration is what the interface reports
    // afterwards.
    m_settings->read(eSettingStartup);
    waitForAnswers(false);
    if (outcome != eEvent::eStored) {
        fail("the Corvid Deck did not store its startup configuration");
        return eExitDevice;
    }
    if (const int status = connectionStatus(true); status != eExitOk)
        return status;
    const std::optional<tConfigurationValues> startup = confirmed(eSettingStartup);
    if (!startup)
        return notConfirmed(eSettingStartup);
    printConfiguration(eSettingStartup, *startup, nullptr);
    return eExitOk;
}

int CtlSession::runSave()
{
    const eSetting configuration = m_command.configuration();
    if (const int status = readAndWait(configuration); status != eExitOk)
        return status;
    const tConfigurationValues values = *confirmed(configuration);
    std::string error;
    if (!SettingsFile::save(m_command.file, values, error)) {
        fail(error);
        return eExitUsage;
    }
    printConfiguration(configuration, values, m_command.file.c_str());
    return eExitOk;
}

int CtlSession::runLoad()
{
    const eSetting configuration = m_command.configuration();
    bool refused = false;
    std::optional<eEvent> stored;
    const auto events = m_settings->onEvent([&](eEvent event) {
        refused = refused || event == eEvent::eWriteFailed;
        if (event == eEvent::eStored || event == eEvent::eStoreFailed)
            stored = event;
    });
    // Every value of the file is queued before a single read, so one wait covers all writes and
    // the readback.
    for (const auto& c : m_fileValues.channels) {
        m_settings->setInputMode(configuration, c.channel, c.inputMode);
        m_settings->setDirectThru(configuration, c.channel, c.directThru);
    }
    m_settings->read(configuration);
    waitForAnswers(false);
    if (refused) {
        fail(std::string("the Corvid Deck did not take every value of the file; the ") +
             configurationName(configuration) + " configuration is unknown until read again" +
             (m_command.store ? ", and nothing was stored" : ""));
        return eExitDevice;
    }
    if (const int status = connectionStatus(true); status != eExitOk)
        return status;
    std::optional<tConfigurationValues> values = confirmed(configuration);
    if (!values)
        return notConfirmed(configuration);
    // The whole configuration must equal the file, not just each write being accepted.
    if (!(*values == m_fileValues)) {
        fail(std::string("the Corvid Deck's ") + configurationName(configuration) +
             " configuration differs from the file after the writes" + (m_command.store ? "; nothing was stored" : ""));
        return eExitDevice;
    }
    // Stored only once every value is confirmed, so a half-applied file never reaches the
    // flash.
    if (m_command.store) {
        // The return value is not checked: if nothing is queued, `stored` stays empty and the
        // check below fails.
        m_settings->storeStartup();
        m_settings->read(eSettingStartup);
        waitForAnswers(false);
        if (stored != eEvent::eStored) {
            fail("the Corvid Deck took the file but did not store it to flash");
            return eExitDevice;
        }
        if (const int status = connectionStatus(true); status != eExitOk)
            return status;
        // Replaced with the startup configuration as read after the store, which is what gets
        // printed.
        values = confirmed(eSettingStartup);
        if (!values)
            return notConfirmed(eSettingStartup);
    }
    printConfiguration(configuration, *values, m_command.file.c_str());
    return eExitOk;
}

int CtlSession::runWatch()
{
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const auto quit = [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        // G_SOURCE_CONTINUE keeps the signal sources alive until the explicit g_source_remove
        // calls after the loop.
        return G_SOURCE_CONTINUE;
    };
    const guint sigint = g_unix_signal_add(SIGINT, quit, loop);
    const guint sigterm = g_unix_signal_add(SIGTERM, quit, loop);

    // The last confirmed value per element: the first one is where watching starts, and a
    // value that turns unknown and back to the same is no change.
    struct tWatched
    {
        SettingElement* element = nullptr;
        std::optional<int> last;
    };
    // The vector is filled completely before any listener captures &w, so no later reallocation
    // can move an element a listener refers to.
    std::vector<tWatched> watched;
    for (const eSetting c : {eSettingCurrent, eSettingStartup})
        for (const unsigned char channel : DeviceSettings::kChannels)
            for (const eSettingKind kind : {eSettingKind::eInputMode, eSettingKind::eDirectThru})
                watched.push_back({m_settings->element(c, channel, kind), std::nullopt});
    std::vector<DRV::AudioClient::Signal<>::Connection> listeners;
    for (tWatched& w : watched)
        listeners.push_back(w.element->listen([this, &w] {
            const SettingElement& e = *w.element;
            if (!e.isKnown())
                return;
            // The first known value only sets the starting point; a change is printed only when a
            // known value differs from the previous known one.
            if (w.last && *w.last != e.value())
                printResult(m_command.json ? changeJson(e, e.value()).dump() + "\n" : changeLine(e, e.value()) + "\n");
            w.last = e.value();
        }));
    Settings::eConnection shown = m_settings->connection();
    const auto connection = m_settings->onConnectionChanged([&] {
        const Settings::eConnection now = m_settings->connection();
        if (now == shown)
            return;
        shown = now;
        // Only changes of state are reported, and a return to connected prints nothing.
        if (now == Settings::eConnection::eNotResponding)
            fail("the Corvid Deck does not answer; watching on");
        else if (now == Settings::eConnection::eAbsent)
            fail("the Corvid Deck went away; watching on until it returns");
        else if (now == Settings::eConnection::eAccessDenied)
            fail("the Corvid Deck is back but may not be opened; watching on");
    });
    m_settings->watch(eSettingCurrent, true);
    m_settings->watch(eSettingStartup, true);
    // Polled at once so each element gets its starting value before the loop waits for changes.
    m_settings->pollNow();
    g_main_loop_run(loop);
    m_settings->watch(eSettingCurrent, false);
    m_settings->watch(eSettingStartup, false);
    g_source_remove(sigint);
    g_source_remove(sigterm);
    g_main_loop_unref(loop);
    // watch ends only by SIGINT or SIGTERM, and both give status 0.
    return eExitOk;
}

} // namespace KV::Ctl
