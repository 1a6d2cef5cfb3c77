#include "app/ControlPanelAppModule.h"

#include "app/ControlPanelApp.h"
#include "app/StartupManager.h"

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Resources/ResourceManager.h"
#include "uia/src/Application/DisplayConnection.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Application/MessageDialog.h"
#include "uia/src/Common/Init_UIA.h"

#include <cstdlib>
#include <string>

namespace KV {

namespace {
constexpr GP::FileTypeMacMagic kSignature = GP::FileTypeManager::makeTypeCode("KVCP");

// Start order; deInit stops them backwards.
enum : int
{
    kFoundation = 1,
    kUserInterface = 2,
    kWidgets = 3,
};
// $XDG_DATA_HOME, or ~/.local/share where it is unset or not absolute (the XDG rule).
std::string userSkinFolder()
{
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        data = std::string(home) + "/.local/share";
    if (data.empty())
        return {};
    return data + "/" + ControlPanelApp::kDesktopId + "/skin/";
}
} // namespace

bool ControlPanelAppModule::initRegistry() const
{
    return false;
}

bool ControlPanelAppModule::init()
{
    // Each library counts as started only once its init succeeded; a failure stops the
    // ones before it, backwards, and the program ends with status 1.
    // Named before the display opens: the window class, the Wayland app id and the tray item
    // all take the desktop id, so docks group the window under the desktop entry's launcher.
    // The skin is dark, and GTK's own menu bar and menus follow it.
    UIA::DisplayConnection::setIdentity(ControlPanelApp::kDesktopId,
                                        GP::String(ControlPanelApp::kApplicationTitle).toUTF8());
    UIA::DisplayConnection::setPreferDarkTheme(true);
    const auto started = [this](bool ok, int level, const char* line) {
        if (!ok) {
            m_exitStatus = 1;
            deInit(false);
            return false;
        }
        m_librariesStarted = level;
        UIA::LifecycleLog::line(line);
        return true;
    };
    if (!started(GP::Lib::init(kSignature, ControlPanelApp::kApplicationTitle, GP::Lib::kVersion, GP::Lib::kFlavour),
                 kFoundation, "start: foundation library") ||
        !started(UIA::Lib::init(UIA::Lib::kVersion, UIA::Lib::kFlavour), kUserInterface,
                 "start: user-interface library") ||
        !started(SWL::Lib::init(SWL::Lib::kVersion, SWL::Lib::kFlavour), kWidgets, "start: widget library"))
        return false;
    // A failed internal check ends the program; started from the desktop's menu it has no
    // terminal, so the reason is shown in a dialog as well as on stderr.
    UIA::MessageDialog::install();
    // A skin overrides the bundle's resources: first the user's own, in
    // $XDG_DATA_HOME/<desktop id>/skin/<kind>/ (the installed program's folder is not the
    // user's to write), then "skin/<kind>/" beside the executable.
    SWL::Lib::setSearchSkinDirectory(true);
    SWL::ResourceManager::setUserSkinDir(userSkinFolder());

    UIA::LifecycleLog::line("start: application");
    return attachApplication(new ControlPanelApp);
}

void ControlPanelAppModule::deInit(bool)
{
    destroyApplication();
    // The start-up preferences write through the foundation library, so they are flushed and
    // closed while it still runs.
    StartupManager::shutDown();
    if (m_librariesStarted >= kWidgets) {
        SWL::Lib::deInit();
        UIA::LifecycleLog::line("stop: widget library");
    }
    if (m_librariesStarted >= kUserInterface) {
        UIA::MessageDialog::uninstall();
        UIA::Lib::deInit();
        UIA::LifecycleLog::line("stop: user-interface library");
    }
    if (m_librariesStarted >= kFoundation) {
        GP::Lib::deInit();
        UIA::LifecycleLog::line("stop: foundation library");
    }
    m_librariesStarted = 0;
}

} // namespace KV
