// skin-pictures: draws every picture of the panel's skin into a folder.
//
//   skin-pictures --fonts <folder> --palette <style sheet> <output folder>
//
// Each picture is written at 1x ("name.png") and 2x ("name@2x.png"), so a later
// high-density screen is served; the application icon at the sizes desktops ask for
// ("AppIcon_<N>.png"), and the tray item's pictures ("cpl.png", "CDK.png"). Everything is drawn from the shapes below: no picture comes from
// anywhere else. The colours are the style sheet's palette (its @define lines).

#include "SkinCanvas.h"

#include "gp/src/Files/FileName.h"
#include "uia/src/Fonts/FontFiles.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace KV;
using Skin::Rgba;
using Skin::SkinCanvas;

// The palette, read from the style sheet's definitions so that the pictures and the sheet
// never disagree.
std::map<std::string, std::uint32_t> g_palette;

Rgba colour(const char* name)
{
    auto it = g_palette.find(name);
    if (it == g_palette.end()) {
        std::fprintf(stderr, "skin-pictures: the style sheet defines no $%s\n", name);
        std::exit(1);
    }
    return Rgba::hex(it->second);
}

// "@define $name #RRGGBB;" lines.
bool readPalette(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    const std::regex line(R"(@define\s+\$([A-Za-z0-9_]+)\s+#([0-9A-Fa-f]{6})\s*;)");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        g_palette[(*it)[1]] = std::uint32_t(std::stoul((*it)[2], nullptr, 16));
    return !g_palette.empty();
}

Rgba kWindow;
Rgba kPanel;
Rgba kPanelEdge;
Rgba kRaised;
Rgba kRaisedEdge;
Rgba kRaisedOver;
Rgba kText;
Rgba kSecondary;
Rgba kDim;
Rgba kAccent;
Rgba kAccentDim;
Rgba kOk;
Rgba kInfo;
Rgba kError;
Rgba kAmber;

std::string g_out;
std::string g_fonts;
std::string g_sheet;

std::unique_ptr<UIA::Font> makeFont(int size, bool bold)
{
    auto font = std::make_unique<UIA::Font>();
    UIA::Font::CreateData data;
    data.uResourceId = 1;
    data.nSize = size;
    data.uFlags = bold ? UIA::Font::kFlagBold : 0;
    if (!font->create(data))
        std::fprintf(stderr, "skin-pictures: font of %d px did not load\n", size);
    return font;
}

bool g_ok = true;

void save(const SkinCanvas& c, const std::string& name)
{
    g_ok = c.writePNG(g_out + "/" + name + ".png") && g_ok;
}

// Draws `draw` at 1x and 2x; frames are stacked downwards, as the pictures' frames are.
template <class Draw>
void both(const std::string& name, int w, int h, int frames, Draw draw)
{
    for (int s : {1, 2}) {
        SkinCanvas strip(w * s, h * frames * s);
        for (int f = 0; f < frames; ++f) {
            SkinCanvas frame(w * s, h * s);
            draw(frame, float(s), f);
            strip.place(frame, 0, f * h * s);
        }
        save(strip, s == 1 ? name : name + "@2x");
    }
}

// ---- Controls ----------------------------------------------------------------------------

// One of two (phono / line): a round mark, filled with the accent when chosen.
void radio(SkinCanvas& c, float s, int frame, bool locked)
{
    const float r = 9 * s, cx = 10 * s, cy = 10 * s;
    c.fillCircle(cx, cy, r, locked ? kPanel : kRaised);
    c.strokeCircle(cx, cy, r, 2 * s, frame ? (locked ? kDim : kAccent) : (locked ? kRaisedEdge : kDim));
    if (frame)
        c.fillCircle(cx, cy, 4.5f * s, locked ? kDim : kAccent);
}

// On / off: a track with a knob, accent when on.
void toggle(SkinCanvas& c, float s, int frame, bool locked)
{
    const Rgba track = frame ? (locked ? kAccentDim : kAccent) : (locked ? kRaised : colour("toggleoff"));
    c.fillRoundRect(1 * s, 1 * s, 39 * s, 21 * s, 10 * s, track);
    const float kx = frame ? 29 * s : 11 * s;
    c.fillCircle(kx, 11 * s, 8 * s, locked ? kDim : (frame ? Rgba::hex(0xFFFFFF) : kSecondary));
}

void lock(SkinCanvas& c, float s, bool open)
{
    const Rgba colour = open ? kAmber : kText;
    // The shackle: a U of round-capped strokes; open, it is lifted and its left leg is free.
    const float w = 2.2f * s;
    const float lift = open ? 3.5f * s : 0;
    const float left = 6.5f * s, right = 15.5f * s, cx = 11 * s, r = 4.5f * s;
    const float arcY = 8 * s - lift, bodyTop = 10.5f * s;
    c.fill(
        [=](float x, float y) {
            const float d = std::sqrt((x - cx) * (x - cx) + (y - arcY) * (y - arcY));
            return y <= arcY && d <= r + w / 2 && d >= r - w / 2;
        },
        colour);
    c.line(right, arcY, right, bodyTop, w, colour);
    c.line(left, arcY, left, open ? arcY + 1.5f * s : bodyTop, w, colour);
    c.fillRoundRect(4 * s, bodyTop, 18 * s, 20 * s, 2.5f * s, colour);
    c.fillCircle(11 * s, 14.3f * s, 1.8f * s, kWindow);
    c.line(11 * s, 14.5f * s, 11 * s, 17.2f * s, 1.6f * s, kWindow);
}

void infoIcon(SkinCanvas& c, float s, const std::string& kind)
{
    const Rgba colour = kind == "ok" ? kOk : kind == "info" ? kInfo : kError;
    c.fillCircle(9 * s, 9 * s, 8.5f * s, colour);
    if (kind == "ok") {
        c.line(5 * s, 9.3f * s, 7.8f * s, 12 * s, 2 * s, kWindow);
        c.line(7.8f * s, 12 * s, 13 * s, 6.2f * s, 2 * s, kWindow);
    } else if (kind == "info") {
        c.fillCircle(9 * s, 5.2f * s, 1.3f * s, kWindow);
        c.line(9 * s, 8.2f * s, 9 * s, 13.2f * s, 2.2f * s, kWindow);
    } else {
        c.line(9 * s, 4.5f * s, 9 * s, 10 * s, 2.2f * s, kWindow);
        c.fillCircle(9 * s, 13.2f * s, 1.3f * s, kWindow);
    }
}

// A rounded panel to be stretched with fixed borders of `radius`.
void ninePart(SkinCanvas& c, float s, Rgba fill, Rgba edge, float edgeWidth, float radius)
{
    const float w = float(c.width()), h = float(c.height());
    c.fillRoundRect(0, 0, w, h, radius * s, fill);
    if (edgeWidth > 0)
        c.strokeRoundRect(0, 0, w, h, radius * s, edgeWidth * s, edge);
}

// A message strip: tinted panel with a bar of the state's colour on the left.
void infoStrip(SkinCanvas& c, float s, Rgba tint, Rgba colour)
{
    ninePart(c, s, tint, colour, 1, 8);
    c.fill(
        [=](float x, float y) {
            return x < 4 * s && SkinCanvas::insideRoundRect(x, y, 0, 0, float(c.width()), float(c.height()), 8 * s);
        },
        colour);
}

// ---- Titles and the mark -----------------------------------------------------------------

// The mark: a record seen from above with the accent label, and a corvid's beak as the
// tonearm's head.
void mark(SkinCanvas& c, float x, float y, float size)
{
    const float cx = x + size / 2, cy = y + size / 2, r = size / 2;
    c.fillCircle(cx, cy, r, Rgba::hex(0x0F1013));
    if (size >= 20)
        for (float g = 0.55f; g < 0.95f; g += size >= 60 ? 0.08f : 0.14f)
            c.strokeCircle(cx, cy, r * g, std::max(size / 160.0f, 0.6f), Rgba::hex(0x2A2E35));
    c.strokeCircle(cx, cy, r, std::max(size / 40.0f, 0.8f), kRaisedEdge);
    c.fillCircle(cx, cy, r * 0.34f, kAccent);
    c.fillCircle(cx, cy, std::max(r * 0.06f, 0.7f), kWindow);
    // Tonearm from the top right, ending in a beak over the grooves.
    const float ax = x + size * 0.92f, ay = y + size * 0.08f;
    const float hx = x + size * 0.70f, hy = y + size * 0.58f;
    c.line(ax, ay, hx, hy - size * 0.08f, std::max(size * 0.06f, 1.2f), kText);
    c.fillPolygon({{hx - size * 0.07f, hy - size * 0.14f},
                   {hx + size * 0.08f, hy - size * 0.10f},
                   {hx - size * 0.02f, hy + size * 0.12f}},
                  kAmber);
}

// Where the page has room for channels the interface does not have: a quiet plate with the
// mark, so the space reads as intended rather than as something missing. As large as two
// channel panels side by side.
void emptySlot(float s)
{
    SkinCanvas c(int(344 * s), int(204 * s));
    c.strokeRoundRect(0, 0, float(c.width()), float(c.height()), 8 * s, 1 * s, kPanelEdge);
    SkinCanvas plate(int(96 * s), int(96 * s));
    mark(plate, 0, 0, 96 * s);
    SkinCanvas faded(c.width(), c.height());
    faded.place(plate, (c.width() - plate.width()) / 2, (c.height() - plate.height()) / 2);
    c.composite(faded, 0.22f);
    save(c, s == 1 ? "empty_slot" : "empty_slot@2x");
}

void appIcon(int size)
{
    SkinCanvas c(size, size);
    const float n = float(size);
    c.fillRoundRect(0, 0, n, n, n * 0.22f, kWindow);
    if (size >= 22)
        c.strokeRoundRect(0, 0, n, n, n * 0.22f, std::max(n / 64, 1.0f), kRaisedEdge);
    const float pad = size <= 16 ? 1.0f : n * 0.1f;
    mark(c, pad, pad, n - 2 * pad);
    save(c, "AppIcon_" + std::to_string(size));
}

// The tray item: trays are light on some desktops and dark on others, and many draw their
// items as flat glyphs, so it is a single light shape with a dark rim (readable on both)
// and nothing finer than a pixel at 16 px: the record, its spindle and the tonearm.
void trayGlyph(SkinCanvas& c, float s)
{
    const float n = float(c.width());
    const Rgba light = Rgba::hex(0xF2F3F5), rim = Rgba::hex(0x16181C);
    const float cx = n * 0.44f, cy = n * 0.56f, r = n * 0.40f;
    c.fillCircle(cx, cy, r, rim);
    c.fillCircle(cx, cy, r - 1.5f * s, light);
    c.fillCircle(cx, cy, r * 0.30f, rim);
    c.fillCircle(cx, cy, std::max(r * 0.11f, 1.0f * s), light);
    // Tonearm: a rimmed light bar from the top right onto the record.
    c.line(n * 0.90f, n * 0.08f, n * 0.64f, n * 0.60f, 4.0f * s, rim);
    c.line(n * 0.90f, n * 0.08f, n * 0.64f, n * 0.60f, 1.6f * s, light);
}

// The first picture the tray item shows before the panel's own: the application's mark.
void trayStart(SkinCanvas& c, float s)
{
    const float n = float(c.width());
    c.fillRoundRect(0, 0, n, n, n * 0.22f, kWindow);
    mark(c, 1.0f * s, 1.0f * s, n - 2.0f * s);
}

void deviceTitle(float s)
{
    SkinCanvas c(int(236 * s), int(36 * s));
    mark(c, 2 * s, 2 * s, 32 * s);
    auto big = makeFont(int(18 * s), true);
    auto small = makeFont(int(10 * s), true);
    c.text(*big, int(44 * s), int(1 * s), int(190 * s), int(22 * s), "Corvid Deck", kText,
           UIA::Font::kAlignLeft | UIA::Font::kAlignTop);
    c.text(*small, int(45 * s), int(22 * s), int(190 * s), int(13 * s), "C O N T R O L   P A N E L", kSecondary,
           UIA::Font::kAlignLeft | UIA::Font::kAlignTop);
    save(c, s == 1 ? "title_device" : "title_device@2x");
}

void channelTitle(float s, const char* name, const char* inputs, const std::string& file)
{
    SkinCanvas c(int(128 * s), int(32 * s));
    auto big = makeFont(int(14 * s), true);
    auto small = makeFont(int(11 * s), false);
    c.fillRoundRect(0, 7 * s, 4 * s, 25 * s, 2 * s, kAccent);
    c.text(*big, int(12 * s), 0, int(80 * s), int(32 * s), name, kText, UIA::Font::kAlignLeft);
    c.text(*small, int(64 * s), 0, int(64 * s), int(32 * s), inputs, kSecondary, UIA::Font::kAlignRight);
    save(c, s == 1 ? file : file + "@2x");
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc)
            g_fonts = argv[++i];
        else if (std::strcmp(argv[i], "--palette") == 0 && i + 1 < argc)
            g_sheet = argv[++i];
        else if (g_out.empty() && argv[i][0] != '-')
            g_out = argv[i];
        else {
            std::fprintf(stderr, "usage: skin-pictures --fonts <folder> --palette <style sheet> <output folder>\n");
            return 2;
        }
    }
    if (g_out.empty() || g_fonts.empty() || g_sheet.empty()) {
        std::fprintf(stderr, "usage: skin-pictures --fonts <folder> --palette <style sheet> <output folder>\n");
        return 2;
    }
    if (!readPalette(g_sheet)) {
        std::fprintf(stderr, "skin-pictures: no palette in %s\n", g_sheet.c_str());
        return 1;
    }
    kWindow = colour("window");
    kPanel = colour("panel");
    kPanelEdge = colour("paneledge");
    kRaised = colour("raised");
    kRaisedEdge = colour("raisededge");
    kRaisedOver = colour("raisedover");
    kText = colour("text");
    kSecondary = colour("secondary");
    kDim = colour("dim");
    kAccent = colour("accent");
    kAccentDim = colour("accentdim");
    kOk = colour("ok");
    kInfo = colour("info");
    kError = colour("error");
    kAmber = colour("amber");
    if (!UIA::Font::globalInit()) {
        std::fprintf(stderr, "skin-pictures: the font engine did not start\n");
        return 1;
    }
    UIA::FontFiles::setFontsDir(GP::FileName::fromSystemPath(g_fonts));

    both("radio", 20, 20, 2, [](SkinCanvas& c, float s, int f) { radio(c, s, f, false); });
    both("radio_locked", 20, 20, 2, [](SkinCanvas& c, float s, int f) { radio(c, s, f, true); });
    both("toggle", 40, 22, 2, [](SkinCanvas& c, float s, int f) { toggle(c, s, f, false); });
    both("toggle_locked", 40, 22, 2, [](SkinCanvas& c, float s, int f) { toggle(c, s, f, true); });
    both("lock_closed", 22, 22, 1, [](SkinCanvas& c, float s, int) { lock(c, s, false); });
    both("lock_open", 22, 22, 1, [](SkinCanvas& c, float s, int) { lock(c, s, true); });
    for (const char* kind : {"ok", "info", "error"})
        both(std::string("info_") + kind, 18, 18, 1, [kind](SkinCanvas& c, float s, int) { infoIcon(c, s, kind); });

    both("panel", 24, 24, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kPanel, kPanelEdge, 1, 8); });
    both("panel_editing", 24, 24, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kPanel, kAmber, 2, 8); });
    both("button", 16, 16, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kRaised, kRaisedEdge, 1, 6); });
    both("button_over", 16, 16, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kRaisedOver, kDim, 1, 6); });
    both("button_down", 16, 16, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kWindow, kDim, 1, 6); });
    both("button_selected", 16, 16, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kAccent, kAccent, 0, 6); });
    both("button_amber", 16, 16, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kAmber, kAmber, 0, 6); });
    both("button_disabled", 16, 16, 1, [](SkinCanvas& c, float s, int) { ninePart(c, s, kPanel, kRaised, 1, 6); });
    both("infobar_ok", 24, 24, 1, [](SkinCanvas& c, float s, int) { infoStrip(c, s, colour("oktint"), kOk); });
    both("infobar_info", 24, 24, 1, [](SkinCanvas& c, float s, int) { infoStrip(c, s, colour("infotint"), kInfo); });
    both("infobar_error", 24, 24, 1, [](SkinCanvas& c, float s, int) { infoStrip(c, s, colour("errortint"), kError); });
    both("infobar_editing", 24, 24, 1,
         [](SkinCanvas& c, float s, int) { infoStrip(c, s, colour("ambertint"), kAmber); });

    for (float s : {1.0f, 2.0f}) {
        emptySlot(s);
        deviceTitle(s);
        channelTitle(s, "DECK A", "IN 3|4", "title_channel_a");
        channelTitle(s, "DECK B", "IN 5|6", "title_channel_b");
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        appIcon(size);
    both("cpl", 24, 24, 1, [](SkinCanvas& c, float s, int) { trayGlyph(c, s); });
    both("CDK", 24, 24, 1, [](SkinCanvas& c, float s, int) { trayStart(c, s); });

    UIA::Font::globalDeinit();
    return g_ok ? 0 : 1;
}
