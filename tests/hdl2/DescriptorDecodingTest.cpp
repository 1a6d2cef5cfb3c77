// Decoding of what a device sends back, checked on byte buffers: nothing may be read past
// bLength or past the bytes that arrived.

#include "hdl2/src/FX2Device.h"
#include "hdl2/src/USBDescriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KV;
using HDL2::USBDescriptors;

namespace {

struct tStringCase
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t received; // how many of the bytes arrived
    bool decoded;
    std::u16string text;
};

} // namespace

TEST(USBDescriptorsTest, StringDescriptorIsBoundedByBLengthAndByWhatArrived)
{
    const std::vector<tStringCase> cases = {
        {"normal", {8, 3, 'C', 0, 'D', 0, 'K', 0}, 8, true, u"CDK"},
        {"bLength 2 is the empty text", {2, 3, 'X', 0}, 4, true, u""},
        {"bLength shorter than the buffer", {4, 3, 'A', 0, 'B', 0}, 6, true, u"A"},
        {"bLength beyond what arrived", {40, 3, 'A', 0, 'B', 0}, 6, true, u"AB"},
        {"odd bLength drops the half unit", {7, 3, 'A', 0, 'B', 0, 'C'}, 7, true, u"AB"},
        {"odd number of bytes arrived", {8, 3, 'A', 0, 'B', 0, 'C', 0}, 5, true, u"A"},
        {"little-endian units", {4, 3, 0xAC, 0x20}, 4, true, u"\u20AC"},
        {"wrong descriptor type", {8, 2, 'C', 0, 'D', 0, 'K', 0}, 8, false, u""},
        {"bLength below 2", {1, 3}, 2, false, u""},
        {"header incomplete", {8, 3}, 1, false, u""},
        {"nothing arrived", {8, 3, 'C', 0}, 0, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder gets exactly the bytes that arrived, so that a read past them would
        // show up under the address sanitizer.
        std::vector<std::uint8_t> arrived(c.bytes.begin(), c.bytes.begin() + c.received);
        const auto text = USBDescriptors::decodeStringDescriptor(arrived.data(), arrived.size());
        ASSERT_EQ(text.has_value(), c.decoded);
        if (c.decoded) {
            EXPECT_EQ(text->units(), c.text);
        }
    }
}

TEST(USBDescriptorsTest, FirstLanguageComesFromAWholeFirstEntry)
{
    struct tCase
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t received;
        int language; // -1: none
    };
    const std::vector<tCase> cases = {
        {"US English", {4, 3, 0x09, 0x04}, 4, 0x0409},
        {"the first of two", {6, 3, 0x07, 0x04, 0x09, 0x04}, 6, 0x0407},
        {"no language listed", {2, 3}, 2, -1},
        {"bLength too short for an entry", {3, 3, 0x09, 0x04}, 4, -1},
        {"entry cut off in transfer", {4, 3, 0x09, 0x04}, 3, -1},
        {"wrong descriptor type", {4, 2, 0x09, 0x04}, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> arrived(c.bytes.begin(), c.bytes.begin() + c.received);
        const auto language = USBDescriptors::decodeFirstLanguage(arrived.data(), arrived.size());
        EXPECT_EQ(language ? int(*language) : -1, c.language);
    }
}

TEST(USBDescriptorsTest, DeviceDescriptorNeedsEighteenBytesThatArrived)
{
    std::vector<std::uint8_t> full(18, 0);
    full[0] = 18;
    full[1] = 1;
    full[14] = 1;
    full[15] = 2;
    full[16] = 0;
    const auto indices = USBDescriptors::decodeDeviceDescriptor(full.data(), full.size());
    ASSERT_TRUE(indices);
    EXPECT_EQ(indices->manufacturer, 1);
    EXPECT_EQ(indices->product, 2);
    EXPECT_EQ(indices->serialNumber, 0);

    // The device claims 18 bytes but sent only 17: the indices at 14..16 may be missing.
    std::vector<std::uint8_t> shortTransfer(full.begin(), full.begin() + 17);
    EXPECT_FALSE(USBDescriptors::decodeDeviceDescriptor(shortTransfer.data(), shortTransfer.size()));
    // All bytes arrived but bLength says the descriptor is shorter.
    full[0] = 17;
    EXPECT_FALSE(USBDescriptors::decodeDeviceDescriptor(full.data(), full.size()));
}

TEST(USBDescriptorsTest, FixedWidthTextStopsAtZeroOrAtTheFieldEnd)
{
    const std::uint8_t terminated[5] = {'a', 'b', 0, 'c', 'd'};
    EXPECT_EQ(USBDescriptors::fixedWidthText(terminated, 5), "ab");
    const std::uint8_t full[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(USBDescriptors::fixedWidthText(full, 4), "wxyz");
}

namespace {

std::vector<std::uint8_t> infoRecord()
{
    std::vector<std::uint8_t> r(HDL2::FX2Device::kInfoRecordSize, 0);
    r[0] = 0x71;
    r[1] = 0x3E; // vendor 0x3E71
    r[2] = 0x34;
    r[3] = 0x12; // product 0x1234
    std::memcpy(&r[4], "SN-1", 4);
    std::memcpy(&r[37], "Raven", 5);
    std::memcpy(&r[70], "Velmora", 7);
    r[104] = 0x05;
    r[105] = 0x02; // release 0x0205
    return r;
}

} // namespace

TEST(FX2RecordTest, InfoRecordFieldsAndTextsBoundedByTheirWidth)
{
    auto record = infoRecord();
    HDL2::USBDeviceInfo info;
    ASSERT_TRUE(HDL2::FX2Device::decodeInfoRecord(record.data(), record.size(), info, true));
    EXPECT_EQ(info.vendorId, 0x3E71);
    EXPECT_EQ(info.productId, 0x1234);
    EXPECT_EQ(info.releaseNumber, 0x0205);
    EXPECT_EQ(info.serialNumber, GP::String(u"SN-1"));
    EXPECT_EQ(info.productName, GP::String(u"Raven"));
    EXPECT_EQ(info.manufacturerName, GP::String(u"Velmora"));

    // A driver that fills the 33-byte serial field completely (no 0 byte) must not run on
    // into the product name that follows it.
    std::memset(&record[4], 'S', 33);
    HDL2::USBDeviceInfo full;
    ASSERT_TRUE(HDL2::FX2Device::decodeInfoRecord(record.data(), record.size(), full, true));
    EXPECT_EQ(full.serialNumber, GP::String(std::u16string(33, u'S')));
    EXPECT_EQ(full.productName, GP::String(u"Raven"));

    // Without strings the texts stay as they were; a short record fails.
    HDL2::USBDeviceInfo numbersOnly;
    numbersOnly.serialNumber = GP::String(u"kept");
    ASSERT_TRUE(HDL2::FX2Device::decodeInfoRecord(record.data(), record.size(), numbersOnly, false));
    EXPECT_EQ(numbersOnly.serialNumber, GP::String(u"kept"));
    EXPECT_FALSE(HDL2::FX2Device::decodeInfoRecord(record.data(), record.size() - 1, numbersOnly, true));
}

TEST(FX2RecordTest, DriverVersionNumber)
{
    const struct
    {
        const char16_t* text;
        unsigned int expected;
        bool result;
    } cases[] = {
        {u"1.2.3", 0x01020300, true},
        {u"v10.0.4.7 (build 9)", 0x0A000407, true},
        {u"2.5.1.9.8", 0x02050109, true}, // at most four groups
        {u"3.x.1", 0x03000000, true},     // stops at the first non-digit group
        {u"???", 0, false},
        {u"0.0", 0, false},
        {u"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(GP::String(c.text).toUTF8()));
        unsigned int version = 0;
        EXPECT_EQ(HDL2::FX2Device::parseDriverVersion(GP::String(c.text), version), c.result);
        EXPECT_EQ(version, c.expected);
    }
}
