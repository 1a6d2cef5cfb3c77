/*
 * Connects an FX2Device through the driver's user client instead of a libusb handle. connect opens
 * the client and stores what the rest of the program asks for on the owner: two flag bytes from
 * the info record, the driver version text, the capabilities (or a fallback chosen by product ID)
 * and any shared memory mapping. The version queries read those cached values, while getDeviceInfo
 * asks the client again on every call. disconnect drops the mapping before the client that owns
 * it.
 */
#include "hdl2/src/linux/FX2DeviceOSImpl.h"

#include <cstdint>

namespace KV::HDL2 {

namespace {
constexpr std::size_t kMaxDriverVersionBytes = 255;
}

FX2Device::OSImpl::~OSImpl()
{
    // Qualified so that this class's disconnect runs, releasing the client before the base
    // releases the handle.
    FX2Device::OSImpl::disconnect();
}

bool FX2Device::OSImpl::connect(const USBDeviceOSHandle& handle)
{
    // Drops any earlier connection first, so connecting twice leaks neither a client nor a handle
    // reference.
    disconnect();
    // Each early return leaves this error in place; only a complete connect clears it.
    m_lastError = eConnectErrorOther;
    m_client = FX2UserClient::open(handle);
    if (!m_client)
        return false;
    // Holds a libusb reference on the device until disconnect releases it.
    retainHandle(handle);

    std::uint8_t info[FX2Device::kInfoRecordSize] = {};
    std::size_t size = sizeof info;
    USBDeviceInfo identity;
    // haveInfo is false when either the call or the decoding fails.
    const bool haveInfo = m_client->callMethod(FX2UserClient::kMethodGetInfo, info, size) &&
                          FX2Device::decodeInfoRecord(info, size, identity, false);
    // The buffer starts zeroed, and both flags stay false unless a record was read and decoded.
    m_owner.m_infoFlags[0] = haveInfo && info[108] != 0;
    m_owner.m_infoFlags[1] = haveInfo && info[109] != 0;

    std::optional<std::string> version = m_client->driverVersion();
    // A 300-byte version keeps its first 255 bytes.
    if (version && version->size() > kMaxDriverVersionBytes)
        version->resize(kMaxDriverVersionBytes);
    m_owner.m_driverVersion = version ? GP::String(GP::StringUTF8(*version)) : GP::String(u"???");

    std::uint8_t capabilities[FX2Device::kCapabilityRecordSize] = {};
    // size is in and out: the earlier call may have shrunk it, so it is reset to the full buffer.
    size = sizeof capabilities;
    if (!m_client->callMethod(FX2UserClient::kMethodGetCapabilities, capabilities, size) ||
        !FX2Device::decodeCapabilities(capabilities, size, m_owner.m_capabilities))
        m_owner.m_capabilities = FX2Device::fallbackCapabilities(identity.productId);

    // The driver offers its shared memory region to the products that stream through it;
    // when it has none for this device, there is simply nothing mapped.
    m_sharedMemory = m_client->mapMemory(FX2UserClient::kSharedMemoryRegion, m_sharedMemorySize);
    m_lastError = eConnectErrorNone;
    return true;
}

void FX2Device::OSImpl::disconnect()
{
    m_sharedMemory = nullptr; // the mapping belongs to the user client and ends with it
    m_sharedMemorySize = 0;
    m_client.reset();
    LibusbDevice::disconnect();
}

bool FX2Device::OSImpl::getDeviceInfo(USBDeviceInfo& info, bool withStrings) const
{
    if (!m_client)
        return false;
    std::uint8_t record[FX2Device::kInfoRecordSize] = {};
    std::size_t size = sizeof record;
    // Asked of the driver on each call rather than cached.
    return m_client->callMethod(FX2UserClient::kMethodGetInfo, record, size) &&
           FX2Device::decodeInfoRecord(record, size, info, withStrings);
}

bool FX2Device::OSImpl::getDriverVersion(GP::String& version) const
{
    if (!m_client)
        return false;
    version = m_owner.m_driverVersion;
    return true;
}

bool FX2Device::OSImpl::getDriverVersion(unsigned int& version) const
{
    if (!m_client)
        return false;
    // false when the cached text does not parse.
    return FX2Device::parseDriverVersion(m_owner.m_driverVersion, version);
}

std::unique_ptr<USBDevice::OSImpl> OSSide::makeFX2Device(FX2Device& owner)
{
    return std::make_unique<FX2Device::OSImpl>(owner);
}

} // namespace KV::HDL2
