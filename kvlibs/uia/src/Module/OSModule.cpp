#include "uia/src/Module/OSModule.h"

#include "gp/src/Common/Init_GP.h"
#include "gp/src/Files/FileTypeManager.h"

#include <cstdlib>
#include <string_view>

namespace KV::UIA {

OSModule::~OSModule()
{
    detachFromOS();
}

bool OSModule::initRegistry() const
{
    return false;
}

std::string OSModule::getLocale(bool useRegistry)
{
    if (!useRegistry)
        return {};
    return getLocaleInRegistry();
}

std::string OSModule::getLocaleInRegistry()
{
    // The user's language list on Linux: LANGUAGE (a colon-separated preference list),
    // then the locale variables in the order the C library consults them.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == 0)
            continue;
        std::string_view v(value);
        v = v.substr(0, v.find(':'));
        v = v.substr(0, v.find('.'));
        v = v.substr(0, v.find('@'));
        if (v.empty() || v == "C" || v == "POSIX")
            continue;
        return std::string(v);
    }
    return {};
}

void OSModule::onCreateMainModule(DETAIL::OSHandle osHandle)
{
    m_hOSInst = osHandle;
    m_bAttached = true;
    m_moduleFileName = osHandle != nullptr ? osHandle->folder() : GP::FileName();
    // The language is chosen here, before anything looks a text up: a text domain loads its
    // catalogue once, at its first use. Without a registry the locale is empty and the
    // user's own language list decides (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), read from the
    // environment and not from the C library, so German is spoken even where no German
    // locale is installed and the C library fell back to "C".
    const std::string locale = getLocale(initRegistry());
    GP::Lib::initLocale(m_moduleFileName.isEmpty() ? std::string() : m_moduleFileName.getSystemPath(),
                        locale.empty() ? nullptr : locale.c_str());
    if (!m_bFileTypesStarted)
        m_bFileTypesStarted = GP::FileTypeManager::init();
}

void OSModule::detachFromOS()
{
    m_hOSInst = nullptr;
    m_bAttached = false;
    m_moduleFileName.clear();
    if (m_bFileTypesStarted) {
        m_bFileTypesStarted = false;
        GP::FileTypeManager::deInit();
    }
}

bool OSModule::getVersionInfo(std::string& out) const
{
    if (m_hOSInst != nullptr && !m_hOSInst->shortVersion().empty()) {
        const std::string& v = m_hOSInst->shortVersion();
        out = v.substr(0, v.find(','));
        return true;
    }
    out += "?.??.???";
    return false;
}

} // namespace KV::UIA
