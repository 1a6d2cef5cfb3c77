#pragma once
// The mode switch shared by the library's lock-free stacks.

namespace KV::GP::Atomic {

class StackBase
{
public:
    enum eMode
    {
        kModeUnset = 0,
        kModeLockFree = 1,
    };

    static void staticInit() noexcept;
    static void staticDeinit() noexcept;

    static eMode s_eMode;
};

} // namespace KV::GP::Atomic
