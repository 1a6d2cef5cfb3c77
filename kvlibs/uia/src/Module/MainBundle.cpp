/*
 * Holds one function-local bundle. get looks up the folder while it is still empty, so a failed
 * lookup is retried on the next call. Each call copies the current version text, so a later
 * setShortVersion shows up on the next get.
 */
#include "uia/src/Module/MainBundle.h"

#include "gp/src/Files/FileManager.h"

namespace KV::UIA {

namespace {
MainBundle& instance()
{
    static MainBundle s_bundle;
    return s_bundle;
}
std::string& versionText()
{
    static std::string s_version;
    return s_version;
}
} // namespace

const MainBundle* MainBundle::get()
{
    MainBundle& b = instance();
    if (b.m_folder.isEmpty())
        GP::FileManager::getBundleDir(b.m_folder);
    b.m_shortVersion = versionText();
    return &b;
}

void MainBundle::setShortVersion(const char* version)
{
    versionText() = version != nullptr ? version : "";
}

} // namespace KV::UIA
