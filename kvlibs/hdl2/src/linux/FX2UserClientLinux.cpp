#include "hdl2/src/FX2UserClient.h"

namespace KV::HDL2 {

// The maker's FX2 kernel audio driver exists only for the system the program was first
// written for; there is no user client to open here.
std::unique_ptr<FX2UserClient> FX2UserClient::openPlatform(const USBDeviceOSHandle&)
{
    return nullptr;
}

} // namespace KV::HDL2
