#pragma once
// The program's main bundle: the application folder that holds the executable, with the
// version the build stamped on it. Its address is the module's platform handle.

#include "gp/src/Files/FileName.h"

#include <string>

namespace KV::UIA {

class MainBundle
{
public:
    // The one main bundle of the process; its folder is found from the executable.
    static const MainBundle* get();
    // The version text the build gives the program ("0.1.0"); set once by the entry point.
    static void setShortVersion(const char* version);

    const GP::FileName& folder() const noexcept { return m_folder; }
    const std::string& shortVersion() const noexcept { return m_shortVersion; }

private:
    GP::FileName m_folder;
    std::string m_shortVersion;
};

using OSHandle = const MainBundle*;

} // namespace KV::UIA
