// What assistive technologies and the keyboard get from the widget tree: roles, names and
// states as the widgets decide them, the order Tab follows, Space and Return going the
// mouse's way, the changes a client is told of, and nodes that outlive their widgets. The
// last group runs on the X server against the ATK objects GTK's bridge would export.

#include "swl/src/Accessibility/WidgetAccessible.h"
#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Controls/Switcher.h"
#include "swl/src/Controls/SwitcherGroup.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Widget/ChoiceGroup.h"
#include "swl/src/Window/Window.h"
#include "tests/swl/PaneTestSupport.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Common/Init_UIA.h"
#include "uia/src/Windows/KeyCodes.h"
#include "uia/src/Windows/Window.h"

#include "tests/support/XSession.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KV::SWL {
namespace {

using Log = std::vector<std::string>;

// A sink that writes down what it is told, naming nodes by their accessible name.
class RecordingSink : public UIA::AccessibleSink
{
public:
    // The sink is given a null parent for nodes at the top of the tree; the tests log that parent
    // as "top". Every other node is named by what its describe() reports.
    static std::string nameOf(UIA::AccessibleNode* node) { return node == nullptr ? "top" : node->describe().name; }
    // Logs "add <parent>[<index>] <child>". In ClientHearsOfStatesLayoutAndTreeChanges, the hidden
    // button shown as the strip's sixth exposed child comes out as "add Channel 3[5] Hidden".
    void childAdded(UIA::AccessibleNode* parent, int index, UIA::AccessibleNode& child) override
    {
        log.push_back("add " + nameOf(parent) + "[" + std::to_string(index) + "] " + nameOf(&child));
    }
    void childRemoved(UIA::AccessibleNode* parent, int index, UIA::AccessibleNode& child) override
    {
        // A child that is already defunct no longer describes its widget, so it is logged as
        // "defunct" rather than by name. Deleting thru is expected to log "remove Channel 3[4]
        // defunct".
        log.push_back("remove " + nameOf(parent) + "[" + std::to_string(index) + "]" +
                      (child.isDefunct() ? " defunct" : " " + nameOf(&child)));
    }
    void statesChanged(UIA::AccessibleNode& node, std::uint32_t oldStates, std::uint32_t newStates) override
    {
        // Bits set now but not before are the ones turned on; bits set before but not now are
        // turned off. For example, old = checked|enabled and new = enabled gives off = checked,
        // which logs " -checked".
        const std::uint32_t on = newStates & ~oldStates;
        const std::uint32_t off = oldStates & ~newStates;
        std::string what = "states " + nameOf(&node);
        // Only these five transitions reach the log. Any other change, such as +enabled or a
        // selected bit, leaves `what` as the bare "states <name>".
        if (on & UIA::kAccChecked)
            what += " +checked";
        if (off & UIA::kAccChecked)
            what += " -checked";
        if (on & UIA::kAccFocused)
            what += " +focused";
        if (off & UIA::kAccFocused)
            what += " -focused";
        if (off & UIA::kAccEnabled)
            what += " -enabled";
        log.push_back(what);
    }
    // Only the new top-left corner is logged, so a move shows up but a change of size alone logs
    // the same text.
    void boundsChanged(UIA::AccessibleNode& node, const GP::Rect& rect) override
    {
        log.push_back("bounds " + nameOf(&node) + " " + std::to_string(rect.left) + "," + std::to_string(rect.top));
    }
    // The flag tells which text changed: true for the name, false for the description.
    void textChanged(UIA::AccessibleNode& node, bool name) override
    {
        log.push_back(std::string(name ? "name " : "description ") + nameOf(&node));
    }
    void announce(UIA::AccessibleNode& node, const std::string& text) override
    {
        log.push_back("announce " + nameOf(&node) + ": " + text);
    }
    Log log;
};

// Routes the pane's change notifications into the recording sink, so tests can read pane.sink.log.
class SinkPane : public Pane
{
public:
    UIA::AccessibleSink* getAccessibleSink() override { return &sink; }
    RecordingSink sink;
};

// A channel strip as the panel lays one out:
//
//   root (filler)
//   ├─ strip "Channel 3" (panel, named)
//   │  ├─ label "Input"
//   │  ├─ phono, line: a choice of two (radio buttons, text on them)
//   │  ├─ thru: a switcher without text, after the label "Direct Thru"
//   │  ├─ hidden button (not exposed, not in the Tab order)
//   │  └─ mute: a switcher without text, before its caption "Mute"
//   └─ save button, disabled button (exposed, not in the Tab order)
class AccessFixture : public SWL::Test::LibFixture
{
protected:
    // Builds the strip and the two buttons drawn in the comment above, then gives every widget its
    // rectangle. The pane is updated once so that state and layout exist before any test runs.
    void SetUp() override
    {
        SWL::Test::LibFixture::SetUp();
        // 400 by 200 leaves room for both rows: the strip at y 0 to 100 and the buttons at y 120
        // to 150.
        pane.setSize({400, 200});
        root = new Widget0;
        pane.setRoot(root);
        strip = place(new Bar, {0, 0, 400, 100});
        // A Bar has no text of its own, so the strip's name comes only from here. It appears as
        // panel "Channel 3" in the expected tree.
        strip->setAccessibleName(u"Channel 3");
        label = place(new Label, {0, 0, 60, 30}, strip);
        label->setText(u"Input");
        phono = place(new Switcher, {60, 0, 120, 30}, strip);
        phono->style(u"Phono", 0, 2);
        line = place(new Switcher, {120, 0, 180, 30}, strip);
        line->style(u"Line", 0, 2);
        // Joining phono and line to one group is what makes them radio buttons. Selecting index 0
        // makes Phono the checked one.
        group.add(*phono);
        group.add(*line);
        group.select(0);
        thruLabel = place(new Label, {180, 0, 260, 30}, strip);
        thruLabel->setText(u"Direct Thru");
        thru = place(new Switcher, {260, 0, 300, 30}, strip);
        // Styled with empty text, so thru's name must come from the label placed before it
        // ("Direct Thru" in the expected tree).
        thru->style(u"", 0, 2);
        hidden = place(new Button, {300, 0, 340, 30}, strip);
        hidden->style(u"Hidden");
        // Invisible, so it is neither in the tree nor in the Tab order until a test shows it.
        hidden->setVisible(false);
        mute = place(new Switcher, {340, 0, 360, 30}, strip);
        mute->style(u"", 0, 2);
        // Mute's caption comes after the switcher, yet the expected tree still names the switcher
        // "Mute".
        place(new Label, {360, 0, 400, 30}, strip)->setText(u"Mute");
        save = place(new Button, {0, 120, 100, 150});
        save->style(u"SAVE");
        save->setClickSignal([this](const Button::tSignalData*) { log.push_back("save"); });
        off = place(new Button, {120, 120, 200, 150});
        off->style(u"Off");
        // Disabled: still exposed, but reported as insensitive and skipped by Tab.
        off->setEnabled(false);
        // The panel's own layout would size them; the fixture places them by hand.
        // Styling gave every widget the default size; the rectangles come back after it.
        for (const auto& [w, rect] : placed) {
            w->setFlags(Widget::kFlagFree, true);
            w->setPos({rect.left, rect.top});
            w->setSize(rect.width(), rect.height());
        }
        // One update lays the widgets out and settles their states before the test body runs.
        SWL::Test::updateOnce(pane);
    }

    // The tree goes before the library it lives on.
    void TearDown() override
    {
        pane.setRoot(nullptr);
        SWL::Test::LibFixture::TearDown();
    }

    // Puts the widget under `parent`, or under the root when none is given, and records its
    // rectangle for SetUp's loop. Widgets placed later from a test body are never repositioned by
    // that loop. A test that needs a position sets it itself, as
    // ButtonsOfAChoiceSayWhichIsSelected does.
    template <class T>
    T* place(T* w, GP::Rect rect, Widget* parent = nullptr)
    {
        (parent != nullptr ? *parent : *root).insert(*w);
        placed.emplace_back(w, rect);
        return w;
    }

    // Prints one line per node, indented two spaces per depth, and recurses into the children.
    static std::string describeTree(const std::vector<std::shared_ptr<UIA::AccessibleNode>>& nodes, int depth = 0)
    {
        // Indexed by the role's enum value, so this list must follow eAccRole's order up to
        // slider.
        static const char* kRoles[] = {"none",          "panel",        "filler", "push button",
                                       "toggle button", "radio button", "label",  "slider"};
        std::string out;
        for (const auto& node : nodes) {
            const UIA::AccessibleInfo info = node->describe();
            out += std::string(std::size_t(depth) * 2, ' ') + kRoles[int(info.role)] + " \"" + info.name + "\"";
            // Only checked and a missing enabled bit are written out; other states leave the line
            // unchanged.
            if (info.states & UIA::kAccChecked)
                out += " checked";
            if (!(info.states & UIA::kAccEnabled))
                out += " insensitive";
            out += "\n" + describeTree(node->getChildren(), depth + 1);
        }
        return out;
    }

    // Sends a key-down straight to the pane. `first` false stands for auto-repeat while the key is
    // held. The result says whether the pane used the key; false leaves it to the window.
    bool key(std::uint32_t code, bool first = true)
    {
        UIA::KeyEventData k;
        k.key = code;
        k.firstPress = first;
        return pane.onKey(UIA::kEvKeyDown, &k);
    }

    std::string focusName() const
    {
        // Names the focused widget by its accessible name, or "none" when nothing has the focus.
        return pane.getFocus() != nullptr ? pane.getFocus()->getAccessible()->describe().name : "none";
    }

    // A plain widget: no role of its own, so it is not exposed but its children are.
    class Widget0 : public WidgetTemplate<Widget0>
    {
    public:
        const GP::String& getClass() const override
        {
            static const GP::String s_class(u"Root");
            return s_class;
        }
    };

    SinkPane pane;
    Widget0* root = nullptr;
    Bar* strip = nullptr;
    Label* label = nullptr;
    Switcher* phono = nullptr;
    Switcher* line = nullptr;
    Label* thruLabel = nullptr;
    Switcher* thru = nullptr;
    Button* hidden = nullptr;
    Switcher* mute = nullptr;
    Button* save = nullptr;
    Button* off = nullptr;
    SwitcherGroup group;
    Log log;
    // Widget and rectangle pairs collected by place(), which SetUp's loop applies after styling.
    std::vector<std::pair<Widget*, GP::Rect>> placed;
};

TEST_F(AccessFixture, TreeShowsRolesNamesAndStatesAsAScreenReaderNeedsThem)
{
    // A coloured mark beside a word that says the same has nothing to read.
    Label* mark = place(new Label, {200, 120, 220, 150});
    // setDecorative keeps the mark out of the tree: the expected text below has no entry for it.
    mark->setText(u"\u25CF");
    mark->setDecorative(true);
    // Root is a plain widget, so its children appear at depth 0. The strip and both buttons sit
    // beside one another at the top, and the hidden button is absent.
    EXPECT_EQ(describeTree(pane.getAccessibleTop()), "panel \"Channel 3\"\n"
                                                     "  label \"Input\"\n"
                                                     "  radio button \"Phono\" checked\n"
                                                     "  radio button \"Line\"\n"
                                                     "  label \"Direct Thru\"\n"
                                                     "  toggle button \"Direct Thru\"\n"
                                                     "  toggle button \"Mute\"\n"
                                                     "  label \"Mute\"\n"
                                                     "push button \"SAVE\"\n"
                                                     "push button \"Off\" insensitive\n");
    const UIA::AccessibleInfo info = phono->getAccessible()->describe();
    EXPECT_EQ(info.rect, (GP::Rect{60, 0, 120, 30}));
    // A switcher offers two actions, so index 1 is "toggle". A plain button offers only "click",
    // so for save any index above 0 is out of range.
    EXPECT_EQ(info.actions, (std::vector<std::string>{"click", "toggle"}));
    EXPECT_EQ(save->getAccessible()->describe().actions, (std::vector<std::string>{"click"}));
    EXPECT_EQ(phono->getAccessible()->getParentNode(), strip->getAccessible());
    // Save's parent is the root, which has no role of its own, so its node has no parent node.
    EXPECT_EQ(save->getAccessible()->getParentNode(), nullptr);
}

TEST_F(AccessFixture, TabFollowsReadingOrderSkippingWhatCannotTakeTheFocus)
{
    Log order;
    // Focus starts nowhere, so the first Tab lands on the first focusable widget. The labels, the
    // hidden button and the disabled off button are passed over.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(key(UIA::kKeyTab));
        order.push_back(focusName());
    }
    EXPECT_EQ(order, (Log{"Phono", "Line", "Direct Thru", "Mute", "SAVE"}));
    EXPECT_TRUE(key(UIA::kKeyTab));
    EXPECT_EQ(focusName(), "Phono"); // round again
    // Shift+Tab walks backwards and wraps: from Phono it goes to SAVE, then to Mute.
    EXPECT_TRUE(key(std::uint32_t(UIA::kKeyTab) | UIA::kModShift));
    EXPECT_EQ(focusName(), "SAVE");
    EXPECT_TRUE(key(std::uint32_t(UIA::kKeyTab) | UIA::kModShift));
    EXPECT_EQ(focusName(), "Mute");
    EXPECT_TRUE(pane.getFocus()->isFocusShown()); // the style sheet's "focus" state

    // A mouse press moves the focus too, but the ring stays for the keyboard.
    SWL::Test::press(pane, 20, 130);
    SWL::Test::release(pane, 20, 130);
    EXPECT_EQ(focusName(), "SAVE");
    // Focus that arrives by mouse shows no ring. The next Tab turns the ring back on.
    EXPECT_FALSE(save->isFocusShown());
    EXPECT_TRUE(key(UIA::kKeyTab));
    EXPECT_TRUE(pane.getFocus()->isFocusShown());
}

TEST_F(AccessFixture, SpaceAndReturnGoTheWayOfAClick)
{
    int selections = 0;
    group.setSelectionSignal([&](int) { ++selections; });
    pane.setFocus(line);
    // Space on the focused Line selects index 1 and fires the selection signal once.
    EXPECT_TRUE(key(' '));
    EXPECT_EQ(group.getSelected(), 1);
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(key(' ', false)); // a held key repeats: nothing more happens
    EXPECT_EQ(selections, 1);

    pane.setFocus(save);
    // Return and Space each click save, so the log gets two "save" entries.
    EXPECT_TRUE(key(UIA::kKeyReturn));
    EXPECT_TRUE(key(' '));
    EXPECT_EQ(log, (Log{"save", "save"}));
    // With Control held, Space is not the pane's: key() returns false.
    EXPECT_FALSE(key(std::uint32_t(' ') | UIA::kModControl)); // left to the window's accelerators
    // Either the pane has no timers or save's timer is not positive, which shows no auto-repeat
    // was left running.
    EXPECT_EQ(pane.getTimerCount() == 0 || pane.getTimer(*save) <= 0, true) << "a click leaves no repeat running";

    // Through an assistive technology: the same click, and the node's state follows.
    EXPECT_TRUE(phono->getAccessible()->doAction(1));
    EXPECT_EQ(group.getSelected(), 0);
    EXPECT_TRUE(phono->getAccessible()->describe().states & UIA::kAccChecked);
    EXPECT_FALSE(off->getAccessible()->doAction(0)); // disabled
    EXPECT_FALSE(save->getAccessible()->doAction(3));
}

TEST_F(AccessFixture, HeldReturnOnASwitchActsOncePerPress)
{
    int changes = 0;
    thru->setValueChangedSignal([&](int) { ++changes; });
    pane.setFocus(thru);
    // The first Return turns thru from 0 to 1. The five repeats change nothing, and the next real
    // press turns it back to 0, so there are two changes in all.
    EXPECT_TRUE(key(UIA::kKeyReturn));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(key(UIA::kKeyReturn, false)); // auto-repeat while held
    EXPECT_EQ(thru->getValue(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(key(UIA::kKeyReturn)); // the next press
    EXPECT_EQ(thru->getValue(), 0);
    EXPECT_EQ(changes, 2);
}

TEST_F(AccessFixture, ArrowsChooseWithinAChoiceOnly)
{
    int selections = 0;
    group.setSelectionSignal([&](int) { ++selections; });
    pane.setFocus(phono);
    // Down from Phono both selects and focuses Line, showing the ring.
    EXPECT_TRUE(key(UIA::kKeyDown));
    EXPECT_EQ(group.getSelected(), 1);
    EXPECT_EQ(focusName(), "Line");
    EXPECT_TRUE(line->isFocusShown());
    EXPECT_TRUE(key(UIA::kKeyDown, false)); // held: once per press
    EXPECT_EQ(group.getSelected(), 1);
    // The four handled presses give four selections. Down goes to 1, Right wraps to 0, Left wraps
    // to 1, Up goes back to 0.
    EXPECT_TRUE(key(UIA::kKeyRight)); // round to the first
    EXPECT_EQ(focusName(), "Phono");
    EXPECT_TRUE(key(UIA::kKeyLeft));
    EXPECT_TRUE(key(UIA::kKeyUp));
    EXPECT_EQ(group.getSelected(), 0);
    EXPECT_EQ(selections, 4);

    // A member that cannot be clicked (locked) is passed over: nothing to choose.
    line->setEnabled(false);
    SWL::Test::updateOnce(pane);
    // With Line disabled there is no other member to go to. The key is still taken (true), but
    // neither selection nor count moves.
    EXPECT_TRUE(key(UIA::kKeyDown));
    EXPECT_EQ(group.getSelected(), 0);
    EXPECT_EQ(selections, 4);

    // Outside a choice the arrows are not the pane's.
    pane.setFocus(thru);
    // Thru belongs to no choice, so neither Down nor Shift+Down is the pane's, and its value stays
    // 0.
    EXPECT_FALSE(key(UIA::kKeyDown));
    EXPECT_FALSE(key(std::uint32_t(UIA::kKeyDown) | UIA::kModShift));
    EXPECT_EQ(thru->getValue(), 0);
}

TEST_F(AccessFixture, ClickingACaptionClicksItsControl)
{
    thruLabel->setLabelFor(*thru);
    // (200,15) lies on thruLabel's rectangle {180,0,260,30}. The click passes to thru: its value
    // becomes 1 and it takes the focus.
    SWL::Test::press(pane, 200, 15);
    SWL::Test::release(pane, 200, 15);
    EXPECT_EQ(thru->getValue(), 1);
    EXPECT_EQ(pane.getFocus(), thru);
    // Dragged off the caption before release: no click.
    SWL::Test::press(pane, 200, 15);
    // Released at (20,130), on save rather than the caption, so no click reaches thru.
    SWL::Test::release(pane, 20, 130);
    EXPECT_EQ(thru->getValue(), 1);
    // A locked control stays locked whatever its caption is clicked.
    thru->setEnabled(false);
    SWL::Test::updateOnce(pane);
    SWL::Test::press(pane, 200, 15);
    SWL::Test::release(pane, 200, 15);
    EXPECT_EQ(thru->getValue(), 1);
    // The control may go before its caption.
    delete thru;
    thru = nullptr;
    SWL::Test::updateOnce(pane);
    SWL::Test::press(pane, 200, 15);
    SWL::Test::release(pane, 200, 15);
    EXPECT_EQ(thruLabel->getLabelFor(), nullptr);
}

TEST_F(AccessFixture, RelationsTieCaptionsToControlsAndChoicesTogether)
{
    thruLabel->setLabelFor(*thru);
    // Collects the names of every target of the given relation type on the widget's node.
    const auto relation = [](Widget* w, UIA::eAccRelation type) {
        std::vector<std::string> names;
        for (const UIA::AccessibleRelation& r : w->getAccessible()->getRelations()) {
            if (r.type == type)
                for (const auto& target : r.targets)
                    names.push_back(target->describe().name);
        }
        return names;
    };
    using Names = std::vector<std::string>;
    // A choice's member-of relation lists every visible member, the node itself included, in group
    // order.
    EXPECT_EQ(relation(phono, UIA::eAccRelation::kMemberOf), (Names{"Phono", "Line"}));
    EXPECT_EQ(relation(line, UIA::eAccRelation::kMemberOf), (Names{"Phono", "Line"}));
    EXPECT_EQ(relation(thru, UIA::eAccRelation::kMemberOf), Names{});
    // label-for on the caption and labelled-by on the control point at each other.
    EXPECT_EQ(relation(thruLabel, UIA::eAccRelation::kLabelFor), (Names{"Direct Thru"}));
    EXPECT_EQ(relation(thru, UIA::eAccRelation::kLabelledBy), (Names{"Direct Thru"}));
    // A hidden member is not reported, and one that is gone is not either.
    line->setVisible(false);
    SWL::Test::updateOnce(pane);
    EXPECT_EQ(relation(phono, UIA::eAccRelation::kMemberOf), (Names{"Phono"}));
    delete line;
    line = nullptr;
    EXPECT_EQ(relation(phono, UIA::eAccRelation::kMemberOf), (Names{"Phono"}));

    // A control takes its name from the label said to name it, not from its neighbour.
    label->setLabelFor(*mute);
    // The named label wins over the caption "Mute" that sits after the switcher.
    EXPECT_EQ(mute->getAccessible()->describe().name, "Input");
}

TEST_F(AccessFixture, ButtonsOfAChoiceSayWhichIsSelected)
{
    // Buttons added to a ChoiceGroup are exposed as radio buttons. The selected one carries both
    // checked and selected; the rest carry neither.
    const std::shared_ptr<ChoiceGroup> pages = ChoiceGroup::make();
    pages->add(*save);
    // Placed after SetUp's loop, so its position and size are set by hand.
    Button* other = place(new Button, {0, 160, 60, 190});
    other->style(u"Startup");
    other->setFlags(Widget::kFlagFree, true);
    other->setPos({0, 160});
    other->setSize(60, 30);
    pages->add(*other);
    other->setSelected(true);
    SWL::Test::updateOnce(pane);
    const UIA::AccessibleInfo chosen = other->getAccessible()->describe();
    const UIA::AccessibleInfo notChosen = save->getAccessible()->describe();
    EXPECT_EQ(chosen.role, UIA::eAccRole::kRadioButton);
    EXPECT_EQ(chosen.states & (UIA::kAccChecked | UIA::kAccSelected), UIA::kAccChecked | UIA::kAccSelected);
    EXPECT_EQ(notChosen.role, UIA::eAccRole::kRadioButton);
    EXPECT_EQ(notChosen.states & (UIA::kAccChecked | UIA::kAccSelected), 0u);
    // Off is in no choice, so it stays a push button.
    EXPECT_EQ(off->getAccessible()->describe().role, UIA::eAccRole::kPushButton);
    // The arrows go between them through their click.
    pane.setFocus(other);
    // Other is the second member, so Up moves to save and clicks it, which adds "save" to the log.
    EXPECT_TRUE(key(UIA::kKeyUp));
    EXPECT_EQ(log, (Log{"save"}));
}

TEST_F(AccessFixture, EscapeClicksTheShownCancelWidgetOnly)
{
    Button* close = place(new Button, {0, 160, 60, 190});
    close->style(u"Close");
    // The cancel flag makes this button the one Escape clicks while it is active.
    close->setFlags(Widget::kFlagCancel, true);
    close->setClickSignal([this](const Button::tSignalData*) { log.push_back("close"); });
    SWL::Test::updateOnce(pane);
    EXPECT_TRUE(key(UIA::kKeyEscape));
    close->setActive(false); // the screen is closed: Escape means nothing here
    SWL::Test::updateOnce(pane);
    EXPECT_FALSE(key(UIA::kKeyEscape));
    EXPECT_EQ(log, (Log{"close"}));
}

TEST_F(AccessFixture, ClientHearsOfStatesLayoutAndTreeChanges)
{
    // The tree the client holds now becomes the baseline. A redraw with no change in state, bounds
    // or text then tells it nothing.
    pane.onAccessibleClient(); // records the tree the client is reading now
    phono->setInvalid();
    SWL::Test::updateOnce(pane);
    EXPECT_TRUE(pane.sink.log.empty());

    // Action 0 clicks Line. Phono loses checked, and Line gains checked and the focus.
    line->getAccessible()->doAction(0);
    SWL::Test::updateOnce(pane);
    save->setPos({10, 120});
    // Hidden becomes the sixth exposed child of the strip, at index 5. Deleting thru later removes
    // index 4.
    hidden->setVisible(true);
    SWL::Test::updateOnce(pane);
    off->setAccessibleDescription(u"Needs a device");
    SWL::Test::updateOnce(pane);
    delete thru;
    thru = nullptr;
    SWL::Test::updateOnce(pane);
    // A live region's new text is announced; setting the same text again is no change.
    strip->setAccessibleLive(true);
    strip->setAccessibleDescription(u"Unplugged");
    SWL::Test::updateOnce(pane);
    strip->setAccessibleDescription(u"Unplugged");
    SWL::Test::updateOnce(pane);
    EXPECT_EQ(pane.sink.log, (Log{"states Phono -checked", "states Line +checked +focused", "add Channel 3[5] Hidden",
                                  "bounds SAVE 10,120", "description Off", "remove Channel 3[4] defunct",
                                  "description Channel 3", "announce Channel 3: Unplugged"}));
}

TEST_F(AccessFixture, NodeHeldAfterItsWidgetIsDeletedAnswersAsDefunct)
{
    // Holding the shared pointers keeps both nodes alive after their widgets are gone.
    std::shared_ptr<UIA::AccessibleNode> held = save->getAccessible();
    std::shared_ptr<UIA::AccessibleNode> inner = phono->getAccessible();
    // Phono is inside the strip, so both held nodes come from deleted widgets.
    delete strip; // takes phono with it
    delete save;
    for (const auto& node : {held, inner}) {
        EXPECT_TRUE(node->isDefunct());
        // A defunct node describes no role, has no children and no parent, and refuses actions and
        // focus.
        EXPECT_EQ(node->describe().role, UIA::eAccRole::kNone);
        EXPECT_TRUE(node->getChildren().empty());
        EXPECT_EQ(node->getParentNode(), nullptr);
        EXPECT_FALSE(node->doAction(0));
        EXPECT_FALSE(node->grabFocus());
    }
}

// ---- The ATK objects of a real window --------------------------------------------------

class AtkWindow : public Window<UIA::StandaloneWindow>
{};


bool hasState(AtkObject* object, AtkStateType state)
{
    // The state set is a new reference on each call, so it is released before the answer is
    // returned.
    AtkStateSet* set = atk_object_ref_state_set(object);
    const bool has = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return has;
}

using AtkFixture = SWL::Test::AppFixture;

TEST_F(AtkFixture, ObjectsFollowTheTreeActLikeClicksAndOutliveTheirWidgetsAsDefunct)
{
    // A window of 200 by 100 content, with Go at (20,10) and Thru at (100,10), each 60 by 30, as
    // free widgets under a Bar root.
    auto* w = new AtkWindow;
    w->setAutoDelete(true);
    UIA::Window::CreateData data;
    data.creationFlags = UIA::Window::CreateData::kUseSize | UIA::Window::CreateData::kContentSize;
    data.rect = {0, 0, 200, 100};
    ASSERT_TRUE(w->create(data));
    auto* root = new Bar;
    w->setRoot(root);
    auto* go = new Button;
    root->insert(*go);
    go->style(u"Go");
    go->setFlags(Widget::kFlagFree, true);
    go->setPos({20, 10});
    go->setSize(60, 30);
    int clicks = 0;
    go->setClickSignal([&](const Button::tSignalData*) { ++clicks; });
    auto* toggle = new Switcher;
    root->insert(*toggle);
    toggle->style(u"Thru", 0, 2);
    toggle->setFlags(Widget::kFlagFree, true);
    toggle->setPos({100, 10});
    toggle->setSize(60, 30);
    w->show(true);
    ASSERT_TRUE(KV::Test::pumpUntil([&] { return w->isShownOnScreen(); }));

    // The ATK tree hangs off the drawing area that is the GTK window's content, so the search
    // starts from the window's OS handle.
    GtkWidget* canvas = KV::Test::findDrawingArea(GTK_WIDGET(w->getOSHandle()));
    ASSERT_NE(canvas, nullptr);
    AtkObject* top = gtk_widget_get_accessible(canvas);
    ASSERT_EQ(atk_object_get_n_accessible_children(top), 1); // the bar, a filler
    // ref_accessible_child hands back new references. The test keeps bar, button and thru until
    // the end and releases them there.
    AtkObject* bar = atk_object_ref_accessible_child(top, 0);
    EXPECT_EQ(atk_object_get_role(bar), ATK_ROLE_FILLER);
    ASSERT_EQ(atk_object_get_n_accessible_children(bar), 2);
    AtkObject* button = atk_object_ref_accessible_child(bar, 0);
    AtkObject* thru = atk_object_ref_accessible_child(bar, 1);
    EXPECT_EQ(atk_object_get_role(button), ATK_ROLE_PUSH_BUTTON);
    EXPECT_STREQ(atk_object_get_name(button), "Go");
    EXPECT_EQ(atk_object_get_parent(button), bar);
    EXPECT_EQ(atk_object_get_index_in_parent(button), 0);
    EXPECT_TRUE(hasState(button, ATK_STATE_SENSITIVE));
    EXPECT_TRUE(hasState(button, ATK_STATE_FOCUSABLE));
    int x = 0, y = 0, width = 0, height = 0;
    atk_component_get_extents(ATK_COMPONENT(button), &x, &y, &width, &height, ATK_XY_PARENT);
    // Extents relative to the parent are the position and size the widget was given.
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{20, 10, 60, 30}));
    gchar* text = atk_text_get_text(ATK_TEXT(button), 0, -1);
    EXPECT_STREQ(text, "Go");
    g_free(text);

    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(button)), 1);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(button), 0), "click");
    // The action is accepted at once, but the test pumps the loop until the click is seen.
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
    EXPECT_TRUE(KV::Test::pumpUntil([&] { return clicks == 1; }));
    EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(button)));
    EXPECT_TRUE(hasState(button, ATK_STATE_FOCUSED));

    // What a listening client hears: the state of a switch it toggled, the focus, the
    // removal of a child.
    Log heard;
    // The unary plus turns each captureless lambda into a plain function pointer that G_CALLBACK
    // can cast. The log travels as the signal's user data.
    auto onState = +[](AtkObject* object, gchar* name, gboolean on, gpointer log) {
        static_cast<Log*>(log)->push_back(std::string(atk_object_get_name(object)) + " " + name + (on ? "+" : "-"));
    };
    auto onChildren = +[](AtkObject*, guint index, gpointer, gpointer log) {
        static_cast<Log*>(log)->push_back("removed " + std::to_string(index));
    };
    g_signal_connect(thru, "state-change", G_CALLBACK(onState), &heard);
    g_signal_connect(bar, "children-changed::remove", G_CALLBACK(onChildren), &heard);
    EXPECT_EQ(atk_object_get_role(thru), ATK_ROLE_TOGGLE_BUTTON);
    EXPECT_TRUE(w->hasAccessibleClient());
    EXPECT_NE(w->getAccessibleSink(), nullptr);
    // Action 1 of a switcher is "toggle", as in the fixture's action list.
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(thru), 1));
    EXPECT_TRUE(KV::Test::pumpUntil([&] { return hasState(thru, ATK_STATE_CHECKED); }));
    // The events come with the next update of the window (a timer tick).
    EXPECT_TRUE(KV::Test::pumpUntil([&] { return heard.size() >= 2; }));
    // The focus change is heard before the checked change.
    EXPECT_EQ(heard, (Log{"Thru focused+", "Thru checked+"}));
    heard.clear();

    // A client still holds both objects while the widget goes: they answer as defunct.
    delete go;
    EXPECT_TRUE(KV::Test::pumpUntil([&] { return !heard.empty(); }));
    EXPECT_TRUE(hasState(button, ATK_STATE_DEFUNCT));
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(button)), 0);
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(button), 0));
    EXPECT_FALSE(atk_component_grab_focus(ATK_COMPONENT(button)));
    atk_component_get_extents(ATK_COMPONENT(button), &x, &y, &width, &height, ATK_XY_SCREEN);
    // A defunct object reports a width of -1 for its extents.
    EXPECT_EQ(width, -1);
    EXPECT_EQ(atk_object_get_n_accessible_children(bar), 1);
    EXPECT_EQ(heard, (Log{"removed 0"}));
    // The handlers must go before `heard` leaves scope, or later signals would write into it.
    g_signal_handlers_disconnect_by_data(thru, &heard);
    g_signal_handlers_disconnect_by_data(bar, &heard);

    // And when the whole window goes.
    w->destroy();
    // Lets the destruction queued by destroy() run. The objects the test still references then
    // answer as defunct with no children.
    KV::Test::pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(hasState(bar, ATK_STATE_DEFUNCT));
    EXPECT_EQ(atk_object_get_n_accessible_children(bar), 0);
    EXPECT_TRUE(hasState(thru, ATK_STATE_DEFUNCT));
    g_object_unref(thru);
    g_object_unref(button);
    g_object_unref(bar);
}

std::vector<std::string> relationTargets(AtkObject* object, AtkRelationType type)
{
    // Names of every target of the first relation of `type`, or empty when there is none. Only the
    // set is a new reference; the relation and targets are read from it.
    std::vector<std::string> names;
    AtkRelationSet* set = atk_object_ref_relation_set(object);
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set, type)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; i < targets->len; ++i)
            names.push_back(atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, i))));
    }
    g_object_unref(set);
    return names;
}

TEST_F(AtkFixture, RelationsAndAnnouncementsReachTheAtkObjects)
{
    // Four free widgets 50 wide at x 0, 60, 120 and 180, under a live Bar named "Status".
    auto* w = new AtkWindow;
    w->setAutoDelete(true);
    UIA::Window::CreateData data;
    data.creationFlags = UIA::Window::CreateData::kUseSize | UIA::Window::CreateData::kContentSize;
    data.rect = {0, 0, 300, 100};
    ASSERT_TRUE(w->create(data));
    auto* root = new Bar;
    w->setRoot(root);
    root->setAccessibleName(u"Status");
    root->setAccessibleLive(true);
    const auto add = [root](Widget* widget, int x) {
        root->insert(*widget);
        widget->setFlags(Widget::kFlagFree, true);
        widget->setPos({x, 10});
        widget->setSize(50, 30);
    };
    auto* phono = new Switcher;
    add(phono, 0);
    phono->style(u"Phono", 0, 2);
    auto* line = new Switcher;
    add(line, 60);
    line->style(u"Line", 0, 2);
    const std::shared_ptr<ChoiceGroup> choice = ChoiceGroup::make();
    choice->add(*phono);
    choice->add(*line);
    auto* thru = new Switcher;
    add(thru, 120);
    thru->style(u"", 0, 2);
    auto* caption = new Label;
    add(caption, 180);
    caption->style(u"Direct Thru");
    // Links the caption to thru after styling, giving the labelled-by and label-for pair checked
    // below.
    caption->setLabelFor(*thru);
    w->show(true);
    ASSERT_TRUE(KV::Test::pumpUntil([&] { return w->isShownOnScreen(); }));

    GtkWidget* canvas = KV::Test::findDrawingArea(GTK_WIDGET(w->getOSHandle()));
    ASSERT_NE(canvas, nullptr);
    AtkObject* top = gtk_widget_get_accessible(canvas);
    ASSERT_EQ(atk_object_get_n_accessible_children(top), 1);
    AtkObject* bar = atk_object_ref_accessible_child(top, 0);
    ASSERT_EQ(atk_object_get_n_accessible_children(bar), 4);
    AtkObject* phonoObject = atk_object_ref_accessible_child(bar, 0);
    AtkObject* thruObject = atk_object_ref_accessible_child(bar, 2);
    AtkObject* captionObject = atk_object_ref_accessible_child(bar, 3);
    using Names = std::vector<std::string>;
    EXPECT_EQ(atk_object_get_role(phonoObject), ATK_ROLE_RADIO_BUTTON);
    EXPECT_EQ(relationTargets(phonoObject, ATK_RELATION_MEMBER_OF), (Names{"Phono", "Line"}));
    EXPECT_EQ(relationTargets(thruObject, ATK_RELATION_LABELLED_BY), (Names{"Direct Thru"}));
    EXPECT_EQ(relationTargets(captionObject, ATK_RELATION_LABEL_FOR), (Names{"Direct Thru"}));
    EXPECT_EQ(relationTargets(thruObject, ATK_RELATION_MEMBER_OF), Names{});

    // The live bar says so, and its new text is announced as it appears.
    AtkAttributeSet* attributes = atk_object_get_attributes(bar);
    std::string live;
    for (GSList* a = attributes; a != nullptr; a = a->next) {
        auto* attribute = static_cast<AtkAttribute*>(a->data);
        if (std::string(attribute->name) == "live")
            live = attribute->value;
    }
    atk_attribute_set_free(attributes);
    EXPECT_EQ(live, "polite");
    Log heard;
    auto onAnnounce = +[](AtkObject*, gchar* text, gpointer log) { static_cast<Log*>(log)->push_back(text); };
    // g_signal_lookup answers 0 when ATK has no "announcement" signal, which would make the
    // connect below meaningless.
    ASSERT_NE(g_signal_lookup("announcement", ATK_TYPE_OBJECT), 0u);
    g_signal_connect(bar, "announcement", G_CALLBACK(onAnnounce), &heard);
    // Setting the live root's description is announced with that text.
    root->setAccessibleDescription(u"No Corvid Deck found.");
    EXPECT_TRUE(KV::Test::pumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (Log{"No Corvid Deck found."}));
    g_signal_handlers_disconnect_by_data(bar, &heard);

    w->destroy();
    KV::Test::pumpFor(std::chrono::milliseconds(50));
    // Releases the four references taken from ref_accessible_child.
    for (AtkObject* object : {captionObject, thruObject, phonoObject, bar})
        g_object_unref(object);
}

} // namespace
} // namespace KV::SWL
