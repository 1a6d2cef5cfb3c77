#pragma once
// File > "Save Settings..." and "Load Settings...": a settings file (*.corvid) holds the
// configuration of the page shown. Saving writes only what the interface confirmed; loading
// checks the whole file first and then asks the model for the values: at once on the
// Current page, as an unlocked startup edit on the Startup page (SAVE stores it, CANCEL takes
// it back). Outcomes and errors go to the panel's info bar.

#include "drv/gui/ControlPanel.h"

#include "uia/src/Shell/FileChooser.h"

#include <string>

namespace KV::DRV::GUI {

class SettingsFileCommands
{
public:
    // Both must outlive this object; destroy the chooser first if it may still be open.
    SettingsFileCommands(ControlPanel& panel, UIA::FileChooser& chooser) : m_panel(panel), m_chooser(chooser) {}

    // The window the dialogs belong to (WindowBase::getOSHandle()).
    void setParentWindow(void* osHandle) noexcept { m_pParent = osHandle; }

    // Open the chooser; the answer acts later. False when a dialog is open already.
    bool save();
    bool load();

    // What a chosen file does.
    void saveTo(const std::string& path);
    void loadFrom(const std::string& path);

private:
    AudioClient::eSetting shownConfiguration() const;
    void say(InfoBar::eState state, InfoBar::eMessageID message, const std::string& detail);

    void remember(const std::string& path);
    bool choose(UIA::FileChooser::eAction action, const char* title, const char* acceptLabel,
                void (SettingsFileCommands::*then)(const std::string&));

    ControlPanel& m_panel;
    UIA::FileChooser& m_chooser;
    void* m_pParent = nullptr;
    // Where the last chosen file was: the next dialog starts there.
    std::string m_strFolder;
};

} // namespace KV::DRV::GUI
