#pragma once
// The system's image: a drawing target (DeviceContext) with the properties that say how it
// is used, the file readers, and copies into other pictures: with alpha blending, by
// animation frame, tiled, and resized by tiling its edges and centre around fixed borders.
//
// Every copy clips: the destination to the drawable rectangle, and the source to the
// source picture, so that no coordinate (from style values or from a file) can read or
// write outside a buffer.
//
// Scale: a picture's scale (DeviceContext::getScale) is its density, device pixels per
// unit: a file drawn for a 2x screen ("name@2x.png") is a picture of scale 2 whose frame
// borders are in its own pixels. putPicture and putStretched take the destination in the
// target's units and draw the source's variant for the target's scale (forScale), so a
// 2x back buffer gets the 2x pixels one for one. copyArea and copyAreaRepeated are raw
// copies in device pixels of both pictures.

#include "gp/src/Common/Rect.h"
#include "uia/src/Drawing/DeviceContext.h"
#include "uia/src/Pictures/PictureProperties.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KV::GP {
class Stream;
}

namespace KV::UIA {

class Picture : public PictureProperties, public DeviceContext
{
public:
    // Bits of an empty-part mask, one per part of the nine-part division of a frame.
    enum : unsigned int
    {
        kPartTopLeft = 0x1,
        kPartTop = 0x2,
        kPartTopRight = 0x4,
        kPartLeft = 0x8,
        kPartCentre = 0x10,
        kPartRight = 0x20,
        kPartBottomLeft = 0x40,
        kPartBottom = 0x80,
        kPartBottomRight = 0x100,
        kPartsAll = 0x1FF,
    };

    Picture() = default;
    Picture(int width, int height) : DeviceContext(width, height) {}
    ~Picture() override;

    // Readers. Each returns false on malformed, unsupported, truncated or oversized input
    // (more than kMaxDimension in either direction) and then leaves the picture as it was.
    // On success the picture has the file's size (origin 0, no clip) and every pixel set;
    // with detectAlpha the alpha property says whether any pixel is not opaque.
    // `orientation` is accepted for callers' symmetry and not used.
    bool readDetect(GP::Stream& stream, eOrientation orientation = kVertical, bool detectAlpha = true);
    bool readPNG(GP::Stream& stream, eOrientation orientation = kVertical, bool detectAlpha = true);
    bool readJPG(GP::Stream& stream, eOrientation orientation = kVertical, bool detectAlpha = true);
    bool readTGA(GP::Stream& stream, eOrientation orientation = kVertical, bool detectAlpha = true);

    // Frame size: width (orientation 1) or width / frames; height / frames (orientation 1)
    // or height.
    int getAnimationWidth() const noexcept;
    int getAnimationHeight() const noexcept;

    // Copies frame `frame` (clamped to the last) of `source` to (x, y); `sourceRect` is
    // relative to the frame. Nothing when the source position lies outside the source.
    void putPicture(int x, int y, const Picture& source, unsigned int frame = 0, const GP::Rect* sourceRect = nullptr);
    // Copies (sourceX, sourceY, width, height) of `source` to (x, y), blending when the
    // source has the alpha property.
    void copyArea(int x, int y, int width, int height, const Picture& source, int sourceX, int sourceY);
    // Fills (x, y, width, height) with copies of the tile (sourceX, sourceY, tileWidth,
    // tileHeight) starting at (x, y); clipping does not move the pattern. A tile of size 0
    // or outside the source draws nothing.
    void copyAreaRepeated(int x, int y, int width, int height, const Picture& source, int sourceX, int sourceY,
                          int tileWidth, int tileHeight);
    // Draws the frame resized to `dest` by tiling edges and centre around the fixed borders
    // (negative borders count as 0); `clip` (destination coordinates) narrows the drawing.
    void putStretched(const GP::Rect& dest, const Picture& source, unsigned int frame = 0,
                      const GP::Rect* clip = nullptr);

    // Pixels read on first use: until then the picture is empty and only its properties
    // are set; the loader fills it (readDetect and the like) when a copy first needs it.
    using tContentLoader = std::function<bool(Picture& into)>;
    void setDeferredContent(tContentLoader loader) { m_fnContent = std::move(loader); }
    bool isDeferred() const noexcept { return bool(m_fnContent); }
    // Runs the deferred loader once; false when the picture has no pixels after it.
    bool ensureLoaded() const;
    // Trades pixels, size, scale, properties and empty-part table with `other` (loaders
    // stay); origin and clip of both are reset.
    void swapContent(Picture& other) noexcept;

    // The picture to draw on a target of `scale`: this one when its own scale is that;
    // otherwise the variant the loader gives (asked once per scale in a row), or, without
    // one, this picture resampled to that scale (nearest pixel, borders scaled alike).
    const Picture& forScale(int scale) const;
    // Who finds the variant of another scale (the resource manager: the "@2x" file); it may
    // give null, and the resampled picture is used.
    using tScaleLoader = std::function<std::shared_ptr<const Picture>(const Picture& base, int scale)>;
    void setScaleLoader(tScaleLoader loader) { m_fnScaleLoader = std::move(loader); }
    // `base` at `scale` by nearest pixel: frames, properties and alpha kept, borders scaled.
    static std::shared_ptr<Picture> resampled(const Picture& base, int scale);

    // Rebuilds the table of fully transparent parts per frame (see the k Part bits).
    void initEmptyAreaFlags();
    // The mask of frame `frame`, 0 when the table has none for it.
    unsigned int getEmptyAreaFlags(unsigned int frame) const noexcept;

    void propertiesChanged() override;

    // Where frame `frame` (clamped to the last) lies in the picture.
    struct tFrameGeometry
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    tFrameGeometry frameGeometry(unsigned int frame) const noexcept;

protected:
    bool reallocData(int width, int height, bool shrink) override;

private:
    // Takes over a reader's decoded pixels (see adoptPixels) and sets the alpha property;
    // setting it is what drops the old pixels' empty-part table.
    void adoptDecoded(std::unique_ptr<std::uint32_t[]> pixels, int width, int height, bool alpha);
    // Bytes from the stream's position to its end, or -1 when its storage cannot tell.
    static std::int64_t bytesLeft(GP::Stream& stream);
    // Whether `left` bytes of compressed data (-1: unknown) can plausibly decode to `count`
    // pixels; checked before the pixels are allocated.
    static bool plausibleDecodedSize(std::int64_t left, std::size_t count) noexcept;
    // Whether any of the `count` pixels is not opaque.
    static bool hasTranslucentPixel(const std::uint32_t* pixels, std::size_t count) noexcept;
    void copyRows(int x, int y, int width, int height, const Picture& source, int sourceX, int sourceY);
    void putPictureDevice(int x, int y, const Picture& source, unsigned int frame, const GP::Rect* sourceRect);
    void putStretchedDevice(const GP::Rect& dest, const Picture& source, unsigned int frame, const GP::Rect* clip);

    std::vector<unsigned int> m_EmptyAreaFlags;
    tScaleLoader m_fnScaleLoader;
    // The loader of pixels not read yet. A picture is const to its users (the resource
    // manager hands out const pictures it owns as non-const), and reading it on first use
    // does not change what it shows.
    mutable tContentLoader m_fnContent;
    // The last variant asked for: a window moves between screens rarely.
    mutable std::shared_ptr<const Picture> m_pVariant;
    mutable int m_nVariantScale = 0;
};

} // namespace KV::UIA
