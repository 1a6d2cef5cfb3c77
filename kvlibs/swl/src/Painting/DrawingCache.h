#pragma once
// One widget's style values for painting, gathered once per restyle: every rule that can
// apply to the widget (states ignored) with its state requirement and converted value.
// Painting then only tests the state requirements, so hover, press and the other states
// change the look without another restyle.
//
// A cache is owned by the widget's panel drawer (and so dies with the widget) and is listed
// in a registry by widget, so a restyle hook can rebuild it through rebuildFor().

#include "swl/src/Style/PropertyValues.h"
#include "swl/src/Style/StateSelector.h"

#include "gp/src/Common/Rect.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace KV::UIA {
class Font;
class Picture;
} // namespace KV::UIA

namespace KV::SWL {

class StyleSheet;
class Widget;

class DrawingCache
{
public:
    template <class T>
    using tList = std::vector<std::pair<StateSelector, T>>;

    // Empty lists; the default font is the library's default at creation.
    explicit DrawingCache(const Widget& widget);
    ~DrawingCache();
    DrawingCache(const DrawingCache&) = delete;
    DrawingCache& operator=(const DrawingCache&) = delete;

    // Refills every list from the widget's candidate rules.
    void rebuildCache();
    // True once rebuilt for the sheet that serves the widget now.
    bool isCurrent() const noexcept;

    std::uint32_t getColor(eRole role, bool border) const;
    const UIA::Font* getFont() const;
    int getTextAlignment() const;
    const UIA::Picture* getPanelPicture() const;
    int getAnimationIndex() const;
    const GP::Point& getPictureDisplacement() const;
    const GP::Point& getTextDisplacement() const;
    bool getPictureIncludesMargin() const;
    // The ring drawn round a widget while the keyboard has put the focus on it: colour (0:
    // none), width (2 unless the sheet says otherwise), corner radius, and how far inside
    // the widget's edge it lies.
    std::uint32_t getFocusRingColor() const;
    int getFocusRingWidth() const;
    int getFocusRingRadius() const;
    int getFocusRingInset() const;

    const Widget* getWidget() const noexcept { return m_pWidget; }

    // The cache of widget, null when it has none.
    static DrawingCache* find(const Widget& widget) noexcept;
    // Rebuilds widget's cache when it has one (the restyle hook of a pane calls this).
    static void rebuildFor(const Widget& widget);

private:
    template <class T>
    const T& pick(const tList<T>& list, const T& fallback) const;

    const Widget* m_pWidget;
    tList<std::uint32_t> m_colors[6];
    tList<const UIA::Font*> m_fonts;
    const UIA::Font* m_pDefaultFont;
    tList<int> m_hAlign;
    tList<int> m_vAlign;
    tList<const UIA::Picture*> m_pictures;
    tList<int> m_animationIndex;
    tList<GP::Point> m_pictureDisplacement;
    tList<GP::Point> m_textDisplacement;
    tList<bool> m_pictureIncludesMargin;
    tList<std::uint32_t> m_focusRingColor;
    tList<int> m_focusRingWidth;
    tList<int> m_focusRingRadius;
    tList<int> m_focusRingInset;
    const StyleSheet* m_pBuiltFor = nullptr;
    bool m_bBuilt = false;
};

} // namespace KV::SWL
