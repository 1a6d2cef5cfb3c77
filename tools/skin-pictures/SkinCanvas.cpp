/*
 * Draws skin artwork into a floating-point RGBA canvas that holds premultiplied colour, then
 * writes it out as an 8-bit PNG. Each shape method hands an inside-test lambda to fill, which
 * counts 4 by 4 subsamples per pixel and passes the covered fraction to blend. text renders glyphs
 * into a separate mask picture and blends their coverage in the same way. place copies another
 * canvas's pixels without blending, composite lays one canvas over this one with an opacity, and
 * writePNG divides colour by alpha on the way out.
 */
#include "SkinCanvas.h"

#include "gp/src/Strings/String.h"
#include "uia/src/Pictures/Picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace KV::Skin {

namespace {
// This is the number of subsamples per axis, so fill tests 16 points per pixel, at the centres of
// a 4 by 4 grid.
constexpr int kSamples = 4;

// Projects the point onto the segment and clamps t to 0..1, so a point past either end is measured
// to that endpoint. A zero-length segment is measured to x0, y0.
float distanceToSegment(float px, float py, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = x0 + t * dx - px, ey = y0 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}
} // namespace

// Pixels are stored row-major at y * width + x, and every channel starts at zero, which is fully
// transparent.
SkinCanvas::SkinCanvas(int width, int height)
    : m_w(width), m_h(height), m_px(std::size_t(width) * height, Rgba{0, 0, 0, 0})
{}

// Blends source-over in premultiplied form: colour alpha 1 with coverage 0.5 over an empty pixel
// gives r = 0.5 * c.r and a = 0.5. Pixels outside the canvas and zero coverage are ignored.
void SkinCanvas::blend(int x, int y, Rgba c, float coverage)
{
    if (x < 0 || y < 0 || x >= m_w || y >= m_h || coverage <= 0)
        return;
    const float a = c.a * coverage;
    Rgba& d = m_px[std::size_t(y) * m_w + x];
    d.r = c.r * a + d.r * (1 - a);
    d.g = c.g * a + d.g * (1 - a);
    d.b = c.b * a + d.b * (1 - a);
    d.a = a + d.a * (1 - a);
}

// Visits every pixel of the canvas, whatever the shape's extent. For example, 8 hits out of 16
// give coverage 0.5.
void SkinCanvas::fill(const tInside& inside, Rgba colour)
{
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples) ? 1 : 0;
            blend(x, y, colour, hits / float(kSamples * kSamples));
        }
}

bool SkinCanvas::insideRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r)
{
    // The rectangle is half-open, [x0, x1) by [y0, y1). The point is clamped to the rectangle
    // shrunk by r and counts as inside when it lies within r of that clamped point, so only the
    // corners are rounded.
    if (x < x0 || x >= x1 || y < y0 || y >= y1)
        return false;
    const float cx = std::clamp(x, x0 + r, x1 - r);
    const float cy = std::clamp(y, y0 + r, y1 - r);
    const float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

void SkinCanvas::fillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba colour)
{
    fill([=](float x, float y) { return insideRoundRect(x, y, x0, y0, x1, y1, radius); }, colour);
}

void SkinCanvas::strokeRoundRect(float x0, float y0, float x1, float y1, float radius, float width, Rgba colour)
{
    fill(
        [=](float x, float y) {
            // A point is in the stroke when it is inside the outer shape but not inside the shape
            // inset by width. The inset shape's radius shrinks by width and stops at 0.
            return insideRoundRect(x, y, x0, y0, x1, y1, radius) &&
                   !insideRoundRect(x, y, x0 + width, y0 + width, x1 - width, y1 - width,
                                    std::max(radius - width, 0.0f));
        },
        colour);
}

void SkinCanvas::fillCircle(float cx, float cy, float r, Rgba colour)
{
    fill([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, colour);
}

void SkinCanvas::strokeCircle(float cx, float cy, float r, float width, Rgba colour)
{
    fill(
        [=](float x, float y) {
            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            // The ring lies inside radius r: with r = 10 and width = 2 it covers distances from 8
            // to 10.
            return d <= r && d >= r - width;
        },
        colour);
}

void SkinCanvas::line(float x0, float y0, float x1, float y1, float width, Rgba colour)
{
    // Draws a stroke of the given width centred on the segment, with round ends that come from the
    // endpoint distance.
    fill([=](float x, float y) { return distanceToSegment(x, y, x0, y0, x1, y1) <= width / 2; }, colour);
}

void SkinCanvas::fillPolygon(const std::vector<std::pair<float, float>>& pts, Rgba colour)
{
    fill(
        [&](float x, float y) {
            bool in = false;
            // Applies the even-odd rule: each edge crossed by a ray from the point toward +x
            // toggles in. j trails i, so the first pass tests the closing edge from the last point
            // to the first.
            for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                const auto [xi, yi] = pts[i];
                const auto [xj, yj] = pts[j];
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                    in = !in;
            }
            return in;
        },
        colour);
}

void SkinCanvas::text(const UIA::Font& font, int x, int y, int w, int h, const char* utf8, Rgba colour,
                      unsigned alignment)
{
    // White on black gives the glyph coverage in every channel.
    UIA::Picture mask(w, h);
    mask.fillArea(0, 0, w, h, 0xFF000000);
    const GP::String t = GP::StringUTF8(GP::CharSequence<char>(utf8));
    font.renderTextMultiline(mask, {0, 0, w, h}, t, 0xFFFFFFFF, alignment, 0);
    // The low byte of each mask pixel is read as coverage from 0 to 255 and scaled to 0..1, so
    // colour's own alpha still applies in blend.
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            blend(x + xx, y + yy, colour, (mask.getPixel(xx, yy) & 0xFF) / 255.0f);
}

// Copies frame's pixels to x, y, replacing rather than blending. Pixels that fall outside this
// canvas are dropped.
void SkinCanvas::place(const SkinCanvas& frame, int x, int y)
{
    for (int yy = 0; yy < frame.m_h; ++yy)
        for (int xx = 0; xx < frame.m_w; ++xx)
            if (x + xx >= 0 && x + xx < m_w && y + yy >= 0 && y + yy < m_h)
                m_px[std::size_t(y + yy) * m_w + x + xx] = frame.m_px[std::size_t(yy) * frame.m_w + xx];
}

// Both canvases hold premultiplied colour, so colour is scaled by opacity alone, while a = o.a *
// opacity sets how much of the destination remains. Only the overlapping top-left region is
// combined.
void SkinCanvas::composite(const SkinCanvas& over, float opacity)
{
    for (int y = 0; y < std::min(m_h, over.m_h); ++y)
        for (int x = 0; x < std::min(m_w, over.m_w); ++x) {
            const Rgba& o = over.m_px[std::size_t(y) * over.m_w + x];
            Rgba& d = m_px[std::size_t(y) * m_w + x];
            const float a = o.a * opacity;
            d.r = o.r * opacity + d.r * (1 - a);
            d.g = o.g * opacity + d.g * (1 - a);
            d.b = o.b * opacity + d.b * (1 - a);
            d.a = a + d.a * (1 - a);
        }
}

bool SkinCanvas::writePNG(const std::string& path) const
{
    std::vector<std::uint8_t> rgba(std::size_t(m_w) * m_h * 4);
    for (std::size_t i = 0; i < m_px.size(); ++i) {
        const Rgba& p = m_px[i];
        // Un-premultiplies each channel by the clamped alpha and clamps the result to 0..1 before
        // scaling to 0..255. Pixels with zero alpha are written as transparent black.
        const float a = std::clamp(p.a, 0.0f, 1.0f);
        const auto channel = [a](float v) {
            return std::uint8_t(std::lround(std::clamp(a > 0 ? v / a : 0.0f, 0.0f, 1.0f) * 255));
        };
        rgba[i * 4 + 0] = channel(p.r);
        rgba[i * 4 + 1] = channel(p.g);
        rgba[i * 4 + 2] = channel(p.b);
        rgba[i * 4 + 3] = std::uint8_t(std::lround(a * 255));
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(m_w);
    image.height = png_uint_32(m_h);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), m_w * 4, nullptr) == 0) {
        std::fprintf(stderr, "skin-pictures: %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace KV::Skin
