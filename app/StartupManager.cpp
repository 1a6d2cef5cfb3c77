#include "app/StartupManager.h"

#include "app/ControlPanelApp.h"

#include "gp/src/Files/PlatformFiles.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Application/LifecycleLog.h"

#include <cstdio>
#include <utility>

namespace KV {

namespace {

std::unique_ptr<StartupManager> s_instance;

// No preference store is built into the program yet: without a domain both switches read
// their defaults and the setters keep nothing.
std::unique_ptr<StartupManager::PreferenceDomain> openPreferenceDomain()
{
    return nullptr;
}

} // namespace

StartupManager& StartupManager::get()
{
    if (!s_instance)
        s_instance = std::make_unique<StartupManager>(openPreferenceDomain(),
                                                      GP::DETAIL::PlatformFiles::getExecutablePath());
    return *s_instance;
}

void StartupManager::shutDown()
{
    s_instance.reset();
}

StartupManager::StartupManager(std::unique_ptr<PreferenceDomain> domain, std::string programPath)
    : m_domain(std::move(domain)),
      m_autostart(kApplicationId, std::move(programPath), GP::String(ControlPanelApp::kApplicationTitle).toUTF8())
{
}

StartupManager::~StartupManager()
{
    // Whatever a failed flush of a setter left unwritten gets one more chance before the
    // domain closes.
    if (m_domain)
        m_domain->flush();
}

bool StartupManager::getStartMinimized() const
{
    return m_domain && m_domain->readBool(kKeyStartMinimized).value_or(false);
}

bool StartupManager::getShowTooltips() const
{
    return !m_domain || m_domain->readBool(kKeyShowTooltips).value_or(true);
}

bool StartupManager::setStartMinimized(bool on)
{
    return storeBool(kKeyStartMinimized, on);
}

bool StartupManager::setShowTooltips(bool on)
{
    return storeBool(kKeyShowTooltips, on);
}

bool StartupManager::storeBool(const char* key, bool value)
{
    if (!m_domain)
        return false;
    if (m_domain->writeBool(key, value) && m_domain->flush())
        return true;
    const std::string line = std::string(UIA::LifecycleLog::programName()) + ": cannot store the preference \""
                             + key + "\" in " + kApplicationId + "\n";
    std::fputs(line.c_str(), stderr);
    return false;
}

bool StartupManager::getAutostart() const
{
    return m_autostart.isEnabled();
}

bool StartupManager::setAutostart(bool enable)
{
    return m_autostart.setEnabled(enable);
}

} // namespace KV
