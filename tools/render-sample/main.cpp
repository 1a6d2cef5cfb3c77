// render-sample: draws a sheet of everything the software renderer does into a PNG file.
//
//   render-sample [--fonts <folder>] <output.png>
//
// The fonts come from the build's bundle unless another folder is named.

#include "uia/src/Fonts/Font.h"
#include "uia/src/Fonts/FontFiles.h"
#include "uia/src/Pictures/Picture.h"
#include "uia/src/Text/StringCropper.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace KV;
using UIA::Colour;
using UIA::Font;

constexpr int kSheetWidth = 760;
constexpr int kSheetHeight = 640;
// Colours are 32-bit values with opacity in the top byte, as the opacity steps in drawFills and
// the cover byte in makeSkin show.
constexpr Colour kPaper = 0xFFF4F2EE;
constexpr Colour kInk = 0xFF23262B;
constexpr Colour kMuted = 0xFF6B7280;
constexpr Colour kAccent = 0xFFE0533D;
constexpr Colour kFrame = 0xFFB8BCC4;

// Converts a UTF-8 literal into the library's string type, so non-ASCII text on the sheet, such as
// ü and ×, reaches the font intact.
GP::String text(const char* utf8)
{
    return GP::StringUTF8(GP::CharSequence<char>(utf8));
}

// A font is returned even when create fails, after a warning is printed, so the rest of the sheet
// is still drawn. The caller owns the font through the unique_ptr.
std::unique_ptr<Font> makeFont(int size, unsigned flags = 0)
{
    auto font = std::make_unique<Font>();
    Font::CreateData data;
    data.uResourceId = 1; // the style sheet's default font, through the bundle's table
    data.nSize = size;
    data.uFlags = flags;
    if (!font->create(data))
        std::fprintf(stderr, "render-sample: font of %d px did not load\n", size);
    return font;
}

void label(UIA::DeviceContext& dc, const Font& font, int x, int y, int w, int h, const char* utf8, Colour colour,
           unsigned alignment = Font::kAlignLeft | Font::kAlignTop)
{
    // The box runs from x, y to x + w, y + h, and the text is confined to it; the heading "clipped
    // at 480 px" depends on this.
    font.renderTextMultiline(dc, {x, y, x + w, y + h}, text(utf8), colour, alignment, 0);
}

// The accent bar is 28 by 2 and is drawn at y + 19, just under the 20-pixel label box.
void sectionTitle(UIA::DeviceContext& dc, const Font& bold, int x, int y, const char* title)
{
    label(dc, bold, x, y, 300, 20, title, kInk);
    dc.fillArea(x, y + 19, 28, 2, kAccent);
}

void drawFills(UIA::DeviceContext& dc, int x, int y)
{
    // A checkerboard shows what translucent fills let through.
    for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 22; ++col)
            dc.fillArea(x + col * 10, y + row * 10, 10, 10, (row + col) % 2 ? 0xFFFFFFFF : 0xFFD9DCE1);
    // Opaque swatches come first. Then three rectangles with top byte 0x80 overlap one another, so
    // their blends over each other and over the checkerboard can be seen.
    const Colour swatches[] = {0xFFE0533D, 0xFFF2A541, 0xFF3FA34D, 0xFF2E86C1, 0xFF7D3C98};
    for (int i = 0; i < 5; ++i)
        dc.fillArea(x + 8 + i * 42, y + 8, 36, 30, swatches[i]);
    dc.fillArea(x + 20, y + 50, 90, 56, 0x80E0533D);
    dc.fillArea(x + 70, y + 62, 90, 50, 0x802E86C1);
    dc.fillArea(x + 120, y + 46, 90, 50, 0x803FA34D);
    for (int i = 0; i < 8; ++i) // opacity steps 32 .. 256
        dc.fillArea(x + 8 + i * 26, y + 100, 24, 14, (std::uint32_t(i * 32 + 31) << 24) | 0x23262B);
    // The frame is drawn last so that it lies over the fills.
    dc.drawRectangle(x, y, 220, 120, kFrame);
}

void drawLines(UIA::DeviceContext& dc, int x, int y)
{
    dc.fillArea(x, y, 220, 120, 0xFFFFFFFF);
    const int cx = x + 60, cy = y + 60;
    for (int i = 0; i < 24; ++i) {
        // There are 24 spokes, pi / 12 apart, each 52 long and rounded to whole pixels: i = 6
        // gives a = pi/2, a vertical spoke that ends at cy + 52.
        const double a = i * 3.14159265358979 / 12.0;
        const Colour c = i % 2 ? 0xFF2E86C1 : 0xFF23262B;
        dc.drawLine(cx, cy, cx + int(std::lround(52 * std::cos(a))), cy + int(std::lround(52 * std::sin(a))), c);
    }
    // Six nested outlines, each inset by 6 and 12 smaller, alternate between opaque and
    // half-opacity colour. For example, i = 5 draws a 20 by 32 outline at x + 158, y + 44.
    for (int i = 0; i < 6; ++i)
        dc.drawRectangle(x + 128 + i * 6, y + 14 + i * 6, 80 - i * 12, 92 - i * 12, i % 2 ? 0xFFE0533D : 0x80E0533D);
    // The horizontal and vertical line calls take a start point and a length, not an end point.
    dc.drawLineH(x + 128, y + 112, 80, 0xFF3FA34D);
    dc.drawLineV(x + 214, y + 8, 104, 0xFF3FA34D);
    dc.drawRectangle(x, y, 220, 120, kFrame);
}

// A 30 x 30 button skin: rounded 8-pixel borders with a soft edge, a light centre. Only
// the borders keep their size when it is stretched.
std::unique_ptr<UIA::Picture> makeSkin()
{
    auto skin = std::make_unique<UIA::Picture>(30, 30);
    for (int yy = 0; yy < 30; ++yy)
        for (int xx = 0; xx < 30; ++xx) {
            // Distance outside the rounded rectangle inset by 1, radius 7.
            const double dx = std::max({7.5 - xx, 0.0, xx - 21.5}), dy = std::max({7.5 - yy, 0.0, yy - 21.5});
            // d is the signed distance to the radius-7 outline and is negative inside. Pixel 0,0
            // has dx = dy = 7.5, so d ≈ 10.61 - 7 = 3.61 and its cover is 0; pixels at d ≤ -0.5
            // get full cover.
            const double d = std::sqrt(dx * dx + dy * dy) - 7.0;
            const double cover = std::clamp(0.5 - d, 0.0, 1.0);
            const bool edge = d > -1.5;
            // Pixels within 1.5 of the outline take the dark border colour. Inside it, the top 8
            // rows, the bottom 8 rows and the middle each get their own shade.
            const std::uint32_t rgb = edge ? 0x3A4250 : yy < 8 ? 0xF4F6FA : yy >= 22 ? 0xC9CED8 : 0xE2E6EE;
            skin->setPixel(xx, yy, (std::uint32_t(std::lround(cover * 255)) << 24) | rgb);
        }
    // These settings mark the picture as carrying alpha and stretchable both ways, with 8 fixed
    // pixels per side to match the 8-pixel rounded borders. initEmptyAreaFlags is called last,
    // after the sizes are set.
    skin->setAlphaChannel(true);
    skin->setHorzResizable(true);
    skin->setVertResizable(true);
    skin->setFixedLeft(8);
    skin->setFixedRight(8);
    skin->setFixedTop(8);
    skin->setFixedBottom(8);
    skin->initEmptyAreaFlags();
    return skin;
}

// Shows the skin at its natural size and stretched three ways, with a label in each stretched box.
// It takes the Picture itself because putPicture and putStretched are called on it.
void drawNinePart(UIA::Picture& sheet, const Font& font, int x, int y)
{
    sheet.fillArea(x, y, 220, 120, 0xFFFFFFFF);
    const auto skin = makeSkin();
    sheet.putPicture(x + 8, y + 8, *skin);
    label(sheet, font, x + 44, y + 8, 80, 30, "30 × 30", kMuted, Font::kAlignLeft);
    const GP::Rect wide{x + 8, y + 46, x + 132, y + 74};
    // The wide box is 124 by 28, so the skin's 14 middle columns stretch to 108 and its 14 middle
    // rows shrink to 12, while the 8-pixel borders keep their size.
    sheet.putStretched(wide, *skin);
    font.renderTextMultiline(sheet, wide, text("Phono"), kInk, 0, 0);
    const GP::Rect tall{x + 142, y + 8, x + 212, y + 112};
    sheet.putStretched(tall, *skin);
    font.renderTextMultiline(sheet, tall, text("Line\nThru"), kInk, 0, 2);
    const GP::Rect small{x + 8, y + 82, x + 132, y + 112};
    sheet.putStretched(small, *skin);
    // The box is narrowed by 10 on each side, so the right-aligned text stays clear of the 8-pixel
    // border.
    font.renderTextMultiline(sheet, {small.left + 10, small.top, small.right - 10, small.bottom}, text("Store startup"),
                             kInk, Font::kAlignRight, 0);
    sheet.drawRectangle(x, y, 220, 120, kFrame);
}

// Stacks one line per size, with each font created and freed within its own iteration. The next
// line starts getCharHeight() - 2 lower, so neighbouring line boxes overlap by two pixels.
void drawTextSizes(UIA::DeviceContext& dc, const Font& small, int x, int y)
{
    const int sizes[] = {9, 10, 12, 14, 18, 24, 32};
    int baselineTop = y;
    for (int size : sizes) {
        const auto font = makeFont(size);
        const std::string tag = std::to_string(size) + " px";
        // The size tag is centred against the larger line: it is moved down by half the difference
        // of the two char heights, rounded toward zero by the integer division.
        label(dc, small, x, baselineTop + (font->getCharHeight() - small.getCharHeight()) / 2, 40,
              small.getCharHeight(), tag.c_str(), kMuted);
        // A box 436 wide starting at x + 44 ends at x + 480, the clip named in the section
        // heading.
        label(dc, *font, x + 44, baselineTop, 436, font->getCharHeight(),
              "Corvid Deck: phono / line, Direct Thru — äöü ß 0123", kInk);
        baselineTop += font->getCharHeight() - 2;
    }
}

void drawAlignment(UIA::DeviceContext& dc, const Font& font, int x, int y)
{
    // In the 3 by 3 grid, the column picks the horizontal flag and the row picks the vertical one,
    // combined with |. The centre cell gets 0 | 0 and is drawn in the accent colour.
    const unsigned horizontal[] = {Font::kAlignLeft, 0, Font::kAlignRight};
    const unsigned vertical[] = {Font::kAlignTop, 0, Font::kAlignBottom};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // The boxes are 72 by 42 and placed every 76 by 46, which leaves a 4-pixel gap between
            // them.
            const GP::Rect box{x + col * 76, y + row * 46, x + col * 76 + 72, y + row * 46 + 42};
            dc.fillArea(box.left, box.top, box.width(), box.height(), 0xFFFFFFFF);
            dc.drawRectangle(box.left, box.top, box.width(), box.height(), kFrame);
            const GP::Rect inner{box.left + 3, box.top + 2, box.right - 3, box.bottom - 2};
            font.renderTextMultiline(dc, inner, text("Input\n1/2"), row == 1 && col == 1 ? kAccent : kInk,
                                     horizontal[col] | vertical[row], 0);
        }
}

// Builds a table with one row per cropping mode and one column per width. Each cell crops the
// sample with the same font that renders it.
void drawCropped(UIA::DeviceContext& dc, const Font& font, const Font& small, int x, int y)
{
    struct tRow
    {
        const char* name;
        unsigned mode;
        const char* sample;
    };
    const tRow rows[] = {
        {"none", UIA::StringCropper::kModeNone, "Corvid Deck control panel"},
        {"append", UIA::StringCropper::kModeAppend, "Corvid Deck control panel"},
        {"prepend", UIA::StringCropper::kModePrepend, "Corvid Deck control panel"},
        {"shrink", UIA::StringCropper::kModeShrink, "Corvid Deck control panel"},
        {"file name", UIA::StringCropper::kModeFileName, "/home/dj/Music/Sets/2024/live-at-the-rookery.wav"},
    };
    const int widths[] = {60, 100, 150, 230};
    int colX = x + 70;
    // Each column starts after the previous width plus a 12-pixel gap, so the widths 60, 100, 150
    // and 230 begin at x + 70, 142, 254 and 416.
    for (int w : widths) {
        const std::string tag = std::to_string(w) + " px";
        label(dc, small, colX, y, w, 14, tag.c_str(), kMuted);
        colX += w + 12;
    }
    int rowY = y + 18;
    for (const tRow& row : rows) {
        label(dc, small, x, rowY + 3, 66, 14, row.name, kMuted);
        // One cropper is made per row, set to that row's mode, and reused for all four widths.
        UIA::StringCropper cropper;
        cropper.setMode(row.mode);
        colX = x + 70;
        for (int w : widths) {
            // The cell background is 4 wider than w and starts 2 to the left, leaving 2 pixels on
            // each side of the cropped text.
            dc.fillArea(colX - 2, rowY, w + 4, 20, 0xFFFFFFFF);
            dc.drawRectangle(colX - 2, rowY, w + 4, 20, kFrame);
            // The crop width w matches the width of the rendering box on the next line, so the
            // cropped string is meant to fit without clipping.
            const GP::String cropped = cropper.cropString(text(row.sample), font, w);
            font.renderTextMultiline(dc, {colX, rowY, colX + w, rowY + 20}, cropped, kInk, Font::kAlignLeft, 0);
            colX += w + 12;
        }
        rowY += 24;
    }
}

bool writePNG(const UIA::DeviceContext& dc, const std::string& path)
{
    // The top bytes carry nothing after blending: the sheet is written as opaque RGB.
    const int w = dc.getWidth(), h = dc.getHeight();
    // Each pixel is unpacked low byte first into B, G, R order, which is why the PNG format below
    // is BGR. Rows are packed tight, with a stride of w * 3.
    std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const std::uint32_t p = dc.getPixel(xx, yy);
            std::uint8_t* out = &bgr[(std::size_t(yy) * w + xx) * 3];
            out[0] = std::uint8_t(p);
            out[1] = std::uint8_t(p >> 8);
            out[2] = std::uint8_t(p >> 16);
        }
    png_image image;
    // libpng's simplified write API needs a zeroed png_image with its version set. A zero return
    // leaves the reason in image.message.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_BGR;
    if (png_image_write_to_file(&image, path.c_str(), 0, bgr.data(), w * 3, nullptr) == 0) {
        std::fprintf(stderr, "render-sample: %s\n", image.message);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The default fonts folder comes from a build-time macro; --fonts replaces it.
    std::string fonts = KV_RENDER_SAMPLE_FONTS_DIR;
    std::string output;
    // Arguments may come in any order. A second output name, any other dash argument, or --fonts
    // without a value prints usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc)
            fonts = argv[++i];
        else if (output.empty() && argv[i][0] != '-')
            output = argv[i];
        else {
            std::fprintf(stderr, "usage: render-sample [--fonts <folder>] <output.png>\n");
            return 2;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "usage: render-sample [--fonts <folder>] <output.png>\n");
        return 2;
    }
    // This is set before the first makeFont call below, which loads fonts through it.
    UIA::FontFiles::setFontsDir(GP::FileName::fromSystemPath(fonts));

    int status = 0;
    {
        UIA::Picture sheet(kSheetWidth, kSheetHeight);
        sheet.fillArea(0, 0, kSheetWidth, kSheetHeight, kPaper);
        const auto title = makeFont(22, Font::kFlagBold);
        const auto heading = makeFont(13, Font::kFlagBold);
        const auto body = makeFont(12);
        const auto small = makeFont(10);

        sheet.fillArea(0, 0, kSheetWidth, 48, 0xFF2B2F36);
        // The title and the caption share the 48-pixel band, aligned to its left and right ends.
        label(sheet, *title, 20, 0, 500, 48, "Corvid Deck — render sample", 0xFFFFFFFF, Font::kAlignLeft);
        label(sheet, *small, 440, 0, 300, 48, "software drawing, FreeType glyphs, DejaVu Sans", 0xFFB8BCC4,
              Font::kAlignRight);

        // Each section title sits 28 pixels above its content: at y 62 over 90, 228 over 256 and
        // 444 over 472.
        sectionTitle(sheet, *heading, 20, 62, "Fills and blends");
        drawFills(sheet, 20, 90);
        sectionTitle(sheet, *heading, 270, 62, "Lines and outlines");
        drawLines(sheet, 270, 90);
        sectionTitle(sheet, *heading, 520, 62, "Nine-part picture");
        drawNinePart(sheet, *body, 520, 90);

        sectionTitle(sheet, *heading, 20, 228, "Text sizes (clipped at 480 px)");
        drawTextSizes(sheet, *small, 20, 256);
        sectionTitle(sheet, *heading, 520, 228, "Alignment");
        drawAlignment(sheet, *small, 520, 256);

        sectionTitle(sheet, *heading, 20, 444, "Cropped strings");
        drawCropped(sheet, *body, *small, 20, 472);

        // A failed write only changes the exit status to 1. The scope still closes, so the fonts
        // are released before globalDeinit.
        if (!writePNG(sheet, output))
            status = 1;
    }
    Font::globalDeinit();
    return status;
}
