// The text and control widgets driven through a real pane: the window's mouse records go
// in, the widgets' signals come out.

#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Controls/Slider.h"
#include "swl/src/Controls/Switcher.h"
#include "swl/src/Controls/SwitcherGroup.h"
#include "swl/src/Layout/Bar.h"
#include "tests/swl/PaneTestSupport.h"

#include "uia/src/Fonts/Font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KV::SWL {
namespace {

using SWL::Test::dragTo;
using SWL::Test::moveTo;
using SWL::Test::press;
using SWL::Test::release;
using Log = std::vector<std::string>;

// A pane of 200 x 200 whose root places nothing, so every control stays where it is put.
class ControlFixture : public SWL::Test::LibFixture
{
protected:
    void SetUp() override
    {
        SWL::Test::LibFixture::SetUp();
        m_pPane = std::make_unique<Pane>();
        m_pPane->setSize({200, 200});
        Widget::create(m_pRoot).setAlignment(eWidgetAlignment(0));
        m_pPane->setRoot(m_pRoot);
    }
    void TearDown() override
    {
        m_pPane.reset();
        SWL::Test::LibFixture::TearDown();
    }

    template <class T>
    T* add(GP::Rect rect, Widget* parent = nullptr)
    {
        T* w = nullptr;
        (parent != nullptr ? *parent : *m_pRoot).insert(Widget::create(w));
        w->setPos({rect.left, rect.top});
        w->setSize(rect.width(), rect.height());
        return w;
    }

    void settle() { SWL::Test::updateOnce(*m_pPane); }
    void tick()
    {
        m_pPane->updateWidgetTimers();
        settle();
    }
    void click(int x, int y)
    {
        press(*m_pPane, x, y);
        release(*m_pPane, x, y);
    }
    // A double click as GTK reports it: press, release, press, double press, release.
    void doubleClick(int x, int y)
    {
        click(x, y);
        press(*m_pPane, x, y);
        SWL::Test::button(*m_pPane, x, y, eMouseButton::eLeft, eMouseAction::eDoubleClick);
        release(*m_pPane, x, y);
    }

    std::unique_ptr<Pane> m_pPane;
    Bar* m_pRoot = nullptr;
};

Button* makeLoggingButton(Button* b, Log& log)
{
    b->style(u"OK");
    b->setSize(50, 20);
    auto data = [](const char* what, Log& l) {
        return [what, &l](const Button::tSignalData* d) {
            l.push_back(std::string(what) + (d->doubleClick ? "+dbl" : "") + (d->firstPress ? "" : "+rep") +
                        (d->modifiers != 0 ? "+mod" : ""));
        };
    };
    b->setPressSignal(data("press", log));
    b->setClickSignal(data("click", log));
    b->setDoubleClickSignal(data("double", log));
    b->setRepeatSignal([&log] { log.push_back("repeat"); });
    b->setHoverSignal([&log] { log.push_back("hover"); });
    b->setEnterSignal([&log] { log.push_back("enter"); });
    b->setLeaveSignal([&log] { log.push_back("leave"); });
    b->setTabSignal([&log](bool shift) { log.push_back(shift ? "tab+shift" : "tab"); });
    return b;
}

TEST_F(ControlFixture, HoldingAButtonRepeatsAfterTheWaitThenEveryTick)
{
    Log log;
    makeLoggingButton(add<Button>({10, 10, 60, 30}), log);
    settle();
    moveTo(*m_pPane, 20, 15);
    press(*m_pPane, 20, 15);
    for (int t = 1; t <= 10; ++t) {
        tick();
        log.push_back("tick" + std::to_string(t));
    }
    release(*m_pPane, 20, 15);
    tick();
    tick();
    EXPECT_EQ(log, (Log{"enter", "press", "tick1", "tick2", "tick3", "tick4", "repeat", "tick5", "repeat", "tick6",
                        "repeat", "tick7", "repeat", "tick8", "repeat", "tick9", "repeat", "tick10", "click"}));
}

TEST_F(ControlFixture, DoubleClickReachesTheButtonAsPressClickPressDoubleClick)
{
    Log log;
    makeLoggingButton(add<Button>({10, 10, 60, 30}), log);
    settle();
    moveTo(*m_pPane, 20, 15);
    doubleClick(20, 15);
    EXPECT_EQ(log, (Log{"enter", "press", "click", "press", "double", "click+dbl"}));
    // The flag belongs to that one click.
    log.clear();
    click(20, 15);
    tick();
    EXPECT_EQ(log, (Log{"press", "click"}));
}

TEST_F(ControlFixture, ReleasingOffTheButtonIsNoClickAndStopsTheRepetition)
{
    Log log;
    Button* b = makeLoggingButton(add<Button>({10, 10, 60, 30}), log);
    settle();
    press(*m_pPane, 20, 15);
    EXPECT_TRUE(b->isDown());
    dragTo(*m_pPane, 150, 150);
    EXPECT_FALSE(b->isDown());
    release(*m_pPane, 150, 150);
    for (int t = 0; t < 8; ++t)
        tick();
    EXPECT_EQ(log, (Log{"press"}));
}

// A repetition only lives while the button is held: a pane that loses the mouse capture
// forgets the press without any release reaching the button.
TEST_F(ControlFixture, LostCaptureEndsTheRepetition)
{
    Log log;
    makeLoggingButton(add<Button>({10, 10, 60, 30}), log);
    settle();
    press(*m_pPane, 20, 15);
    m_pPane->onLoseCapture();
    for (int t = 0; t < 10; ++t)
        tick();
    EXPECT_EQ(log, (Log{"press"}));
}

TEST_F(ControlFixture, HoverFiresAfterTheDelayOrAtThePressThatEndsIt)
{
    Log log;
    Button* b = makeLoggingButton(add<Button>({10, 10, 60, 30}), log);
    b->setHoverDelay(3);
    settle();

    moveTo(*m_pPane, 20, 15);
    tick();
    tick();
    log.push_back("|");
    tick();
    tick();
    EXPECT_EQ(log, (Log{"enter", "|", "hover"}));

    // Leaving before the delay: no hover at all.
    log.clear();
    moveTo(*m_pPane, 150, 150);
    moveTo(*m_pPane, 20, 15);
    tick();
    moveTo(*m_pPane, 150, 150);
    for (int t = 0; t < 5; ++t)
        tick();
    EXPECT_EQ(log, (Log{"leave", "enter", "leave"}));

    // A press during the wait ends it at once, before the press itself.
    log.clear();
    moveTo(*m_pPane, 20, 15);
    press(*m_pPane, 20, 15);
    release(*m_pPane, 20, 15);
    for (int t = 0; t < 5; ++t)
        tick();
    EXPECT_EQ(log, (Log{"enter", "hover", "press", "click"}));
}

TEST_F(ControlFixture, ButtonKeys)
{
    Log log;
    Button* b = makeLoggingButton(add<Button>({10, 10, 60, 30}), log);
    auto key = [&](std::uint32_t code, bool first = true, unsigned id = UIA::kEvKeyDown) {
        UIA::KeyEventData k;
        k.key = code;
        k.firstPress = first;
        return b->onKey(id, &k);
    };
    EXPECT_FALSE(key(kKeyReturn)); // key mode 0: left to the pane, which clicks the focus
    b->setKeyMode(Button::eKeyClick);
    EXPECT_TRUE(key(kKeyReturn | UIA::kModShift, false));
    EXPECT_TRUE(key(0x800005)); // keypad Enter shares Return's low bits
    b->setKeyMode(Button::eKeyDoubleClick);
    EXPECT_TRUE(key(kKeyReturn));
    EXPECT_TRUE(key(kKeyTab | UIA::kModShift));
    EXPECT_TRUE(key(kKeyTab));
    EXPECT_FALSE(key('A'));
    EXPECT_FALSE(key(kKeyReturn, true, UIA::kEvKeyUp));
    EXPECT_EQ(log, (Log{"click+rep+mod", "click", "double", "tab+shift", "tab"}));
}

// Every signal of a button may delete the button or its parent; neither the button nor the
// pane may touch the freed widgets afterwards (the sanitizer build proves it).
TEST_F(ControlFixture, SignalHandlersMayDeleteTheButtonOrItsParent)
{
    enum eSignal
    {
        ePress,
        eClick,
        eDoubleClick,
        eRepeat,
        eHover,
        eEnter,
        eValue
    };
    const struct
    {
        const char* name;
        eSignal signal;
        bool parent;
    } cases[] = {
        {"press/self", ePress, false},   {"press/parent", ePress, true},       {"click/self", eClick, false},
        {"click/parent", eClick, true},  {"double/self", eDoubleClick, false}, {"double/parent", eDoubleClick, true},
        {"repeat/self", eRepeat, false}, {"hover/parent", eHover, true},       {"enter/self", eEnter, false},
        {"switch/self", eValue, false},  {"switch/parent", eValue, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bar* holder = add<Bar>({0, 0, 100, 100});
        holder->setAlignment(eWidgetAlignment(0));
        Widget* victim = nullptr;
        int calls = 0;
        auto kill = [&] {
            ++calls;
            delete victim;
            victim = nullptr;
        };
        if (c.signal == eValue) {
            Switcher* s = add<Switcher>({10, 10, 60, 30}, holder);
            s->style({}, 0, 2);
            s->setSize(50, 20);
            s->setValueChangedSignal([&](int) { kill(); });
            victim = c.parent ? static_cast<Widget*>(holder) : s;
        } else {
            Button* b = add<Button>({10, 10, 60, 30}, holder);
            b->style(u"x");
            b->setSize(50, 20);
            b->setHoverDelay(2);
            auto killWithData = [&](const Button::tSignalData*) { kill(); };
            switch (c.signal) {
            case ePress:
                b->setPressSignal(killWithData);
                break;
            case eClick:
                b->setClickSignal(killWithData);
                break;
            case eDoubleClick:
                b->setDoubleClickSignal(killWithData);
                break;
            case eRepeat:
                b->setRepeatSignal(kill);
                break;
            case eHover:
                b->setHoverSignal(kill);
                break;
            case eEnter:
                b->setEnterSignal(kill);
                break;
            default:
                break;
            }
            victim = c.parent ? static_cast<Widget*>(holder) : b;
        }
        settle();

        moveTo(*m_pPane, 20, 15);
        if (c.signal == eDoubleClick)
            doubleClick(20, 15);
        else
            press(*m_pPane, 20, 15);
        for (int t = 0; t < 8 && victim != nullptr; ++t)
            tick();
        if (victim != nullptr)
            release(*m_pPane, 20, 15);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(victim, nullptr);
        // The pane carries on with what is left.
        release(*m_pPane, 20, 15);
        moveTo(*m_pPane, 150, 150);
        click(20, 15);
        tick();
        EXPECT_EQ(m_pPane->getDown(), nullptr);
        if (!c.parent)
            delete holder;
        EXPECT_EQ(m_pRoot->getChildCount(), 0u);
    }
}

TEST_F(ControlFixture, SwitcherStepsThroughItsRange)
{
    std::vector<int> values;
    Switcher* s = add<Switcher>({10, 10, 60, 30});
    s->style(u"", 0, 2);
    s->setSize(50, 20);
    s->setValueChangedSignal([&](int v) { values.push_back(v); });
    settle();
    for (int i = 0; i < 3; ++i)
        click(20, 15);
    // Return on the focused switcher is a click, once per press: held, it repeats, and the
    // repeats change nothing (each change would be written to the interface).
    UIA::KeyEventData ret;
    ret.key = kKeyReturn;
    ret.firstPress = true;
    EXPECT_TRUE(m_pPane->onKey(UIA::kEvKeyDown, &ret));
    ret.firstPress = false;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_pPane->onKey(UIA::kEvKeyDown, &ret));
    EXPECT_EQ(values, (std::vector<int>{1, 0, 1, 0}));

    // A new range moves a value outside it to the nearer end, and says so.
    values.clear();
    s->style(u"", 1, 3);
    EXPECT_EQ(s->getValue(), 1);
    s->style(u"", -5, 2);
    EXPECT_EQ(s->getValue(), -4);
    s->setValue(-4, true); // unchanged: no signal
    EXPECT_EQ(values, (std::vector<int>{1, -4}));

    // An empty range holds one value: the minimum.
    values.clear();
    s->style(u"", 7, 0);
    EXPECT_EQ(s->getValue(), 7);
    s->advance();
    EXPECT_EQ(s->getValue(), 7);
    EXPECT_EQ(values, (std::vector<int>{7}));
}

TEST_F(ControlFixture, SwitcherShowsTheFrameOfItsValue)
{
    Switcher* s = add<Switcher>({10, 10, 60, 30});
    s->style(u"", 0, 2);
    s->setFramesPerRange(4);
    s->setValue(1, false);
    int frame = 3; // the style's animation index
    s->getAnimationIndexAdjuster()(frame);
    EXPECT_EQ(frame, 3 + 2);
    s->setValue(0, false);
    frame = 3;
    s->getAnimationIndexAdjuster()(frame);
    EXPECT_EQ(frame, 3);
}

// Two switches as one choice: a click on either selects it, also when it was selected
// already, and the choice is signalled every time.
TEST_F(ControlFixture, SwitcherGroupKeepsExactlyOneSelected)
{
    Switcher* phono = add<Switcher>({10, 10, 40, 30});
    Switcher* line = add<Switcher>({10, 40, 40, 60});
    for (Switcher* s : {phono, line}) {
        s->style(u"", 0, 2);
        s->setSize(30, 20);
    }
    auto group = std::make_unique<SwitcherGroup>();
    EXPECT_EQ(group->add(*phono), 0);
    EXPECT_EQ(group->add(*line), 1);
    std::vector<int> chosen;
    group->setSelectionSignal([&](int i) { chosen.push_back(i); });
    group->select(0);
    EXPECT_TRUE(chosen.empty());
    settle();

    const struct
    {
        int y;
        int selected;
    } clicks[] = {{15, 0}, {45, 1}, {45, 1}, {15, 0}, {15, 0}};
    std::vector<int> expected;
    for (const auto& c : clicks) {
        click(20, c.y);
        expected.push_back(c.selected);
        EXPECT_EQ(group->getSelected(), c.selected);
        EXPECT_EQ(phono->getValue() + line->getValue(), 1);
    }
    EXPECT_EQ(chosen, expected);

    // A member that is gone is skipped; members that outlive the group step on their own.
    delete line;
    group->select(1);
    EXPECT_EQ(phono->getValue(), 0);
    group.reset();
    click(20, 15);
    EXPECT_EQ(phono->getValue(), 1);
    EXPECT_EQ(chosen.size(), expected.size());
}

TEST_F(ControlFixture, SliderValuesStayInsideTheRange)
{
    std::vector<int> values;
    Slider* s = add<Slider>({10, 10, 111, 30});
    s->style(true);
    s->setSize(101, 20);
    s->setValueChangedSignal([&](int v) { values.push_back(v); });
    s->setRange(0, 10);
    s->setValue(20, true);
    s->setValue(-3, true);
    s->setValue(-7, true); // clamps to the same 0: no signal
    EXPECT_EQ(values, (std::vector<int>{10, 0}));

    // Narrowing the range drags the value along; a maximum below the minimum is raised.
    s->setRange(5, 2);
    EXPECT_EQ(s->getMinimum(), 5);
    EXPECT_EQ(s->getMaximum(), 5);
    EXPECT_EQ(s->getValue(), 5);

    // Pressing and dragging, also far outside the slider while the button is held.
    s->setRange(0, 10);
    settle();
    values.clear();
    press(*m_pPane, 10 + 50, 15);
    dragTo(*m_pPane, 199, 150);
    dragTo(*m_pPane, 0, 0);
    dragTo(*m_pPane, 10 + 100, 15);
    release(*m_pPane, 10 + 100, 15);
    EXPECT_EQ(values, (std::vector<int>{10, 0, 10})); // 5 was the value already
    EXPECT_EQ(s->valueAt({50, 0}), 5);
    EXPECT_EQ(s->valueAt({0, 0}), 0);
    EXPECT_EQ(s->valueAt({100, 0}), 10);

    // A vertical slider measures along its height.
    s->setHorizontal(false);
    s->setSize(20, 21);
    EXPECT_EQ(s->valueAt({0, 20}), 10);
    EXPECT_EQ(s->valueAt({19, 10}), 5);
}

TEST(TextFitTest, WidestLineAndOneCharacterHeightPerLine)
{
    // A measure in which "cde" is 21 wide and characters are 10 high.
    auto widthOf = [](GP::CharSequence<GP::WChar> line) { return int(line.length) * 7; };
    const Margin m2{2, 2, 2, 2};
    EXPECT_EQ(fitTextSize(std::u16string_view(u"ab\ncde"), m2, widthOf, 10), (GP::Point{25, 24}));
    EXPECT_EQ(fitTextSize(std::u16string_view(u""), m2, widthOf, 10), (GP::Point{4, 14}));
    EXPECT_EQ(fitTextSize(std::u16string_view(u"abcd\n\n"), {1, 2, 3, 4}, widthOf, 10), (GP::Point{32, 36}));
}

// Lines filled word by word up to the width; breaks already in the text stay; a word wider
// than the width keeps a line to itself. Every character 10 wide, a width of 100 (10 chars).
TEST(TextFitTest, WrapsAtSpacesWithinTheWidth)
{
    auto widthOf = [](GP::CharSequence<GP::WChar> line) { return int(line.length) * 10; };
    const struct
    {
        const char16_t* text;
        const char16_t* wrapped;
    } cases[] = {
        {u"short", u"short"},
        {u"", u""},
        {u"exactly 10", u"exactly 10"},                  // 10 chars fit
        {u"one two three four", u"one two\nthree four"}, // "one two three" is 13
        {u"aaaa bbbb cccc dddd eeee", u"aaaa bbbb\ncccc dddd\neeee"},
        {u"first\nsecond line here", u"first\nsecond\nline here"},
        {u"unbreakable-word-here x", u"unbreakable-word-here\nx"},
        {u"x unbreakable-word-here", u"x\nunbreakable-word-here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapTextLines(std::u16string_view(c.text), 100, widthOf), std::u16string(c.wrapped))
            << GP::String(c.text).toUTF8();
}

// With the fit flag a label follows its text; the same text again changes nothing.
TEST_F(ControlFixture, LabelFitsItselfToItsText)
{
    UIA::Font unloaded; // measures every text as 0, 10 high
    Widget::setDefaultFont(&unloaded);
    Label* label = add<Label>({0, 0, 5, 5});
    label->setMargin({2, 2, 2, 2});
    label->setFitToText(true);
    label->setText(u"ab\ncde");
    EXPECT_EQ(label->getSize(), (GP::Point{4, 24}));
    settle();
    EXPECT_EQ(label->getInvalidAspects(), 0u);
    label->setText(u"ab\ncde");
    EXPECT_EQ(label->getInvalidAspects(), 0u);
    label->setText(u"one line");
    EXPECT_NE(label->getInvalidAspects(), 0u);
    EXPECT_EQ(label->getSize(), (GP::Point{4, 14}));
    Widget::setDefaultFont(nullptr);
}

} // namespace
} // namespace KV::SWL
