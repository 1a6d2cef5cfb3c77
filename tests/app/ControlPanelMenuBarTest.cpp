// The application's menu bar on real GTK menus under the test X server, with the start-up
// switches stored in real files of a temporary XDG_CONFIG_HOME.

#include "app/ControlPanelApp.h"
#include "app/ControlPanelMenuBar.h"
#include "app/StartupManager.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"
#include "tests/uia/AppTestSupport.h"
#include "tests/uia/PointerTestSupport.h"

#include "gp/src/Common/Init_GP.h"
#include "uia/src/Application/EventData.h"
#include "uia/src/Common/Init_UIA.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace KV::Test {
namespace {

namespace fs = std::filesystem;

// Copies the container's children into a vector; g_list_free releases only the list nodes, so the
// widgets stay owned by the menu shell and the pointers remain valid as long as the menu does.
std::vector<GtkWidget*> itemsOf(void* shell)
{
    std::vector<GtkWidget*> items;
    GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = list; l != nullptr; l = l->next)
        items.push_back(static_cast<GtkWidget*>(l->data));
    g_list_free(list);
    return items;
}

// What a person reads in a menu, separators as "-", and what each item sends.
struct tItem
{
    std::string label;
    int command = 0;
    bool operator==(const tItem&) const = default;
};
// Lets gtest print both sides of a failed menu comparison as the quoted label followed by the
// command number.
std::ostream& operator<<(std::ostream& out, const tItem& item)
{
    return out << '"' << item.label << "\" " << item.command;
}
// Labels come back raw, so a mnemonic underscore stays in ("_File"). An item with no
// "kv-command-id" data reads as command 0, which is how top-level and submenu-holding items
// appear; a missing label reads as an empty string.
std::vector<tItem> describe(void* shell)
{
    std::vector<tItem> out;
    for (GtkWidget* item : itemsOf(shell)) {
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            out.push_back({"-", 0});
            continue;
        }
        // The command is kept as object data pointing at an int, so it has to be dereferenced, and
        // only when present.
        const auto* id = static_cast<const int*>(g_object_get_data(G_OBJECT(item), "kv-command-id"));
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        out.push_back({label != nullptr ? label : "", id != nullptr ? *id : 0});
    }
    return out;
}
// Returns nullptr for an index past the end instead of throwing; GTK also gives nullptr for an
// item that has no submenu.
GtkWidget* submenuOf(void* shell, std::size_t index)
{
    const std::vector<GtkWidget*> items = itemsOf(shell);
    return index < items.size() ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[index])) : nullptr;
}
// Returns the first item carrying the command, or nullptr. Separators and items without command
// data are passed over because their data pointer is null.
GtkWidget* itemWithCommand(GtkWidget* menu, int command)
{
    for (GtkWidget* item : itemsOf(menu)) {
        const auto* id = static_cast<const int*>(g_object_get_data(G_OBJECT(item), "kv-command-id"));
        if (id != nullptr && *id == command)
            return item;
    }
    return nullptr;
}

// Each test gets a fresh temporary folder with the XDG configuration paths pointing into it, so
// the preference file and the login entry are real files that the test can read and rewrite.
class MenuBarTest : public ::testing::Test
{
protected:
    // The environment is set before the libraries start, so everything they read at start-up
    // already sees the test's folders. LANGUAGE=C keeps the labels untranslated, matching the
    // English strings compared below.
    void SetUp() override
    {
        m_env.set("XDG_CONFIG_HOME", m_dir.path("config"));
        m_env.set("XDG_CONFIG_DIRS", m_dir.path("etc-xdg"));
        m_env.set("LANGUAGE", "C");
        ASSERT_TRUE(GP::Lib::init(0x4B565454, u"app tests"));
        ASSERT_TRUE(UIA::Lib::init());
        // The shared instance opens its domain now, under this test's folder.
        StartupManager::shutDown();
    }
    // Teardown runs roughly in reverse of setup: unhook and destroy the GTK objects, let GTK
    // process the destruction, then close the shared start-up state before the libraries shut
    // down.
    void TearDown() override
    {
        // The application must stop pointing at the bar before the bar is destroyed.
        m_app.setMenu(nullptr);
        // Tests that never call show() leave the bar unbuilt and the window null, so both steps
        // are guarded.
        if (m_bar.isValid())
            m_bar.destroy(true);
        if (m_window != nullptr)
            gtk_widget_destroy(m_window);
        UIA::Test::pumpEvents(5);
        StartupManager::shutDown();
        UIA::Lib::deInit();
        GP::Lib::deInit();
    }

    // The bar in a window on screen, its commands going to the application.
    void show(const std::vector<GP::FileName>& documents = {})
    {
        // The bar is built first, then handed to the application, which receives its commands. The
        // menu accelerator group is attached to the window so that Ctrl+Q works without any menu
        // open.
        ASSERT_TRUE(buildControlPanelMenuBar(m_bar, documents));
        m_app.setMenu(&m_bar);
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_add_accel_group(GTK_WINDOW(m_window), GTK_ACCEL_GROUP(UIA::HMenu::getAccelGroup()));
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_bar.getOSHandle()));
        gtk_widget_show_all(m_window);
        // Pumping events lets the window map and lay out, so that later clicks land on real
        // on-screen widgets.
        UIA::Test::pumpEvents(10);
    }
    // Opens the n-th menu of the bar with a click, as a person would.
    GtkWidget* open(std::size_t index)
    {
        // at() throws for an index past the last top-level menu instead of reading out of range.
        GtkWidget* top = itemsOf(m_bar.getOSHandle()).at(index);
        UIA::Test::clickOn(top);
        GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top));
        EXPECT_TRUE(gtk_widget_get_visible(menu));
        return menu;
    }
    void close()
    {
        // Closes whatever menu the bar has open; the pump lets GTK finish, so the next open()
        // starts from a closed bar.
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(m_bar.getOSHandle()));
        UIA::Test::pumpEvents(5);
    }
    // A command that is not in the menu counts as unchecked rather than failing.
    bool checked(GtkWidget* menu, int command)
    {
        GtkWidget* item = itemWithCommand(menu, command);
        return item != nullptr && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    }
    // An unknown command ends the test, with the command number in the message. A real click on
    // the item must also close the menu.
    void choose(GtkWidget* menu, int command)
    {
        GtkWidget* item = itemWithCommand(menu, command);
        ASSERT_NE(item, nullptr) << command;
        UIA::Test::clickOn(item);
        EXPECT_FALSE(gtk_widget_get_visible(menu)) << "choosing closes the menu";
    }

    // What the preference file holds, read the way any key-file reader reads it.
    std::optional<int> stored(const char* key) const
    {
        GKeyFile* file = g_key_file_new();
        std::optional<int> value;
        if (g_key_file_load_from_file(file, preferenceFile().c_str(), G_KEY_FILE_NONE, nullptr)) {
            GError* error = nullptr;
            const gint64 v = g_key_file_get_int64(file, "Preferences", key, &error);
            // The error stays null only when the key exists and parses as an integer.
            if (error == nullptr)
                value = int(v);
            g_clear_error(&error);
        }
        g_key_file_free(file);
        return value;
    }
    // Both paths lie under the folder set as XDG_CONFIG_HOME in SetUp, with the login entry in its
    // autostart subfolder.
    std::string preferenceFile() const { return m_dir.path("config/com.velmora.CorvidDeckPanel.conf"); }
    std::string loginEntry() const { return m_dir.path("config/autostart/com.velmora.CorvidDeckPanel.desktop"); }

    // Members are destroyed in reverse order, so the temporary folder is declared first and
    // outlives the environment, application, bar and window that use it.
    TempFolder m_dir;
    ScopedEnvironment m_env;
    ControlPanelApp m_app;
    UIA::HMenuBar m_bar;
    GtkWidget* m_window = nullptr;
};

TEST_F(MenuBarTest, MenusItemsAndCommandsInOrder)
{
    // The two readable names are created out of alphabetical order, which shows that the Manuals
    // submenu is not simply in creation order.
    std::ofstream(m_dir.path("B Manual.pdf")) << "%PDF-1.4\n";
    std::ofstream(m_dir.path("A_Guide.pdf")) << "%PDF-1.4\n";
    // A name in no valid encoding, as a file system may hold it, cannot be named to the
    // viewer either: the search leaves it out.
    std::ofstream(m_dir.path("C \xff\xfe.pdf")) << "%PDF-1.4\n";
    // The trailing slash makes the folder name a directory path for the search.
    m_app.collectHelpDocuments(GP::FileName(GP::StringUTF8(m_dir.root() + "/")));
    ASSERT_EQ(m_app.getHelpDocuments().size(), 2u);
    show(m_app.getHelpDocuments());

    void* bar = m_bar.getOSHandle();
    // Top-level menus carry no command, so each reads as 0.
    EXPECT_EQ(describe(bar), (std::vector<tItem>{{"_File", 0}, {"_View", 0}, {"_Help", 0}}));
    EXPECT_EQ(describe(submenuOf(bar, 0)), (std::vector<tItem>{{"Save Settings...", 40040},
                                                               {"Load Settings...", 40041},
                                                               {"-", 0},
                                                               {"Enable auto start on login", 40000},
                                                               {"Hide Window on Startup", 40001},
                                                               {"-", 0},
                                                               {"Quit", UIA::kCmdQuit}}));
    EXPECT_EQ(describe(submenuOf(bar, 1)), (std::vector<tItem>{{"Show Tooltips", 40028}}));
    // "Open Manual" holds the Manuals submenu and sends nothing itself.
    EXPECT_EQ(describe(submenuOf(bar, 2)), (std::vector<tItem>{{"Open Manual", 0},
                                                               {"-", 0},
                                                               {"Visit Corvid Deck on the web", 40003},
                                                               {"Visit the Knowledge Base", 40004},
                                                               {"_About Corvid Deck Control Panel", 0x61626F75}}));
    // Underscores of a file name are shown, not taken for a mnemonic.
    EXPECT_EQ(describe(submenuOf(submenuOf(bar, 2), 0)),
              (std::vector<tItem>{{"A__Guide.pdf", 40005}, {"B Manual.pdf", 40006}}));

    // Ctrl+Q quits with the menus shut.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(m_window), GDK_KEY_q, GDK_CONTROL_MASK));
    // Activation only queues the command; pumping lets it reach the application before the quit
    // flag is checked.
    UIA::Test::pumpEvents(5);
    EXPECT_TRUE(m_app.isQuitting());
}

TEST_F(MenuBarTest, WithoutDocumentsTheManualsMenuIsEmpty)
{
    // The Documentation folder is never created, so the search finds nothing, yet the submenu must
    // still exist.
    m_app.collectHelpDocuments(GP::FileName(GP::StringUTF8(m_dir.root() + "/Documentation/")));
    show(m_app.getHelpDocuments());
    GtkWidget* manuals = submenuOf(submenuOf(m_bar.getOSHandle(), 2), 0);
    ASSERT_NE(manuals, nullptr);
    EXPECT_TRUE(describe(manuals).empty());
}

// Each switch toggles what is on disk, and every opening shows what is on disk then.
TEST_F(MenuBarTest, SwitchesStoreTheirValuesAndCheckMarksFollowTheDisk)
{
    // The configuration folder is made so the preference file can be written into it.
    fs::create_directories(m_dir.path("config"));
    // Only StartMinimized is stored, so the hide-on-startup switch starts checked and auto start
    // starts unchecked, since no login entry exists.
    m_dir.writeFile("config/com.velmora.CorvidDeckPanel.conf", "[Preferences]\nStartMinimized=1\n");
    show();

    GtkWidget* file = open(0);
    EXPECT_FALSE(checked(file, 40000));
    EXPECT_TRUE(checked(file, 40001));
    // Choosing toggles the stored value from 1 to 0. Reopening must show it off, and choosing
    // again puts back 1.
    choose(file, 40001);
    EXPECT_EQ(stored("StartMinimized"), 0);
    close();
    file = open(0);
    EXPECT_FALSE(checked(file, 40001));
    choose(file, 40001);
    EXPECT_EQ(stored("StartMinimized"), 1);
    close();

    GtkWidget* view = open(1);
    // ShowTooltips is missing from the file, and a missing value counts as on for this switch.
    EXPECT_TRUE(checked(view, 40028)) << "tooltips are on unless stored off";
    choose(view, 40028);
    EXPECT_EQ(stored("ShowTooltips"), 0);
    close();
    view = open(1);
    EXPECT_FALSE(checked(view, 40028));
    close();

    // Changed behind the program's back (another copy of it, an editor): the next opening
    // shows the file as it is now.
    m_dir.writeFile("config/com.velmora.CorvidDeckPanel.conf", "[Preferences]\nShowTooltips=1\n");
    // After the rewrite the file holds ShowTooltips=1 and no StartMinimized, so the hide switch
    // shows off at 255: a missing value counts as off for that switch.
    view = open(1);
    EXPECT_TRUE(checked(view, 40028));
    close();
    file = open(0);
    EXPECT_FALSE(checked(file, 40001));

    // Auto start: the login entry appears and goes, and the mark follows it.
    choose(file, 40000);
    // Turning auto start on creates the desktop entry under config/autostart; turning it off
    // removes the file again.
    EXPECT_TRUE(fs::exists(loginEntry()));
    close();
    file = open(0);
    EXPECT_TRUE(checked(file, 40000));
    choose(file, 40000);
    EXPECT_FALSE(fs::exists(loginEntry()));
    close();
    file = open(0);
    EXPECT_FALSE(checked(file, 40000));
    close();
}

TEST_F(MenuBarTest, ASwitchThatCannotBeStoredSaysSoOnceAndTheMarkStaysTrue)
{
    // A regular file stands where the configuration folder has to be.
    m_dir.writeFile("not-a-folder", "x");
    // XDG_CONFIG_HOME is pointed at a regular file, so nothing can be created beneath it and every
    // store fails.
    m_env.set("XDG_CONFIG_HOME", m_dir.path("not-a-folder"));
    // The shared start-up manager is closed so that it reopens under the new XDG_CONFIG_HOME
    // instead of keeping the folder from SetUp.
    StartupManager::shutDown();
    show();

    GtkWidget* view = open(1);
    ASSERT_TRUE(checked(view, 40028));
    ::testing::internal::CaptureStderr();
    choose(view, 40028);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One failed store should produce exactly one line on stderr.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    close();
    view = open(1);
    // The mark reflects what is on disk, and nothing is, so the default of on still shows.
    EXPECT_TRUE(checked(view, 40028)) << "nothing was stored, so tooltips stay on";
    close();
}

// The web items and the manuals reach the handlers the desktop registered: the browser for
// https, the PDF viewer for the manual. GLib reads the user's data folder once per process,
// so the choosing runs in a child process of this test binary with stand-in handlers that
// record what they were given.
TEST(MenuBarHandlers, WebItemsOpenTheBrowserAndManualsThePdfViewer)
{
    TempFolder dir;
    fs::create_directories(dir.path("data/applications"));
    fs::create_directories(dir.path("config"));
    fs::create_directories(dir.path("Documentation"));
    dir.writeFile("Documentation/Corvid Deck Manual.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    const auto handler = [&](const std::string& name, const std::string& mime, const char* field) {
        // Each handler is a shell script that appends its first argument as one line to name.txt.
        // A desktop entry declares it for the MIME type, with %u passing a URL and %f a local file
        // path.
        const std::string program = dir.path(name);
        const std::string out = dir.path(name + ".txt");
        dir.writeFile(name, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + out + "'\n");
        // The script must be executable for the desktop launch to run it.
        fs::permissions(program, fs::perms::owner_all);
        dir.writeFile("data/applications/kvtest-" + name + ".desktop",
                      "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + program + " " + field +
                          "\nMimeType=" + mime + ";\nNoDisplay=true\n");
        return out;
    };
    const std::string browser = handler("browser", "x-scheme-handler/https", "%u");
    const std::string viewer = handler("viewer", "application/pdf", "%f");
    const std::string defaults = "[Default Applications]\nx-scheme-handler/https=kvtest-browser.desktop\n"
                                 "application/pdf=kvtest-viewer.desktop\n";
    // The same defaults are written in both the data and the config locations of mimeapps.list, so
    // whichever one the lookup reads gives the same handlers.
    dir.writeFile("data/applications/mimeapps.list", defaults);
    dir.writeFile("config/mimeapps.list", defaults);

    ChildEnvironment env({"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "KV_TEST_DOCUMENTS="});
    // The child's XDG folders point into this test's folder, and KV_TEST_DOCUMENTS both names the
    // manuals folder and lets the child half run at all.
    env.add("XDG_DATA_HOME=" + dir.path("data"));
    env.add("XDG_CONFIG_HOME=" + dir.path("config"));
    env.add("KV_TEST_DOCUMENTS=" + dir.path("Documentation/"));
    // /proc/self/exe starts this same test binary again, filtered to the child suite only.
    ChildProcess child(fs::read_symlink("/proc/self/exe").string(), {"--gtest_filter=MenuBarHandlersChild.*"},
                       {.environment = std::move(env)});
    ASSERT_GT(child.pid(), 0);
    // gtest exits with 0 only when the child's test passed or was skipped.
    EXPECT_EQ(child.waitExit(), 0);

    // A file that does not exist yet simply yields no lines.
    const auto lines = [](const std::string& path) {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    // Handlers are started asynchronously and may write after the child has exited, so the file is
    // polled every 20 ms for up to 20 s.
    const auto arrived = [&](const std::string& path, std::size_t count) {
        return waitFor([&] { return lines(path).size() >= count; }, std::chrono::seconds(20),
                       std::chrono::milliseconds(20));
    };
    ASSERT_TRUE(arrived(browser, 2));
    ASSERT_TRUE(arrived(viewer, 1));
    // The order follows the child's activations: 40003, then 40004.
    EXPECT_EQ(lines(browser),
              (std::vector<std::string>{ControlPanelApp::kProductPageURL, ControlPanelApp::kKnowledgeBaseURL}));
    EXPECT_EQ(lines(viewer), (std::vector<std::string>{dir.path("Documentation/Corvid Deck Manual.pdf")}));
}

// The child half of the test above; does nothing when run on its own.
TEST(MenuBarHandlersChild, ChooseTheWebItemsAndTheManual)
{
    const char* documents = std::getenv("KV_TEST_DOCUMENTS");
    // The skip keeps a plain run of the whole binary passing, since the variable is set only by
    // the parent.
    if (documents == nullptr)
        GTEST_SKIP() << "runs only as the child of MenuBarHandlers";
    ASSERT_TRUE(GP::Lib::init(0x4B565454, u"app tests"));
    ASSERT_TRUE(UIA::Lib::init());
    {
        UIA::Test::TestModule module;
        ControlPanelApp app;
        app.setModule(&module);
        app.collectHelpDocuments(GP::FileName(GP::StringUTF8(documents)));
        // Exactly one manual is expected, so it receives the first manual command, 40005.
        ASSERT_EQ(app.getHelpDocuments().size(), 1u);
        UIA::HMenuBar bar;
        ASSERT_TRUE(buildControlPanelMenuBar(bar, app.getHelpDocuments()));
        app.setMenu(&bar);
        GtkWidget* help = submenuOf(bar.getOSHandle(), 2);
        // The items are activated directly because no window is shown in the child.
        for (int command : {40003, 40004})
            gtk_menu_item_activate(GTK_MENU_ITEM(itemWithCommand(help, command)));
        gtk_menu_item_activate(GTK_MENU_ITEM(itemWithCommand(submenuOf(help, 0), 40005)));
        // Pumping lets the queued commands run and the launches be requested before the bar goes
        // away.
        UIA::Test::pumpEvents(5);
        app.setMenu(nullptr);
        bar.destroy(true);
    }
    // The block has already ended here, so the module, application and bar are destroyed while the
    // libraries are still initialised.
    UIA::Lib::deInit();
    GP::Lib::deInit();
}

} // namespace
} // namespace KV::Test
