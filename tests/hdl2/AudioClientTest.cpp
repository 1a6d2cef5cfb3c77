// The audio-interface client and the single-device holder under it, on the emulated bus.

#include "EmulatedBusFixture.h"

#include "drv/audioclient/AudioClientDevice.h"
#include "hdl2/src/DeviceIds.h"

#include <functional>

using namespace KV;
using namespace KV::HDL2;
using Client = DRV::AudioClient::Device;
using Firmware = Emulator::FirmwareEmulator;

namespace {

// Connects clients on the emulated bus and counts their status callbacks.
class AudioClientTest : public HDL2::Test::EmulatedBusFixture
{
protected:
    // Connects the client and counts its status callbacks.
    bool connectClient(Client& client)
    {
        // The status callback counts each connect, removal and arrival the client reports.
        return client.connect([this] { ++m_statusCalls; });
    }
    int statusCalls() const { return m_statusCalls; }

    // A factory with the client's filter that sees the same bus events: once it has seen an
    // event, the client's discovery has been given it too.
    void watch(USBDeviceFactory& watcher, HDL2::Test::DiscoveryLog& log)
    {
        // Attached before init, so events from the initial scan are logged too.
        log.attach(watcher);
        // Same type, vendor and product as the client's filter; true makes it see devices already
        // present, as the added count of 2 in SecondMatchingDeviceIsIgnored shows (the first deck
        // and the second).
        ASSERT_TRUE(watcher.initWithDeviceFilter(
            USBDeviceFilter(eUSBDeviceTypeXMOS, "", kClassNameUSBDevice, kVelmoraVendorId, kCorvidDeckProductId),
            true));
    }

private:
    int m_statusCalls = 0;
};

} // namespace

TEST_F(AudioClientTest, ConnectWhilePluggedReadsTheIdentity)
{
    // Plugged at once, so connect finds it.
    bus().addDevice();
    Client client;
    EXPECT_FALSE(client.isConnected());
    ASSERT_TRUE(connectClient(client));
    // One status call for the connection itself.
    EXPECT_EQ(statusCalls(), 1);
    const USBDeviceInfo& info = client.getDeviceInfo();
    EXPECT_EQ(info.vendorId, kVelmoraVendorId);
    EXPECT_EQ(info.productId, kCorvidDeckProductId);
    EXPECT_EQ(info.releaseNumber, Firmware::kDefaultFirmwareVersion);
    EXPECT_EQ(info.manufacturerName, GP::String(u"Velmora"));
    EXPECT_EQ(info.productName, GP::String(u"Corvid Deck"));
    EXPECT_EQ(info.serialNumber, GP::String(u"VCD-0001-4217"));
}

TEST_F(AudioClientTest, ConnectBeforePluggingThenRemoval)
{
    // false leaves the deck unplugged, so connect returns false with no status call.
    const auto deck = bus().addDevice(Firmware::tIdentity(), false);
    Client client;
    EXPECT_FALSE(connectClient(client));
    EXPECT_EQ(statusCalls(), 0);

    ASSERT_TRUE(bus().plug(deck));
    // Discovery keeps watching after the failed connect, so plugging in connects the client.
    ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
    EXPECT_EQ(statusCalls(), 1);
    EXPECT_EQ(client.setDirectThru(Client::eSettingCurrent, 3, true), Client::eResult::eOk);

    ASSERT_TRUE(bus().unplug(deck));
    ASSERT_TRUE(waitFor([&] { return !client.isConnected(); }));
    EXPECT_EQ(statusCalls(), 2);
    // After removal the write is answered eGone, with no device to send to.
    EXPECT_EQ(client.setDirectThru(Client::eSettingCurrent, 3, true), Client::eResult::eGone);
}

TEST_F(AudioClientTest, SecondMatchingDeviceIsIgnored)
{
    const auto first = bus().addDevice();
    // Same product with a different serial, added unplugged so its arrival happens after the
    // client holds the first deck.
    const auto second = bus().addDevice(identityWith(kCorvidDeckProductId, "VCD-0002"), false);
    Client client;
    ASSERT_TRUE(connectClient(client));

    USBDeviceFactory watcher;
    HDL2::Test::DiscoveryLog seen;
    watch(watcher, seen);
    ASSERT_TRUE(bus().plug(second));
    // Once the watcher has seen both arrivals, the client has seen the second too.
    ASSERT_TRUE(waitFor([&] { return seen.added.size() == 2; }));
    ASSERT_TRUE(bus().unplug(second));
    ASSERT_TRUE(waitFor([&] { return seen.removed.size() == 1; }));

    // Neither the second device's arrival nor its removal changed anything.
    EXPECT_EQ(statusCalls(), 1);
    ASSERT_TRUE(client.isConnected());
    // The identity is still the first deck's serial.
    EXPECT_EQ(client.getDeviceInfo().serialNumber, GP::String(u"VCD-0001-4217"));
    EXPECT_EQ(client.setInputMode(Client::eSettingCurrent, 5, Client::eInputModePhono), Client::eResult::eOk);
    // The write reached the first deck: channel 5 now holds mode 1.
    EXPECT_EQ(firmware(first).current().forChannel(5)->inputMode, 1);
}

TEST_F(AudioClientTest, DisconnectThenUnplugCallsNothing)
{
    const auto deck = bus().addDevice();
    Client client;
    ASSERT_TRUE(connectClient(client));
    // Disconnect ends discovery, so the removal below is seen by the watcher but not by the
    // client.
    client.disconnect();
    EXPECT_FALSE(client.isConnected());

    USBDeviceFactory watcher;
    HDL2::Test::DiscoveryLog seen;
    watch(watcher, seen);
    ASSERT_TRUE(bus().unplug(deck));
    ASSERT_TRUE(waitFor([&] { return seen.removed.size() == 1; }));
    // Still the one status call from connect.
    EXPECT_EQ(statusCalls(), 1);
}

namespace {

// identity edits the descriptor data before the deck is added, fault damages the firmware before
// it is plugged, and serial/product are the texts the client should end with.
struct tIdentityCase
{
    const char* name;
    std::function<void(Firmware::tIdentity&)> identity;
    std::function<void(Firmware&)> fault;
    std::u16string serial;
    std::u16string product;
};

} // namespace

TEST_F(AudioClientTest, IdentityFromTheDescriptors)
{
    const auto none = [](Firmware&) {};
    const auto same = [](Firmware::tIdentity&) {};
    // Index 3 holds the serial: damage put there changes only the expected serial. Index 0 is the
    // language list, so damage there loses every text. eTruncated yields just "V", and an odd
    // length drops the half unit, so "VCD-0001-4217" becomes "VCD-0001-421".
    const std::vector<tIdentityCase> cases = {
        {"normal", same, none, u"VCD-0001-4217", u"Corvid Deck"},
        {"bLength 2 gives the empty text", same,
         [](Firmware& f) { f.setStringFault(3, Firmware::eStringFault::eEmpty); }, u"", u"Corvid Deck"},
        {"wrong descriptor type leaves the text", same,
         [](Firmware& f) { f.setStringFault(3, Firmware::eStringFault::eWrongType); }, u"", u"Corvid Deck"},
        {"bLength 1 leaves the text", same,
         [](Firmware& f) { f.setStringFault(3, Firmware::eStringFault::eBLengthTooSmall); }, u"", u"Corvid Deck"},
        {"truncated: only what arrived", same,
         [](Firmware& f) { f.setStringFault(3, Firmware::eStringFault::eTruncated); }, u"V", u"Corvid Deck"},
        {"odd bLength drops the half unit", same,
         [](Firmware& f) { f.setStringFault(3, Firmware::eStringFault::eOddLength); }, u"VCD-0001-421", u"Corvid Deck"},
        {"stalled string leaves the text", same,
         [](Firmware& f) { f.setStringFault(3, Firmware::eStringFault::eStall); }, u"", u"Corvid Deck"},
        {"index 0 gives the empty text", [](Firmware::tIdentity& i) { i.iSerialNumber = 0; }, none, u"",
         u"Corvid Deck"},
        {"garbage bytes longer than bLength", same,
         [](Firmware& f) {
             // bLength 6 is the two header bytes plus two UTF-16 units, so "OK"; the bytes past
             // bLength are ignored.
             f.setRawStringDescriptor(3, {6, 3, 'O', 0, 'K', 0, 'x', 0, 'y', 0});
         },
         u"OK", u"Corvid Deck"},
        {"strict firmware: the texts in its first language",
         [](Firmware::tIdentity& i) {
             i.strictLanguage = true;
             // Strings must be asked for in 0x0407, the first language listed.
             i.languages = {0x0407, 0x0409};
         },
         none, u"VCD-0001-4217", u"Corvid Deck"},
        {"strict firmware listing no language: no texts",
         [](Firmware::tIdentity& i) {
             i.strictLanguage = true;
             // With no language to ask in, every text, product name included, is empty.
             i.languages = {};
         },
         none, u"", u""},
        {"language list stalled: no texts", same,
         [](Firmware& f) { f.setStringFault(0, Firmware::eStringFault::eStall); }, u"", u""},
        {"short device descriptor: no texts", same,
         [](Firmware& f) {
             // Only 11 bytes arrive, fewer than the 18 of a device descriptor; the client then
             // reads no texts, while the IDs still match.
             f.setRawDeviceDescriptor({18, 1, 0, 2, 0, 0, 0, 64, 0x71, 0x3E, 0x01});
         },
         u"", u""},
    };
    // Each case uses a fresh deck, plugged only after its damage is set, so the client reads the
    // damaged descriptors on arrival.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firmware::tIdentity identity;
        c.identity(identity);
        const auto deck = bus().addDevice(identity, false);
        c.fault(firmware(deck));
        ASSERT_TRUE(bus().plug(deck));
        {
            Client client;
            // The result is not checked; the wait for isConnected decides.
            connectClient(client);
            ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
            const USBDeviceInfo& info = client.getDeviceInfo();
            EXPECT_EQ(info.serialNumber.units(), c.serial);
            EXPECT_EQ(info.productName.units(), c.product);
            // The numbers come from the descriptor the system keeps, whatever the transfer.
            EXPECT_EQ(info.productId, kCorvidDeckProductId);
            EXPECT_EQ(info.releaseNumber, Firmware::kDefaultFirmwareVersion);
        }
        // Unplugged before the next case, so only one deck is ever present and the client in scope
        // is gone first.
        ASSERT_TRUE(bus().unplug(deck));
    }
}

TEST_F(AudioClientTest, StringsAreAskedForInTheFirstLanguageTheDeviceLists)
{
    // Strict firmware stalls a string asked for without a language (wIndex 0) or in one it
    // does not list; the language list itself is asked for with wIndex 0.
    Firmware::tIdentity identity;
    identity.strictLanguage = true;
    identity.languages = {0x0407, 0x0409};
    const auto deck = bus().addDevice(identity, false);
    // Cleared before plugging, so the log holds exactly the string requests made on this arrival.
    firmware(deck).clearTransferLog();
    ASSERT_TRUE(bus().plug(deck));
    Client client;
    connectClient(client);
    ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
    EXPECT_EQ(client.getDeviceInfo().manufacturerName.units(), u"Velmora");

    std::vector<std::pair<int, int>> strings; // (index, wIndex) of every string request
    for (const auto& t : firmware(deck).transferLog()) {
        // A standard GET_DESCRIPTOR (0x80, request 6) whose wValue high byte 3 asks for a string;
        // its low byte is the string index.
        if (t.bmRequestType == 0x80 && t.bRequest == 6 && (t.wValue >> 8) == 3) {
            EXPECT_EQ(t.outcome, Firmware::eOutcome::eAnswered);
            strings.emplace_back(t.wValue & 0xFF, t.wIndex);
        }
    }
    // The language list goes out with wIndex 0; strings 1 to 3 are then each asked for in 0x0407,
    // the first listed language, not 0x0409.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0x0407}, {2, 0x0407}, {3, 0x0407}};
    EXPECT_EQ(strings, expected);
}

namespace {

struct tWireCase
{
    const char* name;
    // True only if the call returned eOk and, for reads, gave the value the case expects.
    std::function<bool(Client&)> operation;
    std::uint8_t bmRequestType;
    std::uint8_t bRequest;
    std::uint16_t wValue;
    std::uint16_t wIndex;
    std::uint16_t wLength;
};

} // namespace

TEST_F(AudioClientTest, EachOperationSendsItsWireForm)
{
    const auto deck = bus().addDevice();
    Client client;
    ASSERT_TRUE(connectClient(client));
    using S = Client;
    // Uses the wire encoding of the async table; the two reads expect the deck's default values,
    // line for startup channel 3 and off for current channel 5.
    const std::vector<tWireCase> cases = {
        {"set input mode, startup, channel 5, phono",
         [](Client& c) { return c.setInputMode(S::eSettingStartup, 5, S::eInputModePhono) == S::eResult::eOk; }, 0x40,
         2, 1, 0x0105, 0},
        {"set input mode, current, channel 3, line",
         [](Client& c) { return c.setInputMode(S::eSettingCurrent, 3, S::eInputModeLine) == S::eResult::eOk; }, 0x40, 2,
         0, 0x0003, 0},
        {"set Direct Thru, current, channel 3, on",
         [](Client& c) { return c.setDirectThru(S::eSettingCurrent, 3, true) == S::eResult::eOk; }, 0x40, 1, 1, 0x0003,
         0},
        {"set Direct Thru, startup, channel 5, off",
         [](Client& c) { return c.setDirectThru(S::eSettingStartup, 5, false) == S::eResult::eOk; }, 0x40, 1, 0, 0x0105,
         0},
        {"get input mode, startup, channel 3",
         [](Client& c) {
             // Starts as phono, so a pass shows the read really wrote line.
             S::eInputMode mode = S::eInputModePhono;
             return c.getInputMode(S::eSettingStartup, 3, mode) == S::eResult::eOk && mode == S::eInputModeLine;
         },
         0xC0, 2, 0, 0x0103, 1},
        {"get Direct Thru, current, channel 5",
         [](Client& c) {
             bool on = true;
             // Starts true, so a pass shows the read set it to false.
             return c.getDirectThru(S::eSettingCurrent, 5, on) == S::eResult::eOk && !on;
         },
         0xC0, 1, 0, 0x0005, 1},
        {"store to flash ignores its argument",
         [](Client& c) { return c.writeSettingsToFlashMemory(0xDEADBEEF) == S::eResult::eOk; }, 0x40, 16, 0, 0x0000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        firmware(deck).clearTransferLog();
        EXPECT_TRUE(c.operation(client));
        const auto log = firmware(deck).transferLog();
        // Exactly one transfer per operation.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].bmRequestType, c.bmRequestType);
        EXPECT_EQ(log[0].bRequest, c.bRequest);
        EXPECT_EQ(log[0].wValue, c.wValue);
        EXPECT_EQ(log[0].wIndex, c.wIndex);
        EXPECT_EQ(log[0].wLength, c.wLength);
        EXPECT_EQ(log[0].outcome, Firmware::eOutcome::eAnswered);
    }
}

TEST_F(AudioClientTest, ReadsInterpretTheDeviceByte)
{
    const auto deck = bus().addDevice();
    Client client;
    ASSERT_TRUE(connectClient(client));

    Client::eInputMode mode = Client::eInputModeLine;
    // The synchronous read takes 0xFF as phono with eOk, not as a failure.
    firmware(deck).queueReadAnswer({0xFF});
    EXPECT_EQ(client.getInputMode(Client::eSettingCurrent, 5, mode), Client::eResult::eOk);
    EXPECT_EQ(mode, Client::eInputModePhono);

    bool on = false;
    // Likewise 2 reads as on.
    firmware(deck).queueReadAnswer({2});
    EXPECT_EQ(client.getDirectThru(Client::eSettingCurrent, 3, on), Client::eResult::eOk);
    EXPECT_TRUE(on);

    // A read that completes without its byte has not answered: it fails, and the values
    // are the failure values, not whatever was in memory.
    firmware(deck).queueReadAnswer({});
    EXPECT_EQ(client.getDirectThru(Client::eSettingCurrent, 3, on), Client::eResult::eFailed);
    // on is set to false, not left true from the previous read.
    EXPECT_FALSE(on);
    // A failed mode read is no answer either: it is reported, and the mode the caller had
    // stays (it must not turn into "line").
    firmware(deck).queueReadAnswer({});
    mode = Client::eInputModePhono;
    EXPECT_EQ(client.getInputMode(Client::eSettingCurrent, 5, mode), Client::eResult::eFailed);
    // The failed read leaves the caller's phono in place.
    EXPECT_EQ(mode, Client::eInputModePhono);

    // A stall fails the same way.
    firmware(deck).stallNext(1);
    EXPECT_EQ(client.getInputMode(Client::eSettingCurrent, 3, mode), Client::eResult::eStall);
    EXPECT_EQ(mode, Client::eInputModePhono);
    // Two transfers stall: the write and then the Direct Thru read.
    firmware(deck).stallNext(2);
    EXPECT_EQ(client.setInputMode(Client::eSettingCurrent, 5, Client::eInputModePhono), Client::eResult::eStall);
    on = true;
    EXPECT_EQ(client.getDirectThru(Client::eSettingCurrent, 3, on), Client::eResult::eStall);
    // on was true beforehand; the stall forces it to false.
    EXPECT_FALSE(on);
    // Channels the firmware does not have are stalled too.
    EXPECT_EQ(client.setDirectThru(Client::eSettingCurrent, 4, true), Client::eResult::eStall);
}

TEST_F(AudioClientTest, NotConnectedSendsNothing)
{
    const auto deck = bus().addDevice();
    // No discovery is running, so every call below ends before any transfer.
    Client client; // constructed, but discovery not started
    firmware(deck).clearTransferLog();
    EXPECT_EQ(client.setInputMode(Client::eSettingCurrent, 5, Client::eInputModePhono), Client::eResult::eGone);
    EXPECT_EQ(client.setDirectThru(Client::eSettingStartup, 3, true), Client::eResult::eGone);
    EXPECT_EQ(client.writeSettingsToFlashMemory(0), Client::eResult::eGone);
    Client::eInputMode mode = Client::eInputModePhono;
    EXPECT_EQ(client.getInputMode(Client::eSettingCurrent, 5, mode), Client::eResult::eGone);
    // Reads without a device leave the mode alone but force on to false.
    EXPECT_EQ(mode, Client::eInputModePhono);
    bool on = true;
    EXPECT_EQ(client.getDirectThru(Client::eSettingCurrent, 3, on), Client::eResult::eGone);
    EXPECT_FALSE(on);
    EXPECT_TRUE(firmware(deck).transferLog().empty());
}

TEST_F(AudioClientTest, StartupConfigurationSurvivesAPowerCycle)
{
    const auto deck = bus().addDevice();
    Client client;
    ASSERT_TRUE(connectClient(client));

    ASSERT_EQ(client.setInputMode(Client::eSettingStartup, 3, Client::eInputModePhono), Client::eResult::eOk);
    ASSERT_EQ(client.setDirectThru(Client::eSettingStartup, 3, true), Client::eResult::eOk);
    ASSERT_EQ(client.setInputMode(Client::eSettingStartup, 5, Client::eInputModeLine), Client::eResult::eOk);
    ASSERT_EQ(client.setDirectThru(Client::eSettingStartup, 5, true), Client::eResult::eOk);
    // The store copies the startup values just written into flash.
    ASSERT_EQ(client.writeSettingsToFlashMemory(0), Client::eResult::eOk);
    const Firmware::tConfiguration stored = firmware(deck).flash();
    EXPECT_EQ(stored, firmware(deck).startup());

    // The deck leaves and returns with the flash contents as its current configuration.
    ASSERT_TRUE(bus().powerCycle(deck));
    // Removal and the new arrival both reach the client.
    ASSERT_TRUE(waitFor([&] { return statusCalls() == 3 && client.isConnected(); }));

    EXPECT_EQ(firmware(deck).current(), stored);
    Client::eInputMode mode = Client::eInputModeLine;
    // The result is not checked; mode starts as line, so reading phono proves the value came from
    // the deck.
    client.getInputMode(Client::eSettingCurrent, 3, mode);
    EXPECT_EQ(mode, Client::eInputModePhono);
    bool on = false;
    EXPECT_EQ(client.getDirectThru(Client::eSettingCurrent, 5, on), Client::eResult::eOk);
    EXPECT_TRUE(on);
    client.getInputMode(Client::eSettingCurrent, 5, mode);
    EXPECT_EQ(mode, Client::eInputModeLine);
}

TEST_F(AudioClientTest, UnplugDuringATransfer)
{
    const auto deck = bus().addDevice();
    Client client;
    ASSERT_TRUE(connectClient(client));
    // The deck disappears while the next transfer is underway.
    firmware(deck).unplugDuringNextTransfer();
    // Only a non-eOk result is required; which one is not fixed.
    EXPECT_NE(client.setInputMode(Client::eSettingCurrent, 5, Client::eInputModePhono), Client::eResult::eOk);
    // Second status call: the removal.
    ASSERT_TRUE(waitFor([&] { return statusCalls() == 2; }));
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.setInputMode(Client::eSettingCurrent, 5, Client::eInputModePhono), Client::eResult::eGone);

    // The interface comes back and is taken again.
    ASSERT_TRUE(bus().plug(deck));
    ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
    // The returning deck is connected again and takes writes.
    EXPECT_EQ(client.setInputMode(Client::eSettingCurrent, 5, Client::eInputModePhono), Client::eResult::eOk);
}
