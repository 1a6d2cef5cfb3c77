/*
 * Declares the FX2 OS part as a LibusbDevice that holds its FX2Device, the client that connect
 * opens and the memory mapped from that client.
 */
#pragma once
// FX2Device's platform part: everything goes through the driver's user client.

#include "hdl2/src/FX2Device.h"
#include "hdl2/src/FX2UserClient.h"
#include "hdl2/src/linux/USBDeviceOSImpl.h"

#include <memory>

namespace KV::HDL2 {

class FX2Device::OSImpl : public LibusbDevice
{
public:
    explicit OSImpl(FX2Device& owner) : m_owner(owner) {}
    ~OSImpl() override;

    bool connect(const USBDeviceOSHandle& handle) override;
    void disconnect() override;
    bool getDeviceInfo(USBDeviceInfo& info, bool withStrings) const override;
    bool getDriverVersion(GP::String& version) const override;
    bool getDriverVersion(unsigned int& version) const override;

private:
    // Receives the flags, version and capabilities that connect caches.
    FX2Device& m_owner;
    std::unique_ptr<FX2UserClient> m_client;
    // Null, with size 0, whenever nothing is mapped.
    void* m_sharedMemory = nullptr;
    std::size_t m_sharedMemorySize = 0;
};

} // namespace KV::HDL2
