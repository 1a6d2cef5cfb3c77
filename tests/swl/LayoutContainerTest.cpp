#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Layout/Stack.h"
#include "swl/src/Pane/Pane.h"

#include "LayoutCases.h"
#include "tests/swl/PaneTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace KV::SWL {
namespace {

using TestData::layoutCases;
using TestData::tLayoutCase;

Margin marginOf(const LAYOUT::tEdges& e)
{
    return {e.left, e.top, e.right, e.bottom};
}

// A pane whose root arranges nothing, so a container under test keeps the size and place
// it is given.
class LayoutFixture : public SWL::Test::LibFixture
{
protected:
    void SetUp() override
    {
        SWL::Test::LibFixture::SetUp();
        m_pPane = std::make_unique<Pane>();
        m_pPane->setSize({400, 400});
        Widget::create(m_pRoot).setAlignment(eWidgetAlignment(0));
        m_pPane->setRoot(m_pRoot);
    }
    void TearDown() override
    {
        // The regions go back to the foundation's pool, which must still be running.
        m_pPane.reset();
        SWL::Test::LibFixture::TearDown();
    }

    void settle() { SWL::Test::updateOnce(*m_pPane); }

    std::unique_ptr<Pane> m_pPane;
    Bar* m_pRoot = nullptr;
};

// The same table as the arithmetic test, through real bars and alignment passes.
TEST_F(LayoutFixture, CasesThroughRealBars)
{
    for (const tLayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        Bar* bar = nullptr;
        Widget::create(bar).setAlignment(eWidgetAlignment(c.alignment));
        m_pRoot->insert(*bar);
        bar->setSize(c.bar.size);
        bar->setMargin(marginOf(c.bar.margin));
        bar->setSpacing(c.spacing);
        bar->setFlex(c.flexIndex);
        std::vector<Label*> children;
        for (const LAYOUT::tItem& item : c.children) {
            Label* child = nullptr;
            bar->insert(Widget::create(child));
            child->setSize(item.size);
            child->setOuterMargin(marginOf(item.outerMargin));
            if (!item.laidOut)
                child->setFlags(Widget::kFlagFree, true);
            child->setVisible(item.visible);
            child->setPos({-999, -999});
            children.push_back(child);
        }
        settle();

        std::size_t laidOut = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Widget& child = *children[i];
            if (!c.positions[i]) {
                EXPECT_EQ(child.getPos(), (GP::Point{-999, -999})) << "child " << i << " must not be placed";
                continue;
            }
            EXPECT_EQ(child.getPos(), *c.positions[i]) << "child " << i;
            // Absolute positions include the bar's content origin.
            EXPECT_EQ(child.getAbsPos(), (GP::Point{bar->getAbsPos().x + c.bar.margin.left + c.positions[i]->x,
                                                    bar->getAbsPos().y + c.bar.margin.top + c.positions[i]->y}))
                << "child " << i;
            const int cross = LAYOUT::isHorizontal(c.alignment) ? child.getHeight() : child.getWidth();
            EXPECT_EQ(cross, c.crossSizes[laidOut++]) << "child " << i;
            if (int(i) == c.flexIndex) {
                EXPECT_EQ(LAYOUT::isHorizontal(c.alignment) ? child.getWidth() : child.getHeight(), c.flexLength);
            }
        }
        EXPECT_EQ(bar->getExtent(true), c.extentWithMargins);
        delete bar;
    }
}

// A bar sized by its content keeps that length when its parent stretches it, and follows
// its children when they change.
TEST_F(LayoutFixture, LengthByExtentKeepsItsLengthAgainstTheParent)
{
    m_pRoot->setAlignment(eAlignLeft); // stretches every child's height to 400
    Bar* column = nullptr;
    Widget::create(column).styleLengthByExtent();
    m_pRoot->insert(*column);
    column->setSize(50, 7);
    column->setMargin({5, 5, 5, 5});
    column->setSpacing(2);
    Label* a = nullptr;
    Label* b = nullptr;
    column->insert(Widget::create(a));
    column->insert(Widget::create(b));
    a->setSize(10, 10);
    b->setSize(10, 20);
    settle();
    EXPECT_EQ(column->getSize(), (GP::Point{50, 42}));
    EXPECT_EQ(b->getAbsPos(), (GP::Point{5, 17}));

    b->setSize(10, 30);
    settle();
    EXPECT_EQ(column->getHeight(), 52);
    // A sibling without the flag is stretched as usual.
    Label* sibling = nullptr;
    m_pRoot->insert(Widget::create(sibling));
    settle();
    EXPECT_EQ(sibling->getHeight(), 400);
    EXPECT_EQ(column->getHeight(), 52);
}

// The breadth of a bar follows its broadest active child, counting free and invisible
// children but not inactive ones.
TEST_F(LayoutFixture, BreadthMaxTakesTheBroadestActiveChild)
{
    Bar* row = nullptr;
    Widget::create(row).style(eAlignLeft);
    row->styleBreadthMaxAndLengthByExtent();
    m_pRoot->insert(*row);
    row->setMargin({1, 2, 3, 4});
    Label* children[4] = {};
    const int heights[4] = {10, 25, 30, 40};
    for (int i = 0; i < 4; ++i) {
        row->insert(Widget::create(children[i]));
        children[i]->setSize(8, heights[i]);
    }
    children[1]->setOuterMargin({0, 3, 0, 4}); // outer height 32
    children[2]->setFlags(Widget::kFlagFree, true);
    children[2]->setVisible(false);
    children[3]->setActive(false);
    settle();
    // The second child's outer height 32 beats the free child's 30 and the inactive 40.
    EXPECT_EQ(row->getHeight(), 32 + 2 + 4);
    // Length: the laid-out, visible children 0 and 1 (8 each) with margins 1 and 3.
    EXPECT_EQ(row->getWidth(), 8 + 8 + 1 + 3);
    // Every laid-out child is stretched to the content height less its outer margins.
    EXPECT_EQ(children[0]->getHeight(), 32);
    EXPECT_EQ(children[1]->getHeight(), 25);

    children[0]->setSize(8, 50);
    settle();
    EXPECT_EQ(row->getHeight(), 50 + 2 + 4);
    EXPECT_EQ(children[0]->getHeight(), 50);
}

TEST_F(LayoutFixture, StackShowsOnlyTheTopChild)
{
    Stack* stack = nullptr;
    m_pRoot->insert(Widget::create(stack));
    stack->setSize(100, 60);
    stack->setMargin({2, 3, 4, 5});
    Label* pages[3] = {};
    for (Label*& page : pages) {
        stack->insert(Widget::create(page));
        page->setSize(5, 5);
        page->setOuterMargin({1, 1, 1, 1});
    }
    stack->setTop(1);
    settle();
    EXPECT_FALSE(pages[0]->isActive());
    EXPECT_TRUE(pages[1]->isActive());
    EXPECT_FALSE(pages[2]->isActive());
    EXPECT_EQ(pages[1]->getPos(), (GP::Point{1, 1}));
    EXPECT_EQ(pages[1]->getSize(), (GP::Point{100 - 6 - 2, 60 - 8 - 2}));
    // Hidden pages are not hit; the shown one is.
    EXPECT_EQ(m_pPane->getRoot()->locate({10, 10}), pages[1]);

    stack->setTop(0);
    settle();
    EXPECT_TRUE(pages[0]->isActive());
    EXPECT_FALSE(pages[1]->isActive());

    // The stack takes the top page's outer size plus its own margins.
    pages[0]->setSize(20, 10);
    stack->setSizeToTop();
    EXPECT_EQ(stack->getSize(), (GP::Point{20 + 2 + 6, 10 + 2 + 8}));

    for (int top : {-1, 3}) {
        stack->setTop(top);
        settle();
        for (Label* page : pages)
            EXPECT_FALSE(page->isActive()) << "top " << top;
        const GP::Point before = stack->getSize();
        stack->setSizeToTop();
        EXPECT_EQ(stack->getSize(), before);
    }
}

} // namespace
} // namespace KV::SWL
