#pragma once
// The application object of the control panel: its start-up and shut-down, the menu and
// status-bar commands, and the help documents found beside the application.

#include "drv/audioclient/AudioClientDevice.h"
#include "drv/audioclient/DeviceSettings.h"
#include "drv/gui/SettingsFileCommands.h"
#include "gp/src/Files/FileName.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Application/Application.h"
#include "uia/src/Menus/HMenu.h"
#include "uia/src/Module/CommandLineInfo.h"
#include "uia/src/Shell/FileChooser.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV {

class ControlPanelWindow;

class ControlPanelApp : public UIA::Application
{
public:
    // The program's title and application name, wherever it names itself.
    static constexpr const GP::WChar* kApplicationTitle = u"Velmora Corvid Deck Control Panel";
    // The desktop entry's name (without ".desktop"): window class, Wayland app id, tray id.
    static constexpr const char* kDesktopId = "com.velmora.CorvidDeckPanel";

    enum : int
    {
        kCmdToggleAutoStart = 40000,
        kCmdToggleStartHidden = 40001,
        kCmdVisitProductPage = 40003,
        kCmdVisitKnowledgeBase = 40004,
        kCmdOpenDocumentBase = 40005,
        kCmdShowPanel = 40025,
        kCmdHidePanel = 40026,
        kCmdQuitPanel = 40027,
        kCmdToggleTooltips = 40028,
        kCmdStatusMenuOpening = 40029,
        kCmdSaveSettings = 40040,
        kCmdLoadSettings = 40041,
        kCmdAbout = UIA::makeFourCharCode("abou"),
    };
    // Document commands are 40005 + k below the show command 40025: more documents would
    // take the ids of Show, Hide and Quit.
    static constexpr std::size_t kMaxHelpDocuments = std::size_t(kCmdShowPanel - kCmdOpenDocumentBase);

    static constexpr const char* kProductPageURL = "https://www.velmora.com/products/corvid-deck";
    static constexpr const char* kKnowledgeBaseURL = "https://support.velmora.com/knowledge-base";
    // How long quitting waits for the interface to take back an abandoned startup edit.
    static constexpr std::chrono::milliseconds kRestoreBound{2000};

    struct tCmdLnInfo : UIA::CommandLineInfo
    {
        // A flag "tab=<name>" names the tab to start on; other flags are ignored; plain
        // parameters are refused.
        bool parseParam(const std::uint16_t* param, bool isFlag, bool isLast) override;
        GP::String m_strStartTab;
    };

    ControlPanelApp() = default;
    ~ControlPanelApp() override = default;

    bool onEvent(unsigned int id, UIA::EventData* data) override;
    bool init() override;
    // Safe to call twice (after a failed init and again when the application is destroyed).
    void deInit(bool initSucceeded) override;
    // Another start of the program asked for this one: the window comes back even when it
    // was hidden (close box, the tray's Hide, a hidden start).
    void onFrontRequest() override;

    // The audio-interface client's status callback.
    void onDeviceStatusChanged();
    // The PDF manuals in the "Documentation" folder beside the application.
    void findHelpDocuments();
    // The same for a given folder: its PDF files in name order, at most kMaxHelpDocuments.
    void collectHelpDocuments(const GP::FileName& folder);
    const std::vector<GP::FileName>& getHelpDocuments() const noexcept { return m_helpDocuments; }
    const tCmdLnInfo& getCommandLineInfo() const noexcept { return m_cmdLnInfo; }
    bool isFirstActivationPending() const noexcept { return m_bFirstActivation; }

    // How long a start with the window hidden waits for a tray to show the tray item before
    // it shows the window instead (a tray answers within a few hundred milliseconds).
    static constexpr unsigned int kTrayWaitPeriodMs = 100;
    static constexpr unsigned int kTrayWaitMs = 3000;
    // How long a notice stays in the info bar: 12 s in ticks of 40 ms.
    static constexpr unsigned int kNoticeTicks = 300;

private:
    // The main window while it exists; null once destroyed.
    ControlPanelWindow* mainWindow() const;
    bool onCommand(int commandId);
    // Save Settings / Load Settings: made with the first use, on the main window's panel.
    DRV::GUI::SettingsFileCommands* settingsFileCommands();
    // One tick of the wait for a tray after a hidden start.
    void onTrayWaitTick();
    // A problem outside the interface, in the info bar for a while (and on stderr by the
    // caller or the part that failed).
    void showNotice(const GP::String& text);
    void showStyleSheetProblems();
    void openLink(const char* url);
    void showSettingNotSaved(const std::string& why);

    // The main window (it deletes itself when destroyed); null without a display.
    ControlPanelWindow* m_pMainWindow = nullptr;
    // The one audio-interface client and the model of its settings that every view shows.
    std::unique_ptr<DRV::AudioClient::Device> m_pDevice;
    std::unique_ptr<DRV::AudioClient::DeviceSettings> m_pSettings;
    std::vector<GP::FileName> m_helpDocuments;
    // The chooser goes before the commands and the window, so no answer reaches them late.
    std::unique_ptr<UIA::FileChooser> m_pFileChooser;
    std::unique_ptr<DRV::GUI::SettingsFileCommands> m_pSettingsFileCommands;
    // The bar the application shows; the loop destroys it when the program quits.
    UIA::HMenuBar m_menuBar;
    tCmdLnInfo m_cmdLnInfo;
    bool m_bFirstActivation = true;
    UIA::HEventTimer m_trayWait;
    unsigned int m_trayWaitedMs = 0;
};

} // namespace KV
