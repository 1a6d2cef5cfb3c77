// The real corvid-deck-ctl program on the emulated bus: each command line is checked at the
// firmware emulator's transfer log (what reached the interface) and at its output (JSON
// parsed) and exit status. The test process owns the bus; the program inherits umockdev's
// preload library and finds the testbed through UMOCKDEV_DIR, as under corvid-deck-sim.

#include "tests/hdl2/EmulatedBusFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include "drv/audioclient/AudioClientDevice.h"
#include "drv/audioclient/DeviceSettings.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace KV::Ctl::Test {
namespace {

using namespace std::chrono_literals;
using Firmware = Emulator::FirmwareEmulator;
using Json = nlohmann::json;
using KV::Test::ChildProcess;
using KV::Test::SpawnOptions;

// Exit status and the two streams of one run of the tool, kept apart so a test can demand an empty
// stderr.
struct tRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// channels[0] is channel 3 and channels[1] channel 5, matching the JSON keys below; each pair is
// the input mode, then direct thru.
Firmware::tConfiguration configuration(std::uint8_t input3, bool thru3, std::uint8_t input5, bool thru5)
{
    Firmware::tConfiguration c;
    c.channels[0] = {input3, thru3};
    c.channels[1] = {input5, thru5};
    return c;
}

// The JSON the tool prints for a configuration, written out by hand.
Json configurationJson(const Firmware::tConfiguration& c)
{
    // Input mode 1 prints as phono, any other value as line.
    const auto channel = [](const Firmware::tChannelConfig& ch) {
        return Json{{"input", ch.inputMode == 1 ? "phono" : "line"}, {"thru", ch.directThru}};
    };
    return Json{{"3", channel(c.channels[0])}, {"5", channel(c.channels[1])}};
}

// Counts newline characters, so a last line without one is not counted; a one-line message ends in
// a newline.
std::size_t lineCount(const std::string& text)
{
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

class CtlProcess : public HDL2::Test::EmulatedBusFixture
{
protected:
    void SetUp() override
    {
        EmulatedBusFixture::SetUp();
        // After a fatal failure in the base set-up, no interface is added and m_deck stays 0.
        if (HasFatalFailure())
            return;
        // Every test starts with this one interface on the bus.
        m_deck = bus().addDevice();
    }

    Firmware& deck() { return firmware(m_deck); }

    // Starts the program; withoutRights: as a user whom file modes bind (root loses its
    // override of them), to meet a device node without access.
    std::unique_ptr<ChildProcess> start(std::vector<std::string> args, bool withoutRights = false)
    {
        SpawnOptions options;
        options.out = m_folder.file("out");
        options.err = m_folder.file("err");
        // Points the child at this process's testbed.
        options.environment.add("UMOCKDEV_DIR=" + bus().rootDir());
        // A sanitizer build of the tool must accept the preload library coming first.
        options.environment.append("ASAN_OPTIONS", "verify_asan_link_order=0");
        std::string program = KV_CTL_EXECUTABLE;
        // Only root needs this: setpriv drops dac_override, dac_read_search and fowner from the
        // bounding set, so file modes bind the child; any other user is bound by them anyway.
        if (withoutRights && ::geteuid() == 0) {
            // The tool and its arguments follow "--", so setpriv does not read them as its own
            // options.
            args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search,-fowner", "--", program});
            program = "/usr/bin/setpriv";
        }
        return std::make_unique<ChildProcess>(program, std::move(args), std::move(options));
    }

    // Waits for the program's end while this process's main loop runs (a model of the test
    // may be polling meanwhile). The limit only keeps a broken run from hanging.
    int finish(ChildProcess& child)
    {
        int status = -1;
        bool ended = false;
        // waitUntil keeps this process's main loop turning; WNOHANG lets each check return at once
        // while the child still runs.
        Emulator::EmulatedBus::waitUntil(
            [&] {
                int raw = 0;
                if (::waitpid(child.pid(), &raw, WNOHANG) != child.pid())
                    return false;
                ended = true;
                // A child ended by a signal yields -1, so a crash never passes as a clean exit.
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                return true;
            },
            60s);
        // Only after the 60 s passed without an exit: waitExit gets one more second.
        if (!ended)
            status = child.waitExit(1s, 10ms);
        return status;
    }

    tRun run(std::vector<std::string> args, bool withoutRights = false)
    {
        auto child = start(std::move(args), withoutRights);
        tRun r;
        r.status = finish(*child);
        r.out = m_folder.readFile("out");
        r.err = m_folder.readFile("err");
        return r;
    }

    // Bit 0x80 of bmRequestType marks a device-to-host transfer, so only the host-to-device
    // requests, which change the interface, are kept.
    static std::vector<Firmware::tTransfer> writesOf(const std::vector<Firmware::tTransfer>& log)
    {
        std::vector<Firmware::tTransfer> out;
        for (const auto& t : log)
            if ((t.bmRequestType & 0x80) == 0)
                out.push_back(t);
        return out;
    }
    std::vector<Firmware::tTransfer> writes(Emulator::EmulatedBus::tDeviceId id)
    {
        return writesOf(firmware(id).vendorTransferLog());
    }
    std::vector<Firmware::tTransfer> writes() { return writes(m_deck); }

    Emulator::EmulatedBus::tDeviceId m_deck = 0;
    KV::Test::TempFolder m_folder;
};

TEST_F(CtlProcess, EverySetFormSendsItsOneRequestAndReadsBack)
{
    struct tCase
    {
        std::vector<std::string> args;
        unsigned request, wValue, wIndex;
        Json expected;
    };
    // Letters a and b, in either case, name channels 3 and 5; wIndex holds the channel in its low
    // byte and the configuration in its high byte (0 current, 1 startup); request 2 sets the input
    // (wValue 1 for phono), request 1 sets thru (wValue 1 for on). For example set b input phono
    // --startup gives request 2, wValue 1, wIndex 0x0105.
    const tCase cases[] = {
        {{"set", "3", "input", "phono"},
         2,
         1,
         0x0003,
         {{"configuration", "current"}, {"channel", 3}, {"setting", "input"}, {"value", "phono"}}},
        {{"set", "a", "thru", "on"},
         1,
         1,
         0x0003,
         {{"configuration", "current"}, {"channel", 3}, {"setting", "thru"}, {"value", true}}},
        {{"set", "B", "input", "line"},
         2,
         0,
         0x0005,
         {{"configuration", "current"}, {"channel", 5}, {"setting", "input"}, {"value", "line"}}},
        {{"set", "--startup", "5", "thru", "on"},
         1,
         1,
         0x0105,
         {{"configuration", "startup"}, {"channel", 5}, {"setting", "thru"}, {"value", true}}},
        {{"set", "b", "input", "phono", "--startup"},
         2,
         1,
         0x0105,
         {{"configuration", "startup"}, {"channel", 5}, {"setting", "input"}, {"value", "phono"}}},
        {{"--json", "set", "3", "thru", "off", "--startup"},
         1,
         0,
         0x0103,
         {{"configuration", "startup"}, {"channel", 3}, {"setting", "thru"}, {"value", false}}},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.expected.dump());
        // Cleared per case, so the log holds only this run's transfers.
        deck().clearTransferLog();
        std::vector<std::string> args = c.args;
        // --json is put in front unless the case already starts with it, so every case prints
        // JSON.
        if (args.front() != "--json")
            args.insert(args.begin(), "--json");
        const tRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Json::parse(r.out), c.expected);
        EXPECT_EQ(r.err, "");

        const auto log = deck().vendorTransferLog();
        const auto w = writesOf(log);
        // One command sends exactly one write.
        ASSERT_EQ(w.size(), 1u);
        // 0x40 is a vendor request from host to device, carrying no data.
        EXPECT_EQ(w[0].bmRequestType, 0x40);
        EXPECT_EQ(w[0].bRequest, c.request);
        EXPECT_EQ(w[0].wValue, c.wValue);
        EXPECT_EQ(w[0].wIndex, c.wIndex);
        EXPECT_EQ(w[0].wLength, 0);
        // The read-back: the four values of that configuration, after the write.
        ASSERT_EQ(log.size(), 5u);
        // The write comes first; entries 1 to 4 are device-to-host reads (0xC0) of the same
        // configuration, which the high byte of wIndex selects.
        EXPECT_EQ(log.front().bmRequestType, 0x40);
        for (std::size_t i = 1; i < log.size(); ++i) {
            EXPECT_EQ(log[i].bmRequestType, 0xC0);
            EXPECT_EQ(log[i].wIndex >> 8, c.wIndex >> 8);
        }
    }
    // And the emulated interface has what the commands said.
    EXPECT_EQ(deck().current(), configuration(1, true, 0, false));
    EXPECT_EQ(deck().startup(), configuration(0, false, 1, true));
}

TEST_F(CtlProcess, GetReportsBothConfigurationsAsTheInterfaceHasThem)
{
    deck().setCurrent(configuration(1, true, 0, false));
    deck().setStartup(configuration(0, false, 1, true));
    const tRun r = run({"get", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Serial and firmware version come from the emulated interface's identity.
    const Json expected = {{"serial", "VCD-0001-4217"},
                           {"firmware", "1.04"},
                           {"current", configurationJson(deck().current())},
                           {"startup", configurationJson(deck().startup())}};
    EXPECT_EQ(Json::parse(r.out), expected);
    EXPECT_TRUE(writes().empty());
    // Eight reads: four values for each of the two configurations, and no write.
    EXPECT_EQ(deck().vendorTransferLog().size(), 8u);

    // For people: the same values in aligned rows.
    const tRun text = run({"get"});
    ASSERT_EQ(text.status, 0) << text.err;
    // Rows run current before startup, channel 3 before 5, with the input padded so the thru
    // column lines up.
    EXPECT_NE(
        text.out.find("current 3  phono  on\ncurrent 5  line   off\nstartup 3  line   off\nstartup 5  phono  on\n"),
        std::string::npos)
        << text.out;
}

TEST_F(CtlProcess, StoreSendsRequestSixteenOnceAndReportsTheStartupConfiguration)
{
    const auto startup = configuration(1, false, 1, true);
    deck().setStartup(startup);
    const tRun r = run({"--json", "store"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    // Request 16, with wValue and wIndex 0, copies the startup configuration into flash.
    EXPECT_EQ(w[0].bRequest, 16);
    EXPECT_EQ(w[0].wValue, 0);
    EXPECT_EQ(w[0].wIndex, 0);
    // Exactly one flash write, holding the startup values.
    EXPECT_EQ(deck().flashWrites(), 1u);
    EXPECT_EQ(deck().flash(), startup);
    EXPECT_EQ(Json::parse(r.out), (Json{{"configuration", "startup"}, {"values", configurationJson(startup)}}));
}

TEST_F(CtlProcess, SaveThenLoadRoundTripsBothConfigurations)
{
    const auto current = configuration(1, true, 0, false);
    const auto startup = configuration(0, true, 1, true);
    deck().setCurrent(current);
    deck().setStartup(startup);
    const std::string currentFile = m_folder.file("current.corvid");
    const std::string startupFile = m_folder.file("startup.corvid");
    ASSERT_EQ(run({"save", currentFile}).status, 0);
    ASSERT_EQ(run({"save", "--startup", startupFile}).status, 0);
    // Saving only reads from the interface.
    EXPECT_TRUE(writes().empty());

    // Both configurations are changed, so only a working load can bring the saved values back.
    deck().setCurrent(configuration(0, false, 1, true));
    deck().setStartup(configuration(1, false, 0, false));
    deck().clearTransferLog();
    const tRun loaded = run({"--json", "load", currentFile});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(deck().current(), current);
    EXPECT_EQ(Json::parse(loaded.out)["values"], configurationJson(current));
    auto w = writes();
    // Four writes, one per value (two channels, input and thru), all on the current configuration
    // (high byte 0).
    ASSERT_EQ(w.size(), 4u);
    for (const auto& t : w)
        EXPECT_EQ(t.wIndex >> 8, 0);

    deck().clearTransferLog();
    const tRun stored = run({"load", startupFile, "--startup", "--store"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(deck().startup(), startup);
    EXPECT_EQ(deck().flash(), startup);
    w = writes();
    // Four writes to the startup configuration, then the store as the fifth.
    ASSERT_EQ(w.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(w[i].wIndex >> 8, 1);
    // The store comes last, once the file's values were read back.
    EXPECT_EQ(w[4].bRequest, 16);
    // Loading into startup leaves current as the first load set it.
    EXPECT_EQ(deck().current(), current);
}

TEST_F(CtlProcess, WatchReportsChangesMadeBehindItsBack)
{
    auto child = start({"--json", "watch"});
    // Watching starts from what it read first: both configurations.
    ASSERT_TRUE(waitFor([&] { return deck().vendorTransferLog().size() >= 8; }));
    // From all zero, only channel 5 thru changes, which gives exactly one line; the startup change
    // below alters only channel 3 input, giving the second line.
    deck().setCurrent(configuration(0, false, 0, true));
    ASSERT_TRUE(waitFor([&] { return lineCount(m_folder.readFile("out")) >= 1; }));
    deck().setStartup(configuration(1, false, 0, false));
    ASSERT_TRUE(waitFor([&] { return lineCount(m_folder.readFile("out")) >= 2; }));
    ::kill(child->pid(), SIGTERM);
    // watch ends with status 0 on SIGTERM.
    EXPECT_EQ(finish(*child), 0);

    std::vector<Json> lines;
    std::istringstream out(m_folder.readFile("out"));
    // Each output line is one JSON object.
    for (std::string line; std::getline(out, line);)
        lines.push_back(Json::parse(line));
    const std::vector<Json> expected = {
        {{"configuration", "current"}, {"channel", 5}, {"setting", "thru"}, {"value", true}},
        {{"configuration", "startup"}, {"channel", 3}, {"setting", "input"}, {"value", "phono"}}};
    EXPECT_EQ(lines, expected);
    // Watching never writes.
    EXPECT_TRUE(writes().empty());
}

TEST_F(CtlProcess, BadCommandLinesExitOneAndTouchNothing)
{
    // Empty and unknown commands, an unknown option, channel 4, an unknown setting, wrong values,
    // missing or extra words, --startup on store, --store without --startup, save without a file
    // and --serial without a serial.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--frobnicate", "get"},
        {"set", "4", "input", "phono"},
        {"set", "3", "gain", "on"},
        {"set", "3", "input", "loud"},
        {"set", "3", "thru", "phono"},
        {"set", "3", "input"},
        {"set", "3", "input", "phono", "extra"},
        {"get", "extra"},
        {"store", "--startup"},
        {"load", "x.corvid", "--store"},
        {"save"},
        {"--serial"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const tRun r = run(args);
        // Exit 1, nothing on stdout and a one-line message.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    }
    // Every command line is refused before any transfer, so the log stays empty across all cases.
    EXPECT_TRUE(deck().vendorTransferLog().empty());
}

TEST_F(CtlProcess, RefusedSettingsFilesWriteNothing)
{
    const std::string good = "[Corvid Deck Settings]\nFormatVersion=1\nProduct=Corvid Deck\n"
                             "[Channel 3]\nInputMode=phono\nDirectThru=true\n"
                             "[Channel 5]\nInputMode=phono\nDirectThru=true\n";
    struct tCase
    {
        std::string content;
        std::string where; // what the message must name after the file
    };
    const tCase cases[] = {
        {"[Corvid Deck Settings]\nFormatVersion=7\n", ":2: format version 7"},
        {good.substr(0, good.size() - std::string("DirectThru=true\n").size()), ":7: group [Channel 5] has no key"},
        {good + "Volume=11\n", ":10: unknown key Volume"},
        {good + "\xFF\n", ":10: the text is not valid UTF-8"},
        {good + std::string(70000, '#'), ": the file is larger than 64 KiB"},
    };
    int n = 0;
    for (const tCase& c : cases) {
        const std::string name = "bad" + std::to_string(n++) + ".corvid";
        m_folder.writeFile(name, c.content);
        // Each file is tried as a current load and as a startup load with store; both must be
        // refused.
        for (const bool startup : {false, true}) {
            std::vector<std::string> args = {"load", m_folder.file(name)};
            if (startup)
                args.insert(args.end(), {"--startup", "--store"});
            const tRun r = run(args);
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            // Position 0: the message starts with the tool's name, then the file's path, then the
            // expected text.
            EXPECT_EQ(r.err.find("corvid-deck-ctl: " + m_folder.file(name) + c.where), 0u) << r.err;
        }
    }
    const tRun missing = run({"load", m_folder.file("none.corvid")});
    EXPECT_EQ(missing.status, 1);
    // Neither refused nor missing files led to any transfer.
    EXPECT_TRUE(deck().vendorTransferLog().empty());
}

TEST_F(CtlProcess, SerialChoosesTheInterfaceAndListShowsEvery)
{
    // A second interface with its own serial, added after the fixture's one.
    const auto second = bus().addDevice(identityWith(HDL2::kCorvidDeckProductId, "VCD-0002-0001"));
    const tRun set = run({"--serial", "VCD-0002-0001", "set", "5", "thru", "on"});
    ASSERT_EQ(set.status, 0) << set.err;
    // Only the interface chosen by serial receives the write.
    EXPECT_EQ(writes(second).size(), 1u);
    EXPECT_TRUE(deck().vendorTransferLog().empty());
    EXPECT_TRUE(firmware(second).current().channels[1].directThru);

    const tRun absent = run({"--serial", "VCD-9999", "get"});
    // An unknown serial exits 2, as no interface at all does.
    EXPECT_EQ(absent.status, 2);
    EXPECT_EQ(absent.out, "");
    EXPECT_NE(absent.err.find("VCD-9999"), std::string::npos);
    EXPECT_EQ(run({"--serial", "VCD-9999", "list"}).status, 2);

    const tRun list = run({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    // Both interfaces are listed, in the order they were added.
    const Json expected = Json::array({{{"serial", "VCD-0001-4217"}, {"firmware", "1.04"}, {"access", "ok"}},
                                       {{"serial", "VCD-0002-0001"}, {"firmware", "1.04"}, {"access", "ok"}}});
    EXPECT_EQ(Json::parse(list.out), expected);
}

TEST_F(CtlProcess, NoInterfaceExitsTwo)
{
    ASSERT_TRUE(bus().unplug(m_deck));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get"}, {"set", "3", "thru", "on"}, {"store"}, {"watch"}, {"--json", "list"}}) {
        const tRun r = run(args);
        EXPECT_EQ(r.status, 2) << args.front();
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        // list still prints an empty JSON array; the other commands print nothing.
        EXPECT_EQ(r.out, args.back() == "list" ? "[]\n" : "");
    }
}

TEST_F(CtlProcess, DeviceNodeWithoutRightsExitsThreeNamingTheFix)
{
    // The device node's path inside the testbed.
    const std::string node = bus().rootDir() + bus().deviceNode(m_deck);
    ASSERT_EQ(::chmod(node.c_str(), 0), 0) << node;
    // Run without rights, so even root meets the mode 0.
    const tRun r = run({"get"}, true);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    // The one-line message names the install target that sets up device access.
    EXPECT_NE(r.err.find("make install-udev"), std::string::npos) << r.err;

    const tRun list = run({"--json", "list"}, true);
    ASSERT_EQ(list.status, 0) << list.err;
    // list still exits 0: the interface shows with access denied and a null serial, while its
    // firmware version is still reported.
    EXPECT_EQ(Json::parse(list.out), Json::array({{{"serial", nullptr}, {"firmware", "1.04"}, {"access", "denied"}}}));
}

TEST_F(CtlProcess, SilentInterfaceEndsWithFourAndNothingHalfDone)
{
    // The firmware takes each vendor request but answers far too late, as a hung one does;
    // the descriptors still answer, so the tool connects.
    deck().setAnswerDelay(10s);
    const tRun set = run({"set", "3", "input", "phono"});
    // Exit 4 for an interface that does not answer in time.
    EXPECT_EQ(set.status, 4);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(lineCount(set.err), 1u) << set.err;
    // One request waited for its time-out; the read-back was refused at once instead of
    // adding one time-out each.
    EXPECT_EQ(deck().vendorTransferLog().size(), 1u);

    m_folder.writeFile("gig.corvid", "[Corvid Deck Settings]\nFormatVersion=1\nProduct=Corvid Deck\n"
                                     "[Channel 3]\nInputMode=phono\nDirectThru=true\n"
                                     "[Channel 5]\nInputMode=phono\nDirectThru=true\n");
    deck().clearTransferLog();
    const tRun load = run({"load", m_folder.file("gig.corvid"), "--startup", "--store"});
    EXPECT_EQ(load.status, 4);
    // The load stops before the store and says so.
    EXPECT_NE(load.err.find("nothing was stored"), std::string::npos) << load.err;
    const auto w = writes();
    // At most one write gets out before the time-out, and never request 16.
    EXPECT_LE(w.size(), 1u);
    for (const auto& t : w)
        EXPECT_NE(t.bRequest, 16);
    // Flash stays untouched.
    EXPECT_EQ(deck().flashWrites(), 0u);
}

// The panel's model polling the interface while the tool changes it: the change shows within
// two polls, and the model writes nothing of its own.
TEST_F(CtlProcess, AWatchingPanelSeesTheToolsChangeAndWritesNothingBack)
{
    using namespace DRV::AudioClient;
    Device client;
    DeviceSettings settings(&client);
    // Status changes reach the settings through this callback.
    ASSERT_TRUE(client.connect([&] { settings.onDeviceStatusChanged(); }));
    settings.onDeviceStatusChanged();
    // The model now polls the current configuration.
    settings.watch(eSettingCurrent, true);
    SettingElement* thru = settings.element(eSettingCurrent, 5, eSettingKind::eDirectThru);
    // Waits for the first poll, so the starting value is known.
    ASSERT_TRUE(waitFor([&] { return thru->isKnown(); }));
    // Channel 5 thru starts off.
    ASSERT_EQ(thru->value(), 0);

    std::size_t logWhenShown = 0;
    // Records the log size at the first notification that shows thru on; the check for 0 keeps
    // later notifications from moving it.
    auto shown = thru->listen([&] {
        if (thru->isKnown() && thru->value() == 1 && logWhenShown == 0)
            logWhenShown = deck().vendorTransferLog().size();
    });
    // Cleared after the model's first reads, so log indices count from the tool's start.
    deck().clearTransferLog();
    auto child = start({"set", "b", "thru", "on"});
    ASSERT_EQ(finish(*child), 0);
    const std::size_t logAtExit = deck().vendorTransferLog().size();
    ASSERT_TRUE(waitFor([&] { return logWhenShown != 0; }));
    // Reads of the model after the tool ended, up to the one that showed the change.
    std::size_t reads = 0;
    const auto log = deck().vendorTransferLog();
    // Counts the model's reads between the tool's exit and the change showing; a poll reads four
    // values, so 8 reads means at most two polls.
    for (std::size_t i = logAtExit; i < logWhenShown; ++i)
        reads += (log[i].bmRequestType & 0x80) != 0 ? 1 : 0;
    EXPECT_LE(reads, 8u);
    // Another poll later, still only the tool's one write.
    const std::size_t before = deck().vendorTransferLog().size();
    // Waits for at least four more transfers, that is, one more poll.
    ASSERT_TRUE(waitFor([&] { return deck().vendorTransferLog().size() >= before + 4; }));
    // Still only the tool's write: the model sends nothing back.
    EXPECT_EQ(writes().size(), 1u);
    // Stops polling before the client disconnects.
    settings.watch(eSettingCurrent, false);
    client.disconnect();
}

} // namespace
} // namespace KV::Ctl::Test
