#pragma once
// Mixin of things that can start a drag: it watches the mouse events and tells when a press
// followed by a move has become a drag.

#include "uia/src/Application/EventData.h"
#include "gp/src/Common/Rect.h"

#include <cstdint>

namespace KV::UIA {

class DropSource
{
public:
    enum eResult
    {
        kNotInvolved = 0,
        kConsumed = 1,
        kStartDrag = 2,
    };

    DropSource() = default;
    virtual ~DropSource() = default;

    // Called for every mouse event of the owner. A left press (not a release or a double
    // click) where canDragStart agrees arms the drag; moving more than 2 pixels away
    // (squared distance above 7), and not before the start timeout has passed, starts it.
    int handleDropSourceMouseEvent(unsigned int id, const MouseEventData& data);

    virtual bool canDragStart(const GP::Point& point) const;
    virtual void setDragStartTimeout(unsigned int milliseconds) { m_dragStartTimeout = milliseconds; }
    void setDropSourceEnabled(bool enabled) noexcept { m_bEnabled = enabled; }
    bool isDropSourceEnabled() const noexcept { return m_bEnabled; }
    bool isDragPending() const noexcept { return m_pressTime != 0; }

protected:
    // Milliseconds of a monotonic clock, never 0 (0 marks "no press").
    virtual std::uint64_t nowMs() const;

private:
    int m_pressX = 0;
    int m_pressY = 0;
    std::uint64_t m_pressTime = 0;
    bool m_bEnabled = true;
    unsigned int m_dragStartTimeout = 0;
};

} // namespace KV::UIA
