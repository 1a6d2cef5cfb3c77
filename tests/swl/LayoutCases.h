#pragma once
// One table of layout cases shared by the arithmetic test and the test that runs the same
// cases through real bars in a pane: children sizes, margins, spacing, direction, a
// flexible child, and the positions and lengths that must come out.

#include "swl/src/Layout/Arrangement.h"

#include <optional>
#include <string>
#include <vector>

namespace KV::SWL::TestData {

struct tLayoutCase
{
    std::string name;
    unsigned alignment;
    LAYOUT::tContainer bar; // size and inner margin
    int spacing;
    std::vector<LAYOUT::tItem> children;
    int flexIndex; // -1 none
    // Expected: one position per child (nullopt for a child that is not laid out), the
    // cross size offered to each laid-out child, the length the flexible child gets (when
    // flexIndex names a child), the extent with margins once the flexible child has its
    // length, and the largest outer breadth of the children as given.
    std::vector<std::optional<GP::Point>> positions;
    std::vector<int> crossSizes;
    int flexLength;
    int extentWithMargins;
    int breadth;
};

inline LAYOUT::tItem item(int w, int h, LAYOUT::tEdges outer = {}, bool laidOut = true, bool visible = true)
{
    return {{w, h}, outer, laidOut, visible};
}

inline std::vector<tLayoutCase> layoutCases()
{
    using LAYOUT::tEdges;
    const tEdges m5{5, 5, 5, 5};
    // One case a row or two, as a table reads.
    // clang-format off
    return {
        // The reference bar: 100 x 100, margins 5, spacing 2, heights 10 and 20.
        {"TopTwoChildren", eAlignTop, {{100, 100}, m5}, 2, {item(30, 10), item(40, 20)}, -1,
         {GP::Point{0, 0}, GP::Point{0, 12}}, {90, 90}, 0, 42, 40},
        // The same bar with the second child flexible: 100 - 10 - (10 + 2).
        {"TopFlexSecond", eAlignTop, {{100, 100}, m5}, 2, {item(30, 10), item(40, 20)}, 1,
         {GP::Point{0, 0}, GP::Point{0, 12}}, {90, 90}, 78, 100, 40},
        // A flexible index beyond the children changes nothing.
        {"TopFlexOutOfRange", eAlignTop, {{100, 100}, m5}, 2, {item(30, 10), item(40, 20), item(10, 5)}, 5,
         {GP::Point{0, 0}, GP::Point{0, 12}, GP::Point{0, 34}}, {90, 90, 90}, 0, 49, 40},
        // Outer margins move the child and shrink its offered width; the cursor steps by the
        // outer height.
        {"TopOuterMargins", eAlignTop, {{60, 80}, {1, 2, 3, 4}}, 3, {item(10, 10, {2, 1, 4, 3}), item(10, 7, {0, 5, 0, 0})},
         -1, {GP::Point{2, 1}, GP::Point{0, 22}}, {50, 56}, 0, 35, 16},
        // Left to right; the offered height is the content height less the outer margins.
        {"LeftThreeChildren", eAlignLeft, {{120, 40}, {4, 3, 6, 7}}, 5,
         {item(10, 8), item(20, 8, {1, 2, 3, 4}), item(15, 30)}, -1,
         {GP::Point{0, 0}, GP::Point{16, 2}, GP::Point{44, 0}}, {30, 24, 30}, 0, 69, 30},
        // Left to right with the middle child flexible: 120 - 4 - 6 - (10 + 5) - (15 + 5) - 1 - 3.
        {"LeftFlexMiddle", eAlignLeft, {{120, 40}, {4, 3, 6, 7}}, 5, {item(10, 8), item(20, 8, {1, 2, 3, 4}), item(15, 30)},
         1, {GP::Point{0, 0}, GP::Point{16, 2}, GP::Point{95, 0}}, {30, 24, 30}, 71, 120, 30},
        // Bottom to top from the outer bottom edge less the bottom margin: with equal margins
        // the first child's outer box is flush with the bar's outer bottom edge (5 + 85 + 10).
        {"BottomTwoChildren", eAlignBottom, {{100, 100}, m5}, 2, {item(30, 10), item(40, 20)}, -1,
         {GP::Point{0, 85}, GP::Point{0, 63}}, {90, 90}, 0, 42, 40},
        // Unequal margins: the start is 100 - 9 = 91 relative to a content origin 1 below
        // the outer top, so the first child ends at 1 + 91 = 92 = 100 - 9 + 1.
        {"BottomUnequalMargins", eAlignBottom, {{50, 100}, {0, 1, 0, 9}}, 0, {item(10, 11, {0, 2, 0, 3})}, -1,
         {GP::Point{0, 77}}, {50}, 0, 26, 10},
        // Right to left with outer margins on the first child.
        {"RightOuterMargins", eAlignRight, {{200, 50}, {3, 1, 7, 2}}, 4, {item(20, 10, {1, 2, 3, 4}), item(30, 5)}, -1,
         {GP::Point{170, 2}, GP::Point{135, 0}}, {41, 47}, 0, 68, 16},
        // A child that is not laid out takes no place and is not counted anywhere; an
        // invisible one is placed but not counted in the extent.
        {"TopSkipsAndInvisible", eAlignTop, {{40, 100}, {}}, 1,
         {item(10, 10), item(10, 50, {}, false), item(10, 20, {}, true, false), item(10, 5)}, -1,
         {GP::Point{0, 0}, std::nullopt, GP::Point{0, 11}, GP::Point{0, 32}}, {40, 40, 40}, 0, 16, 10},
        // The flexible child's share ignores children that are not laid out but counts an
        // invisible one: 100 - (10 + 1) - (20 + 1).
        {"TopFlexWithSkipped", eAlignTop, {{40, 100}, {}}, 1, {item(10, 10), item(10, 50), item(10, 20, {}, true, false),
         item(10, 5, {}, false)}, 1,
         {GP::Point{0, 0}, GP::Point{0, 11}, GP::Point{0, 80}, std::nullopt}, {40, 40, 40}, 68, 79, 10},
        // An empty bar's extent is -spacing plus its margins.
        {"EmptyBar", eAlignLeft, {{50, 50}, {2, 0, 3, 0}}, 4, {}, -1, {}, {}, 0, 1, 0},
    };
    // clang-format on
}

} // namespace KV::SWL::TestData
