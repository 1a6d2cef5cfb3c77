// The lookup memo in front of the cascade may answer a literal name without testing any
// candidate; these cases make sure it never answers what the tree no longer says.

#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Layout/Stack.h"
#include "swl/src/Style/StyleSheet.h"

#include "PaneTestSupport.h"

#include <cstring>

namespace KV::SWL::Test {

class CascadeMemo : public LibFixture
{
protected:
    void SetUp() override
    {
        LibFixture::SetUp();
        StyleSheet::setDefault(&sheet);
        root = new Bar;
        pane.setRoot(root);
        root->insert(*(stack = new Stack));
        stack->insert(*(label = new Label));
    }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        StyleSheet::setDefault(nullptr);
        LibFixture::TearDown();
    }
    int read(const Widget& w, const char* name = "a") const { return w.getStyleProperty<int>(name, -1); }

    StyleSheet sheet;
    TestPane pane;
    Bar* root{};
    Stack* stack{};
    Label* label{};
};

// An attribute filter on an ancestor step makes the rule conditional: its answer must not
// be remembered as the fixed winner.
TEST_F(CascadeMemo, AncestorAttributeIsNotAFixedWinner)
{
    ASSERT_TRUE(sheet.createDirect("Stack[mode=x]::Label { a: 2 } Label { a: 1 }", false));
    EXPECT_EQ(read(*label), 1);
    EXPECT_EQ(read(*label), 1);
    stack->setAttribute("mode", GP::String(u"x"));
    EXPECT_EQ(read(*label), 2);
}

TEST_F(CascadeMemo, FixedWinnerGivesWayAfterAMoveAndStatesStillCount)
{
    ASSERT_TRUE(sheet.createDirect("Stack::Label { a: 3 } Label { a: 1 } Bar::Label:over { a: 2 }", false));
    EXPECT_EQ(read(*label), 3);
    pane.setOver(label);
    EXPECT_EQ(read(*label), 3);
    root->insert(*label); // moved: the unconditional winner no longer fits
    EXPECT_EQ(read(*label), 2);
    pane.setOver(nullptr);
    EXPECT_EQ(read(*label), 1);
}

// Callers may reuse one buffer for different names: names are compared by content.
TEST_F(CascadeMemo, NamesInAReusedBufferCompareByContent)
{
    ASSERT_TRUE(sheet.createDirect("Label { a: 1; ab: 2; b: 3 }", false));
    char buf[8];
    std::strcpy(buf, "a");
    EXPECT_EQ(read(*label, buf), 1);
    std::strcpy(buf, "ab");
    EXPECT_EQ(read(*label, buf), 2);
    std::strcpy(buf, "b");
    EXPECT_EQ(read(*label, buf), 3);
    std::strcpy(buf, "abc");
    EXPECT_EQ(read(*label, buf), -1);
    sheet.clear();
    std::strcpy(buf, "a");
    EXPECT_EQ(read(*label, buf), -1);
}

} // namespace KV::SWL::Test
