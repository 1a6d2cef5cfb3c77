#include "app/StartupManager.h"

#include "app/ControlPanelApp.h"

#include "gp/src/Files/PlatformFiles.h"
#include "gp/src/Registry/Registry2.h"
#include "gp/src/Strings/String.h"
#include "uia/src/Application/LifecycleLog.h"

#include <cstdio>
#include <utility>

namespace KV {

namespace {

std::unique_ptr<StartupManager> s_instance;

// The two switches in the program's own domain of the preference store, as integers 1/0.
class RegistryDomain final : public StartupManager::PreferenceDomain
{
public:
    RegistryDomain()
    {
        // The key stays on our domain even when the folder cannot be written: the values on
        // disk are still read, and a toggle that cannot be stored says so instead of being
        // dropped without a word.
        m_key.open(GP::String(GP::kApplicationPreferenceDomain), GP::Registry2::kRegRead | GP::Registry2::kRegWrite |
                                                                     GP::Registry2::kRegCreate |
                                                                     GP::Registry2::kRegCurrentUser);
    }
    bool isOpen() const { return m_key.isOpen(); }

    std::optional<bool> readBool(const char* key) const override
    {
        bool value = false;
        if (!m_key.getValueBool(key, value))
            return std::nullopt;
        return value;
    }
    bool writeBool(const char* key, bool value) override { return m_key.setValueBool(key, value); }
    bool flush() override
    {
        // The store has every write on the disk before it reports success.
        m_key.flush();
        return true;
    }
    // The store names the file and the reason of every write it could not make.
    bool reportsFailures() const noexcept override { return true; }

private:
    GP::Registry2::tKey m_key;
};

std::unique_ptr<StartupManager::PreferenceDomain> openPreferenceDomain()
{
    // Before the foundation library starts there is no store to open.
    if (!GP::Registry2::isInitialized())
        return nullptr;
    auto domain = std::make_unique<RegistryDomain>();
    if (!domain->isOpen())
        return nullptr;
    return domain;
}

} // namespace

StartupManager& StartupManager::get()
{
    if (!s_instance)
        s_instance = std::make_unique<StartupManager>(openPreferenceDomain(), GP::PlatformFiles::getExecutablePath());
    return *s_instance;
}

void StartupManager::shutDown()
{
    s_instance.reset();
}

StartupManager::StartupManager(std::unique_ptr<PreferenceDomain> domain, std::string programPath)
    : m_domain(std::move(domain)),
      m_autostart(kApplicationId, std::move(programPath), GP::String(ControlPanelApp::kApplicationTitle).toUTF8())
{}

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
    if (m_domain->reportsFailures())
        return false;
    const std::string line = std::string(UIA::LifecycleLog::programName()) + ": cannot store the preference \"" + key +
                             "\" in " + kApplicationId + "\n";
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
