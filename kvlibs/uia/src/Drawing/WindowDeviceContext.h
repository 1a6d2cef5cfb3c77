#pragma once
// The device context of a window: attached to the platform's drawing surface for one paint
// (or one getDC / releaseDC pair), it shows a back buffer there. On GTK the surface is the
// cairo context of the draw handler, already clipped to the damaged area, and the back
// buffer is wrapped as a cairo image surface over its own memory: nothing is copied on our
// side, and only the damaged pixels are composed.

#include "uia/src/Drawing/DeviceContext.h"

#include <cstdint>

namespace KV::UIA {

class WindowDeviceContext : public DeviceContext
{
public:
    WindowDeviceContext() = default;
    ~WindowDeviceContext() override;

    // A cairo_t*; the context keeps no reference beyond detachOSHandle.
    void attachOSHandle(void* platformContext);
    void detachOSHandle();
    bool isAttached() const noexcept { return m_pContext != nullptr; }

    // Shows the whole of `picture` at the surface's top-left, clipped to what the platform
    // asked to be drawn. Detached, it does nothing.
    void updateFromPicture(const DeviceContext& picture) override;

private:
    void releaseSurface() noexcept;

    void* m_pContext = nullptr; // cairo_t*
    // The wrapper of the last picture shown, reused while the picture keeps its memory and
    // size (the back buffer does between resizes).
    void* m_pSurface = nullptr; // cairo_surface_t*
    const std::uint32_t* m_pSurfacePixels = nullptr;
    int m_nSurfaceWidth = 0;
    int m_nSurfaceHeight = 0;
};

} // namespace KV::UIA
