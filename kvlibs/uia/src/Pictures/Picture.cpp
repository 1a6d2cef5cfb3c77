/*
 * Extends the device context with animation frames laid side by side or stacked, nine-part
 * stretching of resizable pictures, scale variants and lazily loaded content. Each drawing call
 * first runs the source's loader through ensureLoaded. When either side's scale is not 1,
 * coordinates are converted to device units. The area is then clipped and rows are copied with the
 * blend or opaque routine, chosen by the source's alpha flag. A per-frame table marks which of the
 * nine parts are fully transparent so stretching can skip them; new pixels or changed properties
 * clear it. One scaled variant is cached at a time.
 */
#include "uia/src/Pictures/Picture.h"

#include "gp/src/Storage/Stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace KV::UIA {

Picture::~Picture() = default;

bool Picture::reallocData(int width, int height, bool shrink)
{
    // New pixels make the table stale.
    m_EmptyAreaFlags.clear();
    return DeviceContext::reallocData(width, height, shrink);
}

void Picture::propertiesChanged()
{
    // Clearing rather than rebuilding makes getEmptyAreaFlags return 0 afterwards, so every part
    // is drawn.
    m_EmptyAreaFlags.clear();
}

int Picture::getAnimationWidth() const noexcept
{
    // Example: 300 pixels wide with 3 horizontal frames gives frames 100 wide. Capping the frame
    // count keeps the divisor within int.
    return m_eOrientation == kVertical ? m_nWidth : m_nWidth / static_cast<int>(std::min(getFrameCount(), 65536u));
}

int Picture::getAnimationHeight() const noexcept
{
    return m_eOrientation == kVertical ? m_nHeight / static_cast<int>(std::min(getFrameCount(), 65536u)) : m_nHeight;
}

Picture::tFrameGeometry Picture::frameGeometry(unsigned int frame) const noexcept
{
    tFrameGeometry g;
    g.width = getAnimationWidth();
    g.height = getAnimationHeight();
    const unsigned int frames = getFrameCount();
    if (frames > 1) {
        // A frame past the end clamps to the last one: frame 9 of 3 horizontal frames 100 wide
        // gives x = 200.
        const int index = static_cast<int>(std::min(frame, frames - 1));
        if (m_eOrientation == kVertical)
            g.y = index * g.height;
        else
            g.x = index * g.width;
    }
    return g;
}

// Measures by seeking to the end and back again, which restores the position. Returns -1 when
// there is no storage, the position is unknown, or either seek fails.
std::int64_t Picture::bytesLeft(GP::Stream& stream)
{
    GP::IStorage* storage = stream.getStorage();
    if (storage == nullptr)
        return -1;
    const std::int64_t here = storage->getPos64();
    if (here < 0 || !storage->seek64(0, GP::IStorage::kSeekEnd))
        return -1;
    const std::int64_t end = storage->getPos64();
    if (!storage->seek64(here, GP::IStorage::kSeekStart) || end < here)
        return -1;
    return end - here;
}

bool Picture::plausibleDecodedSize(std::int64_t left, std::size_t count) noexcept
{
    // A header can claim 16384 x 16384 in a few bytes. Pictures up to this size are always
    // taken; beyond it the file must hold at least one byte per kMaxExpansion bytes of
    // pixels, far more than the flattest real artwork compresses to (deflate itself stops
    // near 1032:1), so a lying header is refused before a gigabyte is asked for.
    constexpr std::size_t kAlwaysTaken = std::size_t{64} << 20;
    constexpr std::size_t kMaxExpansion = 1024;
    // Four bytes per pixel. Example: 16384 x 16384 is 1 GiB, so the stream must still hold at
    // least 1 MiB. An unknown length (-1) refuses anything above 64 MiB.
    const std::size_t bytes = count * 4;
    if (bytes <= kAlwaysTaken)
        return true;
    return left >= 0 && static_cast<std::uint64_t>(left) >= bytes / kMaxExpansion;
}

bool Picture::hasTranslucentPixel(const std::uint32_t* pixels, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        if ((pixels[i] >> 24) != 0xFF)
            return true;
    return false;
}

void Picture::adoptDecoded(std::unique_ptr<std::uint32_t[]> pixels, int width, int height, bool alpha)
{
    adoptPixels(std::move(pixels), width, height);
    setAlphaChannel(alpha);
}

// ---------------------------------------------------------------------------------------
// Copies.

void Picture::copyRows(int x, int y, int width, int height, const Picture& source, int sourceX, int sourceY)
{
    // Already clipped on both sides.
    const std::uint32_t* src = source.m_pData + source.rowOffset(sourceY) + sourceX;
    std::unique_ptr<std::uint32_t[]> overlap;
    if (&source == this) {
        // Copying within one picture: take the source block first so rows never read
        // pixels this copy already wrote.
        overlap.reset(new std::uint32_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height)]);
        // The snapshot is packed, with a row stride equal to the copy width.
        for (int r = 0; r < height; ++r)
            std::memcpy(overlap.get() + static_cast<std::size_t>(r) * width, src + source.rowOffset(r),
                        static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
    const std::size_t srcStride = overlap ? static_cast<std::size_t>(width) : static_cast<std::size_t>(source.m_nWidth);
    if (overlap)
        src = overlap.get();
    std::uint32_t* dst = pixelAddress(x, y);
    // Chosen by the source's alpha flag, not by the destination's.
    auto* routine = source.hasAlphaChannel() ? m_pRoutines->copyBlend : m_pRoutines->copyOpaque;
    for (int r = 0; r < height; ++r, dst += m_nWidth, src += srcStride)
        routine(dst, src, static_cast<std::size_t>(width));
}

void Picture::copyArea(int x, int y, int width, int height, const Picture& source, int sourceX, int sourceY)
{
    if (width <= 0 || height <= 0 || !source.ensureLoaded())
        return;
    if (m_nScale != 1) {
        DeviceUnits device(*this);
        copyArea(x, y, width, height, source, sourceX, sourceY);
        return;
    }
    const GP::Rect area = getDrawableRect();
    // 64-bit, so that x + width cannot overflow int.
    std::int64_t dl = x, dt = y, dr = static_cast<std::int64_t>(x) + width, db = static_cast<std::int64_t>(y) + height;
    std::int64_t sl = sourceX, st = sourceY;
    // Clip the destination; the source moves by what the left and top edges moved.
    if (dl < area.left) {
        // Example: drawable left 0, x = -5, sourceX = 2 gives dl = 0 and sl = 7.
        sl += area.left - dl;
        dl = area.left;
    }
    if (dt < area.top) {
        st += area.top - dt;
        dt = area.top;
    }
    dr = std::min<std::int64_t>(dr, area.right);
    db = std::min<std::int64_t>(db, area.bottom);
    // Clip the source to the source picture; the destination moves with it.
    if (sl < 0) {
        // Example: sourceX = -3 with dl = 10 gives dl = 13 and sl = 0.
        dl -= sl;
        sl = 0;
    }
    if (st < 0) {
        dt -= st;
        st = 0;
    }
    // The copy may not run past the source's right or bottom edge.
    dr = std::min<std::int64_t>(dr, dl + (source.m_nWidth - sl));
    db = std::min<std::int64_t>(db, dt + (source.m_nHeight - st));
    if (dl >= dr || dt >= db)
        return;
    copyRows(static_cast<int>(dl), static_cast<int>(dt), static_cast<int>(dr - dl), static_cast<int>(db - dt), source,
             static_cast<int>(sl), static_cast<int>(st));
}

void Picture::copyAreaRepeated(int x, int y, int width, int height, const Picture& source, int sourceX, int sourceY,
                               int tileWidth, int tileHeight)
{
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0 || !source.ensureLoaded())
        return;
    if (m_nScale != 1) {
        DeviceUnits device(*this);
        copyAreaRepeated(x, y, width, height, source, sourceX, sourceY, tileWidth, tileHeight);
        return;
    }
    // The tile must lie inside the source; what lies outside is not part of it.
    GP::Rect tile;
    {
        // The tile is cut to the source picture; a tile lying wholly outside it draws nothing.
        const std::int64_t l = std::max<std::int64_t>(sourceX, 0);
        const std::int64_t t = std::max<std::int64_t>(sourceY, 0);
        const std::int64_t r = std::min<std::int64_t>(static_cast<std::int64_t>(sourceX) + tileWidth, source.m_nWidth);
        const std::int64_t b =
            std::min<std::int64_t>(static_cast<std::int64_t>(sourceY) + tileHeight, source.m_nHeight);
        if (l >= r || t >= b)
            return;
        tile = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
    }
    const int tw = tile.width();
    const int th = tile.height();
    int destX = x, destY = y, destWidth = width, destHeight = height;
    if (!clipToDrawable(destX, destY, destWidth, destHeight))
        return;
    const GP::Rect dest{destX, destY, destX + destWidth, destY + destHeight};
    // The pattern stays anchored at (x, y) however much was clipped away.
    const int phaseX = static_cast<int>((static_cast<std::int64_t>(dest.left) - x) % tw);
    const int phaseY = static_cast<int>((static_cast<std::int64_t>(dest.top) - y) % th);
    const Picture* from = &source;
    // Built only when needed: a picture's constructor picks the pixel routines.
    std::optional<Picture> copy;
    if (&source == this) {
        // Reading tiles from the picture being drawn: use a snapshot of the tile.
        copy.emplace();
        // If the snapshot cannot be sized, nothing is drawn.
        if (!copy->setSize(tw, th, true))
            return;
        for (int r = 0; r < th; ++r)
            std::memcpy(copy->m_pData + copy->rowOffset(r), m_pData + rowOffset(tile.top + r) + tile.left,
                        static_cast<std::size_t>(tw) * sizeof(std::uint32_t));
        // Keeps the same routine choice the source itself would give.
        copy->m_bAlphaChannel = m_bAlphaChannel;
        from = &*copy;
        // From here on the tile is addressed in the snapshot's own coordinates.
        tile = {0, 0, tw, th};
    }
    auto* routine = from->hasAlphaChannel() ? m_pRoutines->copyBlend : m_pRoutines->copyOpaque;
    int ty = phaseY;
    for (int row = dest.top; row < dest.bottom; ++row) {
        const std::uint32_t* srcRow = from->m_pData + from->rowOffset(tile.top + ty) + tile.left;
        std::uint32_t* dst = pixelAddress(dest.left, row);
        int remaining = dest.width();
        int tx = phaseX;
        while (remaining > 0) {
            // Example: tile width 8, phaseX 3 and a 20-pixel row give runs of 5, 8 and 7.
            const int n = std::min(remaining, tw - tx);
            routine(dst, srcRow + tx, static_cast<std::size_t>(n));
            dst += n;
            remaining -= n;
            tx = 0;
        }
        // Rows wrap through the tile the same way columns do.
        if (++ty == th)
            ty = 0;
    }
}

bool Picture::ensureLoaded() const
{
    // The loader is moved out and cleared before it runs, so it runs at most once, even if it
    // reaches ensureLoaded again. The result says whether pixels exist afterwards.
    if (m_fnContent) {
        const tContentLoader loader = std::move(m_fnContent);
        m_fnContent = nullptr;
        loader(const_cast<Picture&>(*this));
    }
    return !isEmpty();
}

void Picture::swapContent(Picture& other) noexcept
{
    // Swaps pixels, size, scale, properties and the empty-part table. Loaders, routines and the
    // cached variant stay with each object.
    std::swap(m_pAllocation, other.m_pAllocation);
    std::swap(m_pData, other.m_pData);
    std::swap(m_nWidth, other.m_nWidth);
    std::swap(m_nHeight, other.m_nHeight);
    std::swap(m_uAllocatedSize, other.m_uAllocatedSize);
    std::swap(m_nScale, other.m_nScale);
    std::swap(static_cast<PictureProperties&>(*this), static_cast<PictureProperties&>(other));
    std::swap(m_EmptyAreaFlags, other.m_EmptyAreaFlags);
    for (Picture* p : {this, &other}) {
        p->m_Origin = {};
        p->m_bClipSet = false;
        // Clip, origin and dirty area belonged to the old size, so both sides are reset to their
        // full new size.
        p->m_ClipRect = {0, 0, p->m_nWidth, p->m_nHeight};
        p->m_Dirty = {};
    }
}

const Picture& Picture::forScale(int scale) const
{
    ensureLoaded();
    // The scale is clamped to 1..kMaxScale, and asking for the picture's own scale returns the
    // picture itself.
    scale = std::clamp(scale, 1, kMaxScale);
    if (scale == m_nScale)
        return *this;
    // Only one variant is cached; asking for another scale replaces it. The scale loader is tried
    // first, then resampling.
    if (m_nVariantScale != scale || !m_pVariant) {
        std::shared_ptr<const Picture> variant;
        if (m_fnScaleLoader)
            variant = m_fnScaleLoader(*this, scale);
        if (!variant)
            variant = resampled(*this, scale);
        m_pVariant = std::move(variant);
        m_nVariantScale = scale;
    }
    return *m_pVariant;
}

std::shared_ptr<Picture> Picture::resampled(const Picture& base, int scale)
{
    auto out = std::make_shared<Picture>();
    const int from = base.m_nScale;
    scale = std::clamp(scale, 1, kMaxScale);
    // Example: a 10x6 picture at scale 2 resampled to scale 3 becomes 15x9.
    const auto scaled = [&](int v) { return static_cast<int>(std::int64_t{v} * scale / from); };
    const int w = scaled(base.m_nWidth);
    const int h = scaled(base.m_nHeight);
    // If sizing fails, the empty picture is returned.
    if (!out->setSize(w, h, true))
        return out;
    for (int y = 0; y < h; ++y) {
        // Nearest neighbour: output row y reads source row y*from/scale, so going from 1 to 2
        // shows each source row twice.
        const std::uint32_t* src = base.m_pData + base.rowOffset(static_cast<int>(std::int64_t{y} * from / scale));
        std::uint32_t* dst = out->m_pData + out->rowOffset(y);
        for (int x = 0; x < w; ++x)
            dst[x] = src[std::int64_t{x} * from / scale];
    }
    // Properties are copied, then the fixed borders are rescaled with the same rule as the size.
    static_cast<PictureProperties&>(*out) = base;
    out->m_nFixedTop = scaled(base.m_nFixedTop);
    out->m_nFixedBottom = scaled(base.m_nFixedBottom);
    out->m_nFixedLeft = scaled(base.m_nFixedLeft);
    out->m_nFixedRight = scaled(base.m_nFixedRight);
    out->setScale(scale);
    // The table is built for the new pixels.
    out->initEmptyAreaFlags();
    return out;
}

void Picture::putPicture(int x, int y, const Picture& source, unsigned int frame, const GP::Rect* sourceRect)
{
    if (!source.ensureLoaded())
        return;
    if (m_nScale == 1 && source.m_nScale == 1) {
        putPictureDevice(x, y, source, frame, sourceRect);
        return;
    }
    const int s = m_nScale;
    // Takes the source at the destination's scale so its pixels map one to one in device units.
    const Picture& from = source.forScale(s);
    GP::Rect r;
    if (sourceRect != nullptr)
        r = {toDevice(sourceRect->left, s), toDevice(sourceRect->top, s), toDevice(sourceRect->right, s),
             toDevice(sourceRect->bottom, s)};
    DeviceUnits device(*this);
    putPictureDevice(toDevice(x, s), toDevice(y, s), from, frame, sourceRect != nullptr ? &r : nullptr);
}

void Picture::putPictureDevice(int x, int y, const Picture& source, unsigned int frame, const GP::Rect* sourceRect)
{
    if (source.isEmpty())
        return;
    GP::Rect r;
    if (source.getFrameCount() > 1) {
        const tFrameGeometry g = source.frameGeometry(frame);
        // With several frames, sourceRect is relative to the chosen frame.
        r = sourceRect ? sourceRect->translated(g.x, g.y) : GP::Rect{g.x, g.y, g.x + g.width, g.y + g.height};
    } else {
        r = sourceRect ? *sourceRect : GP::Rect{0, 0, source.m_nWidth, source.m_nHeight};
    }
    // Only the rectangle's origin must lie inside the source; copyArea clips its width and height.
    if (r.left < 0 || r.top < 0 || r.left >= source.m_nWidth || r.top >= source.m_nHeight)
        return;
    copyArea(x, y, r.width(), r.height(), source, r.left, r.top);
}

void Picture::putStretched(const GP::Rect& dest, const Picture& source, unsigned int frame, const GP::Rect* clip)
{
    if (!source.ensureLoaded())
        return;
    if (m_nScale == 1 && source.m_nScale == 1) {
        putStretchedDevice(dest, source, frame, clip);
        return;
    }
    const int s = m_nScale;
    const Picture& from = source.forScale(s);
    const auto device = [s](const GP::Rect& r) {
        return GP::Rect{toDevice(r.left, s), toDevice(r.top, s), toDevice(r.right, s), toDevice(r.bottom, s)};
    };
    const GP::Rect d = device(dest);
    GP::Rect c;
    if (clip != nullptr)
        c = device(*clip);
    DeviceUnits units(*this);
    putStretchedDevice(d, from, frame, clip != nullptr ? &c : nullptr);
}

void Picture::putStretchedDevice(const GP::Rect& dest, const Picture& source, unsigned int frame, const GP::Rect* clip)
{
    if (source.isEmpty())
        return;
    // The clip is narrowed for this call and put back by hand on each path that narrowed it.
    const bool savedClipSet = m_bClipSet;
    const GP::Rect savedClip = m_ClipRect;
    auto narrowClip = [&](const GP::Rect& r) {
        if (m_bClipSet)
            setClipRect(r.intersected(m_ClipRect));
        else
            setClipRect(r);
    };
    auto restoreClip = [&] {
        m_bClipSet = savedClipSet;
        m_ClipRect = savedClip;
    };

    // A picture that is not resizable is drawn once, at natural size, at the destination's
    // top-left.
    if (!source.isResizable()) {
        if (clip == nullptr) {
            putPictureDevice(dest.left, dest.top, source, frame, nullptr);
        } else {
            narrowClip(*clip);
            putPictureDevice(dest.left, dest.top, source, frame, nullptr);
            restoreClip();
        }
        return;
    }

    const tFrameGeometry g = source.frameGeometry(frame);
    // Negative borders would read left of or above the frame.
    const int L = source.isHorzResizable() ? std::max(source.getFixedLeft(), 0) : 0;
    const int R = source.isHorzResizable() ? std::max(source.getFixedRight(), 0) : 0;
    const int T = source.isVertResizable() ? std::max(source.getFixedTop(), 0) : 0;
    const int B = source.isVertResizable() ? std::max(source.getFixedBottom(), 0) : 0;
    const std::int64_t cw64 = static_cast<std::int64_t>(g.width) - L - R;
    const std::int64_t ch64 = static_cast<std::int64_t>(g.height) - T - B;
    // The frame must leave at least one stretchable pixel in each direction.
    if (cw64 < 1 || ch64 < 1)
        return;
    const int CW = static_cast<int>(cw64);
    const int CH = static_cast<int>(ch64);

    // Tiles stay inside the destination (or the caller's clip), intersected with any clip already
    // set.
    narrowClip(clip ? *clip : dest);

    const unsigned int empty = source.getEmptyAreaFlags(frame);
    const std::int64_t dw = static_cast<std::int64_t>(dest.right) - dest.left;
    const std::int64_t dh = static_cast<std::int64_t>(dest.bottom) - dest.top;
    // When the destination is smaller than the borders, the middle is 0 and only the corners are
    // drawn.
    const int midW = static_cast<int>(std::clamp<std::int64_t>(dw - L - R, 0, 0x7FFFFFFF));
    const int midH = static_cast<int>(std::clamp<std::int64_t>(dh - T - B, 0, 0x7FFFFFFF));
    // Style values may put the destination anywhere: no sum may overflow.
    auto toInt = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int x0 = dest.left, x1 = toInt(std::int64_t{dest.left} + L), x2 = toInt(std::int64_t{dest.right} - R);
    const int y0 = dest.top, y1 = toInt(std::int64_t{dest.top} + T), y2 = toInt(std::int64_t{dest.bottom} - B);
    const int fx = g.x, fy = g.y;
    const int fxR = g.x + g.width - R, fyB = g.y + g.height - B;
    // A set bit means the part is fully transparent and is skipped.
    auto part = [&](unsigned int bit) { return (empty & bit) == 0; };

    // Corners are copied once; edges and centre are tiled. Example: a 30x30 frame with 10-pixel
    // borders drawn at 100x40 tiles its 10x10 centre across 80x20.
    if (T > 0) {
        if (L > 0 && part(kPartTopLeft))
            copyArea(x0, y0, L, T, source, fx, fy);
        if (midW > 0 && part(kPartTop))
            copyAreaRepeated(x1, y0, midW, T, source, fx + L, fy, CW, T);
        if (R > 0 && part(kPartTopRight))
            copyArea(x2, y0, R, T, source, fxR, fy);
    }
    if (midH > 0) {
        if (L > 0 && part(kPartLeft))
            copyAreaRepeated(x0, y1, L, midH, source, fx, fy + T, L, CH);
        if (midW > 0 && part(kPartCentre))
            copyAreaRepeated(x1, y1, midW, midH, source, fx + L, fy + T, CW, CH);
        if (R > 0 && part(kPartRight))
            copyAreaRepeated(x2, y1, R, midH, source, fxR, fy + T, R, CH);
    }
    if (B > 0) {
        if (L > 0 && part(kPartBottomLeft))
            copyArea(x0, y2, L, B, source, fx, fyB);
        if (midW > 0 && part(kPartBottom))
            copyAreaRepeated(x1, y2, midW, B, source, fx + L, fyB, CW, B);
        if (R > 0 && part(kPartBottomRight))
            copyArea(x2, y2, R, B, source, fxR, fyB);
    }
    restoreClip();
}

// ---------------------------------------------------------------------------------------
// Empty-part table.

void Picture::initEmptyAreaFlags()
{
    m_EmptyAreaFlags.clear();
    // No table for empty, non-resizable or opaque pictures; getEmptyAreaFlags then gives 0.
    if (isEmpty() || !isResizable() || !hasAlphaChannel())
        return;
    const int L = isHorzResizable() ? std::max(m_nFixedLeft, 0) : 0;
    const int R = isHorzResizable() ? std::max(m_nFixedRight, 0) : 0;
    const int T = isVertResizable() ? std::max(m_nFixedTop, 0) : 0;
    const int B = isVertResizable() ? std::max(m_nFixedBottom, 0) : 0;
    const int W = getAnimationWidth();
    const int H = getAnimationHeight();
    if (static_cast<std::int64_t>(W) - L - R < 1 || static_cast<std::int64_t>(H) - T - B < 1)
        return;
    // Counts only the frames that fit whole in the pixel data.
    const unsigned int frames = std::min<unsigned int>(
        getFrameCount(), static_cast<unsigned int>(m_eOrientation == kVertical ? m_nHeight / std::max(H, 1)
                                                                               : m_nWidth / std::max(W, 1)));
    m_EmptyAreaFlags.assign(frames, kPartsAll);
    for (unsigned int f = 0; f < frames; ++f) {
        const tFrameGeometry g = frameGeometry(f);
        unsigned int mask = kPartsAll;
        for (int y = 0; y < H; ++y) {
            // Bit index rowPart*3 + colPart: a pixel in the centre clears bit 4, one in the
            // bottom-right clears bit 8.
            const int rowPart = y < T ? 0 : (y < H - B ? 1 : 2);
            const std::uint32_t* p = m_pData + rowOffset(g.y + y) + g.x;
            for (int x = 0; x < W; ++x) {
                // Any pixel with non-zero alpha makes its part non-empty.
                if ((p[x] >> 24) != 0) {
                    const int colPart = x < L ? 0 : (x < W - R ? 1 : 2);
                    mask &= ~(1u << (rowPart * 3 + colPart));
                }
            }
        }
        m_EmptyAreaFlags[f] = mask;
    }
}

unsigned int Picture::getEmptyAreaFlags(unsigned int frame) const noexcept
{
    if (m_EmptyAreaFlags.empty())
        return 0;
    // A frame past the table uses the last entry.
    return m_EmptyAreaFlags[std::min<std::size_t>(frame, m_EmptyAreaFlags.size() - 1)];
}

} // namespace KV::UIA
