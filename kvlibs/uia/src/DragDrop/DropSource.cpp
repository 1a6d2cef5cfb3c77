/*
 * Turns each mouse event into one of three answers: not involved, consumed, or start the drag. The
 * only state is the press position and press time. A press time of 0 means nothing is armed. Any
 * other button event, leaving the owner, or the start of a drag disarms it.
 */
#include "uia/src/DragDrop/DropSource.h"

#include <chrono>

namespace KV::UIA {

namespace {
// A hand that presses and moves by two pixels means a click, not a drag.
constexpr long long kMaxSquaredClickDistance = 7;
} // namespace

int DropSource::handleDropSourceMouseEvent(unsigned int id, const MouseEventData& data)
{
    switch (id) {
    case kEvMouseButton:
        if (data.button == eMouseButton::eLeft && data.action != eMouseAction::eUp &&
            data.action != eMouseAction::eDoubleClick && m_bEnabled && canDragStart(GP::Point{data.x, data.y})) {
            m_pressX = data.x;
            m_pressY = data.y;
            m_pressTime = nowMs();
            return kConsumed;
        }
        m_pressTime = 0;
        return kNotInvolved;
    case kEvMouseLeave:
        m_pressTime = 0;
        return kNotInvolved;
    case kEvMouseMove:
    case kEvMouseDrag: {
        if (m_pressTime == 0)
            return kNotInvolved;
        const long long dx = data.x - m_pressX;
        const long long dy = data.y - m_pressY;
        // Squared distance in pixels. A move of (2,1) gives 5 and is still a click. A move of
        // (2,2) gives 8 and may start the drag.
        if (dx * dx + dy * dy <= kMaxSquaredClickDistance)
            return kConsumed;
        // A move that is far enough but comes too early is consumed and leaves the press armed, so
        // a later move checks again.
        if (nowMs() - m_pressTime < m_dragStartTimeout)
            return kConsumed;
        m_pressTime = 0;
        return kStartDrag;
    }
    default:
        return kNotInvolved;
    }
}

bool DropSource::canDragStart(const GP::Point&) const
{
    return true;
}

std::uint64_t DropSource::nowMs() const
{
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    // The +1 keeps the result above 0, which stands for "no press", even if the clock reads 0 ms.
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(t).count()) + 1;
}

} // namespace KV::UIA
