// corvid-deck-sim: runs a program (the control panel) on an emulated USB bus with a Corvid
// Deck plugged in, and lets a person or a test script play with the interface through
// commands on standard input. Without the hardware, this is how the panel is tried out.
//
//   corvid-deck-sim [--unplugged] [--strict-strings] [--] program [argument...]
//
// --strict-strings makes the firmware stall a string descriptor asked for in a language it
// does not list (wIndex 0 included), as strict firmware of real interfaces does.
//
// Commands (one per line): plug, unplug, power-cycle, stall N, hang, unhang, slow N,
// set STORE CHANNEL input|thru VALUE, status, state, log, watch on|off, help, quit.
// `slow N` makes the firmware answer vendor requests N ms late (`slow 0` ends it), to see the
// panel stay live while the interface is busy. `set` changes a value of the current, startup
// or flash configuration without a transfer, as another host would behind the program's back.
// `state` and `watch` are for scripts: one line of key=value fields each, times in seconds on
// the monotonic clock (CLOCK_MONOTONIC, as Python's time.monotonic()); with `watch on` every
// vendor transfer is printed as a "transfer ..." line shortly after it arrived.
// The simulator ends when the program ends and exits with its status, after printing the
// interface's state as `status` does, each line prefixed "sim: ". End of input only
// stops the commands; `quit` ends the program (SIGTERM) and then the simulator.
#include "tools/emulator/EmulatedBus.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace KV::Emulator {
namespace {

constexpr const char* kUsage =
    "usage: corvid-deck-sim [--unplugged] [--strict-strings] [--] program [argument...]\n"
    "commands: plug | unplug | power-cycle | stall N | hang | unhang | slow N\n"
    "          | set current|startup|flash 3|5 input line|phono | set current|startup|flash 3|5 thru on|off\n"
    "          | status | state | log | watch on|off | help | quit\n";

class Simulator
{
public:
    Simulator(EmulatedBus& bus, EmulatedBus::tDeviceId deck) : m_bus(bus), m_deck(deck) {}

    // Starts the program; false when it could not be started.
    bool start(char** argv)
    {
        const int rc = posix_spawnp(&m_child, argv[0], nullptr, nullptr, argv, environ);
        if (rc != 0) {
            std::fprintf(stderr, "corvid-deck-sim: cannot start %s: %s\n", argv[0], std::strerror(rc));
            return false;
        }
        std::printf("sim: started %s (pid %d) on the emulated bus, interface %s\n", argv[0], static_cast<int>(m_child),
                    m_bus.isPlugged(m_deck) ? "plugged in" : "unplugged");
        g_child_watch_add(m_child, &Simulator::onChildExit, this);
        return true;
    }

    int run()
    {
        m_loop = g_main_loop_new(nullptr, FALSE);
        GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
        g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Simulator::onInput, this);
        g_io_channel_unref(in);
        g_unix_signal_add(SIGINT, &Simulator::onSignal, this);
        g_unix_signal_add(SIGTERM, &Simulator::onSignal, this);
        g_main_loop_run(m_loop);
        g_main_loop_unref(m_loop);
        return m_exitCode;
    }

private:
    static void onChildExit(GPid, gint status, gpointer data)
    {
        auto* self = static_cast<Simulator*>(data);
        if (WIFEXITED(status))
            self->m_exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            self->m_exitCode = 128 + WTERMSIG(status);
        // What the program wrote on its way out (restores at quit) belongs to the record.
        if (self->m_watch != 0)
            self->printTransfers();
        std::printf("sim: program ended (status %d)\n", self->m_exitCode);
        // The state the program left behind, while the simulator can still tell it: a test
        // checks that nothing it meant to take back stayed in the interface.
        self->printFinalState();
        g_main_loop_quit(self->m_loop);
    }

    void printFinalState()
    {
        const std::string state = m_bus.firmware(m_deck).describeState();
        std::size_t from = 0;
        while (from < state.size()) {
            std::size_t end = state.find('\n', from);
            if (end == std::string::npos)
                end = state.size();
            std::printf("sim: %.*s\n", static_cast<int>(end - from), state.c_str() + from);
            from = end + 1;
        }
    }

    static gboolean onSignal(gpointer data)
    {
        auto* self = static_cast<Simulator*>(data);
        self->stopChild();
        return G_SOURCE_CONTINUE;
    }

    void stopChild()
    {
        if (m_child > 0)
            kill(m_child, SIGTERM);
    }

    static gboolean onInput(GIOChannel*, GIOCondition, gpointer data)
    {
        auto* self = static_cast<Simulator*>(data);
        char buffer[512];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return G_SOURCE_CONTINUE;
        if (n <= 0) {
            // The commands end; the program goes on until it ends by itself.
            if (!self->m_pending.empty())
                self->command(self->m_pending);
            self->m_pending.clear();
            return G_SOURCE_REMOVE;
        }
        self->m_pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = self->m_pending.find('\n')) != std::string::npos) {
            const std::string line = self->m_pending.substr(0, end);
            self->m_pending.erase(0, end + 1);
            self->command(line);
        }
        return G_SOURCE_CONTINUE;
    }

    void command(std::string line)
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            return;
        line.erase(0, start);
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        FirmwareEmulator& fw = m_bus.firmware(m_deck);

        if (verb == "plug")
            reply(m_bus.plug(m_deck), "plugged in", "already plugged in");
        else if (verb == "unplug")
            reply(m_bus.unplug(m_deck), "unplugged", "not plugged in");
        else if (verb == "power-cycle")
            reply(m_bus.powerCycle(m_deck), "power-cycled: startup configuration loaded from flash",
                  "power-cycle failed");
        else if (verb == "stall") {
            unsigned long count = 0;
            if (!parseNumber(rest, count)) {
                std::printf("sim: error: stall needs a count, e.g. \"stall 3\"\n");
                return;
            }
            fw.stallNext(count);
            std::printf("sim: the next %lu requests will stall\n", count);
        } else if (verb == "slow") {
            unsigned long ms = 0;
            if (!parseNumber(rest, ms)) {
                std::printf("sim: error: slow needs milliseconds, e.g. \"slow 1500\" (0 ends it)\n");
                return;
            }
            fw.setAnswerDelay(std::chrono::milliseconds(ms));
            if (ms == 0)
                std::printf("sim: the firmware answers at once again\n");
            else
                std::printf("sim: the firmware answers vendor requests after %lu ms\n", ms);
        } else if (verb == "hang") {
            fw.hangNext(FirmwareEmulator::kForever);
            std::printf("sim: the firmware stops answering until power-cycle\n");
        } else if (verb == "unhang") {
            fw.hangNext(0);
            std::printf("sim: the firmware answers again\n");
        } else if (verb == "set")
            set(fw, rest);
        else if (verb == "state")
            printState(fw);
        else if (verb == "watch") {
            if (rest == "on" || rest == "off")
                watch(rest == "on");
            else
                std::printf("sim: error: watch needs on or off\n");
        } else if (verb == "status") {
            const FirmwareEmulator::tIdentity id = fw.identity();
            std::printf("sim: %s, address %d, firmware %u, serial %s\n%s",
                        m_bus.isPlugged(m_deck) ? "plugged in" : "unplugged", m_bus.deviceAddress(m_deck),
                        static_cast<unsigned>(id.firmwareVersion), id.serial.c_str(), fw.describeState().c_str());
        } else if (verb == "log") {
            const auto log = fw.vendorTransferLog();
            std::printf("sim: %zu vendor transfers\n", log.size());
            const std::size_t from = log.size() > 20 ? log.size() - 20 : 0;
            for (std::size_t i = from; i < log.size(); ++i) {
                const auto& t = log[i];
                static const char* kOutcome[] = {"answered", "stalled", "hung", "unplugged"};
                std::printf("  %02X %3u wValue %04X wIndex %04X wLength %u %s\n", t.bmRequestType,
                            static_cast<unsigned>(t.bRequest), t.wValue, t.wIndex, static_cast<unsigned>(t.wLength),
                            kOutcome[static_cast<int>(t.outcome)]);
            }
        } else if (verb == "help")
            std::printf("%s", kUsage);
        else if (verb == "quit") {
            std::printf("sim: ending the program\n");
            stopChild();
        } else
            std::printf("sim: error: unknown command \"%s\" (try help)\n", verb.c_str());
        std::fflush(stdout);
    }

    // set STORE CHANNEL input|thru VALUE
    void set(FirmwareEmulator& fw, const std::string& rest)
    {
        char store[16], what[16], value[16];
        unsigned channel = 0;
        char extra = 0;
        static const char* kSyntax =
            "sim: error: set needs current|startup|flash, 3 or 5, and \"input line|phono\" or \"thru on|off\"\n";
        if (std::sscanf(rest.c_str(), "%15s %u %15s %15s %c", store, &channel, what, value, &extra) != 4) {
            std::printf("%s", kSyntax);
            return;
        }
        const std::string s = store, w = what, v = value;
        const int storeIndex = s == "current"   ? FirmwareEmulator::kSettingCurrent
                               : s == "startup" ? FirmwareEmulator::kSettingStartup
                               : s == "flash"   ? FirmwareEmulator::kStoreFlash
                                                : -1;
        int request = -1, number = -1;
        if (w == "input")
            request = FirmwareEmulator::kRequestInputMode, number = v == "phono" ? 1 : v == "line" ? 0 : -1;
        else if (w == "thru")
            request = FirmwareEmulator::kRequestDirectThru, number = v == "on" ? 1 : v == "off" ? 0 : -1;
        if (storeIndex < 0 || request < 0 || number < 0 ||
            !fw.changeValue(static_cast<std::uint8_t>(storeIndex), static_cast<std::uint8_t>(channel),
                            static_cast<std::uint8_t>(request), static_cast<std::uint8_t>(number))) {
            std::printf("%s", kSyntax);
            return;
        }
        std::printf("sim: %s channel %u %s %s, without a transfer\n", store, channel, what, value);
    }

    static double seconds(std::chrono::steady_clock::time_point t)
    {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    }

    // state t=SECONDS plugged=0|1 hanging=0|1 stalls=N slow=MS flash-writes=N
    //       current.3.input=line|phono current.3.thru=on|off ... startup.* flash.*
    void printState(FirmwareEmulator& fw)
    {
        const double now = seconds(std::chrono::steady_clock::now());
        std::string line;
        auto add = [&line](const char* name, const FirmwareEmulator::tConfiguration& c) {
            for (std::size_t i = 0; i < 2; ++i) {
                char buf[96];
                const unsigned ch = FirmwareEmulator::kChannels[i];
                std::snprintf(buf, sizeof buf, " %s.%u.input=%s %s.%u.thru=%s", name, ch,
                              c.channels[i].inputMode ? "phono" : "line", name, ch,
                              c.channels[i].directThru ? "on" : "off");
                line += buf;
            }
        };
        add("current", fw.current());
        add("startup", fw.startup());
        add("flash", fw.flash());
        std::printf("state t=%.6f plugged=%d hanging=%d stalls=%zu slow=%lld flash-writes=%zu%s\n", now,
                    m_bus.isPlugged(m_deck) ? 1 : 0, fw.isHanging() ? 1 : 0, fw.pendingStalls(),
                    static_cast<long long>(fw.answerDelay().count()), fw.flashWrites(), line.c_str());
    }

    void watch(bool on)
    {
        if (on && m_watch == 0) {
            // Only what arrives from now on.
            const auto log = m_bus.firmware(m_deck).vendorTransferLog();
            m_watched = log.empty() ? m_watched : std::max(m_watched, log.back().sequence);
            m_watch = g_timeout_add(20, &Simulator::onWatch, this);
        } else if (!on && m_watch != 0) {
            printTransfers();
            g_source_remove(m_watch);
            m_watch = 0;
        }
        std::printf("sim: watch %s\n", on ? "on" : "off");
    }

    static gboolean onWatch(gpointer data)
    {
        static_cast<Simulator*>(data)->printTransfers();
        return G_SOURCE_CONTINUE;
    }

    // transfer seq=N t=SECONDS dir=in|out request=R wValue=V wIndex=IIII wLength=L outcome=O delay=MS
    void printTransfers()
    {
        static const char* kOutcome[] = {"answered", "stalled", "hung", "unplugged"};
        for (const auto& t : m_bus.firmware(m_deck).vendorTransfersAfter(m_watched)) {
            std::printf("transfer seq=%llu t=%.6f dir=%s request=%u wValue=%u wIndex=%04X wLength=%u outcome=%s "
                        "delay=%lld\n",
                        static_cast<unsigned long long>(t.sequence), seconds(t.arrived),
                        (t.bmRequestType & 0x80) ? "in" : "out", static_cast<unsigned>(t.bRequest),
                        static_cast<unsigned>(t.wValue), static_cast<unsigned>(t.wIndex),
                        static_cast<unsigned>(t.wLength), kOutcome[static_cast<int>(t.outcome)],
                        static_cast<long long>(t.delay.count()));
            m_watched = t.sequence;
        }
        std::fflush(stdout);
    }

    // A whole decimal number up to a million, nothing else on the line.
    static bool parseNumber(const std::string& text, unsigned long& value)
    {
        if (text.empty() || text[0] < '0' || text[0] > '9')
            return false;
        char* endp = nullptr;
        errno = 0;
        value = std::strtoul(text.c_str(), &endp, 10);
        return errno == 0 && endp && *endp == '\0' && value <= 1000000;
    }

    void reply(bool ok, const char* done, const char* failed)
    {
        std::printf("sim: %s%s\n", ok ? "" : "error: ", ok ? done : failed);
    }

    EmulatedBus& m_bus;
    EmulatedBus::tDeviceId m_deck;
    pid_t m_child = 0;
    GMainLoop* m_loop = nullptr;
    std::string m_pending;
    int m_exitCode = 0;
    guint m_watch = 0;
    std::uint64_t m_watched = 0;
};

} // namespace
} // namespace KV::Emulator

int main(int argc, char** argv)
{
    using KV::Emulator::EmulatedBus;
    // The bus needs umockdev's preload library in this process (and in the program, which
    // inherits it).
    if (!EmulatedBus::reexecUnderPreload(argv)) {
        std::fprintf(stderr, "corvid-deck-sim: cannot run under libumockdev-preload.so.0\n");
        return 127;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);

    bool plugged = true;
    KV::Emulator::FirmwareEmulator::tIdentity identity;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--unplugged") == 0)
            plugged = false;
        else if (std::strcmp(argv[first], "--strict-strings") == 0)
            identity.strictLanguage = true;
        else if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        } else if (std::strcmp(argv[first], "--help") == 0 || std::strcmp(argv[first], "-h") == 0) {
            std::printf("%s", KV::Emulator::kUsage);
            return 0;
        } else
            break;
    }
    if (first >= argc) {
        std::fprintf(stderr, "%s", KV::Emulator::kUsage);
        return 2;
    }

    EmulatedBus bus;
    if (!bus.isUsable())
        return 127;
    const EmulatedBus::tDeviceId deck = bus.addDevice(identity, plugged);
    // The program finds the testbed through UMOCKDEV_DIR.
    setenv("UMOCKDEV_DIR", bus.rootDir().c_str(), 1);
    // A program built with AddressSanitizer refuses to start when the preload library comes
    // before its runtime, although the two work together; tell it not to check.
    std::string asan = "verify_asan_link_order=0";
    if (const char* old = std::getenv("ASAN_OPTIONS"); old && *old)
        asan = std::string(old) + ":" + asan;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);

    KV::Emulator::Simulator sim(bus, deck);
    if (!sim.start(argv + first))
        return 127;
    return sim.run();
}
