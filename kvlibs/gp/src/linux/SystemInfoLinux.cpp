#include "gp/src/Common/SystemInfo.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace KV::GP {

unsigned int SystemInfo::OSImpl::processingUnits() noexcept
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned int>(n) : 1u;
}

bool SystemInfo::OSImpl::osVersion(unsigned int& major, unsigned int& minor)
{
    // The distribution's release ("12", "22.04") is what a user knows the system by; the
    // kernel release stands in where there is no os-release file or no version in it.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.starts_with("VERSION_ID="))
                continue;
            std::string value = line.substr(11);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            if (parseVersion(value, major, minor))
                return true;
        }
    }
    utsname names{};
    return uname(&names) == 0 && parseVersion(names.release, major, minor);
}

std::string SystemInfo::OSImpl::localeIdentifier()
{
    // The same precedence the C library applies to the message catalogue.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    return current != nullptr ? current : "";
}

std::string SystemInfo::OSImpl::computerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace KV::GP
