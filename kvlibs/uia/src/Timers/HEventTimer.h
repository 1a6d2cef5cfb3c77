#pragma once
// The handle of one UI timer. It carries a serial number, never the subscription's address:
// a handle kept after its timer is gone then simply finds nothing, and a new timer can never
// be mistaken for an old one that happened to get the same memory.

#include <cstdint>

namespace KV::UIA {

class HEventTimer
{
public:
    constexpr HEventTimer() noexcept = default;
    constexpr explicit HEventTimer(std::uint64_t serial) noexcept : m_serial(serial) {}

    constexpr std::uint64_t serial() const noexcept { return m_serial; }
    constexpr bool isNull() const noexcept { return m_serial == 0; }
    constexpr explicit operator bool() const noexcept { return m_serial != 0; }
    friend constexpr bool operator==(HEventTimer, HEventTimer) noexcept = default;

private:
    std::uint64_t m_serial = 0;
};

} // namespace KV::UIA
