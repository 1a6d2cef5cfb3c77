/*
 * Keeps one process-wide opener that can be swapped out. open copies it under the mutex and calls
 * it, or calls the platform opener when it is empty.
 */
#include "hdl2/src/FX2UserClient.h"

#include <mutex>

namespace KV::HDL2 {

namespace {
std::mutex s_openerLock;
FX2UserClient::tOpener s_opener;
} // namespace

std::unique_ptr<FX2UserClient> FX2UserClient::open(const USBDeviceOSHandle& handle)
{
    tOpener opener;
    {
        std::lock_guard<std::mutex> guard(s_openerLock);
        // The opener is copied so it runs outside the lock, and a setOpener made during the call
        // cannot destroy it.
        opener = s_opener;
    }
    return opener ? opener(handle) : openPlatform(handle);
}

FX2UserClient::tOpener FX2UserClient::setOpener(tOpener opener)
{
    std::lock_guard<std::mutex> guard(s_openerLock);
    tOpener previous = std::move(s_opener);
    s_opener = std::move(opener);
    return previous;
}

} // namespace KV::HDL2
