// The status-bar menu's item tree and where its commands go. The tray item itself is tried
// against real trays by tray_test.sh; these need no tray.

#include "AppTestSupport.h"

#include "uia/src/Menus/StatusBarMenu.h"

#include <string>
#include <vector>

namespace KV::UIA::Test {
namespace {

struct RecordingApp : Application
{
    bool onEvent(unsigned int id, EventData* data) override
    {
        if (id == kEvCommand)
            received.push_back(static_cast<CommandEventData*>(data)->commandId);
        return id == kEvCommand;
    }
    std::vector<int> received;
};

// The tree as text: titles (or "-" for separators), children in brackets.
std::string shape(const std::vector<StatusBarMenu::tMenuItem>& items)
{
    std::string out;
    for (const auto& item : items) {
        if (!out.empty())
            out += ' ';
        out += item.separator ? std::string("-") : item.title.toUTF8();
        if (!item.children.empty())
            out += "[" + shape(item.children) + "]";
    }
    return out;
}

class StatusBarMenuTest : public LibraryFixture
{
protected:
    void TearDown() override
    {
        StatusBarMenu::releaseInstance();
        LibraryFixture::TearDown();
    }
};

TEST_F(StatusBarMenuTest, InsertionsFollowIndexAndParent)
{
    StatusBarMenu* menu = StatusBarMenu::get();
    EXPECT_EQ(menu, StatusBarMenu::get());
    EXPECT_EQ(menu->insertCommandAt(-1, GP::String(u"B"), 2, 0), 0);
    EXPECT_EQ(menu->insertCommandAt(0, GP::String(u"A"), 1, 0), 0);
    EXPECT_EQ(menu->insertSeparatorAt(-1), 2);
    EXPECT_EQ(menu->insertCommandAt(-1, GP::String(u"Sub"), 10, 0), 3);
    EXPECT_EQ(menu->insertCommandAt(-1, GP::String(u"Deep"), 11, StatusBarMenu::kItemChecked, 10), 0);
    EXPECT_EQ(menu->insertCommandAt(-1, GP::String(u"Deeper"), 12, 0, 11), 0);
    EXPECT_EQ(menu->insertCommandAt(0, GP::String(u"First"), 13, 0, 10), 0);
    // An unknown parent means the top level; an index past the end appends.
    EXPECT_EQ(menu->insertCommandAt(99, GP::String(u"Orphan"), 14, 0, 777), 4);
    EXPECT_EQ(shape(menu->getItems()), "A B - Sub[First Deep[Deeper]] Orphan");
    EXPECT_EQ(menu->getItems()[3].children[1].flags, StatusBarMenu::kItemChecked);
    menu->removeAllItems();
    EXPECT_TRUE(menu->getItems().empty());
}

TEST_F(StatusBarMenuTest, AboutToShowSendsItsCommandFirst)
{
    RecordingApp app;
    StatusBarMenu* menu = StatusBarMenu::get();
    menu->onAboutToShow();
    EXPECT_TRUE(app.received.empty()) << "no about-to-show command set: nothing is sent";
    menu->setAboutToShowCommandID(40029);
    menu->setDefaultCommandID(40025);
    menu->onAboutToShow();
    // Without a target (the tray tests cover one) the application receives it.
    EXPECT_EQ(app.received, (std::vector<int>{40029}));
    EXPECT_FALSE(menu->sendCommand(0));
    EXPECT_EQ(app.received.size(), 1u) << "command 0 is never sent";
    EXPECT_EQ(menu->getDefaultCommandID(), 40025);
}

} // namespace
} // namespace KV::UIA::Test
