// The entry point of the Corvid Deck control panel.

#include "app/ControlPanelApp.h"
#include "app/ControlPanelAppModule.h"

#include "uia/src/Application/Application.h"
#include "uia/src/Application/LifecycleLog.h"
#include "uia/src/Module/MainBundle.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef KV_APP_VERSION
#define KV_APP_VERSION "0.0.0"
#endif

// The one module object; constructed before main, it becomes the current module.
static KV::ControlPanelAppModule theModule;

namespace {

constexpr const char* kProgram = "corvid-deck-panel";

void printUsage()
{
    std::printf("Usage: %s [--verbose] [FILE]\n"
                "The control panel of the Velmora Corvid Deck USB DJ audio interface.\n"
                "It runs as a single instance per user: a second start brings the running one\n"
                "to the front and ends.\n"
                "\n"
                "  --verbose   trace start-up, the event loop and shut-down on stderr\n"
                "  --version   print the version and exit\n"
                "  --help      print this help and exit\n",
                kProgram);
}

} // namespace

int main(int argc, char** argv)
{
    // These never need a display.
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", KV::GP::String(KV::ControlPanelApp::kApplicationTitle).toUTF8().c_str(),
                        KV_APP_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
    }
    KV::UIA::LifecycleLog::setVerbose(verbose, kProgram);

    // Each byte becomes the code unit of the same value, with no decoding.
    std::vector<std::u16string> widened;
    widened.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i) {
        std::u16string w;
        for (const char* p = argv[i]; *p != 0; ++p)
            w.push_back(char16_t(static_cast<unsigned char>(*p)));
        widened.push_back(std::move(w));
    }
    std::vector<const char16_t*> widenedArgv;
    for (const std::u16string& w : widened)
        widenedArgv.push_back(w.c_str());
    KV::UIA::Application::setCommandLineArguments(argc, widenedArgv.data());

    KV::UIA::MainBundle::setShortVersion(KV_APP_VERSION);
    KV::UIA::AppModuleStartup::setOSInst(KV::UIA::MainBundle::get());
    // GTK desktops have no application menu of their own: the bar stays in the window and
    // About stays under Help, so the application menu bar is left off.
    KV::UIA::Application::checkForOpenDocumentEvents();
    KV::UIA::AppModuleStartup::run();
    return theModule.getExitStatus();
}
