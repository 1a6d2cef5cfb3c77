#include "uia/src/Drawing/WindowDeviceContext.h"

#include <cairo.h>

namespace KV::UIA {

WindowDeviceContext::~WindowDeviceContext()
{
    releaseSurface();
}

void WindowDeviceContext::attachOSHandle(void* platformContext)
{
    m_pContext = platformContext;
}

void WindowDeviceContext::detachOSHandle()
{
    m_pContext = nullptr;
}

void WindowDeviceContext::releaseSurface() noexcept
{
    if (m_pSurface != nullptr)
        cairo_surface_destroy(static_cast<cairo_surface_t*>(m_pSurface));
    m_pSurface = nullptr;
    m_pSurfacePixels = nullptr;
    m_nSurfaceWidth = m_nSurfaceHeight = 0;
}

void WindowDeviceContext::updateFromPicture(const DeviceContext& picture)
{
    auto* cr = static_cast<cairo_t*>(m_pContext);
    const std::uint32_t* pixels = picture.getPixels();
    if (cr == nullptr || pixels == nullptr)
        return;
    const int w = picture.getWidth();
    const int h = picture.getHeight();
    if (pixels != m_pSurfacePixels || w != m_nSurfaceWidth || h != m_nSurfaceHeight) {
        releaseSurface();
        // RGB24 is exactly our word layout with the top byte ignored, at a stride of 4 x
        // width, so cairo reads the back buffer where it lies. cairo never writes to a
        // surface that is only a source.
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels)),
                                                CAIRO_FORMAT_RGB24, w, h, w * static_cast<int>(sizeof(std::uint32_t)));
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return;
        }
        m_pSurface = s;
        m_pSurfacePixels = pixels;
        m_nSurfaceWidth = w;
        m_nSurfaceHeight = h;
    }
    auto* surface = static_cast<cairo_surface_t*>(m_pSurface);
    // A buffer of device pixels says so: cairo then maps it one to one onto a window of the
    // same scale instead of scaling it up.
    const int scale = picture.getScale();
    cairo_surface_set_device_scale(surface, scale, scale);
    // The pixels changed behind cairo's back since the last frame.
    cairo_surface_mark_dirty(surface);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, double(w) / scale, double(h) / scale);
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace KV::UIA
