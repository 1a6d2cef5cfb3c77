#pragma once
// The key codes the control widgets react to: the low 17 bits of a key code hold the
// character or special code and the function-key bit; the modifier flags sit on top.

#include "uia/src/Application/EventData.h"
#include "uia/src/Windows/KeyCodes.h"

#include <cstdint>

namespace KV::SWL {

inline constexpr std::uint32_t kKeyCodeMask = UIA::kKeyCodeMask;
inline constexpr std::uint32_t kKeyTab = UIA::kKeyTab;
inline constexpr std::uint32_t kKeyReturn = UIA::kKeyReturn;
inline constexpr std::uint32_t kKeyModifierMask =
    UIA::kModShift | UIA::kModCommand | UIA::kModControl | UIA::kModOption;

} // namespace KV::SWL
