#pragma once
// Key codes of the event records: the low 16 bits a character or a small special code,
// kKeyFunction for function keys, kKeyKeypad for the numeric keypad, and the modifier
// flags of EventData.h on top.

#include <cstdint>

namespace KV::UIA {

enum : std::uint32_t
{
    kKeyEscape = 1,
    kKeyBackspace = 2,
    kKeyTab = 3,
    kKeyReturn = 5,
    kKeyDelete = 9,
    kKeyHome = 10,
    kKeyEnd = 11,
    kKeyPageUp = 12,
    kKeyPageDown = 13,
    kKeyUp = 14,
    kKeyDown = 15,
    kKeyLeft = 16,
    kKeyRight = 17,
    kKeyClear = 18,
    kKeyFunction = 0x10000,
    kKeyKeypad = 0x800000,
    kKeyEnter = kKeyKeypad | kKeyReturn,
    kKeyCodeMask = 0x1FFFF, // character or special code with the function bit
};

} // namespace KV::UIA
