/*
 * Emulated device firmware: handleControl takes each control transfer, applies any armed fault
 * (pending unplug first, then hang, then stall), otherwise passes it to handleStandard or
 * handleVendor by its request-type bits, and appends the result to a bounded log. Vendor requests
 * read and write two of three configurations (current, startup); request 16 copies startup into
 * flash, and powerUp copies flash back into startup and current. Every public method takes m_lock;
 * the helpers named *Locked expect the caller to hold it already, because std::mutex is not
 * recursive and handleControl calls them under its own lock.
 */
#include "tools/emulator/FirmwareEmulator.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace KV::Emulator {

namespace {

// bmRequestType fields as USB defines them: bits 5–6 the type, bit 7 the direction, bits 0–4 the
// recipient. Class (0x20) and reserved (0x60) types reach the default branch of handleControl and
// are stalled.
constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint8_t kRecipientMask = 0x1F;

constexpr std::uint8_t kGetStatus = 0;
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint8_t kGetConfiguration = 8;
constexpr std::uint8_t kSetConfiguration = 9;
constexpr std::uint8_t kSetInterface = 11;

// Descriptor types, carried in the high byte of wValue of GET_DESCRIPTOR.
constexpr std::uint8_t kDescriptorDevice = 1;
constexpr std::uint8_t kDescriptorConfiguration = 2;
constexpr std::uint8_t kDescriptorString = 3;

std::uint8_t lowByte(std::uint16_t v)
{
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t highByte(std::uint16_t v)
{
    return static_cast<std::uint8_t>(v >> 8);
}

// UTF-8 to UTF-16LE code units (characters outside the basic plane as surrogate pairs).
// Text that is not valid UTF-8 gives no units at all: the descriptor then carries no text.
std::vector<std::uint8_t> utf16le(const std::string& text)
{
    // g_utf8_to_utf16 returns null for invalid UTF-8, which leaves out empty; on success units is
    // freed with g_free below.
    std::vector<std::uint8_t> out;
    glong count = 0;
    gunichar2* units = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &count, nullptr);
    if (!units)
        return out;
    out.reserve(static_cast<std::size_t>(count) * 2);
    // Each unit is stored low byte first, e.g. 'V' (0x0056) gives 0x56, 0x00; "Velmora" gives 7
    // units, 14 bytes.
    for (glong i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(units[i] & 0xFF));
        out.push_back(static_cast<std::uint8_t>(units[i] >> 8));
    }
    g_free(units);
    return out;
}

// Only shortens: a reply already at or under wLength is sent whole, as a device that has less to
// say than asked.
void cutTo(std::vector<std::uint8_t>& data, std::uint16_t wLength)
{
    if (data.size() > wLength)
        data.resize(wLength);
}

// Only bit 0 counts, so a queued or set value of 3 prints as phono and 2 as line.
const char* modeName(std::uint8_t mode)
{
    return (mode & 1) ? "phono" : "line";
}

} // namespace

// Linear scan over kChannels: channel 3 gives channels[0], 5 gives channels[1]; handleVendor and
// changeValue treat nullptr as a request to reject.
FirmwareEmulator::tChannelConfig* FirmwareEmulator::tConfiguration::forChannel(std::uint8_t channel)
{
    for (std::size_t i = 0; i < 2; ++i)
        if (kChannels[i] == channel)
            return &channels[i];
    return nullptr;
}

const FirmwareEmulator::tChannelConfig* FirmwareEmulator::tConfiguration::forChannel(std::uint8_t channel) const
{
    // The non-const overload changes nothing, so the const one reuses it.
    return const_cast<tConfiguration*>(this)->forChannel(channel);
}

FirmwareEmulator::FirmwareEmulator() : FirmwareEmulator(tIdentity{}) {}

FirmwareEmulator::FirmwareEmulator(tIdentity identity) : m_identity(std::move(identity)) {}

FirmwareEmulator::tReply FirmwareEmulator::handleControl(const tSetup& setup, const std::vector<std::uint8_t>& dataOut)
{
    // The whole transfer runs under one lock, so fault counters, state changes and the log entry
    // stay consistent with calls from the test thread.
    std::lock_guard<std::mutex> guard(m_lock);
    tTransfer record;
    static_cast<tSetup&>(record) = setup;
    record.dataOut = dataOut;
    // Pre-increment makes the first transfer number 1; the counter keeps growing when the log
    // drops old entries.
    record.sequence = ++m_sequence;
    record.arrived = std::chrono::steady_clock::now();

    tReply reply;
    // Faults are consumed by any transfer, standard or vendor, in this order: with stallNext(2)
    // and hangNext(1) armed, the first transfer hangs and the next two stall.
    if (m_unplugNext) {
        m_unplugNext = false;
        reply.outcome = eOutcome::eUnplugged;
    } else if (m_hangCount > 0) {
        // kForever is never decremented, so that hang lasts until powerUp, clearFaults or
        // hangNext(0).
        if (m_hangCount != kForever)
            --m_hangCount;
        reply.outcome = eOutcome::eHung;
    } else if (m_stallCount > 0) {
        --m_stallCount;
        reply.outcome = eOutcome::eStalled;
    } else {
        switch (setup.bmRequestType & kTypeMask) {
        case kTypeStandard:
            reply = handleStandard(setup, dataOut);
            break;
        case kTypeVendor:
            reply = handleVendor(setup, dataOut);
            break;
        default:
            reply.outcome = eOutcome::eStalled;
            break;
        }
    }
    // Data is dropped for every outcome but eAnswered, so a stalled reply carries no bytes to the
    // host or the log; only answered vendor requests get the delay, so enumeration is never
    // slowed.
    if (reply.outcome != eOutcome::eAnswered)
        reply.data.clear();
    else if ((setup.bmRequestType & kTypeMask) == kTypeVendor)
        reply.delay = m_answerDelay;
    record.outcome = reply.outcome;
    record.delay = reply.delay;
    record.dataIn = reply.data;
    // Dropping the oldest entry before the push keeps the log at kLogCapacity entries at most.
    if (m_log.size() == kLogCapacity)
        m_log.pop_front();
    m_log.push_back(std::move(record));
    return reply;
}

FirmwareEmulator::tReply FirmwareEmulator::handleStandard(const tSetup& setup, const std::vector<std::uint8_t>& dataOut)
{
    tReply reply;
    const bool in = (setup.bmRequestType & kDirectionIn) != 0;
    const std::uint8_t recipient = setup.bmRequestType & kRecipientMask;
    // GET_DESCRIPTOR is answered only to the device recipient; wValue 0x0302, for example, asks
    // for string 2.
    if (in && setup.bRequest == kGetDescriptor && recipient == 0) {
        std::optional<std::vector<std::uint8_t>> data;
        switch (highByte(setup.wValue)) {
        case kDescriptorDevice:
            // A raw device descriptor replaces the built one only here, on the control pipe.
            data = m_rawDeviceDescriptor ? *m_rawDeviceDescriptor : deviceDescriptorLocked();
            break;
        case kDescriptorConfiguration:
            // Only configuration index 0 exists; any other index leaves data empty and is stalled
            // below.
            if (lowByte(setup.wValue) == 0)
                data = configurationDescriptorLocked();
            break;
        case kDescriptorString:
            data = stringDescriptorLocked(lowByte(setup.wValue), setup.wIndex);
            break;
        default:
            break;
        }
        if (!data) {
            reply.outcome = eOutcome::eStalled;
            return reply;
        }
        reply.data = std::move(*data);
    } else if (in && setup.bRequest == kGetStatus && setup.wLength >= 2)
        reply.data = {0x00, 0x00}; // bus powered, no remote wake-up
    else if (in && setup.bRequest == kGetConfiguration && recipient == 0 && setup.wLength >= 1)
        reply.data = {m_configurationValue};
    else if (!in && setup.bRequest == kSetConfiguration && recipient == 0 && setup.wValue <= 1 && dataOut.empty())
        m_configurationValue = static_cast<std::uint8_t>(setup.wValue);
    else if (!in && setup.bRequest == kSetInterface && recipient == 1 && setup.wValue == 0 && setup.wIndex == 0 &&
             dataOut.empty()) {
    } else
        reply.outcome = eOutcome::eStalled;
    // Applies to every standard reply: a host reading 9 bytes of the configuration descriptor gets
    // just its first 9 bytes.
    cutTo(reply.data, setup.wLength);
    return reply;
}

FirmwareEmulator::tReply FirmwareEmulator::handleVendor(const tSetup& setup, const std::vector<std::uint8_t>& dataOut)
{
    tReply reply;
    // Stall is the default; every early return below leaves the state untouched.
    reply.outcome = eOutcome::eStalled;
    if ((setup.bmRequestType & kRecipientMask) != 0)
        return reply;
    const bool in = (setup.bmRequestType & kDirectionIn) != 0;

    // Store-startup takes no parameters and no data stage; it copies startup into flash and counts
    // the write.
    if (setup.bRequest == kRequestStoreStartup) {
        if (in || setup.wValue != 0 || setup.wIndex != 0 || setup.wLength != 0 || !dataOut.empty())
            return reply;
        m_flash = m_startup;
        ++m_flashWrites;
        reply.outcome = eOutcome::eAnswered;
        return reply;
    }
    if (setup.bRequest != kRequestDirectThru && setup.bRequest != kRequestInputMode)
        return reply;

    // wIndex packs setting and channel: 0x0105 is the startup configuration, channel 5. Flash is
    // not reachable by transfer, only through changeValue.
    const std::uint8_t setting = highByte(setup.wIndex);
    tConfiguration* configuration = setting == kSettingCurrent   ? &m_current
                                    : setting == kSettingStartup ? &m_startup
                                                                 : nullptr;
    if (!configuration)
        return reply;
    tChannelConfig* channel = configuration->forChannel(lowByte(setup.wIndex));
    if (!channel)
        return reply;

    if (in) {
        if (setup.wLength == 0 || setup.wValue != 0)
            return reply;
        // Queued answers are used first, one per read, oldest first, whatever the request or
        // channel; the stored value is only one byte, so the cut matters for queued ones.
        if (!m_readAnswers.empty()) {
            reply.data = std::move(m_readAnswers.front());
            m_readAnswers.erase(m_readAnswers.begin());
        } else if (setup.bRequest == kRequestDirectThru)
            reply.data = {static_cast<std::uint8_t>(channel->directThru ? 1 : 0)};
        else
            reply.data = {channel->inputMode};
        cutTo(reply.data, setup.wLength);
        reply.outcome = eOutcome::eAnswered;
        return reply;
    }

    // A write carries its value in wValue with no data stage; values above 1 stall, so transfers
    // only ever store 0 or 1.
    if (setup.wLength != 0 || !dataOut.empty() || setup.wValue > 1)
        return reply;
    if (setup.bRequest == kRequestDirectThru)
        channel->directThru = setup.wValue != 0;
    else
        channel->inputMode = static_cast<std::uint8_t>(setup.wValue);
    reply.outcome = eOutcome::eAnswered;
    return reply;
}

void FirmwareEmulator::powerUp()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Order matters: startup must be loaded from flash before it is copied to current. String
    // faults and raw descriptors are not reset here; only clearFaults drops them.
    m_startup = m_flash;
    m_current = m_startup;
    m_configurationValue = 1;
    m_stallCount = 0;
    m_hangCount = 0;
    m_unplugNext = false;
    m_answerDelay = std::chrono::milliseconds{0};
    m_readAnswers.clear();
}

FirmwareEmulator::tIdentity FirmwareEmulator::identity() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_identity;
}

void FirmwareEmulator::setIdentity(const tIdentity& identity)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_identity = identity;
}

// Public wrappers lock and delegate; handleStandard reaches the same *Locked helpers under the
// lock handleControl already holds.
std::vector<std::uint8_t> FirmwareEmulator::deviceDescriptor() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return deviceDescriptorLocked();
}

std::vector<std::uint8_t> FirmwareEmulator::configurationDescriptor() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return configurationDescriptorLocked();
}

std::optional<std::vector<std::uint8_t>> FirmwareEmulator::stringDescriptor(std::uint8_t index,
                                                                            std::uint16_t language) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return stringDescriptorLocked(index, language);
}

std::vector<std::uint8_t> FirmwareEmulator::deviceDescriptorLocked() const
{
    // Built from the identity on each call, so setIdentity changes the very next GET_DESCRIPTOR
    // answer.
    const tIdentity& id = m_identity;
    return {18,
            kDescriptorDevice,
            0x00,
            0x02, // bcdUSB 2.00
            0x00,
            0x00,
            0x00, // class, subclass, protocol: per interface
            64,   // bMaxPacketSize0
            lowByte(id.vendorId),
            highByte(id.vendorId),
            lowByte(id.productId),
            highByte(id.productId),
            lowByte(id.firmwareVersion),
            highByte(id.firmwareVersion),
            id.iManufacturer,
            id.iProduct,
            id.iSerialNumber,
            1}; // bNumConfigurations
}

std::vector<std::uint8_t> FirmwareEmulator::configurationDescriptorLocked() const
{
    // One configuration with one vendor-specific interface and no endpoints besides the
    // default control pipe: the panel never streams audio.
    return {9, kDescriptorConfiguration, 18, 0, 1, 1, 0, 0x80, 250, 9, 4, 0, 0, 0, 0xFF, 0x00, 0x00, 0};
}

std::optional<std::vector<std::uint8_t>> FirmwareEmulator::stringDescriptorLocked(std::uint8_t index,
                                                                                  std::uint16_t language) const
{
    // A raw string wins over everything, including strict language checks and string faults.
    for (const auto& [i, bytes] : m_rawStrings)
        if (i == index)
            return bytes;
    const std::vector<std::uint16_t>& languages = m_identity.languages;
    std::vector<std::uint8_t> out;
    if (index == 0) {
        // Capped at 126 languages so bLength, 2 + 2 × count, still fits a byte (254); the default
        // list gives {4, 3, 0x09, 0x04}.
        const std::size_t count = std::min<std::size_t>(languages.size(), 126);
        out = {static_cast<std::uint8_t>(2 + 2 * count), kDescriptorString};
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(lowByte(languages[i]));
            out.push_back(highByte(languages[i]));
        }
    } else {
        // Strict checking applies only to indices other than 0; the language list itself is served
        // for any wIndex.
        if (m_identity.strictLanguage && std::find(languages.begin(), languages.end(), language) == languages.end())
            return std::nullopt;
        const std::string* text = nullptr;
        // Index 0 was handled above, so a descriptor index of 0 never matches here; an index
        // matching no string is stalled.
        if (index == m_identity.iManufacturer)
            text = &m_identity.manufacturer;
        else if (index == m_identity.iProduct)
            text = &m_identity.product;
        else if (index == m_identity.iSerialNumber)
            text = &m_identity.serial;
        if (!text)
            return std::nullopt;
        std::vector<std::uint8_t> units = utf16le(*text);
        // 252 is even, so the cut keeps whole code units and bLength stays at most 254; "Velmora"
        // gives bLength 16.
        if (units.size() > 252)
            units.resize(252);
        out = {static_cast<std::uint8_t>(units.size() + 2), kDescriptorString};
        out.insert(out.end(), units.begin(), units.end());
    }

    eStringFault fault = eStringFault::eNone;
    // setStringFault keeps at most one entry per index, so the loop finds that one.
    for (const auto& [i, f] : m_stringFaults)
        if (i == index)
            fault = f;
    switch (fault) {
    case eStringFault::eNone:
        break;
    case eStringFault::eEmpty:
        out = {2, kDescriptorString};
        break;
    case eStringFault::eWrongType:
        out[1] = 0x02;
        break;
    case eStringFault::eBLengthTooSmall:
        out = {1, kDescriptorString};
        break;
    // bLength still names the full text, e.g. 16, while only bLength, type and one code unit are
    // sent.
    case eStringFault::eTruncated:
        if (out.size() > 4)
            out.resize(4);
        break;
    case eStringFault::eOddLength:
        // "Velmora": 16 bytes become 15, and bLength is rewritten to 15.
        if (out.size() > 2) {
            out.pop_back();
            out[0] = static_cast<std::uint8_t>(out.size());
        }
        break;
    case eStringFault::eStall:
        return std::nullopt;
    }
    return out;
}

FirmwareEmulator::tConfiguration FirmwareEmulator::current() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_current;
}

FirmwareEmulator::tConfiguration FirmwareEmulator::startup() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_startup;
}

FirmwareEmulator::tConfiguration FirmwareEmulator::flash() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_flash;
}

void FirmwareEmulator::setCurrent(const tConfiguration& configuration)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_current = configuration;
}

void FirmwareEmulator::setStartup(const tConfiguration& configuration)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_startup = configuration;
}

void FirmwareEmulator::setFlash(const tConfiguration& configuration)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_flash = configuration;
}

bool FirmwareEmulator::changeValue(std::uint8_t store, std::uint8_t channel, std::uint8_t request, std::uint8_t value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Unlike the vendor requests, this can reach flash (store 2); values above 1 are refused for
    // both requests before anything changes.
    tConfiguration* configuration = store == kSettingCurrent   ? &m_current
                                    : store == kSettingStartup ? &m_startup
                                    : store == kStoreFlash     ? &m_flash
                                                               : nullptr;
    tChannelConfig* entry = configuration != nullptr ? configuration->forChannel(channel) : nullptr;
    if (entry == nullptr || value > 1)
        return false;
    if (request == kRequestDirectThru)
        entry->directThru = value != 0;
    else if (request == kRequestInputMode)
        entry->inputMode = value;
    else
        return false;
    return true;
}

std::size_t FirmwareEmulator::flashWrites() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_flashWrites;
}

std::string FirmwareEmulator::describeState() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // One status line per configuration, e.g. "current: ch3 line thru off, ch5 line thru off".
    auto line = [](const char* name, const tConfiguration& c) {
        std::string s = name;
        for (std::size_t i = 0; i < 2; ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " ch%u %s thru %s", static_cast<unsigned>(kChannels[i]),
                          modeName(c.channels[i].inputMode), c.channels[i].directThru ? "on" : "off");
            s += buf;
            if (i == 0)
                s += ',';
        }
        return s + '\n';
    };
    // The flash label is padded to the width of the other two so the columns line up.
    std::string out = line("current:", m_current) + line("startup:", m_startup) + line("flash:  ", m_flash);
    char buf[160];
    // "hanging: yes" covers both a finite count and kForever.
    std::snprintf(buf, sizeof buf, "flash writes: %zu, pending stalls: %zu, hanging: %s, answers after: %lld ms\n",
                  m_flashWrites, m_stallCount, m_hangCount > 0 ? "yes" : "no",
                  static_cast<long long>(m_answerDelay.count()));
    return out + buf;
}

std::vector<FirmwareEmulator::tTransfer> FirmwareEmulator::transferLog() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::vector<tTransfer>(m_log.begin(), m_log.end());
}

std::vector<FirmwareEmulator::tTransfer> FirmwareEmulator::vendorTransferLog() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<tTransfer> out;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(out), [](const tTransfer& t) { return t.isVendor(); });
    return out;
}

std::vector<FirmwareEmulator::tTransfer> FirmwareEmulator::vendorTransfersAfter(std::uint64_t sequence) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<tTransfer> out;
    // Sequence numbers grow along the log, so the new ones are at its end.
    auto first = std::find_if(m_log.rbegin(), m_log.rend(), [sequence](const tTransfer& t) {
                     return t.sequence <= sequence;
                 }).base();
    std::copy_if(first, m_log.end(), std::back_inserter(out), [](const tTransfer& t) { return t.isVendor(); });
    return out;
}

void FirmwareEmulator::clearTransferLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

void FirmwareEmulator::stallNext(std::size_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Replaces any pending count instead of adding to it; hangNext below does the same.
    m_stallCount = count;
}

void FirmwareEmulator::hangNext(std::size_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hangCount = count;
}

void FirmwareEmulator::setAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Negative delays are clamped to 0, which answers at once.
    m_answerDelay = std::max(delay, std::chrono::milliseconds{0});
}

std::chrono::milliseconds FirmwareEmulator::answerDelay() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_answerDelay;
}

void FirmwareEmulator::unplugDuringNextTransfer()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_unplugNext = true;
}

void FirmwareEmulator::queueReadAnswer(std::vector<std::uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_readAnswers.push_back(std::move(bytes));
}

void FirmwareEmulator::setStringFault(std::uint8_t index, eStringFault fault)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // At most one fault per index; eNone only removes the existing one.
    std::erase_if(m_stringFaults, [index](const auto& e) { return e.first == index; });
    if (fault != eStringFault::eNone)
        m_stringFaults.emplace_back(index, fault);
}

void FirmwareEmulator::setRawStringDescriptor(std::uint8_t index, std::vector<std::uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The new bytes replace any earlier raw descriptor for the same index.
    std::erase_if(m_rawStrings, [index](const auto& e) { return e.first == index; });
    m_rawStrings.emplace_back(index, std::move(bytes));
}

void FirmwareEmulator::setRawDeviceDescriptor(std::vector<std::uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_rawDeviceDescriptor = std::move(bytes);
}

void FirmwareEmulator::clearFaults()
{
    // Configurations, identity, the log and the flash write count are kept; only injected faults
    // and replacement answers go.
    std::lock_guard<std::mutex> guard(m_lock);
    m_stallCount = 0;
    m_hangCount = 0;
    m_unplugNext = false;
    m_answerDelay = std::chrono::milliseconds{0};
    m_readAnswers.clear();
    m_stringFaults.clear();
    m_rawStrings.clear();
    m_rawDeviceDescriptor.reset();
}

std::size_t FirmwareEmulator::pendingStalls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stallCount;
}

bool FirmwareEmulator::isHanging() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hangCount > 0;
}

} // namespace KV::Emulator
