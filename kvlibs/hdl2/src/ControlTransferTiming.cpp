/*
 * A time-out moves m_until forward by the back-off; transfers pass again once now reaches it.
 */
#include "hdl2/src/ControlTransferTiming.h"

namespace KV::HDL2 {

bool TransferBackOff::mayTransfer(Clock::time_point now) const noexcept
{
    return now >= m_until;
}

void TransferBackOff::noteTimedOut(Clock::time_point now) noexcept
{
    m_until = now + m_backOff;
}

} // namespace KV::HDL2
