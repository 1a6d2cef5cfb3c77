#pragma once
// A 32-bit pixel buffer as a drawing target: 0xAARRGGBB words, row by row, top row first,
// row stride = width (in pixels). Every drawing coordinate is relative to the origin, and
// every primitive clips: to the clip rectangle when one is set, and always to the buffer
// itself, because coordinates come from style values and a wrong one must never write
// outside the allocation. The UC ("unclipped") variants are for callers that have already
// clipped.
//
// Colour rule of the primitives: A = 255 stores the colour word as it is; A = 0 draws
// nothing; otherwise red, green, blue become (A x colour + (256 - A) x destination) >> 8
// and the top byte becomes 0. A buffer's top bytes are therefore not meaningful after
// blending: the screen shows it as opaque RGB (cairo's RGB24 layout, the top byte ignored).
//
// The finished buffer is handed over with takeFrame(): the pixels plus the bounds of what
// changed since the last hand-over.
//
// Scale: a buffer may hold several device pixels per drawing unit (a HiDPI window's back
// buffer holds 2 x 2 per unit at scale 2). Width, height, pixels and the hand-over are in
// device pixels; origin, clip and the primitives' coordinates are in units, and a unit's
// fill, line or rectangle edge covers scale x scale device pixels, so the drawing lands
// exactly where the same drawing at scale 1 would, only with every edge on device pixels.
// Glyph masks and picture copies are device pixels already (see blendMask and Picture).

#include "gp/src/Common/Rect.h"
#include "uia/src/Drawing/PixelRoutines.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace KV::UIA {

class DeviceContext
{
public:
    // The largest width and height accepted; anything bigger is refused before allocating.
    static constexpr int kMaxDimension = 16384;

    // Switches read by the constructor when it picks the pixel routines.
    static bool s_bAllowISSE2Fill; // SSE2 routines (always present on x86_64)
    static bool s_bAllowAVX2Fill;  // AVX2 routines when the processor has them

    // An empty target (0 x 0, no clip, origin 0).
    DeviceContext();
    // A target of the given size; stays empty when the size is refused.
    DeviceContext(int width, int height);
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // The largest scale accepted (device pixels per unit in each direction).
    static constexpr int kMaxScale = 4;

    // Reallocates through reallocData; on success sets the size (device pixels), origin
    // (0, 0) and removes the clip; the scale stays. False (size, origin and clip unchanged) when width or height is negative or
    // above kMaxDimension or no storage can be obtained. New pixels are not cleared.
    bool setSize(int width, int height, bool shrink = false);

    int getWidth() const noexcept { return m_nWidth; }
    int getHeight() const noexcept { return m_nHeight; }
    // Device pixels per unit; outside 1 to kMaxScale it is clamped. Resets origin and clip,
    // which are in units.
    void setScale(int scale);
    int getScale() const noexcept { return m_nScale; }
    // The buffer's size in whole units.
    int getUnitWidth() const noexcept { return m_nWidth / m_nScale; }
    int getUnitHeight() const noexcept { return m_nHeight / m_nScale; }
    bool isEmpty() const noexcept { return m_nWidth <= 0 || m_nHeight <= 0; }
    // The first pixel (top-left of the buffer, not of the origin); null for an empty target.
    std::uint32_t* getPixels() noexcept { return m_nWidth > 0 && m_nHeight > 0 ? m_pData : nullptr; }
    const std::uint32_t* getPixels() const noexcept { return m_nWidth > 0 && m_nHeight > 0 ? m_pData : nullptr; }
    // Row stride in pixels (= width).
    int getStride() const noexcept { return m_nWidth; }
    std::size_t getAllocatedSize() const noexcept { return m_uAllocatedSize; }
    // Pixel at buffer coordinates (no origin); unchecked.
    std::uint32_t getPixel(int x, int y) const noexcept { return m_pData[rowOffset(y) + x]; }
    void setPixel(int x, int y, std::uint32_t value) noexcept { m_pData[rowOffset(y) + x] = value; }
    // Address of the device pixel (x, y) counted from the origin's top-left device pixel
    // (at scale 1: drawing coordinates); unchecked.
    std::uint32_t* pixelAddress(int x, int y) noexcept
    {
        return m_pData + rowOffset(y + m_Origin.y * m_nScale) + (x + m_Origin.x * m_nScale);
    }

    // Clip, in drawing coordinates (see the source for the exact rule).
    void setClipRect(const GP::Rect& rect);
    void resetClipRect();
    bool isClipSet() const noexcept { return m_bClipSet; }
    const GP::Rect& getClipRect() const noexcept { return m_ClipRect; }
    // What the clipped primitives really draw into, in drawing coordinates: the clip (when
    // set) intersected with the buffer seen from the origin. Text and other custom painters
    // clip against this.
    GP::Rect getDrawableRect() const noexcept;
    // The same in device pixels counted from the origin's top-left device pixel (the
    // coordinates of blendMask and pixelAddress).
    GP::Rect getDeviceDrawableRect() const noexcept;

    void setOrigin(GP::Point origin);
    void resetOrigin();
    GP::Point getOrigin() const noexcept { return m_Origin; }

    // Primitives (drawing coordinates, clipped). A negative width, height or length draws
    // towards smaller coordinates.
    void fillArea(int x, int y, int width, int height, Colour colour);
    void drawLine(int x0, int y0, int x1, int y1, Colour colour); // end point not drawn
    void drawLineH(int x, int y, int length, Colour colour);
    void drawLineV(int x, int y, int length, Colour colour);
    void drawRectangle(int x, int y, int width, int height, Colour colour); // one-pixel outline

    // Unclipped: the caller guarantees the pixels lie inside the buffer.
    void fillAreaUC(int x, int y, int width, int height, Colour colour);
    void drawLineUC(int x0, int y0, int x1, int y1, Colour colour);
    void drawLineHUC(int x, int y, int length, Colour colour);
    void drawLineVUC(int x, int y, int length, Colour colour);
    void drawRectangleUC(int x, int y, int width, int height, Colour colour);

    // Blends an 8-bit coverage mask (rows of maskPitch bytes, w x h) with its top-left at
    // device pixel (x, y) counted from the origin (drawing coordinates at scale 1), clipped
    // to getDeviceDrawableRect. Per covered pixel with
    // coverage g and colour opacity A: m = g x A / 255; when m != 0 red, green, blue become
    // (destination x (256 - m) + colour x m) >> 8 and the top byte min(top + m, 255).
    // `mask` points at the top row and maskPitch steps to the row below; for a FreeType
    // bitmap with a negative pitch pass buffer + (rows - 1) x |pitch| and the pitch as is.
    void blendMask(const std::uint8_t* mask, int maskPitch, int w, int h, int x, int y, Colour colour);

    // Swaps rows top to bottom.
    void flipVertical();

    // Hand-over to the screen. The dirty bounds collect what invalidate() and
    // updateFromPicture() report (in buffer coordinates, clipped to the buffer).
    struct tFrame
    {
        const std::uint32_t* pixels = nullptr; // null when empty
        int width = 0;
        int height = 0;
        int strideBytes = 0; // 4 x width: cairo's stride for RGB24 at any width
        GP::Rect dirty;      // empty when nothing changed
    };
    void invalidate(const GP::Rect& bufferRect);
    void invalidateAll();
    tFrame takeFrame();

    // Copies the whole of `picture` to this target's top-left as opaque pixels (what the
    // screen would show; the top bytes are not looked at) and marks the copied area dirty.
    // A context attached to a window shows the picture there instead (WindowDeviceContext).
    virtual void updateFromPicture(const DeviceContext& picture);

    ePixelPath getPixelPath() const noexcept { return m_ePixelPath; }
    const tPixelRoutines& getPixelRoutines() const noexcept { return *m_pRoutines; }

protected:
    // Allocates storage for width x height pixels when the byte count differs from the
    // allocated size and is larger, or shrink is true (16 bytes for an empty picture). Old
    // pixels are not kept. False only when there is no storage.
    virtual bool reallocData(int width, int height, bool shrink);

    // Takes over a buffer of width x height pixels (at least 4 words; already filled) as the new
    // storage, as setSize with shrink would: origin 0, no clip. Used by the picture readers
    // so that a failed load leaves the old picture untouched.
    void adoptPixels(std::unique_ptr<std::uint32_t[]> pixels, int width, int height) noexcept;

    // Clips (x, y, w, h) (normalised) against the drawable rectangle; false when empty.
    bool clipToDrawable(int& x, int& y, int& w, int& h) const noexcept;

    // While it lives, the context works at scale 1 in device pixels: origin and clip are
    // scaled to device pixels, and put back as they were when it ends. The scaled paths of
    // the primitives and of picture copies run the plain device-pixel code inside one.
    class DeviceUnits
    {
    public:
        explicit DeviceUnits(DeviceContext& dc) noexcept;
        ~DeviceUnits();
        DeviceUnits(const DeviceUnits&) = delete;
        DeviceUnits& operator=(const DeviceUnits&) = delete;
        int scale() const noexcept { return m_nScale; }

    private:
        DeviceContext& m_dc;
        int m_nScale;
        GP::Point m_origin;
        GP::Rect m_clip;
    };
    // A unit coordinate or extent in device pixels, kept clear of int overflow.
    static int toDevice(int v, int scale) noexcept;

    std::size_t rowOffset(int y) const noexcept
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth);
    }

    const tPixelRoutines* m_pRoutines;
    ePixelPath m_ePixelPath;
    std::unique_ptr<std::uint32_t[]> m_pAllocation;
    std::uint32_t* m_pData = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::size_t m_uAllocatedSize = 0;
    bool m_bClipSet = false;
    GP::Rect m_ClipRect;
    GP::Point m_Origin;
    GP::Rect m_Dirty;
    int m_nScale = 1;

private:
    void spanUC(std::uint32_t* dst, std::size_t count, Colour colour) noexcept;
    // One point of a sloped line: one unit, scale x scale device pixels; unclipped.
    void plotUC(int x, int y, Colour colour) noexcept;
    void drawLineClipped(int x0, int y0, int x1, int y1, Colour colour, const GP::Rect& area);
};

} // namespace KV::UIA
