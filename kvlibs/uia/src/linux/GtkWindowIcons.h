#pragma once
// A window's icon from PNG pictures in the bundle, one file per size, so the desktop picks
// the sharpest for each place (title bar, task switcher, dock): <folder><id>-<size>.png.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

namespace KV::UIA {
class AppModule;
}

namespace KV::UIA::DETAIL {

class WindowIcons
{
public:
    static constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

    // "Resources/pictures/icons/" in the module's bundle (the main bundle without a module).
    static std::string folderOf(const AppModule* module);
    // The readable pictures in size order (new references); `broken` counts the files that
    // exist but do not decode.
    static std::vector<GdkPixbuf*> load(const std::string& folder, int iconId, int& broken);
};

} // namespace KV::UIA::DETAIL
