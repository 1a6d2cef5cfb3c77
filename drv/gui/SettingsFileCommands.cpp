#include "drv/gui/SettingsFileCommands.h"

#include "drv/audioclient/SettingsFile.h"
#include "gp/src/Translation/GetTextDomain.h"

#include <array>
#include <optional>

namespace KV::DRV::GUI {

namespace {

using AudioClient::DeviceSettings;
using AudioClient::eSettingKind;
using AudioClient::SettingsFile;

// The last part of a path, which is what the user chose; the folder only makes the bar's line
// longer.
std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The reader's and writer's messages start with the path they were given.
std::string withBaseName(const std::string& message, const std::string& path)
{
    if (message.compare(0, path.size(), path) == 0)
        return baseName(path) + message.substr(path.size());
    return message;
}

// File names are bytes: what is not UTF-8 is shown as '?', so the rest of the message stays.
GP::String displayText(const std::string& text)
{
    GP::String decoded = GP::StringUTF8(GP::CharSequence<char>(text.data(), text.size()));
    if (!decoded.empty() || text.empty())
        return decoded;
    GP::String fallback;
    for (const char c : text)
        fallback.appendChar(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return fallback;
}

std::optional<AudioClient::tConfigurationValues> confirmedValues(const DeviceSettings& settings,
                                                                 AudioClient::eSetting configuration)
{
    AudioClient::tConfigurationValues values;
    for (auto& c : values.channels) {
        const auto* mode = settings.element(configuration, c.channel, eSettingKind::eInputMode);
        const auto* thru = settings.element(configuration, c.channel, eSettingKind::eDirectThru);
        if (mode == nullptr || thru == nullptr || !mode->isKnown() || !thru->isKnown())
            return std::nullopt;
        c.inputMode = static_cast<AudioClient::eInputMode>(mode->value());
        c.directThru = thru->value() != 0;
    }
    return values;
}

} // namespace

AudioClient::eSetting SettingsFileCommands::shownConfiguration() const
{
    return m_panel.getChannelSetupTab()->getPage() == ChannelSetupTab::ePageStartup ? AudioClient::eSettingStartup
                                                                                    : AudioClient::eSettingCurrent;
}

void SettingsFileCommands::say(InfoBar::eState state, InfoBar::eMessageID message, const std::string& detail)
{
    // During a startup edit the bar keeps SAVE and CANCEL within reach.
    if (m_panel.getChannelSetupTab()->isEditingStartup())
        state = InfoBar::eStateUnlocked;
    m_panel.setInfoBar(state, message, true, displayText(detail));
}

bool SettingsFileCommands::choose(UIA::FileChooser::eAction action, const char* title, const char* acceptLabel,
                                  void (SettingsFileCommands::*then)(const std::string&))
{
    UIA::FileChooser::tRequest request;
    request.action = action;
    request.title = GP::appText(title);
    request.acceptLabel = GP::appText(acceptLabel);
    request.filterName = GP::appText("Corvid Deck settings (*.corvid)");
    request.extension = SettingsFile::kExtension;
    if (action == UIA::FileChooser::eAction::eSave)
        request.suggestedName = GP::StringUTF8(GP::CharSequence<char>(
            shownConfiguration() == AudioClient::eSettingStartup ? "Startup.corvid" : "Settings.corvid"));
    request.folder = m_strFolder;
    request.parentOSHandle = m_pParent;
    return m_chooser.choose(request, [this, then](std::optional<std::string> path) {
        if (path) {
            remember(*path);
            (this->*then)(*path);
        }
    });
}

bool SettingsFileCommands::save()
{
    return choose(UIA::FileChooser::eAction::eSave, GP::markText("Save Settings"), GP::markText("_Save"),
                  &SettingsFileCommands::saveTo);
}

bool SettingsFileCommands::load()
{
    return choose(UIA::FileChooser::eAction::eOpen, GP::markText("Load Settings"), GP::markText("_Open"),
                  &SettingsFileCommands::loadFrom);
}

void SettingsFileCommands::remember(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos)
        m_strFolder = slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SettingsFileCommands::saveTo(const std::string& path)
{
    DeviceSettings* settings = m_panel.getSettings();
    // The page may have changed while the dialog was open: the file gets what is shown now.
    const std::optional<AudioClient::tConfigurationValues> values =
        settings != nullptr && settings->isPresent() ? confirmedValues(*settings, shownConfiguration()) : std::nullopt;
    if (!values) {
        say(InfoBar::eStateError, InfoBar::eMsgSettingsUnknown, {});
        return;
    }
    std::string error;
    if (!SettingsFile::save(path, *values, error)) {
        say(InfoBar::eStateError, InfoBar::eMsgSettingsWriteFailed, withBaseName(error, path));
        return;
    }
    say(InfoBar::eStateOk, InfoBar::eMsgSettingsSaved, baseName(path));
}

void SettingsFileCommands::loadFrom(const std::string& path)
{
    // The whole file is checked before anything reaches the interface.
    std::string error;
    const std::optional<AudioClient::tConfigurationValues> values = SettingsFile::load(path, error);
    if (!values) {
        say(InfoBar::eStateError, InfoBar::eMsgSettingsRefused, withBaseName(error, path));
        return;
    }
    DeviceSettings* settings = m_panel.getSettings();
    ChannelSetupTab& tab = *m_panel.getChannelSetupTab();
    // Without an interface the bar says so already, and that message stays until it is back.
    if (settings == nullptr || !settings->isPresent())
        return;
    // While a store runs, new values would race it into the flash. The file was chosen, so
    // the bar says it was not used rather than leave the user guessing.
    if (settings->isStoring()) {
        say(InfoBar::eStateError, InfoBar::eMsgSettingsNotLoaded, baseName(path));
        return;
    }
    const AudioClient::eSetting configuration = shownConfiguration();
    const bool startup = configuration == AudioClient::eSettingStartup;
    if (startup && tab.isLocked())
        tab.onLock(); // begins the edit: CANCEL writes back what the file changes
    for (const auto& c : values->channels) {
        settings->setInputMode(configuration, c.channel, c.inputMode);
        settings->setDirectThru(configuration, c.channel, c.directThru);
    }
    say(InfoBar::eStateOk, startup ? InfoBar::eMsgSettingsLoadedStartup : InfoBar::eMsgSettingsLoaded, baseName(path));
}

} // namespace KV::DRV::GUI
