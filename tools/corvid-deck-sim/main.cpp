// corvid-deck-sim: runs a program (the control panel) on an emulated USB bus with a Corvid
// Deck plugged in, and lets a person or a test script play with the interface through
// commands on standard input. Without the hardware, this is how the panel is tried out.
//
//   corvid-deck-sim [--unplugged] [--strict-strings] [--] program [argument...]
//
// --strict-strings makes the firmware stall a string descriptor asked for in a language it
// does not list (wIndex 0 included), as strict firmware of real interfaces does.
//
// Commands (one per line): plug, unplug, power-cycle, stall N, hang, slow N, status, log, help,
// quit. `slow N` makes the firmware answer vendor requests N ms late (`slow 0` ends it), to
// see the panel stay live while the interface is busy.
// The simulator ends when the program ends and exits with its status. End of input only
// stops the commands; `quit` ends the program (SIGTERM) and then the simulator.
#include "tools/emulator/EmulatedBus.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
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
    "commands: plug | unplug | power-cycle | stall N | hang | slow N | status | log | help | quit\n";

class Simulator
{
public:
    Simulator(EmulatedBus& bus, EmulatedBus::tDeviceId deck)
        : m_bus(bus)
        , m_deck(deck)
    {
    }

    // Starts the program; false when it could not be started.
    bool start(char** argv)
    {
        const int rc = posix_spawnp(&m_child, argv[0], nullptr, nullptr, argv, environ);
        if (rc != 0)
        {
            std::fprintf(stderr, "corvid-deck-sim: cannot start %s: %s\n", argv[0], std::strerror(rc));
            return false;
        }
        std::printf("sim: started %s (pid %d) on the emulated bus, interface %s\n", argv[0],
                    static_cast<int>(m_child), m_bus.isPlugged(m_deck) ? "plugged in" : "unplugged");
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
        std::printf("sim: program ended (status %d)\n", self->m_exitCode);
        g_main_loop_quit(self->m_loop);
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
        if (n <= 0)
        {
            // The commands end; the program goes on until it ends by itself.
            if (!self->m_pending.empty())
                self->command(self->m_pending);
            self->m_pending.clear();
            return G_SOURCE_REMOVE;
        }
        self->m_pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = self->m_pending.find('\n')) != std::string::npos)
        {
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
        else if (verb == "stall")
        {
            unsigned long count = 0;
            if (!parseNumber(rest, count))
            {
                std::printf("sim: error: stall needs a count, e.g. \"stall 3\"\n");
                return;
            }
            fw.stallNext(count);
            std::printf("sim: the next %lu requests will stall\n", count);
        }
        else if (verb == "slow")
        {
            unsigned long ms = 0;
            if (!parseNumber(rest, ms))
            {
                std::printf("sim: error: slow needs milliseconds, e.g. \"slow 1500\" (0 ends it)\n");
                return;
            }
            fw.setAnswerDelay(std::chrono::milliseconds(ms));
            if (ms == 0)
                std::printf("sim: the firmware answers at once again\n");
            else
                std::printf("sim: the firmware answers vendor requests after %lu ms\n", ms);
        }
        else if (verb == "hang")
        {
            fw.hangNext(FirmwareEmulator::kForever);
            std::printf("sim: the firmware stops answering until power-cycle\n");
        }
        else if (verb == "status")
        {
            const FirmwareEmulator::tIdentity id = fw.identity();
            std::printf("sim: %s, address %d, firmware %u, serial %s\n%s",
                        m_bus.isPlugged(m_deck) ? "plugged in" : "unplugged", m_bus.deviceAddress(m_deck),
                        static_cast<unsigned>(id.firmwareVersion), id.serial.c_str(), fw.describeState().c_str());
        }
        else if (verb == "log")
        {
            const auto log = fw.vendorTransferLog();
            std::printf("sim: %zu vendor transfers\n", log.size());
            const std::size_t from = log.size() > 20 ? log.size() - 20 : 0;
            for (std::size_t i = from; i < log.size(); ++i)
            {
                const auto& t = log[i];
                static const char* kOutcome[] = {"answered", "stalled", "hung", "unplugged"};
                std::printf("  %02X %3u wValue %04X wIndex %04X wLength %u %s\n", t.bmRequestType,
                            static_cast<unsigned>(t.bRequest), t.wValue, t.wIndex,
                            static_cast<unsigned>(t.wLength), kOutcome[static_cast<int>(t.outcome)]);
            }
        }
        else if (verb == "help")
            std::printf("%s", kUsage);
        else if (verb == "quit")
        {
            std::printf("sim: ending the program\n");
            stopChild();
        }
        else
            std::printf("sim: error: unknown command \"%s\" (try help)\n", verb.c_str());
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
};

} // namespace
} // namespace KV::Emulator

int main(int argc, char** argv)
{
    using KV::Emulator::EmulatedBus;
    // The bus needs umockdev's preload library in this process (and in the program, which
    // inherits it).
    if (!EmulatedBus::reexecUnderPreload(argv))
    {
        std::fprintf(stderr, "corvid-deck-sim: cannot run under libumockdev-preload.so.0\n");
        return 127;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);

    bool plugged = true;
    KV::Emulator::FirmwareEmulator::tIdentity identity;
    int first = 1;
    for (; first < argc; ++first)
    {
        if (std::strcmp(argv[first], "--unplugged") == 0)
            plugged = false;
        else if (std::strcmp(argv[first], "--strict-strings") == 0)
            identity.strictLanguage = true;
        else if (std::strcmp(argv[first], "--") == 0)
        {
            ++first;
            break;
        }
        else if (std::strcmp(argv[first], "--help") == 0 || std::strcmp(argv[first], "-h") == 0)
        {
            std::printf("%s", KV::Emulator::kUsage);
            return 0;
        }
        else
            break;
    }
    if (first >= argc)
    {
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
