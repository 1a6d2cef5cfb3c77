// tray-probe: a tray item with the control panel's menu, for trying trays by hand and for
// the tray tests. It prints one line per event on stdout:
//   tray: shown | tray: none     whether a tray shows the item (as soon as one does, and
//                                at the report time)
//   about-to-show                the menu is about to open (its items are remade then)
//   command <id>                 a command reached the window
//   app command <id>             a command reached the application (the window is gone)
// "Quit" (40027) deletes the window the first time, as the real one does at quit; a second
// "Quit" then reaches the application, which ends the program.
//
// Usage: tray-probe [--pictures DIR] [--image NAME] [--report-after SECONDS]
//                   [--exit-after SECONDS]

#include "gp/src/Common/Init_GP.h"
#include "uia/src/Application/Application.h"
#include "uia/src/Common/Init_UIA.h"
#include "uia/src/Menus/StatusBarMenu.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace KV;

namespace {

constexpr int kCmdKnowledgeBase = 40004; // the window leaves it to the application
constexpr int kCmdShow = 40025;
constexpr int kCmdHide = 40026;
constexpr int kCmdQuitPanel = 40027;
constexpr int kCmdToggleTooltips = 40028;
constexpr int kCmdMenuOpening = 40029;
constexpr int kCmdMore = 40100;

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class ProbeWindow;
ProbeWindow* s_pWindow = nullptr;

class ProbeWindow : public UIA::EventTarget
{
public:
    ProbeWindow() { s_pWindow = this; }
    ~ProbeWindow() override { s_pWindow = nullptr; }

    void update()
    {
        UIA::StatusBarMenu* menu = UIA::StatusBarMenu::get();
        menu->removeAllItems();
        if (m_bShowing)
            menu->insertCommandAt(-1, GP::String(u"Hide Control Panel"), kCmdHide, 0);
        else
            menu->insertCommandAt(-1, GP::String(u"Show Control Panel"), kCmdShow, 0);
        menu->insertSeparatorAt(-1);
        menu->insertCommandAt(-1, GP::String(u"More"), kCmdMore, 0);
        menu->insertCommandAt(-1, GP::String(u"Show Tooltips"), kCmdToggleTooltips,
                              m_bTooltips ? UIA::StatusBarMenu::kItemChecked : 0u, kCmdMore);
        menu->insertCommandAt(-1, GP::String(u"Knowledge Base"), kCmdKnowledgeBase, 0, kCmdMore);
        menu->insertCommandAt(-1, GP::String(u"Quit"), kCmdQuitPanel, 0);
        menu->setDefaultCommandID(kCmdShow);
        menu->setAboutToShowCommandID(kCmdMenuOpening);
    }

    bool onEvent(unsigned int id, UIA::EventData* data) override
    {
        if (id != UIA::kEvCommand)
            return false;
        const int command = static_cast<UIA::CommandEventData*>(data)->commandId;
        switch (command) {
        case kCmdMenuOpening:
            say("about-to-show");
            update();
            return true;
        case kCmdShow:
        case kCmdHide:
            m_bShowing = command == kCmdShow;
            break;
        case kCmdToggleTooltips:
            m_bTooltips = !m_bTooltips;
            break;
        case kCmdQuitPanel:
            say("command " + std::to_string(command));
            say("window deleted");
            delete this;
            return true;
        default:
            return false;
        }
        say("command " + std::to_string(command));
        return true;
    }

private:
    bool m_bShowing = false;
    bool m_bTooltips = true;
};

class ProbeApp : public UIA::Application
{
public:
    bool onEvent(unsigned int id, UIA::EventData* data) override
    {
        if (id == UIA::kEvCommand && static_cast<UIA::CommandEventData*>(data)->commandId != UIA::kCmdQuit) {
            const int command = static_cast<UIA::CommandEventData*>(data)->commandId;
            say("app command " + std::to_string(command));
            if (command == kCmdQuitPanel)
                quit();
            return true;
        }
        return UIA::Application::onEvent(id, data);
    }
};

struct Options
{
    std::string pictures;
    std::string image = "cpl.icns";
    unsigned int reportAfter = 3;
    unsigned int exitAfter = 60;
};

bool s_bReportedShown = false;

gboolean pollTray(gpointer)
{
    UIA::StatusBarMenu* menu = UIA::StatusBarMenu::peek();
    if (!s_bReportedShown && menu != nullptr && menu->isShownByTray()) {
        s_bReportedShown = true;
        say("tray: shown");
    }
    return G_SOURCE_CONTINUE;
}

gboolean reportTray(gpointer)
{
    UIA::StatusBarMenu* menu = UIA::StatusBarMenu::peek();
    say(menu != nullptr && menu->isShownByTray() ? "tray: shown" : "tray: none");
    return G_SOURCE_REMOVE;
}

gboolean exitNow(gpointer app)
{
    say("exit: time");
    static_cast<ProbeApp*>(app)->quit();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--pictures")
            options.pictures = argv[i + 1];
        else if (flag == "--image")
            options.image = argv[i + 1];
        else if (flag == "--report-after")
            options.reportAfter = unsigned(std::atoi(argv[i + 1]));
        else if (flag == "--exit-after")
            options.exitAfter = unsigned(std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "tray-probe: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    g_set_prgname("tray-probe");
    if (!GP::Lib::init(0x4B565450 /* KVTP */, u"tray-probe") || !UIA::Lib::init())
        return 1;
    if (!options.pictures.empty())
        UIA::StatusBarMenu::setPicturesFolder(options.pictures);
    int result = 0;
    {
        ProbeApp app;
        auto* window = new ProbeWindow;
        UIA::StatusBarMenu* menu = UIA::StatusBarMenu::get();
        const GP::String image = GP::StringUTF8(GP::CharSequence<char>{options.image.c_str(), options.image.size()});
        if (!menu->init(window, u"CDK", u"CDK")) {
            std::fprintf(stderr, "tray-probe: the tray item could not be made\n");
            result = 1;
        } else {
            menu->change(image.c_str(), u"Velmora Corvid Deck Control Panel");
            window->update();
            g_timeout_add(100, pollTray, nullptr);
            g_timeout_add_seconds(options.reportAfter, reportTray, nullptr);
            g_timeout_add_seconds(options.exitAfter, exitNow, &app);
            app.run();
        }
        UIA::StatusBarMenu::get()->destroy();
        // The window is still there when the program ends by time.
        delete s_pWindow;
    }
    UIA::Lib::deInit();
    GP::Lib::deInit();
    say("exit: clean");
    return result;
}
