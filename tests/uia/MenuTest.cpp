// The application's menus on a real GTK menu bar under the test X server: labels, ids,
// commands, check marks refreshed when a menu opens, and key equivalents.

#include "AppTestSupport.h"
#include "PointerTestSupport.h"
#include "tests/support/XSession.h"

#include "uia/src/Menus/HMenu.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

namespace KV::UIA::Test {
namespace {

constexpr int kCmdAutoStart = 40000;
constexpr int kCmdTooltips = 40028;

class MenuApp : public Application
{
public:
    bool onEvent(unsigned int id, EventData* data) override
    {
        if (id == kEvCommand) {
            commands.push_back(static_cast<CommandEventData*>(data)->commandId);
            return Application::onEvent(id, data);
        }
        if (id == kEvCommandUpdate) {
            auto* update = static_cast<CommandUpdateEventData*>(data);
            updates.push_back(update->commandId);
            update->checkItem(checked[update->commandId]);
            return true;
        }
        if (id == kEvMenuOpening) {
            ++openings;
            return handleOpening;
        }
        return Application::onEvent(id, data);
    }
    std::vector<int> commands;
    std::vector<int> updates;
    std::map<int, bool> checked;
    int openings = 0;
    bool handleOpening = false;
};


GtkWidget* childAt(void* shell, int index)
{
    GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
    auto* w = static_cast<GtkWidget*>(g_list_nth_data(list, guint(index)));
    g_list_free(list);
    return w;
}

class MenuTest : public LibraryFixture
{};

TEST(MenuLabelTest, MnemonicUnderscoresAndBrokenText)
{
    const struct
    {
        std::u16string title;
        std::string label;
    } cases[] = {
        {u"&File", "_File"},
        {u"E&xit", "E_xit"},
        {u"Save_as & more", "Save__as  more"}, // marker before a blank: dropped
        {u"A&B&C", "A_B&C"},                   // only the first marker counts
        {u"End&", "End"},
        {u"snake_&case", "snake___case"},
        {u"snake&_case", "snake__case"}, // marker before '_' underlines nothing
        {u"Caf\u00e9 \U0001F3B5", "Caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {std::u16string(u"bad") + char16_t(0xD800) + u"x", "bad\xEF\xBF\xBDx"},
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DETAIL::menuLabel(GP::String(c.title)), c.label);
}

TEST_F(MenuTest, PopupMenusAskingForOneIdGetDifferentIds)
{
    HPopupMenu a, b, c;
    ASSERT_TRUE(a.create(1));
    ASSERT_TRUE(b.create(1));
    EXPECT_EQ(a.getMenuId(), 1);
    EXPECT_NE(b.getMenuId(), 1);
    EXPECT_TRUE(HPopupMenu::isMenuIdInUse(b.getMenuId()));
    const int bId = b.getMenuId();
    b.destroy(true);
    EXPECT_FALSE(HPopupMenu::isMenuIdInUse(bId));
    // A request that no live menu has is granted as it is.
    ASSERT_TRUE(c.create(bId));
    EXPECT_EQ(c.getMenuId(), bId);
    a.destroy(true);
    c.destroy(true);
}

TEST_F(MenuTest, InsertionOrderIndexesAndSubmenus)
{
    HPopupMenu menu, sub;
    ASSERT_TRUE(menu.create(7));
    ASSERT_TRUE(sub.create(8));
    EXPECT_EQ(menu.insertCommandAt(-1, GP::String(u"B"), 2), 0);
    EXPECT_EQ(menu.insertCommandAt(0, GP::String(u"A"), 1), 0);
    EXPECT_EQ(menu.insertSeparatorAt(-1), 2);
    EXPECT_EQ(menu.insertCommandAt(99, GP::String(u"C"), 3), 3);
    EXPECT_EQ(sub.insertCommandAt(-1, GP::String(u"Deep"), 9, HMenu::kItemChecked), 0);
    EXPECT_EQ(menu.insertSubMenuAt(-1, GP::String(u"&More"), sub), 4);
    ASSERT_EQ(menu.getItemCount(), 5);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(childAt(menu.getOSHandle(), 0))), "A");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(childAt(menu.getOSHandle(), 1))), "B");
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(childAt(menu.getOSHandle(), 2)));
    // Check marks are found in submenus too; unknown ids change nothing.
    EXPECT_TRUE(menu.isItemChecked(9));
    menu.checkItemId(9, false);
    EXPECT_FALSE(sub.isItemChecked(9));
    menu.checkItemId(12345, true);
    menu.destroy(true);
    EXPECT_FALSE(HPopupMenu::isMenuIdInUse(7));
    EXPECT_FALSE(HPopupMenu::isMenuIdInUse(8));
}

struct BarFixture
{
    HMenuBar bar;
    HPopupMenu file;
    GtkWidget* window = nullptr;

    void build()
    {
        ASSERT_TRUE(bar.create());
        ASSERT_TRUE(file.create(1));
        file.insertCommandAt(-1, GP::String(u"Enable auto start on login"), kCmdAutoStart);
        file.insertCommandAt(-1, GP::String(u"Show Tooltips"), kCmdTooltips);
        file.insertSeparatorAt(-1);
        file.insertCommandAt(-1, GP::String(u"Quit"), kCmdQuit, 0, 'Q' | kModCommand);
        bar.insertSubMenuAt(-1, GP::String(u"&File"), file);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_add_accel_group(GTK_WINDOW(window), GTK_ACCEL_GROUP(HMenu::getAccelGroup()));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bar.getOSHandle()));
        gtk_widget_show_all(window);
        pumpEvents();
    }
    // Opens "File" with a real click on the bar.
    void open() { clickOn(childAt(bar.getOSHandle(), 0)); }
    void close()
    {
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar.getOSHandle()));
        pumpEvents();
    }
    ~BarFixture()
    {
        bar.destroy(true);
        if (window != nullptr)
            gtk_widget_destroy(window);
        pumpEvents();
    }
};

TEST_F(MenuTest, OpeningAMenuRefreshesCheckMarksWithoutSendingCommands)
{
    MenuApp app;
    BarFixture f;
    f.build();
    app.setMenu(&f.bar);

    app.checked[kCmdTooltips] = true;
    f.open();
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(f.file.getOSHandle())));
    EXPECT_EQ(app.openings, 1);
    EXPECT_EQ(app.updates, (std::vector<int>{kCmdAutoStart, kCmdTooltips, kCmdQuit}));
    EXPECT_TRUE(f.file.isItemChecked(kCmdTooltips));
    EXPECT_FALSE(f.file.isItemChecked(kCmdAutoStart));
    f.close();

    // The state changed behind the menu's back: the next opening follows it.
    app.checked[kCmdTooltips] = false;
    app.checked[kCmdAutoStart] = true;
    f.open();
    EXPECT_FALSE(f.file.isItemChecked(kCmdTooltips));
    EXPECT_TRUE(f.file.isItemChecked(kCmdAutoStart));
    f.close();
    EXPECT_TRUE(app.commands.empty()) << "setting a check mark must not choose the item";

    // A receiver that handles the opening sets up the menu itself: no per-item questions.
    app.updates.clear();
    app.handleOpening = true;
    f.open();
    EXPECT_TRUE(app.updates.empty());
    f.close();
    app.setMenu(nullptr);
}

TEST_F(MenuTest, ChoosingItemsAndKeyEquivalentsSendCommands)
{
    MenuApp app;
    BarFixture f;
    f.build();
    app.setMenu(&f.bar);

    // The bar's entry carries the mnemonic: Alt+F opens "File".
    GtkWidget* fileLabel = gtk_bin_get_child(GTK_BIN(childAt(f.bar.getOSHandle(), 0)));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(fileLabel)), "File");
    EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(fileLabel)), guint(GDK_KEY_f));

    f.open();
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(f.file.getOSHandle())));
    clickOn(childAt(f.file.getOSHandle(), 1));
    EXPECT_EQ(app.commands, (std::vector<int>{kCmdTooltips}));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.file.getOSHandle()))) << "choosing closes the menu";

    // A disabled item cannot be reached by its key.
    f.file.enableItemId(kCmdQuit, false);
    gtk_accel_groups_activate(G_OBJECT(f.window), GDK_KEY_q, GDK_CONTROL_MASK);
    EXPECT_FALSE(app.isQuitting());
    f.file.enableItemId(kCmdQuit, true);
    // "Quit" is an ordinary item here (no desktop menu offers it otherwise), and Ctrl+Q
    // reaches it with the menus shut.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(f.window), GDK_KEY_q, GDK_CONTROL_MASK));
    EXPECT_EQ(app.commands.back(), kCmdQuit);
    EXPECT_TRUE(app.isQuitting());

    // While quitting the menus stay silent.
    const std::size_t before = app.commands.size();
    gtk_menu_item_activate(GTK_MENU_ITEM(childAt(f.file.getOSHandle(), 0)));
    EXPECT_EQ(app.commands.size(), before);
    app.setMenu(nullptr);
}

// GLib, GTK and GDK criticals and warnings while it lives (they go to the default handler).
class ComplaintLog
{
public:
    ComplaintLog() : m_old(g_log_set_default_handler(&ComplaintLog::handler, this)) {}
    ~ComplaintLog() { g_log_set_default_handler(m_old, nullptr); }
    ComplaintLog(const ComplaintLog&) = delete;
    ComplaintLog& operator=(const ComplaintLog&) = delete;
    std::vector<std::string> lines;

private:
    static void handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self)
    {
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR))
            static_cast<ComplaintLog*>(self)->lines.push_back(std::string(domain ? domain : "") + ": " + message);
    }
    GLogFunc m_old;
};

TEST_F(MenuTest, OnlyItemsThatCarryAMarkAreCheckItemsToAScreenReader)
{
    // Marks only "Show Tooltips", as the panel marks only its switches.
    class MarkingApp : public Application
    {
    public:
        bool onEvent(unsigned int id, EventData* data) override
        {
            if (id == kEvCommandUpdate) {
                auto* update = static_cast<CommandUpdateEventData*>(data);
                if (update->commandId != kCmdTooltips)
                    return false;
                update->checkItem(true);
                return true;
            }
            if (id == kEvCommand)
                commands.push_back(static_cast<CommandEventData*>(data)->commandId);
            return id == kEvCommand || Application::onEvent(id, data);
        }
        std::vector<int> commands;
    } app;
    BarFixture f;
    f.build();
    app.setMenu(&f.bar);
    const auto object = [&](int index) { return gtk_widget_get_accessible(childAt(f.file.getOSHandle(), index)); };
    const auto role = [&](int index) { return atk_object_get_role(object(index)); };
    // Before any mark: plain items, "Quit" included.
    EXPECT_EQ(role(0), ATK_ROLE_MENU_ITEM);
    EXPECT_EQ(role(1), ATK_ROLE_MENU_ITEM);
    EXPECT_EQ(role(3), ATK_ROLE_MENU_ITEM);

    // Chosen through ATK while the menu has never been open, as a screen reader may: the
    // command arrives, and GTK has nothing to complain about.
    {
        ComplaintLog complaints;
        ASSERT_TRUE(atk_action_do_action(ATK_ACTION(object(1)), 0));
        ASSERT_TRUE(KV::Test::pumpUntil([&] { return !app.commands.empty(); }));
        ASSERT_TRUE(atk_action_do_action(ATK_ACTION(object(3)), 0));
        ASSERT_TRUE(KV::Test::pumpUntil([&] { return app.commands.size() == 2; }));
        pumpEvents();
        EXPECT_EQ(app.commands, (std::vector<int>{kCmdTooltips, kCmdQuit}));
        EXPECT_EQ(complaints.lines, std::vector<std::string>{});
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.file.getOSHandle())));
    }

    f.open();
    EXPECT_EQ(role(1), ATK_ROLE_CHECK_MENU_ITEM);
    AtkStateSet* states = atk_object_ref_state_set(object(1));
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_CHECKED));
    g_object_unref(states);
    EXPECT_EQ(role(0), ATK_ROLE_MENU_ITEM);
    EXPECT_EQ(role(3), ATK_ROLE_MENU_ITEM);
    // Chosen through ATK from the open menu: the menu closes as after a click.
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(object(0)), 0));
    ASSERT_TRUE(KV::Test::pumpUntil([&] { return app.commands.size() == 3; }));
    pumpEvents();
    EXPECT_EQ(app.commands.back(), kCmdAutoStart);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.file.getOSHandle())));

    // An item inserted with its mark is a check item at once.
    HPopupMenu extra;
    ASSERT_TRUE(extra.create(9));
    extra.insertCommandAt(-1, GP::String(u"Marked"), 77, HMenu::kItemChecked);
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(childAt(extra.getOSHandle(), 0))),
              ATK_ROLE_CHECK_MENU_ITEM);
    extra.destroy(true);
    app.setMenu(nullptr);
}

// The window object that shows the bar: it sees the bar's events before the application.
struct MenuWindow : EventTarget
{
    bool onEvent(unsigned int id, EventData* data) override
    {
        events.push_back(id);
        if (id == kEvCommand)
            return static_cast<CommandEventData*>(data)->commandId == kCmdAutoStart;
        if (id == kEvCommandUpdate) {
            auto* update = static_cast<CommandUpdateEventData*>(data);
            if (update->commandId != kCmdAutoStart)
                return false;
            update->checkItem(true);
            return true;
        }
        return false;
    }
    std::vector<unsigned int> events;
};

TEST_F(MenuTest, TheWindowShowingTheBarIsAskedBeforeTheApplication)
{
    MenuApp app;
    BarFixture f;
    f.build();
    app.setMenu(&f.bar);
    auto* window = new MenuWindow;
    HMenu::setWindowTarget(f.window, window);

    f.open();
    // The window loses its capture, is offered the opening and then each item; what it
    // leaves goes on to the application.
    ASSERT_GE(window->events.size(), 2u);
    EXPECT_EQ(window->events[0], unsigned(kEvLoseCapture));
    EXPECT_EQ(window->events[1], unsigned(kEvMenuOpening));
    EXPECT_TRUE(f.file.isItemChecked(kCmdAutoStart));
    EXPECT_EQ(app.updates, (std::vector<int>{kCmdTooltips, kCmdQuit}));
    clickOn(childAt(f.file.getOSHandle(), 0));
    f.open();
    clickOn(childAt(f.file.getOSHandle(), 1));
    EXPECT_EQ(app.commands, (std::vector<int>{kCmdTooltips})) << "the window kept its own command";

    // A window object that is deleted is forgotten: the application alone gets the rest.
    delete window;
    EXPECT_EQ(HMenu::getWindowTarget(f.window), nullptr);
    f.open();
    clickOn(childAt(f.file.getOSHandle(), 0));
    EXPECT_EQ(app.commands, (std::vector<int>{kCmdTooltips, kCmdAutoStart}));
    app.setMenu(nullptr);
}

TEST_F(MenuTest, AMenuBarOutlivesBeingUnpackedFromItsWindow)
{
    BarFixture f;
    f.build();
    GtkWidget* bar = GTK_WIDGET(f.bar.getOSHandle());
    gtk_container_remove(GTK_CONTAINER(f.window), bar);
    EXPECT_TRUE(GTK_IS_MENU_BAR(bar));
    EXPECT_EQ(f.bar.getItemCount(), 1);
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(other), bar);
    gtk_widget_show_all(other);
    pumpEvents();
    EXPECT_TRUE(gtk_widget_get_mapped(bar));
    f.bar.destroy(true);
    EXPECT_EQ(f.bar.getOSHandle(), nullptr);
    gtk_widget_destroy(other);
}

} // namespace
} // namespace KV::UIA::Test
