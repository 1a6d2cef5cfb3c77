// Selector matching and rule order over one small tree, read through the widgets' own
// typed lookup; then the state pseudo-classes from the same cached candidates and the
// caches of a moved or destroyed subtree.

#include "swl/src/Controls/Label.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Layout/Stack.h"
#include "swl/src/Style/StyleSheet.h"

#include "PaneTestSupport.h"

#include <string>
#include <vector>

namespace KV::SWL::Test {
namespace {

class Named : public Widget
{
public:
    explicit Named(const char16_t* cls) : m_class(cls) {}
    const GP::String& getClass() const override { return m_class; }

private:
    GP::String m_class;
};

// root: Bar (left to right)
//   label                 Label
//   title                 Label, id "title"
//   stack: Stack
//     inner               Label, attribute kind = "primary-knob"
//   chan                  ChannelSetupTab (a Bar in the real program: classes are not related)
//   sw                    Switcher<Foo>
class CascadeTest : public LibFixture
{
protected:
    void SetUp() override
    {
        LibFixture::SetUp();
        StyleSheet::setDefault(&sheet);
        root = new Bar;
        root->setAlignment(eAlignLeft);
        pane.setRoot(root);
        root->insert(*(label = new Label));
        root->insert(*(title = new Label), u"title");
        root->insert(*(stack = new Stack));
        stack->insert(*(inner = new Label));
        inner->setAttribute("kind", GP::String(u"primary-knob"));
        root->insert(*(chan = new Named(u"ChannelSetupTab")));
        root->insert(*(sw = new Named(u"Switcher<Foo>")));
    }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        StyleSheet::setDefault(nullptr);
        LibFixture::TearDown();
    }

    // "-" when no rule gives an int.
    static std::string read(const Widget& w, const char* name = "a")
    {
        bool found = false;
        const int v = w.getStyleProperty<int>(name, 5, &found);
        return found ? std::to_string(v) : (v == 5 ? "-" : "bad default");
    }

    StyleSheet sheet;
    TestPane pane;
    Bar* root = nullptr;
    Label* label = nullptr;
    Label* title = nullptr;
    Stack* stack = nullptr;
    Label* inner = nullptr;
    Widget* chan = nullptr;
    Widget* sw = nullptr;
};

TEST_F(CascadeTest, SelectorTable)
{
    struct Row
    {
        const char* text;
        const char* widget;
        const char* expected;
    } rows[] = {
        {"Label { a: 1 } Label { a: 2 }", "label", "1"}, // equal weight: the first in the text
        {"Label { a: 1 } *#title { a: 2 }", "title", "2"},
        {"*#title { a: 2 } Label { a: 1 }", "title", "2"},
        {"Label { a: 1 } *#title { a: 2 }", "label", "1"},
        {"Label { a: 1 } Label:!over { a: 3 }", "label", "3"}, // a state outweighs a class
        {"Bar::Label { a: 1 }", "label", "1"},
        {"Bar::Label { a: 1 }", "inner", "-"},
        {"Bar Label { a: 1 }", "inner", "1"},
        {"Bar::Stack::Label { a: 1 }", "inner", "1"},
        {"Stack Bar Label { a: 1 }", "inner", "-"},
        // Each ancestor step adds its weight: the less specific rule comes first in the
        // text, so it would win every tie.
        {"Label { a: 1 } Bar Label { a: 2 }", "label", "2"},
        {"Label { a: 1 } Bar::Label { a: 2 }", "label", "2"},
        {"Stack Label { a: 2 } Bar Stack Label { a: 3 }", "inner", "3"},
        {"Label[kind] { a: 1 } Bar Label[kind] { a: 2 }", "inner", "2"},
        {"Label:!over { a: 1 } Bar Label { a: 2 }", "label", "1"}, // a state still outweighs them
        {"*[isHorizontal=true] { a: 1 }", "root", "1"},
        {"*[isHorizontal=false] { a: 1 }", "root", "-"},
        {"*[isHorizontal] { a: 1 }", "label", "-"},
        {"*[getClass^=Chan] { a: 1 }", "chan", "1"},
        {"Bar { a: 1 }", "chan", "-"},
        {"Switcher { a: 1 }", "sw", "1"},
        {"Switch { a: 1 }", "sw", "-"},
        {"*[getId=title] { a: 1 }", "title", "1"},
        {"Label[kind] { a: 1 }", "inner", "1"},
        {"Label[kind=primary-knob] { a: 1 }", "inner", "1"},
        {"Label[kind=primary] { a: 1 }", "inner", "-"},
        {"Label[kind^=prim] { a: 1 }", "inner", "1"},
        {"Label[kind^=primary-knob-x] { a: 1 }", "inner", "-"},
        {"Label[kind$=knob] { a: 1 }", "inner", "1"},
        {"Label[kind$=prim] { a: 1 }", "inner", "-"},
        {"Label[kind*=ary-k] { a: 1 }", "inner", "1"},
        {"Label[kind~=ary-k] { a: 1 }", "inner", "1"},
        {"Label[kind*=Knob] { a: 1 }", "inner", "-"},
        {"Label[missing] { a: 1 }", "inner", "-"},
        {"Label[kind] { a: 1 } Label { a: 2 }", "label", "2"}, // no attribute: filter fails
        {"Label { a: no }", "label", "0"},
        {"Label { b: 1 }", "label", "-"},
        {"Bar { a: 1 }", "label", "-"}, // values are not inherited
    };
    const std::pair<const char*, Widget*> widgets[] = {{"root", root},   {"label", label}, {"title", title},
                                                       {"inner", inner}, {"chan", chan},   {"sw", sw}};
    for (const Row& row : rows) {
        ASSERT_TRUE(sheet.createDirect(row.text, false)) << row.text;
        Widget* w = nullptr;
        for (const auto& [name, widget] : widgets)
            if (std::string(name) == row.widget)
                w = widget;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(read(*w), row.expected) << row.text << " on " << row.widget;
    }
}

TEST_F(CascadeTest, StatesAndAttributesChangeWithoutRebuildingCandidates)
{
    ASSERT_TRUE(sheet.createDirect("Label:over { a: 2 } Label { a: 1 } Label[mode=x] { a: 3 }", false));
    EXPECT_EQ(read(*label), "1");
    const StyleSheet::tCandidates* cached = &sheet.getCache(*label, "a");
    ASSERT_EQ(cached->size(), 3u);
    pane.setOver(label);
    EXPECT_EQ(read(*label), "2");
    pane.setOver(nullptr);
    label->setAttribute("mode", GP::String(u"x"));
    EXPECT_EQ(read(*label), "3");
    EXPECT_EQ(&sheet.getCache(*label, "a"), cached);
}

TEST_F(CascadeTest, WidgetOutsideAPaneGetsDefaults)
{
    ASSERT_TRUE(sheet.createDirect("Label { a: 1 }", false));
    Label loose;
    EXPECT_EQ(read(loose), "-");
}

TEST_F(CascadeTest, MovedSubtreeIsMatchedInItsNewPlace)
{
    // stack2 -> moved (Label) starts under a Stack, then moves under the Bar, and back.
    ASSERT_TRUE(sheet.createDirect("Bar::Stack::Label { a: 1 }", false));
    auto* outer = new Stack;
    auto* stack2 = new Stack;
    auto* moved = new Label;
    root->insert(*outer);
    outer->insert(*stack2);
    stack2->insert(*moved);
    EXPECT_EQ(read(*moved), "-");
    root->insert(*stack2);
    EXPECT_EQ(read(*moved), "1");
    outer->insert(*stack2);
    EXPECT_EQ(read(*moved), "-");
}

TEST_F(CascadeTest, DestroyedWidgetLeavesNoCacheEntry)
{
    ASSERT_TRUE(sheet.createDirect("Label { a: 1 }", false));
    auto* temp = new Label;
    stack->insert(*temp);
    EXPECT_EQ(read(*temp), "1");
    const std::size_t before = sheet.getCachedWidgetCount();
    delete temp;
    EXPECT_EQ(sheet.getCachedWidgetCount(), before - 1);
}

} // namespace
} // namespace KV::SWL::Test
