/*
 * A buffer of 32-bit 0xAARRGGBB pixels with a unit scale, an origin and an optional clip. It draws
 * fills, lines, rectangle outlines and alpha masks. Clipped primitives clip the shape against the
 * drawable rectangle in units and then call the UC variants. The UC variants do no bounds checks
 * and multiply by the scale themselves. DeviceUnits switches the context to scale 1 for a while,
 * with origin and clip turned into device pixels. Span filling goes through PixelRoutines, chosen
 * once per context. Drawing collects a dirty rectangle, which takeFrame hands over and clears.
 */
#include "uia/src/Drawing/DeviceContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace KV::UIA {

bool DeviceContext::s_bAllowISSE2Fill = true;
bool DeviceContext::s_bAllowAVX2Fill = true;

namespace {

// The SSE2 flag gates both vector paths, and AVX2 also needs its own flag. The flags are read only
// here, so changing them affects only contexts created afterwards.
ePixelPath choosePath() noexcept
{
    if (DeviceContext::s_bAllowISSE2Fill && DeviceContext::s_bAllowAVX2Fill && PixelRoutines::hasPath(kPixelPathAVX2))
        return kPixelPathAVX2;
    if (DeviceContext::s_bAllowISSE2Fill && PixelRoutines::hasPath(kPixelPathSSE2))
        return kPixelPathSSE2;
    return kPixelPathScalar;
}

// A rectangle given by a corner and signed extents, normalised and intersected with
// `area`, all in 64 bits so that no coordinate sum can overflow.
bool clipExtents(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const GP::Rect& area,
                 GP::Rect& out) noexcept
{
    // Negative extents are flipped. For example, x = 10, w = -4 becomes x = 6, w = 4, covering 6
    // to 9.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    // For example, x = -5, w = 20 against area left 0, right 10 gives left 0, right 10.
    const std::int64_t left = std::max<std::int64_t>(x, area.left);
    const std::int64_t top = std::max<std::int64_t>(y, area.top);
    const std::int64_t right = std::min<std::int64_t>(x + w, area.right);
    const std::int64_t bottom = std::min<std::int64_t>(y + h, area.bottom);
    if (left >= right || top >= bottom)
        return false;
    // After the check above, each value lies between area's own edges, so the narrowing casts keep
    // it.
    out = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
           static_cast<std::int32_t>(bottom)};
    return true;
}

} // namespace

DeviceContext::DeviceContext() : m_pRoutines(nullptr), m_ePixelPath(choosePath())
{
    // The routines follow the path chosen in the initializer list.
    m_pRoutines = &PixelRoutines::forPath(m_ePixelPath);
}

// An invalid size or a failed allocation leaves everything as the default constructor set it.
DeviceContext::DeviceContext(int width, int height) : DeviceContext()
{
    // Not through the virtual setSize: a derived class's reallocData does not exist yet.
    if (width >= 0 && height >= 0 && width <= kMaxDimension && height <= kMaxDimension &&
        DeviceContext::reallocData(width, height, true)) {
        m_nWidth = width;
        m_nHeight = height;
        m_ClipRect = {0, 0, width, height};
    }
}

DeviceContext::~DeviceContext() = default;

// A 0 x 0 buffer still gets 16 bytes, so m_pData is not null. For example, 100 x 50 needs 20000
// bytes. The buffer grows on demand, shrinks only when asked, and is kept when the size is equal.
// Contents are never carried over. On failure the old buffer stays.
bool DeviceContext::reallocData(int width, int height, bool shrink)
{
    // Computed in size_t: 16384 x 16384 x 4 does not fit in 32 bits.
    std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t);
    if (bytes == 0)
        bytes = 16;
    if (bytes == m_uAllocatedSize || (bytes < m_uAllocatedSize && !shrink))
        return m_pData != nullptr;
    std::unique_ptr<std::uint32_t[]> fresh(new (std::nothrow) std::uint32_t[bytes / sizeof(std::uint32_t)]);
    if (!fresh)
        return false;
    m_pAllocation = std::move(fresh);
    m_pData = m_pAllocation.get();
    m_uAllocatedSize = bytes;
    return true;
}

// Origin, clip and dirty area are reset, because a new buffer's contents are unrelated to the old
// one.
bool DeviceContext::setSize(int width, int height, bool shrink)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    if (!reallocData(width, height, shrink))
        return false;
    m_nWidth = width;
    m_nHeight = height;
    m_Origin = {};
    m_bClipSet = false;
    m_ClipRect = {0, 0, width, height};
    m_Dirty = {};
    return true;
}

// Scales outside [1, kMaxScale] are clamped. The origin and clip are reset because they are in
// units of the old scale.
void DeviceContext::setScale(int scale)
{
    m_nScale = std::clamp(scale, 1, kMaxScale);
    m_Origin = {};
    m_bClipSet = false;
    m_ClipRect = {0, 0, m_nWidth, m_nHeight};
}

// For example, v = 3 at scale 2 gives 6. Any product beyond plus or minus 536870912 is clamped to
// that value.
int DeviceContext::toDevice(int v, int scale) noexcept
{
    // Style values may be anything; a quarter of the int range still leaves room for the
    // sums the primitives make in 64 bits.
    constexpr std::int64_t kLimit = std::int64_t{1} << 29;
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{v} * scale, -kLimit, kLimit));
}

// Saves scale, origin and clip as they are, so the destructor puts them back exactly. Only a set
// clip is scaled. Without one, the clip becomes the whole buffer.
DeviceContext::DeviceUnits::DeviceUnits(DeviceContext& dc) noexcept
    : m_dc(dc), m_nScale(dc.m_nScale), m_origin(dc.m_Origin), m_clip(dc.m_ClipRect)
{
    const int s = m_nScale;
    dc.m_Origin = {toDevice(m_origin.x, s), toDevice(m_origin.y, s)};
    if (dc.m_bClipSet)
        dc.m_ClipRect = {toDevice(m_clip.left, s), toDevice(m_clip.top, s), toDevice(m_clip.right, s),
                         toDevice(m_clip.bottom, s)};
    else
        dc.m_ClipRect = {0, 0, dc.m_nWidth, dc.m_nHeight};
    dc.m_nScale = 1;
}

DeviceContext::DeviceUnits::~DeviceUnits()
{
    m_dc.m_nScale = m_nScale;
    m_dc.m_Origin = m_origin;
    m_dc.m_ClipRect = m_clip;
}

// The context takes ownership, and the caller must pass an array of width x height pixels. The
// recorded size lets a later reallocData of the same size keep this array.
void DeviceContext::adoptPixels(std::unique_ptr<std::uint32_t[]> pixels, int width, int height) noexcept
{
    m_pAllocation = std::move(pixels);
    m_pData = m_pAllocation.get();
    m_uAllocatedSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t);
    if (m_uAllocatedSize == 0)
        m_uAllocatedSize = 16;
    m_nWidth = width;
    m_nHeight = height;
    m_Origin = {};
    m_bClipSet = false;
    m_ClipRect = {0, 0, width, height};
    m_Dirty = {};
}

// rect is in units relative to the origin, and area is the buffer in the same coordinates. For
// example, with unit width 100 and origin (10, 0), area is {-10, 0, 90, h}. Its left is then
// raised to 0. A rect of {-5, 0, 50, 10} is clipped to {0, 0, 50, 10}.
void DeviceContext::setClipRect(const GP::Rect& rect)
{
    GP::Rect area{-m_Origin.x, -m_Origin.y, getUnitWidth() - m_Origin.x, getUnitHeight() - m_Origin.y};
    // When the buffer lies wholly left of or above the origin, the clip is empty and nothing can
    // be drawn.
    if (area.isEmpty() || area.right <= 0 || area.bottom <= 0) {
        area = {};
    } else {
        // Nothing is drawn left of or above the origin once a clip is set.
        area.left = std::max(area.left, 0);
        area.top = std::max(area.top, 0);
    }
    // An empty rect still marks the clip as set, so the empty clip stops all drawing.
    m_ClipRect = (!area.isEmpty() && !rect.isEmpty()) ? area.intersected(rect) : GP::Rect{};
    m_bClipSet = true;
}

void DeviceContext::resetClipRect()
{
    m_bClipSet = false;
    m_ClipRect = {0, 0, m_nWidth, m_nHeight};
}

GP::Rect DeviceContext::getDrawableRect() const noexcept
{
    // Without a clip, this includes coordinates left of and above the origin, down to the buffer's
    // edge.
    const GP::Rect area{-m_Origin.x, -m_Origin.y, getUnitWidth() - m_Origin.x, getUnitHeight() - m_Origin.y};
    if (area.isEmpty())
        return {};
    return m_bClipSet ? area.intersected(m_ClipRect) : area;
}

// The same rectangle in device pixels. At scale 1 the two are identical.
GP::Rect DeviceContext::getDeviceDrawableRect() const noexcept
{
    const int s = m_nScale;
    if (s == 1)
        return getDrawableRect();
    const GP::Rect r = getDrawableRect();
    if (r.isEmpty())
        return {};
    return {toDevice(r.left, s), toDevice(r.top, s), toDevice(r.right, s), toDevice(r.bottom, s)};
}

// For example, a clip of {0, 0, 50, 10} at origin (10, 0) covers buffer {10, 0, 60, 10}. After
// moving to origin (5, 0) the clip becomes {5, 0, 55, 10}.
void DeviceContext::setOrigin(GP::Point origin)
{
    if (m_bClipSet) {
        // The clip stays where it is on the buffer.
        const GP::Rect onBuffer = m_ClipRect.translated(m_Origin.x, m_Origin.y);
        m_Origin = origin;
        setClipRect(onBuffer.isEmpty() ? GP::Rect{} : onBuffer.translated(-origin.x, -origin.y));
    } else {
        m_Origin = origin;
    }
}

void DeviceContext::resetOrigin()
{
    setOrigin({0, 0});
}

// The outputs are written only on success. After that, w and h are positive.
bool DeviceContext::clipToDrawable(int& x, int& y, int& w, int& h) const noexcept
{
    GP::Rect r;
    if (!clipExtents(x, y, w, h, getDrawableRect(), r))
        return false;
    x = r.left;
    y = r.top;
    w = r.width();
    h = r.height();
    return true;
}

// ---------------------------------------------------------------------------------------
// Unclipped primitives.

void DeviceContext::spanUC(std::uint32_t* dst, std::size_t count, Colour colour) noexcept
{
    // Alpha 255 writes opaque, alpha 0 leaves the pixels alone, and any other alpha blends.
    const std::uint32_t a = colour >> 24;
    if (a == 255)
        m_pRoutines->fillOpaque(dst, count, colour);
    else if (a != 0)
        m_pRoutines->fillBlend(dst, count, colour);
}

// One unit becomes an s x s block. For example, at s = 2 the unit (3, 4) fills device pixels
// (6..7, 8..9).
void DeviceContext::plotUC(int x, int y, Colour colour) noexcept
{
    const int s = m_nScale;
    if (s == 1) {
        spanUC(pixelAddress(x, y), 1, colour);
        return;
    }
    std::uint32_t* p = pixelAddress(x * s, y * s);
    for (int r = 0; r < s; ++r, p += m_nWidth)
        spanUC(p, static_cast<std::size_t>(s), colour);
}

// The scaled branch recurses once. DeviceUnits has set the scale to 1, so the inner call writes
// device pixels directly.
void DeviceContext::fillAreaUC(int x, int y, int width, int height, Colour colour)
{
    if (width <= 0 || height <= 0 || (colour >> 24) == 0)
        return;
    if (m_nScale != 1) {
        const int s = m_nScale;
        DeviceUnits device(*this);
        fillAreaUC(x * s, y * s, width * s, height * s, colour);
        return;
    }
    std::uint32_t* row = pixelAddress(x, y);
    // For the area to be inside, a full-width run must start at column 0, so its rows follow each
    // other.
    if (height == 1 || width == m_nWidth) {
        // One contiguous run.
        spanUC(row, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
        return;
    }
    for (int r = 0; r < height; ++r, row += m_nWidth)
        spanUC(row, static_cast<std::size_t>(width), colour);
}

void DeviceContext::drawLineHUC(int x, int y, int length, Colour colour)
{
    fillAreaUC(x, y, length, 1, colour);
}

void DeviceContext::drawLineVUC(int x, int y, int length, Colour colour)
{
    if (length <= 0 || (colour >> 24) == 0)
        return;
    // When scaled, the fill does the scaling, so one unit column becomes s device columns.
    if (m_nScale != 1) {
        fillAreaUC(x, y, 1, length, colour);
        return;
    }
    std::uint32_t* p = pixelAddress(x, y);
    for (int i = 0; i < length; ++i, p += m_nWidth)
        spanUC(p, 1, colour);
}

// The corners belong to the horizontal lines only, so no pixel is blended twice. For example, a 4
// x 3 outline draws two rows of 4 and two columns of 1.
void DeviceContext::drawRectangleUC(int x, int y, int width, int height, Colour colour)
{
    if (width <= 0 || height <= 0)
        return;
    drawLineHUC(x, y, width, colour);
    if (height >= 2)
        drawLineHUC(x, y + height - 1, width, colour);
    if (height > 2) {
        drawLineVUC(x, y + 1, height - 2, colour);
        // A one-pixel-wide outline has one column; drawing it twice would blend twice.
        if (width >= 2)
            drawLineVUC(x + width - 1, y + 1, height - 2, colour);
    }
}

// Bresenham's line. The end point (x1, y1) is not plotted, so a zero-length line draws nothing. A
// line with equal extents steps along y. For example, (0,0) to (4,2) plots (0,0), (1,1), (2,1),
// (3,2).
void DeviceContext::drawLineUC(int x0, int y0, int x1, int y1, Colour colour)
{
    if ((colour >> 24) == 0)
        return;
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    const int sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    int x = x0;
    int y = y0;
    if (adx > ady) {
        int err = 2 * ady - adx;
        for (; x != x1; x += sx) {
            plotUC(x, y, colour);
            if (err >= 0) {
                y += sy;
                err -= 2 * adx;
            }
            err += 2 * ady;
        }
    } else {
        int err = 2 * adx - ady;
        for (; y != y1; y += sy) {
            plotUC(x, y, colour);
            if (err >= 0) {
                x += sx;
                err -= 2 * ady;
            }
            err += 2 * adx;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Clipped primitives.

void DeviceContext::fillArea(int x, int y, int width, int height, Colour colour)
{
    // Zero alpha returns early, so nothing is clipped for an invisible fill.
    if ((colour >> 24) == 0 || !clipToDrawable(x, y, width, height))
        return;
    // Clipped in units: the unclipped fill scales what is left.
    fillAreaUC(x, y, width, height, colour);
}

void DeviceContext::drawLineH(int x, int y, int length, Colour colour)
{
    // Height is 1 for the clip. A negative length is normalised, so x = 10, length = -3 becomes x
    // = 7, length = 3.
    int h = 1;
    if ((colour >> 24) == 0 || !clipToDrawable(x, y, length, h))
        return;
    drawLineHUC(x, y, length, colour);
}

void DeviceContext::drawLineV(int x, int y, int length, Colour colour)
{
    int w = 1;
    if ((colour >> 24) == 0 || !clipToDrawable(x, y, w, length))
        return;
    drawLineVUC(x, y, length, colour);
}

void DeviceContext::drawRectangle(int x, int y, int width, int height, Colour colour)
{
    if ((colour >> 24) == 0 || width == 0 || height == 0)
        return;
    // Normalised in 64 bits so that left + w cannot overflow.
    std::int64_t left = x, top = y, w = width, h = height;
    if (w < 0) {
        left += w;
        w = -w;
    }
    if (h < 0) {
        top += h;
        h = -h;
    }
    const GP::Rect area = getDrawableRect();
    // Wholly inside, so the unclipped outline draws it.
    if (left >= area.left && top >= area.top && left + w <= area.right && top + h <= area.bottom) {
        drawRectangleUC(static_cast<int>(left), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h),
                        colour);
        return;
    }
    // Otherwise each edge is clipped on its own. The edges have the same layout as in
    // drawRectangleUC, so corners are still drawn once.
    GP::Rect part;
    if (clipExtents(left, top, w, 1, area, part))
        drawLineHUC(part.left, part.top, part.width(), colour);
    if (h >= 2 && clipExtents(left, top + h - 1, w, 1, area, part))
        drawLineHUC(part.left, part.top, part.width(), colour);
    if (h > 2) {
        if (clipExtents(left, top + 1, 1, h - 2, area, part))
            drawLineVUC(part.left, part.top, part.height(), colour);
        if (w >= 2 && clipExtents(left + w - 1, top + 1, 1, h - 2, area, part))
            drawLineVUC(part.left, part.top, part.height(), colour);
    }
}

void DeviceContext::drawLine(int x0, int y0, int x1, int y1, Colour colour)
{
    // The end point is excluded, so a line from a point to itself has no pixels.
    if ((colour >> 24) == 0 || (x0 == x1 && y0 == y1))
        return;
    const GP::Rect area = getDrawableRect();
    if (area.isEmpty())
        return;
    const GP::Rect box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    // The end point is never drawn, so a box inside [left, right] x [top, bottom] with the
    // exclusive edges touched only by the end point is still inside; keep it simple and
    // require the whole closed box inside.
    if (box.left >= area.left && box.top >= area.top && box.right < area.right && box.bottom < area.bottom) {
        drawLineUC(x0, y0, x1, y1, colour);
        return;
    }
    // The line crosses or misses the drawable area. Only the pixels inside are computed.
    drawLineClipped(x0, y0, x1, y1, colour, area);
}

// The pixels of Bresenham's line that fall inside `area`, without walking the parts outside
// it: pixel k along the major axis lies at minor offset floor((2k|minor| + |major|) / 2|major|),
// which is exactly where the integer error loop puts it.
void DeviceContext::drawLineClipped(int x0, int y0, int x1, int y1, Colour colour, const GP::Rect& area)
{
    // Differences in 64 bits, because x1 - x0 overflows int for far-apart coordinates.
    const std::int64_t dx = static_cast<std::int64_t>(x1) - x0;
    const std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx > ady;
    const std::int64_t major = xMajor ? adx : ady;
    const std::int64_t minor = xMajor ? ady : adx;
    // A zero difference counts as positive. With major 0 the range of steps below is empty, so
    // nothing is divided.
    const int sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const std::int64_t minorStart = xMajor ? y0 : x0;
    const std::int64_t majorLo = xMajor ? area.left : area.top;
    const std::int64_t majorHi = (xMajor ? area.right : area.bottom) - 1;
    const std::int64_t minorLo = xMajor ? area.top : area.left;
    const std::int64_t minorHi = (xMajor ? area.bottom : area.right) - 1;

    // Steps k in [0, major) whose major coordinate majorStart + sMajor * k is inside.
    std::int64_t kLo, kHi;
    // For example, with x0 = 10 stepping left and area left 0, kHi = 10 - 0 = 10, so the last step
    // reaches column 0.
    if (sMajor > 0) {
        kLo = majorLo - majorStart;
        kHi = majorHi - majorStart;
    } else {
        kLo = majorStart - majorHi;
        kHi = majorStart - majorLo;
    }
    kLo = std::max<std::int64_t>(kLo, 0);
    // Steps stop before major, which leaves out the end point as drawLineUC does.
    kHi = std::min<std::int64_t>(kHi, major - 1);
    for (std::int64_t k = kLo; k <= kHi; ++k) {
        // k and minor can each exceed 32 bits, so 2 * k * minor may not fit in 64 bits. For (0,0)
        // to (4,2), the minor offsets for k = 0 to 3 are 0, 1, 1, 2.
        const __int128 num = static_cast<__int128>(2) * k * minor + major;
        const std::int64_t m = static_cast<std::int64_t>(num / (2 * static_cast<__int128>(major)));
        const std::int64_t mc = minorStart + sMinor * m;
        // Only pixels off the minor axis are skipped. The major range has already been limited to
        // the area.
        if (mc < minorLo || mc > minorHi)
            continue;
        const std::int64_t jc = majorStart + sMajor * k;
        const int px = static_cast<int>(xMajor ? jc : mc);
        const int py = static_cast<int>(xMajor ? mc : jc);
        plotUC(px, py, colour);
    }
}

// mask holds one coverage byte per pixel, and x, y, w, h are in device pixels. They are clipped
// against the device rectangle, then DeviceUnits makes pixelAddress take device pixels.
void DeviceContext::blendMask(const std::uint8_t* mask, int maskPitch, int w, int h, int x, int y, Colour colour)
{
    const std::uint32_t a = colour >> 24;
    if (mask == nullptr || w <= 0 || h <= 0 || a == 0)
        return;
    GP::Rect r;
    if (!clipExtents(x, y, w, h, getDeviceDrawableRect(), r))
        return;
    DeviceUnits device(*this);
    const std::uint32_t cRB = colour & 0x00FF00FFu;
    const std::uint32_t cG = colour & 0x0000FF00u;
    for (int row = r.top; row < r.bottom; ++row) {
        // The mask is read at the clipped pixel's offset from (x, y).
        const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(row - y) * maskPitch + (r.left - x);
        std::uint32_t* p = pixelAddress(r.left, row);
        for (int col = r.left; col < r.right; ++col, ++m, ++p) {
            // The mask byte is scaled by the colour's alpha. For example, mask 128 with alpha 255
            // gives 128, and mask 255 with alpha 128 also gives 128.
            const std::uint32_t cover = (static_cast<std::uint32_t>(*m) * a) / 255;
            if (cover == 0)
                continue;
            const std::uint32_t d = *p;
            // inv + cover is 256. Each 16-bit lane therefore holds at most 255 x 256 = 65280, so
            // red and blue can be blended together without a carry between them.
            const std::uint32_t inv = 256 - cover;
            const std::uint32_t rb = (((d & 0x00FF00FFu) * inv + cRB * cover) >> 8) & 0x00FF00FFu;
            const std::uint32_t g = (((d & 0x0000FF00u) * inv + cG * cover) >> 8) & 0x0000FF00u;
            // Alpha is the destination alpha plus cover, capped at 255.
            const std::uint32_t top = std::min<std::uint32_t>((d >> 24) + cover, 255);
            *p = rb | g | (top << 24);
        }
    }
}

void DeviceContext::flipVertical()
{
    if (isEmpty())
        return;
    // Rows are swapped in pairs from the outside in, through a one-row buffer. In an odd height,
    // the middle row stays where it is.
    const std::size_t rowBytes = static_cast<std::size_t>(m_nWidth) * sizeof(std::uint32_t);
    std::unique_ptr<std::uint32_t[]> tmp(new std::uint32_t[static_cast<std::size_t>(m_nWidth)]);
    for (int top = 0, bottom = m_nHeight - 1; top < bottom; ++top, --bottom) {
        std::uint32_t* a = m_pData + rowOffset(top);
        std::uint32_t* b = m_pData + rowOffset(bottom);
        std::memcpy(tmp.get(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, tmp.get(), rowBytes);
    }
}

// ---------------------------------------------------------------------------------------
// Hand-over.

void DeviceContext::invalidate(const GP::Rect& bufferRect)
{
    // In buffer pixels, not units. The rect is clipped to the buffer, then united with the dirty
    // area.
    const GP::Rect r = bufferRect.intersected({0, 0, m_nWidth, m_nHeight});
    m_Dirty = m_Dirty.united(r);
}

void DeviceContext::invalidateAll()
{
    invalidate({0, 0, m_nWidth, m_nHeight});
}

DeviceContext::tFrame DeviceContext::takeFrame()
{
    // The frame points into this context's buffer, which a later reallocation or adoptPixels
    // replaces. The dirty area is cleared even when the context is empty.
    tFrame frame;
    if (!isEmpty()) {
        frame.pixels = m_pData;
        frame.width = m_nWidth;
        frame.height = m_nHeight;
        frame.strideBytes = m_nWidth * static_cast<int>(sizeof(std::uint32_t));
        frame.dirty = m_Dirty;
    }
    m_Dirty = {};
    return frame;
}

void DeviceContext::updateFromPicture(const DeviceContext& picture)
{
    const int w = std::min(m_nWidth, picture.m_nWidth);
    const int h = std::min(m_nHeight, picture.m_nHeight);
    // Copying a context onto itself is skipped.
    if (w <= 0 || h <= 0 || &picture == this)
        return;
    // Only the top-left overlap of the two buffers is copied, row by row, through this context's
    // routines. That region is then marked dirty.
    for (int row = 0; row < h; ++row)
        m_pRoutines->copyOpaque(m_pData + rowOffset(row), picture.m_pData + picture.rowOffset(row),
                                static_cast<std::size_t>(w));
    invalidate({0, 0, w, h});
}

} // namespace KV::UIA
