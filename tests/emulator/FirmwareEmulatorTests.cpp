// The firmware's own logic, without a bus: what the device layer's tests rely on it to do.
#include "tools/emulator/FirmwareEmulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KV::Emulator::FirmwareEmulator;
using Outcome = FirmwareEmulator::eOutcome;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Packs the five fields into a setup packet in the order type, request, value, index, length and
// hands it to handleControl with out as the host's data stage, which stays empty unless a caller
// passes bytes.
FirmwareEmulator::tReply send(FirmwareEmulator& fw, std::uint8_t type, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, std::uint16_t length, const Bytes& out = {})
{
    return fw.handleControl({type, request, value, index, length}, out);
}

// 0x40 is a host-to-device vendor request to the device, and length 0 means no data stage, so the
// whole setting travels in value and index.
FirmwareEmulator::tReply write(FirmwareEmulator& fw, std::uint8_t request, std::uint16_t value, std::uint16_t index)
{
    return send(fw, 0x40, request, value, index, 0);
}

// 0xC0 is a device-to-host vendor request asking for one byte; value is 0 because a read names its
// setting by index alone.
FirmwareEmulator::tReply read(FirmwareEmulator& fw, std::uint8_t request, std::uint16_t index)
{
    return send(fw, 0xC0, request, 0, index, 1);
}

TEST(FirmwareEmulator, ReadsBackWhatWasWrittenPerSettingAndChannel)
{
    FirmwareEmulator fw;
    // The index holds the store in its high byte (0x00 current, 0x01 startup) and the channel in
    // its low byte, the request picks the field (2 input mode, 1 direct thru), and the value is
    // the setting; so request 2, value 1, index 0x0105 makes startup channel 5 phono.
    ASSERT_EQ(Outcome::eAnswered, write(fw, 2, 1, 0x0105).outcome); // startup, channel 5, phono
    ASSERT_EQ(Outcome::eAnswered, write(fw, 1, 1, 0x0003).outcome); // current, channel 3, thru on

    EXPECT_EQ(Bytes{1}, read(fw, 2, 0x0105).data);
    EXPECT_EQ(Bytes{0}, read(fw, 2, 0x0005).data) << "current is separate from startup";
    EXPECT_EQ(Bytes{0}, read(fw, 2, 0x0103).data) << "channels are separate";
    EXPECT_EQ(Bytes{1}, read(fw, 1, 0x0003).data);
    EXPECT_EQ(Bytes{0}, read(fw, 1, 0x0103).data);

    // forChannel gives a pointer for channels 3 and 5 and null for a channel the configuration
    // lacks, as checked for channel 4 below.
    const auto current = fw.current();
    EXPECT_TRUE(current.forChannel(3)->directThru);
    EXPECT_EQ(0, current.forChannel(5)->inputMode);
    EXPECT_EQ(1, fw.startup().forChannel(5)->inputMode);
    EXPECT_EQ(nullptr, current.forChannel(4));
}

TEST(FirmwareEmulator, StallsEverythingOutsideItsWireFormAndKeepsItsState)
{
    // what labels each case in failure messages; the other fields are the setup packet and the
    // host's data stage.
    struct tCase
    {
        const char* what;
        std::uint8_t type, request;
        std::uint16_t value, index, length;
        Bytes out;
    };
    // Each case breaks one rule: a request other than 1, 2 and 16, a channel other than 3 and 5, a
    // store byte or value above 1, a write that carries data, a read with no room, a recipient or
    // type other than vendor-to-device, store with a value, index or read direction, and
    // descriptor or string indexes the firmware does not serve.
    const tCase cases[] = {
        {"unknown request", 0x40, 3, 1, 0x0003, 0, {}},
        {"channel 4", 0x40, 1, 1, 0x0004, 0, {}},
        {"channel 0", 0xC0, 2, 0, 0x0000, 1, {}},
        {"setting 2", 0x40, 2, 1, 0x0203, 0, {}},
        {"mode 2", 0x40, 2, 2, 0x0003, 0, {}},
        {"write with a data stage", 0x40, 1, 1, 0x0003, 1, {1}},
        {"read without room", 0xC0, 1, 0, 0x0003, 0, {}},
        {"interface recipient", 0x41, 1, 1, 0x0003, 0, {}},
        {"class request", 0x20, 1, 1, 0x0003, 0, {}},
        {"store with a value", 0x40, 16, 1, 0, 0, {}},
        {"store with an index", 0x40, 16, 0, 0x0100, 0, {}},
        {"store as a read", 0xC0, 16, 0, 0, 1, {}},
        {"unknown descriptor", 0x80, 6, 0x0700, 0, 64, {}},
        {"string without text", 0x80, 6, 0x0309, 0, 64, {}},
    };
    // One emulator runs every case, so the checks after the loop show that no stalled request
    // changed a configuration or wrote flash.
    FirmwareEmulator fw;
    for (const tCase& c : cases) {
        const auto reply = send(fw, c.type, c.request, c.value, c.index, c.length, c.out);
        EXPECT_EQ(Outcome::eStalled, reply.outcome) << c.what;
        EXPECT_TRUE(reply.data.empty()) << c.what;
    }
    EXPECT_EQ(FirmwareEmulator::tConfiguration{}, fw.current());
    EXPECT_EQ(FirmwareEmulator::tConfiguration{}, fw.startup());
    EXPECT_EQ(0u, fw.flashWrites());
    // Stalled transfers are still logged, one entry per case in order; entry 5 is the write with a
    // data stage and keeps the byte the host sent.
    const auto log = fw.transferLog();
    ASSERT_EQ(std::size(cases), log.size());
    EXPECT_EQ(Outcome::eStalled, log[0].outcome);
    EXPECT_EQ(Bytes{1}, log[5].dataOut);
}

TEST(FirmwareEmulator, FlashSurvivesAPowerCycleAndOnlyWhatWasStored)
{
    FirmwareEmulator fw;
    // Startup channel 3 goes to phono and startup channel 5 gets thru on; these two are what the
    // store will save.
    write(fw, 2, 1, 0x0103);
    write(fw, 1, 1, 0x0105);
    write(fw, 1, 1, 0x0003); // current only: lost at power-up
    // Request 16 copies the startup configuration, not the current one, into flash and counts one
    // flash write.
    ASSERT_EQ(Outcome::eAnswered, write(fw, 16, 0, 0).outcome);
    write(fw, 2, 0, 0x0103); // startup edited after the store: lost too
    const auto stored = fw.flash();
    EXPECT_EQ(1u, fw.flashWrites());

    // powerUp loads flash into both current and startup, so channel 3 reads phono with thru off
    // and channel 5 keeps thru on.
    fw.powerUp();
    EXPECT_EQ(stored, fw.current());
    EXPECT_EQ(stored, fw.startup());
    EXPECT_EQ(1, fw.current().forChannel(3)->inputMode);
    EXPECT_TRUE(fw.current().forChannel(5)->directThru);
    EXPECT_FALSE(fw.current().forChannel(3)->directThru);
    EXPECT_EQ(Bytes{1}, read(fw, 2, 0x0003).data);
}

TEST(FirmwareEmulator, LateAnswersAreForVendorRequestsOnly)
{
    FirmwareEmulator fw;
    // The delay applies only to answered vendor requests; descriptors and stalls come back with 0.
    fw.setAnswerDelay(std::chrono::milliseconds(800));
    const auto written = write(fw, 16, 0, 0x0000);
    EXPECT_EQ(Outcome::eAnswered, written.outcome);
    EXPECT_EQ(800, written.delay.count());
    EXPECT_EQ(1u, fw.flashWrites()) << "the state changes at once; only the answer waits";
    EXPECT_EQ(800, read(fw, 1, 0x0003).delay.count());
    // Descriptors still come at once, so a slow firmware still enumerates.
    FirmwareEmulator::tSetup descriptor;
    descriptor.bmRequestType = 0x80;
    descriptor.bRequest = 6;
    descriptor.wValue = 0x0100;
    descriptor.wLength = 18;
    EXPECT_EQ(0, fw.handleControl(descriptor, {}).delay.count());
    // Neither does a stalled request wait.
    fw.stallNext(1);
    EXPECT_EQ(0, read(fw, 1, 0x0003).delay.count());
    // Entry 0 of the log is the store sent while the delay was 800 ms, so the log keeps each
    // transfer's own delay.
    EXPECT_EQ(800, fw.transferLog().at(0).delay.count());
    // clearFaults also removes the answer delay, so the next read comes back at once.
    fw.clearFaults();
    EXPECT_EQ(0, read(fw, 1, 0x0003).delay.count());
}

TEST(FirmwareEmulator, FaultsCountTransfersAndPowerUpClearsThem)
{
    FirmwareEmulator fw;
    // The count is of transfers of any kind: the read and the write take the two stalls and only
    // the third transfer is carried out.
    fw.stallNext(2);
    EXPECT_EQ(Outcome::eStalled, read(fw, 2, 0x0003).outcome);
    EXPECT_EQ(Outcome::eStalled, write(fw, 2, 1, 0x0003).outcome);
    EXPECT_EQ(Outcome::eAnswered, write(fw, 2, 1, 0x0003).outcome);
    EXPECT_EQ(1, fw.current().forChannel(3)->inputMode) << "only the third write took effect";

    fw.hangNext(1);
    EXPECT_EQ(Outcome::eHung, read(fw, 2, 0x0003).outcome);
    EXPECT_EQ(Outcome::eAnswered, read(fw, 2, 0x0003).outcome);

    // kForever keeps every transfer hanging until something clears it; here powerUp does.
    fw.hangNext(FirmwareEmulator::kForever);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Outcome::eHung, read(fw, 2, 0x0003).outcome);
    EXPECT_TRUE(fw.isHanging());
    // Faults armed just before powerUp are all dropped by it: delay, hang, pending stalls and the
    // unplug, as the answered read after it shows.
    fw.unplugDuringNextTransfer();
    fw.stallNext(5);
    fw.setAnswerDelay(std::chrono::milliseconds(1500));
    fw.powerUp();
    EXPECT_EQ(0, fw.answerDelay().count());
    EXPECT_FALSE(fw.isHanging());
    EXPECT_EQ(0u, fw.pendingStalls());
    EXPECT_EQ(Outcome::eAnswered, read(fw, 2, 0x0003).outcome);

    fw.unplugDuringNextTransfer();
    EXPECT_EQ(Outcome::eUnplugged, write(fw, 1, 1, 0x0005).outcome);
    EXPECT_FALSE(fw.current().forChannel(5)->directThru) << "a transfer cut off by the unplug does nothing";

    // Queued answers replace the data of the next reads one each, in order, whatever they ask for;
    // an empty one gives an answered read with no bytes, and once the queue is used up the real
    // value 0 comes back.
    fw.queueReadAnswer({0xFF});
    fw.queueReadAnswer({});
    EXPECT_EQ(Bytes{0xFF}, read(fw, 2, 0x0003).data);
    const auto empty = read(fw, 1, 0x0003);
    EXPECT_EQ(Outcome::eAnswered, empty.outcome);
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(Bytes{0}, read(fw, 1, 0x0003).data);
}

TEST(FirmwareEmulator, DeviceDescriptorCarriesTheIdentity)
{
    FirmwareEmulator fw;
    // Standard layout: bLength 18, type 1, vendor id in bytes 8 and 9, product id in 10 and 11 and
    // release in 12 and 13, each little-endian, then the string indexes of manufacturer, product
    // and serial.
    const Bytes dd = fw.deviceDescriptor();
    ASSERT_EQ(18u, dd.size());
    EXPECT_EQ(18, dd[0]);
    EXPECT_EQ(1, dd[1]);
    EXPECT_EQ(KV::HDL2::kVelmoraVendorId, dd[8] | (dd[9] << 8));
    EXPECT_EQ(KV::HDL2::kCorvidDeckProductId, dd[10] | (dd[11] << 8));
    EXPECT_EQ(FirmwareEmulator::kDefaultFirmwareVersion, dd[12] | (dd[13] << 8));
    EXPECT_EQ(1, dd[14]);
    EXPECT_EQ(2, dd[15]);
    EXPECT_EQ(3, dd[16]);

    // Over the control pipe the reply is cut to wLength; a raw replacement goes out as given.
    EXPECT_EQ(8u, send(fw, 0x80, 6, 0x0100, 0, 8).data.size());
    EXPECT_EQ(18u, send(fw, 0x80, 6, 0x0100, 0, 256).data.size());
    // The raw replacement affects only what the control pipe returns; deviceDescriptor() is still
    // built from the identity.
    fw.setRawDeviceDescriptor({12, 1, 0, 2});
    EXPECT_EQ((Bytes{12, 1, 0, 2}), send(fw, 0x80, 6, 0x0100, 0, 256).data);
    EXPECT_EQ(18u, fw.deviceDescriptor().size()) << "the sysfs copy stays whole";

    // A serial index of 0 leaves the serial out of the descriptor, so asking for string 3 stalls.
    FirmwareEmulator::tIdentity noSerial;
    noSerial.iSerialNumber = 0;
    FirmwareEmulator fw2(noSerial);
    EXPECT_EQ(0, fw2.deviceDescriptor()[16]);
    EXPECT_EQ(Outcome::eStalled, send(fw2, 0x80, 6, 0x0303, 0, 255).outcome);
}

// bLength is 2 plus 2 per character, type 3, then each character as a UTF-16LE unit with a zero
// high byte; "AB" gives {6, 3, 'A', 0, 'B', 0}.
Bytes utf16Descriptor(const std::string& ascii)
{
    Bytes out{static_cast<std::uint8_t>(2 + 2 * ascii.size()), 3};
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

TEST(FirmwareEmulator, StringDescriptorsAndTheirFaults)
{
    struct tCase
    {
        FirmwareEmulator::eStringFault fault;
        std::optional<Bytes> expected;
    };
    // The 13-character serial makes a 28-byte descriptor; the odd-length case drops its last byte
    // and sets bLength to the new size, 27.
    const Bytes serial = utf16Descriptor("VCD-0001-4217");
    Bytes wrongType = serial;
    wrongType[1] = 2;
    Bytes odd(serial.begin(), serial.end() - 1);
    odd[0] = static_cast<std::uint8_t>(odd.size());
    const tCase cases[] = {
        {FirmwareEmulator::eStringFault::eNone, serial},
        {FirmwareEmulator::eStringFault::eEmpty, Bytes{2, 3}},
        {FirmwareEmulator::eStringFault::eWrongType, wrongType},
        {FirmwareEmulator::eStringFault::eBLengthTooSmall, Bytes{1, 3}},
        {FirmwareEmulator::eStringFault::eTruncated, Bytes(serial.begin(), serial.begin() + 4)},
        {FirmwareEmulator::eStringFault::eOddLength, odd},
        {FirmwareEmulator::eStringFault::eStall, std::nullopt},
    };
    for (const tCase& c : cases) {
        // A fresh emulator per case, so a fault set for one case cannot leak into the next.
        FirmwareEmulator fw;
        fw.setStringFault(3, c.fault);
        const auto reply = send(fw, 0x80, 6, 0x0303, 0, 512);
        if (c.expected) {
            EXPECT_EQ(Outcome::eAnswered, reply.outcome) << static_cast<int>(c.fault);
            EXPECT_EQ(*c.expected, reply.data) << static_cast<int>(c.fault);
        } else
            EXPECT_EQ(Outcome::eStalled, reply.outcome);
        // Only the string with the fault is affected.
        EXPECT_EQ(utf16Descriptor("Velmora"), send(fw, 0x80, 6, 0x0301, 0, 512).data);
    }

    FirmwareEmulator fw;
    // String 0 is the language list: bLength 4, type 3 and language id 0x0409 little-endian.
    EXPECT_EQ((Bytes{4, 3, 0x09, 0x04}), send(fw, 0x80, 6, 0x0300, 0, 255).data) << "language list";
    EXPECT_EQ(utf16Descriptor("Corvid Deck"), send(fw, 0x80, 6, 0x0302, 0x0409, 255).data);
    const Bytes product = utf16Descriptor("Corvid Deck");
    // wLength 5 cuts the reply in the middle of a UTF-16 unit; the firmware does not round it.
    EXPECT_EQ(Bytes(product.begin(), product.begin() + 5), send(fw, 0x80, 6, 0x0302, 0, 5).data);
    // A raw string goes out as given even when its bLength disagrees with its size, until
    // clearFaults restores the built one.
    fw.setRawStringDescriptor(2, {0xFF, 3, 'A', 0});
    EXPECT_EQ((Bytes{0xFF, 3, 'A', 0}), send(fw, 0x80, 6, 0x0302, 0, 512).data);
    fw.clearFaults();
    EXPECT_EQ(utf16Descriptor("Corvid Deck"), send(fw, 0x80, 6, 0x0302, 0, 512).data);
}

// é becomes E9 00 and € AC 20; U+1D11E is past 0xFFFF, so it goes out as the pair D834 DD1E,
// written 34 D8 1E DD.
TEST(FirmwareEmulator, StringTextsAreSentAsUTF16LE)
{
    struct tCase
    {
        const char* what;
        std::string text;
        Bytes units; // the descriptor's text; none for text that is not UTF-8
    };
    const tCase cases[] = {
        {"two-byte", "\xC3\xA9", {0xE9, 0x00}},
        {"three-byte", "\xE2\x82\xAC", {0xAC, 0x20}},
        {"four-byte: a surrogate pair", "A\xF0\x9D\x84\x9E", {'A', 0, 0x34, 0xD8, 0x1E, 0xDD}},
        {"ASCII where a continuation is due", "\xC3\x41", {}},
        {"truncated four-byte", "ab\xF0\x9F\x98", {}},
        {"lone continuation", "a\x80z", {}},
    };
    for (const tCase& c : cases) {
        FirmwareEmulator::tIdentity identity;
        identity.product = c.text;
        FirmwareEmulator fw(identity);
        // Text that is not valid UTF-8 yields an empty descriptor {2, 3}, not the units decoded
        // before the error.
        Bytes expected{static_cast<std::uint8_t>(2 + c.units.size()), 3};
        expected.insert(expected.end(), c.units.begin(), c.units.end());
        EXPECT_EQ(expected, send(fw, 0x80, 6, 0x0302, 0, 255).data) << c.what;
    }
}

TEST(FirmwareEmulator, TransferLogKeepsTheNewestTransfers)
{
    FirmwareEmulator fw;
    // Three more transfers than the log holds, each with wValue equal to its position, so the
    // first three are dropped and the oldest kept has wValue 3.
    const std::size_t total = FirmwareEmulator::kLogCapacity + 3;
    for (std::size_t i = 0; i < total; ++i)
        send(fw, 0x40, 99, static_cast<std::uint16_t>(i), 0, 0); // unknown request: stalled
    for (const auto& log : {fw.transferLog(), fw.vendorTransferLog()}) {
        ASSERT_EQ(FirmwareEmulator::kLogCapacity, log.size());
        EXPECT_EQ(3, log.front().wValue) << "the oldest are dropped";
        EXPECT_EQ(static_cast<std::uint16_t>(total - 1), log.back().wValue);
        EXPECT_EQ(Outcome::eStalled, log.back().outcome);
    }
    // A reader that polls by sequence number gets only what is new, vendor requests only,
    // and what was dropped before it asked is simply gone.
    EXPECT_EQ(FirmwareEmulator::kLogCapacity, fw.vendorTransfersAfter(0).size());
    send(fw, 0x80, 6, 0x0100, 0, 18); // a standard request in between
    send(fw, 0x40, 1, 1, 0x0003, 0);
    // Sequence numbers count every transfer from 1, standard requests included: the stalled ones
    // take 1 to total, the descriptor total + 1 and the write total + 2, so only the write is
    // newer than total and a vendor request.
    const auto fresh = fw.vendorTransfersAfter(total);
    ASSERT_EQ(1u, fresh.size());
    EXPECT_EQ(total + 2, fresh.front().sequence);
    EXPECT_EQ(1, fresh.front().bRequest);
    EXPECT_TRUE(fw.vendorTransfersAfter(total + 2).empty());
    // arrived is stamped as each transfer comes in, so the oldest entry kept is never later than a
    // newer one.
    EXPECT_LE(fw.transferLog().front().arrived, fresh.front().arrived);
}

TEST(FirmwareEmulator, ValuesChangedWithoutATransferReadBackAndLogNothing)
{
    FirmwareEmulator fw;
    // The arguments are store (0 current, 1 startup, kStoreFlash flash), channel, request and
    // value, as on the wire; this sets current channel 5 to phono.
    EXPECT_TRUE(fw.changeValue(0, 5, 2, 1));
    EXPECT_TRUE(fw.changeValue(1, 3, 1, 1));
    EXPECT_TRUE(fw.changeValue(FirmwareEmulator::kStoreFlash, 5, 1, 1));
    EXPECT_EQ(Bytes{1}, send(fw, 0xC0, 2, 0, 0x0005, 1).data);
    EXPECT_EQ(Bytes{1}, send(fw, 0xC0, 1, 0, 0x0103, 1).data);
    // channels[1] is channel 5, the second of the two channels.
    EXPECT_TRUE(fw.flash().channels[1].directThru);
    // Outside the stores, channels, requests and values there are.
    EXPECT_FALSE(fw.changeValue(3, 3, 1, 1));
    EXPECT_FALSE(fw.changeValue(0, 4, 1, 1));
    EXPECT_FALSE(fw.changeValue(0, 3, 16, 1));
    EXPECT_FALSE(fw.changeValue(0, 3, 1, 2));
    // changeValue logs nothing; only the two reads were transfers.
    EXPECT_EQ(2u, fw.transferLog().size()) << "only the two reads above";
}

TEST(FirmwareEmulator, StatusTextNamesAllThreeConfigurations)
{
    FirmwareEmulator fw;
    // Current channel 5 to phono, startup channel 3 thru on, then startup into flash, so each of
    // the three configurations differs.
    write(fw, 2, 1, 0x0005);
    write(fw, 1, 1, 0x0103);
    write(fw, 16, 0, 0);
    const std::string text = fw.describeState();
    EXPECT_NE(std::string::npos, text.find("current: ch3 line thru off, ch5 phono thru off")) << text;
    EXPECT_NE(std::string::npos, text.find("startup: ch3 line thru on, ch5 line thru off")) << text;
    EXPECT_NE(std::string::npos, text.find("flash:   ch3 line thru on")) << text;
    EXPECT_NE(std::string::npos, text.find("flash writes: 1")) << text;
}

} // namespace
