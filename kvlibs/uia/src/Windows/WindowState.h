#pragma once
// A window's saved placement. This program restores nothing itself, but the values are
// what a window reports about itself, so they stay in one record.

namespace KV::UIA {

struct WindowState
{
    enum eVisibility
    {
        kHidden = 0,
        kShown = 1,
        kMinimised = 2,
    };
    enum eLevel
    {
        kLevelNormal = 3,
        kLevelAlwaysOnTop = 4,
        kLevelFloating = 5,
    };

    int visibility = kHidden;
    int x = 0; // outer frame
    int y = 0;
    int width = 0; // content
    int height = 0;
    int level = kLevelNormal;
    int indexInLevel = 0;
};

} // namespace KV::UIA
