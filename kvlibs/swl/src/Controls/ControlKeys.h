#pragma once
// The key codes the control widgets react to: the low 17 bits of a key code hold the
// character or special code and the function-key bit; the modifier flags sit on top.

#include "uia/src/Application/EventData.h"

#include <cstdint>

namespace KV::SWL {

inline constexpr std::uint32_t kKeyCodeMask = 0x1FFFF;
inline constexpr std::uint32_t kKeyTab = 3;
inline constexpr std::uint32_t kKeyReturn = 5;
inline constexpr std::uint32_t kKeyModifierMask = UIA::kModShift | UIA::kModCommand | UIA::kModControl | UIA::kModOption;

} // namespace KV::SWL
