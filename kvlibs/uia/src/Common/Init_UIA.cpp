#include "uia/src/Common/Init_UIA.h"

#include "uia/src/Application/DisplayConnection.h"
#include "uia/src/Drawing/CursorManager.h"
#include "uia/src/Windows/Window.h"
#include "uia/src/Fonts/Font.h"
#include "uia/src/Menus/HMenu.h"
#include "uia/src/Menus/StatusBarMenu.h"
#include "uia/src/Timers/AsyncEventTarget.h"

#include "gp/src/Common/Assertion.h"
#include "gp/src/Common/Init_GP.h"

#include <mutex>

namespace KV::UIA {

std::atomic<bool> Lib::s_bInitialized{false};

namespace {

// Failure messages name this source and the line of the failed check.
constexpr const char* kSource = "kvlibs/uia/src/Common/Init_UIA";

std::mutex s_mutex;
int s_initCount = 0;
bool s_bFontsStartedHere = false;

void stopServices()
{
    // Reverse order of the start: cross-thread events, the tray, cursors, windows, fonts,
    // menus.
    AsyncEventTargetImpl::deInit();
    StatusBarMenu::releaseInstance();
    CursorManager::deInit();
    Window::globalDeinit();
    if (s_bFontsStartedHere) {
        Font::globalDeinit();
        s_bFontsStartedHere = false;
    }
    HMenu::globalDeinit();
}

} // namespace

int Lib::initCount() noexcept
{
    std::lock_guard<std::mutex> guard(s_mutex);
    return s_initCount;
}

bool Lib::init(int version, int flavour)
{
    GP::Lib::checkVersionAndFlavour(GP::Lib::kVersion, GP::Lib::kFlavour);
    GP::Lib::checkIdentity({kSource, kVersion, __LINE__}, version, flavour);

    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_initCount > 0) {
        ++s_initCount;
        return true;
    }
    // Every later step needs the display (key layout, cursors, windows).
    if (!DisplayConnection::open())
        return false;
    // Key tables (DETAIL::Keys::init) start here once they exist.
    HMenu::globalInit();
    // A font service already running (started by its own user) is left to that user.
    s_bFontsStartedHere = Font::globalInit();
    Window::globalInit();
    CursorManager::init();
    if (!AsyncEventTargetImpl::init()) {
        stopServices();
        return false;
    }
    s_initCount = 1;
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_initCount == 0)
        return;
    if (--s_initCount > 0)
        return;
    s_bInitialized = false;
    stopServices();
}

} // namespace KV::UIA
