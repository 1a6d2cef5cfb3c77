/*
 * Checks the layout arithmetic on plain numbers. Each shared case goes through breadthMax; then,
 * when its flexible child exists, othersLength and flexibleLength give that child its length along
 * the bar's direction; then arrange places the items and extent measures them with margins. A
 * second test checks that the listed alignment values arrange nothing and measure zero.
 */
#include "swl/src/Layout/Arrangement.h"

#include "LayoutCases.h"

#include <gtest/gtest.h>

namespace KV::SWL {
namespace {

using TestData::layoutCases;
using TestData::tLayoutCase;

// Runs a case the way a bar aligns: the flexible child first gets its length, then the
// children are placed.
TEST(LayoutArrangementTest, CasesOnPlainNumbers)
{
    for (const tLayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        std::vector<LAYOUT::tItem> items = c.children;
        EXPECT_EQ(LAYOUT::breadthMax(c.alignment, items), c.breadth);

        // An index past the children, as in TopFlexOutOfRange (index 5, three children), skips
        // this block, so its flexLength of 0 is never compared.
        if (c.flexIndex >= 0 && std::size_t(c.flexIndex) < items.size()) {
            LAYOUT::tItem& flex = items[std::size_t(c.flexIndex)];
            const int length =
                LAYOUT::flexibleLength(c.alignment, c.bar, flex.outerMargin,
                                       LAYOUT::othersLength(c.alignment, c.spacing, items, std::size_t(c.flexIndex)));
            EXPECT_EQ(length, c.flexLength);
            (LAYOUT::isHorizontal(c.alignment) ? flex.size.x : flex.size.y) = length;
        }

        // Every placement starts at -999 so that a child arrange leaves alone keeps that marker,
        // which the else branch checks.
        std::vector<LAYOUT::tPlacement> out(items.size(), LAYOUT::tPlacement{{-999, -999}, -999});
        ASSERT_TRUE(LAYOUT::arrange(c.alignment, c.bar, c.spacing, items, out));
        // laidOut walks crossSizes, which holds entries only for placed children:
        // TopSkipsAndInvisible has four children but three cross sizes.
        std::size_t laidOut = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (c.positions[i]) {
                EXPECT_EQ(out[i].pos, *c.positions[i]) << "child " << i;
                ASSERT_LT(laidOut, c.crossSizes.size());
                EXPECT_EQ(out[i].crossSize, c.crossSizes[laidOut++]) << "child " << i;
            } else {
                EXPECT_EQ(out[i].crossSize, -999) << "child " << i << " must not be placed";
            }
        }
        EXPECT_EQ(laidOut, c.crossSizes.size());
        EXPECT_EQ(LAYOUT::extent(c.alignment, c.bar, c.spacing, items, true), c.extentWithMargins);
    }
}

TEST(LayoutArrangementTest, OtherAlignmentsArrangeNothing)
{
    const LAYOUT::tItem items[] = {TestData::item(10, 10)};
    LAYOUT::tPlacement out[1];
    for (unsigned alignment : {0u, 0x11u, 0x2u, 0x1001u}) {
        EXPECT_FALSE(LAYOUT::arrange(alignment, {{50, 50}, {1, 1, 1, 1}}, 3, items, out)) << alignment;
        EXPECT_EQ(LAYOUT::extent(alignment, {{50, 50}, {1, 1, 1, 1}}, 3, items, true), 0) << alignment;
    }
}

} // namespace
} // namespace KV::SWL
