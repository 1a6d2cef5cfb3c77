#pragma once
// The Corvid Deck's firmware as seen from the USB host: its descriptors, its two switchable
// inputs with a current and a startup configuration, its flash, and the vendor requests that
// read and change them. Pure logic, no USB stack: EmulatedBus feeds it the control transfers
// that libusb sends, and tests may also call handleControl directly.
//
// Thread safety: every public operation takes the emulator's lock, so a test thread may
// inspect or change the state while the bus thread answers transfers.
//
// Wire form of the vendor requests (all on the default control pipe, device recipient):
//   request 1  Direct Thru   write 0x40: wValue 0 or 1, wLength 0      read 0xC0: wValue 0, wLength >= 1
//   request 2  input mode    write 0x40: wValue 0 (line) or 1 (phono)  read 0xC0: bit 0 is the mode
//   request 16 store the startup configuration in flash: write 0x40, wValue 0, wIndex 0, wLength 0
//   wIndex of requests 1 and 2 = (setting << 8) | channel; setting 0 current, 1 startup;
//   channel 3 or 5.
// Anything else (unknown request, other channel or setting, a write with a data stage, a read
// with wLength 0, a wValue out of range, request 16 read or with a non-zero wValue / wIndex)
// is answered with a STALL, and leaves the state unchanged.
// A read answers one byte: the value last written for that setting and channel.
//
// Standard requests answered: GET_DESCRIPTOR (device 0x0100, configuration 0x0200, string
// 0x03nn; string 0 is the language list, {0x0409} unless the identity names others; any
// wIndex is accepted as the language, unless the identity is strict about it: then a string
// other than 0 asked for in a language the list does not name, wIndex 0 included, is
// stalled, as strict firmware does),
// GET_STATUS, GET_CONFIGURATION, SET_CONFIGURATION 0/1, SET_INTERFACE 0/0. Replies are cut to
// wLength, as a real device does.
//
// Power: powerUp() is what the firmware does when it gets power: the startup configuration is
// loaded from flash and becomes the current one. EmulatedBus::powerCycle calls it between the
// unplug and the plug.

#include "hdl2/src/DeviceIds.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace KV::Emulator {

class FirmwareEmulator
{
public:
    static constexpr std::uint8_t kRequestDirectThru = 1;
    static constexpr std::uint8_t kRequestInputMode = 2;
    static constexpr std::uint8_t kRequestStoreStartup = 16;
    static constexpr std::uint8_t kSettingCurrent = 0;
    static constexpr std::uint8_t kSettingStartup = 1;
    // The switchable inputs, in panel order.
    static constexpr std::uint8_t kChannels[2] = {3, 5};
    static constexpr std::uint16_t kDefaultFirmwareVersion = 0x0104; // bcdDevice
    static constexpr std::size_t kForever = static_cast<std::size_t>(-1);

    // How the firmware dealt with one transfer.
    enum class eOutcome
    {
        eAnswered, // completed; dataIn holds what was sent back (maybe nothing)
        eStalled,  // STALL on the control pipe (URB status -EPIPE)
        eHung,     // never answered: the host times out and cancels it
        eUnplugged // the device vanished while the transfer was in flight
    };

    // Faults for string descriptors (setStringFault). The bytes each one produces:
    enum class eStringFault
    {
        eNone,
        eEmpty,           // {0x02, 0x03}: bLength 2, no text
        eWrongType,       // the normal text with bDescriptorType 0x02 instead of 0x03
        eBLengthTooSmall, // {0x01, 0x03}: bLength 1
        eTruncated,       // bLength claims the whole text but only 4 bytes are sent
        eOddLength,       // bLength odd: the text with its last byte cut off
        eStall            // the request is stalled
    };

    struct tIdentity
    {
        std::uint16_t vendorId = HDL2::kVelmoraVendorId;
        std::uint16_t productId = HDL2::kCorvidDeckProductId;
        std::uint16_t firmwareVersion = kDefaultFirmwareVersion; // bcdDevice
        std::string manufacturer = "Velmora";                    // UTF-8, sent as UTF-16LE
        std::string product = "Corvid Deck";
        std::string serial = "VCD-0001-4217";
        // String indices in the device descriptor; 0 means "no such string".
        std::uint8_t iManufacturer = 1;
        std::uint8_t iProduct = 2;
        std::uint8_t iSerialNumber = 3;
        // String descriptor 0: the language ids the strings are offered in, in this order.
        std::vector<std::uint16_t> languages{0x0409};
        // Stall a string request (other than 0) in a language that is not listed.
        bool strictLanguage = false;
    };

    struct tChannelConfig
    {
        std::uint8_t inputMode = 0; // 0 line, 1 phono
        bool directThru = false;
        bool operator==(const tChannelConfig&) const = default;
    };

    // One configuration: the entries follow kChannels (index 0 channel 3, index 1 channel 5).
    struct tConfiguration
    {
        tChannelConfig channels[2];
        bool operator==(const tConfiguration&) const = default;
        // The entry for a channel number (3 or 5); nullptr for any other.
        tChannelConfig* forChannel(std::uint8_t channel);
        const tChannelConfig* forChannel(std::uint8_t channel) const;
    };

    struct tSetup
    {
        std::uint8_t bmRequestType = 0;
        std::uint8_t bRequest = 0;
        std::uint16_t wValue = 0;
        std::uint16_t wIndex = 0;
        std::uint16_t wLength = 0;
    };

    // One control transfer as received, and how it ended.
    struct tTransfer : tSetup
    {
        std::vector<std::uint8_t> dataOut; // host-to-device data stage
        std::vector<std::uint8_t> dataIn;  // device-to-host answer (eAnswered only)
        eOutcome outcome = eOutcome::eAnswered;
        std::chrono::milliseconds delay{0};
        // Counts every transfer the firmware ever received from 1, so a reader that polls
        // the log can ask for what is new even after old entries were dropped.
        std::uint64_t sequence = 0;
        // When the transfer arrived (steady clock, i.e. CLOCK_MONOTONIC), for tools that line
        // transfers up with what happened elsewhere at the same time.
        std::chrono::steady_clock::time_point arrived;
        bool isVendor() const { return (bmRequestType & 0x60) == 0x40; }
    };

    struct tReply
    {
        eOutcome outcome = eOutcome::eAnswered;
        std::vector<std::uint8_t> data; // at most wLength bytes, for eAnswered IN transfers
        // An answered transfer is completed this long after it arrived (setAnswerDelay); the
        // state changes at once, only the answer waits.
        std::chrono::milliseconds delay{0};
    };

    FirmwareEmulator();
    explicit FirmwareEmulator(tIdentity identity);

    FirmwareEmulator(const FirmwareEmulator&) = delete;
    FirmwareEmulator& operator=(const FirmwareEmulator&) = delete;

    // ---- the device side ----
    // Answers one control transfer and records it in the log (with its outcome). dataOut is
    // the host's data stage (empty for IN transfers).
    tReply handleControl(const tSetup& setup, const std::vector<std::uint8_t>& dataOut);
    // Power-up: startup := flash, current := startup. Pending fault injections are cleared
    // (a restarted firmware answers again); the transfer log is kept.
    void powerUp();

    // ---- descriptors ----
    tIdentity identity() const;
    // Takes effect for later control transfers at once; the sysfs copy that libusb reads
    // without a transfer is written by EmulatedBus at the next plug.
    void setIdentity(const tIdentity& identity);
    std::vector<std::uint8_t> deviceDescriptor() const;        // 18 bytes
    std::vector<std::uint8_t> configurationDescriptor() const; // configuration + interface
    // The string descriptor as it would be sent when asked for in `language` (faults
    // applied); nullopt when stalled.
    std::optional<std::vector<std::uint8_t>> stringDescriptor(std::uint8_t index,
                                                              std::uint16_t language = 0x0409) const;

    // ---- configuration state ----
    tConfiguration current() const;
    tConfiguration startup() const;
    tConfiguration flash() const;
    void setCurrent(const tConfiguration& configuration);
    void setStartup(const tConfiguration& configuration);
    void setFlash(const tConfiguration& configuration);
    // Changes one value in place, without a transfer, as another host or the interface's own
    // buttons would: store 0 current, 1 startup, 2 flash; request kRequestDirectThru or
    // kRequestInputMode; channel 3 or 5. One step under the lock, so a write arriving at the
    // same time is never lost. False (nothing changed) for anything else.
    static constexpr std::uint8_t kStoreFlash = 2;
    bool changeValue(std::uint8_t store, std::uint8_t channel, std::uint8_t request, std::uint8_t value);
    // How many times request 16 has written the flash.
    std::size_t flashWrites() const;
    // "current: ch3 line/thru off, ch5 ..." lines for the simulator's status command.
    std::string describeState() const;

    // ---- transfer log ----
    // The log keeps the last kLogCapacity transfers; older ones are dropped, so that a
    // long-running simulator does not grow without bound.
    static constexpr std::size_t kLogCapacity = 4096;
    std::vector<tTransfer> transferLog() const;
    std::vector<tTransfer> vendorTransferLog() const; // vendor requests only
    // The vendor transfers whose sequence number is above `sequence`, oldest first.
    std::vector<tTransfer> vendorTransfersAfter(std::uint64_t sequence) const;
    void clearTransferLog();

    // ---- fault injection (each counts the transfers it affects, standard or vendor) ----
    void stallNext(std::size_t count);
    // Never answer the next count transfers (kForever: until powerUp or hang(0)).
    void hangNext(std::size_t count);
    // Answer every vendor request this long after it arrived (0: at once) until powerUp or
    // clearFaults, as a firmware busy writing its flash would. Standard requests are
    // answered at once, so the device still enumerates and connects. A host whose time-out
    // is shorter sees the transfer time out.
    void setAnswerDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds answerDelay() const;
    // The next transfer is never answered and the device is unplugged while it is in flight.
    // EmulatedBus carries out the unplug; handleControl only reports eUnplugged.
    void unplugDuringNextTransfer();
    // Answer the next vendor reads with these bytes instead of the stored value (one queued
    // entry per read, cut to wLength; an empty entry answers a zero-length read).
    void queueReadAnswer(std::vector<std::uint8_t> bytes);
    void setStringFault(std::uint8_t index, eStringFault fault);
    // Replaces the answer to GET_DESCRIPTOR(string, index) by these exact bytes.
    void setRawStringDescriptor(std::uint8_t index, std::vector<std::uint8_t> bytes);
    // Replaces the answer to GET_DESCRIPTOR(device) sent over the control pipe (not the sysfs
    // copy) by these exact bytes, e.g. a descriptor shorter than 18 bytes.
    void setRawDeviceDescriptor(std::vector<std::uint8_t> bytes);
    // Forgets every fault above.
    void clearFaults();
    // The faults still armed, for the status line.
    std::size_t pendingStalls() const;
    bool isHanging() const;

private:
    tReply handleStandard(const tSetup& setup, const std::vector<std::uint8_t>& dataOut);
    tReply handleVendor(const tSetup& setup, const std::vector<std::uint8_t>& dataOut);
    std::vector<std::uint8_t> deviceDescriptorLocked() const;
    std::vector<std::uint8_t> configurationDescriptorLocked() const;
    std::optional<std::vector<std::uint8_t>> stringDescriptorLocked(std::uint8_t index, std::uint16_t language) const;

    mutable std::mutex m_lock;
    tIdentity m_identity;
    tConfiguration m_current;
    tConfiguration m_startup;
    tConfiguration m_flash;
    std::size_t m_flashWrites = 0;
    std::uint8_t m_configurationValue = 1;
    std::deque<tTransfer> m_log;
    std::uint64_t m_sequence = 0;
    std::size_t m_stallCount = 0;
    std::size_t m_hangCount = 0;
    bool m_unplugNext = false;
    std::chrono::milliseconds m_answerDelay{0};
    std::vector<std::vector<std::uint8_t>> m_readAnswers;
    std::vector<std::pair<std::uint8_t, eStringFault>> m_stringFaults;
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> m_rawStrings;
    std::optional<std::vector<std::uint8_t>> m_rawDeviceDescriptor;
};

} // namespace KV::Emulator
