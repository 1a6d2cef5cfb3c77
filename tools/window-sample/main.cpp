// A standalone window showing a styled widget tree: a header with a title, a few labels,
// buttons and a switcher, styled by the shipped sheet. Closing the window ends the program.
//
//   window-sample [--resources DIR] [--hide-after MS] [--plain]
//
// The window has a menu bar ("File" with "Quit", Ctrl+Q) and the program a tray item that
// shows, hides and quits it. --hide-after hides the window MS milliseconds after it was
// shown, as the panel hides to the tray; the program then waits with nothing on screen (for
// measuring what it costs). --plain leaves the menu bar and the tray item out, so that the
// window compares with a bare GTK window.

#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Controls/Button.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Controls/Switcher.h"
#include "swl/src/Layout/Bar.h"
#include "swl/src/Resources/ResourceManager.h"
#include "swl/src/Window/App.h"
#include "swl/src/Window/Window.h"

#include "uia/src/Application/EventData.h"
#include "uia/src/Common/Init_UIA.h"
#include "uia/src/Menus/HMenu.h"
#include "uia/src/Menus/StatusBarMenu.h"
#include "uia/src/Windows/Window.h"

#include "gp/src/Common/Init_GP.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

using namespace KV;

namespace {

constexpr int kCmdShowWindow = 1001;
constexpr int kCmdHideWindow = 1002;
constexpr int kCmdTrayOpening = 1003;

class SampleWindow : public SWL::Window<UIA::StandaloneWindow>
{
public:
    // The tray item offers the opposite of what the window shows, and a way out.
    void rebuildTray()
    {
        UIA::StatusBarMenu* tray = UIA::StatusBarMenu::peek();
        if (tray == nullptr || !tray->isCreated())
            return;
        tray->removeAllItems();
        if (isVisible())
            tray->insertCommandAt(-1, GP::String(u"Hide Window"), kCmdHideWindow, 0, 0);
        else
            tray->insertCommandAt(-1, GP::String(u"Show Window"), kCmdShowWindow, 0, 0);
        tray->insertSeparatorAt(-1, 0);
        tray->insertCommandAt(-1, GP::String(u"Quit"), UIA::kCmdQuit, 0, 0);
        tray->setAboutToShowCommandID(kCmdTrayOpening);
    }

    bool onEvent(unsigned int id, UIA::EventData* data) override
    {
        if (id == UIA::kEvCommand) {
            switch (static_cast<UIA::CommandEventData*>(data)->commandId) {
            case kCmdShowWindow:
                show(true);
                activate();
                return true;
            case kCmdHideWindow:
                show(false);
                return true;
            case kCmdTrayOpening:
                rebuildTray();
                return true;
            default:
                break;
            }
        }
        return SWL::Window<UIA::StandaloneWindow>::onEvent(id, data);
    }
};

// "File" with "Quit" (Ctrl+Q); the application quits on its own command.
void installMenuBar(SWL::App& app, UIA::HMenuBar& bar)
{
    UIA::HPopupMenu file;
    if (!bar.create() || !file.create(1))
        return;
    file.insertCommandAt(-1, GP::String(u"&Quit"), UIA::kCmdQuit, 0, 'Q' | UIA::kModCommand);
    bar.insertSubMenuAt(-1, GP::String(u"&File"), file);
    app.setMenu(&bar);
}

// Makes a widget, puts it into its parent and styles it with the arguments the widget's own
// style() takes. Styling gives every widget the default minimum; the sample's size comes after.
template <class T, class... StyleArgs>
T* add(SWL::Bar& parent, const char16_t* id, int width, int height, StyleArgs&&... styleArgs)
{
    auto* widget = new T;
    if (id != nullptr)
        parent.insert(*widget, id);
    else
        parent.insert(*widget);
    widget->style(std::forward<StyleArgs>(styleArgs)...);
    widget->setMinSize({width, height});
    widget->setSize({width, height});
    return widget;
}

SWL::Widget* buildTree()
{
    auto* root = new SWL::Bar;
    root->style(SWL::eAlignTop);

    auto* header = add<SWL::Bar>(*root, u"HeaderPanel", 520, 40, SWL::eAlignLeft);
    add<SWL::Label>(*header, u"labelTitle", 300, 28, u"Corvid Deck");
    add<SWL::Label>(*root, nullptr, 500, 30, u"Interface connected \u2014 firmware 1.07");

    auto* row = add<SWL::Bar>(*root, nullptr, 520, 44, SWL::eAlignLeft);
    add<SWL::Label>(*row, nullptr, 90, 36, u"Input A");
    add<SWL::Switcher>(*row, nullptr, 110, 36, u"Phono", 0, 2);
    add<SWL::Button>(*row, nullptr, 130, 36, u"Direct Thru");

    auto* buttons = add<SWL::Bar>(*root, nullptr, 520, 44, SWL::eAlignRight);
    add<SWL::Button>(*buttons, nullptr, 240, 36, u"Store startup configuration");
    add<SWL::Button>(*buttons, u"btnAbout", 90, 36, u"About");

    add<SWL::Label>(*root, nullptr, 520, 30, u"Control panel 0.1", "VersionLabel");
    return root;
}

} // namespace

int main(int argc, char** argv)
{
    std::string resources = KV_WINDOW_SAMPLE_RESOURCES_DIR;
    int hideAfterMs = -1;
    bool plain = false;
    for (int i = 1; i < argc; ++i)
        plain = plain || std::strcmp(argv[i], "--plain") == 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--resources") == 0)
            resources = argv[i + 1];
        else if (std::strcmp(argv[i], "--hide-after") == 0)
            hideAfterMs = std::atoi(argv[i + 1]);
    }

    if (!GP::Lib::init(0x4B565753 /* KVWS */, u"window sample") || !UIA::Lib::init()) {
        std::fprintf(stderr, "window-sample: cannot start (is there a display?)\n");
        return 1;
    }
    SWL::ResourceManager::setResourcesDir(resources);
    SWL::Lib::init();
    int status = 0;
    {
        SWL::App app;
        UIA::HMenuBar menuBar;
        if (!plain)
            installMenuBar(app, menuBar);
        auto* window = new SampleWindow;
        window->setAutoDelete(true);
        UIA::Window::CreateData data;
        data.creationFlags = UIA::Window::CreateData::kUseSize | UIA::Window::CreateData::kContentSize |
                             UIA::Window::CreateData::kHasTitle;
        data.rect = {0, 0, 520, 220};
        data.setTitle(u"Corvid Deck \u2014 window sample");
        if (!window->create(data)) {
            std::fprintf(stderr, "window-sample: cannot create the window\n");
            delete window;
            status = 1;
        } else {
            window->setRoot(buildTree());
            if (!window->loadDefaultStyleSheet("DefaultStyles.txt"))
                std::fprintf(stderr, "window-sample: DefaultStyles.txt not found in %s; built-in look\n",
                             resources.c_str());
            window->show(true);
            if (!plain) {
                UIA::StatusBarMenu::setPicturesFolder(resources + "/pictures");
                UIA::StatusBarMenu* tray = UIA::StatusBarMenu::get();
                if (tray->init(window, u"cpl.icns", u"Corvid Deck window sample"))
                    window->rebuildTray();
            }
            if (hideAfterMs >= 0) {
                g_timeout_add(
                    guint(hideAfterMs),
                    [](gpointer w) -> gboolean {
                        static_cast<SampleWindow*>(w)->show(false);
                        return G_SOURCE_REMOVE;
                    },
                    window);
            }
            app.run();
        }
    }
    SWL::Lib::deInit();
    UIA::Lib::deInit();
    GP::Lib::deInit();
    return status;
}
