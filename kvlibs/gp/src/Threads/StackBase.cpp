/*
 * Holds the stack mode shared by all stacks: staticInit turns an unset mode into lock-free and
 * keeps any other; staticDeinit does nothing.
 */
#include "gp/src/Threads/StackBase.h"

namespace KV::GP::Atomic {

StackBase::eMode StackBase::s_eMode = StackBase::kModeUnset;

void StackBase::staticInit() noexcept
{
    if (s_eMode == kModeUnset)
        s_eMode = kModeLockFree;
}

void StackBase::staticDeinit() noexcept {}

} // namespace KV::GP::Atomic
