// Every text of the skin against what lies behind it: at least 4.5:1 (WCAG 2 contrast
// ratio), computed from the style sheet's own palette.

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>

namespace {

// Collects each "@define $name #RRGGBB;" of the default sheet as name to RGB. A colour written any
// other way is not picked up, and a name defined twice keeps its last value.
std::map<std::string, unsigned> readPalette()
{
    const std::string sheet = KV::Test::readFile(std::string(KV_TEST_RESOURCES_DIR) + "/stylesheets/DefaultStyles.txt");
    std::map<std::string, unsigned> palette;
    const std::regex define(R"(@define\s+\$([A-Za-z0-9_]+)\s+#([0-9A-Fa-f]{6})\s*;)");
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), define), end; it != end; ++it)
        palette[(*it)[1]] = unsigned(std::stoul((*it)[2], nullptr, 16));
    return palette;
}

// Relative luminance of an sRGB colour (WCAG 2).
double luminance(unsigned rgb)
{
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        // i = 0, 1, 2 takes red, green and blue from bits 16, 8 and 0. The sum runs from 0 for
        // black to 1 for white.
        const double c = ((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double contrast(unsigned a, unsigned b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the arguments does not matter. Black on white gives (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SkinContrast, KnownPairsOfTheFormula)
{
    EXPECT_NEAR(contrast(0x000000, 0xFFFFFF), 21.0, 1e-9);
    // 0x77 is 119/255 ≈ 0.467, which linearises to about 0.185; 1.05 / (0.185 + 0.05) ≈ 4.48, just
    // under the 4.5 the sheet must reach.
    EXPECT_NEAR(contrast(0x777777, 0xFFFFFF), 4.48, 0.01);
}

TEST(SkinContrast, EveryTextAgainstItsBackground)
{
    const auto palette = readPalette();
    // (text, background, where the pair is seen)
    const char* pairs[][3] = {
        {"text", "window", "header, tab column"},
        {"text", "panel", "channel panels, about screen, overlays"},
        {"secondary", "panel", "headlines, channel inputs, serial"},
        {"secondary", "window", "the title's second line"},
        {"disabled", "panel", "controls of a disconnected or locked panel, disabled buttons"},
        {"text", "raised", "buttons"},
        {"text", "raisedover", "buttons under the mouse"},
        {"text", "window", "pressed buttons"},
        {"onaccent", "accent", "chosen page and tab"},
        {"onamber", "amber", "SAVE, the startup page while editing"},
        {"text", "oktint", "info bar: ok"},
        {"text", "infotint", "info bar: info"},
        {"text", "errortint", "info bar: error"},
        {"text", "ambertint", "info bar: editing"},
        {"amber", "panel", "warnings on the overlays"},
        {"tiptext", "tipback", "tooltips"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p[0]) + " on " + p[1] + " (" + p[2] + ")");
        // Fatal, so a name missing from the sheet stops at that pair instead of comparing against
        // an absent colour.
        ASSERT_TRUE(palette.count(p[0]) && palette.count(p[1])) << "the sheet does not define both";
        EXPECT_GE(contrast(palette.at(p[0]), palette.at(p[1])), 4.5);
    }
}

} // namespace
