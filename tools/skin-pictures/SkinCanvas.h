#pragma once
// A small anti-aliased vector canvas for drawing the skin: shapes are given as coverage
// tests on sub-pixel samples (4 x 4 per pixel), composited "over" in premultiplied
// floating point, and written as straight-alpha PNG.

#include "uia/src/Fonts/Font.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace KV::Skin {

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 1;
    static Rgba hex(std::uint32_t rgb, float alpha = 1.0f)
    {
        return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
    }
};

class SkinCanvas
{
public:
    using tInside = std::function<bool(float x, float y)>;

    SkinCanvas(int width, int height);

    int width() const noexcept { return m_w; }
    int height() const noexcept { return m_h; }

    // Paints colour where inside(x, y) holds, weighted by the share of samples inside.
    void fill(const tInside& inside, Rgba colour);
    void fillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba colour);
    // An outline of the given width inside the rectangle.
    void strokeRoundRect(float x0, float y0, float x1, float y1, float radius, float width, Rgba colour);
    void fillCircle(float cx, float cy, float r, Rgba colour);
    void strokeCircle(float cx, float cy, float r, float width, Rgba colour);
    // A line with round caps.
    void line(float x0, float y0, float x1, float y1, float width, Rgba colour);
    void fillPolygon(const std::vector<std::pair<float, float>>& points, Rgba colour);
    // Text drawn by our font renderer, used as coverage.
    void text(const UIA::Font& font, int x, int y, int w, int h, const char* utf8, Rgba colour, unsigned alignment);

    // Copies another canvas into this one at (x, y), as it is (for strips of frames).
    void place(const SkinCanvas& frame, int x, int y);

    // Blends another canvas of the same size over this one with the given opacity.
    void composite(const SkinCanvas& over, float opacity);

    bool writePNG(const std::string& path) const;

    static bool insideRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r);

private:
    void blend(int x, int y, Rgba colour, float coverage);

    int m_w, m_h;
    std::vector<Rgba> m_px; // premultiplied
};

} // namespace KV::Skin
