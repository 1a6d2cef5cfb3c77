// Instances of this program from /proc: only the current user's processes, recognised by
// the executable the kernel names for them, never by a name in a process listing.

#include "uia/src/Shell/InstanceFinder.h"

#include "gp/src/Files/PlatformFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KV::UIA::DETAIL {

namespace {

std::string readLink(const std::string& path)
{
    std::string buffer(512, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (std::size_t(n) < buffer.size()) {
            buffer.resize(std::size_t(n));
            break;
        }
        if (buffer.size() >= 65536)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    // An executable replaced on disk (a rebuild, an upgrade) reads as "<path> (deleted)";
    // the running program is still an instance of ours.
    static constexpr std::string_view kDeleted = " (deleted)";
    if (buffer.size() > kDeleted.size() && buffer.ends_with(kDeleted))
        buffer.resize(buffer.size() - kDeleted.size());
    return buffer;
}

// The /proc files read here are a few kilobytes at most; the bound only stops a runaway read.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

bool readProcFile(pid_t pid, const char* name, std::string& text)
{
    return GP::PlatformFiles::readSmallFile("/proc/" + std::to_string(pid) + "/" + name, kMaxProcFileBytes, text);
}

// Field 22 of /proc/<pid>/stat; the command name in field 2 may hold blanks and
// parentheses, so the fields are counted after its last ')'.
bool readStartTime(pid_t pid, unsigned long long& startTime)
{
    std::string text;
    if (!readProcFile(pid, "stat", text))
        return false;
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after ')'; field 22 is the 20th.
    for (int i = 3; i < 22; ++i)
        if (!(fields >> field))
            return false;
    if (!(fields >> startTime))
        return false;
    return true;
}

// Whether the process catches `sig` (its handler is installed), from /proc/<pid>/status.
bool catchesSignal(pid_t pid, int sig)
{
    std::string text;
    if (!readProcFile(pid, "status", text))
        return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigCgt:", 0) != 0)
            continue;
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (mask >> (sig - 1)) & 1u;
    }
    return false;
}

bool isInstanceOf(pid_t pid, const std::string& executable, uid_t uid)
{
    struct stat st
    {};
    const std::string dir = "/proc/" + std::to_string(pid);
    if (::stat(dir.c_str(), &st) != 0 || st.st_uid != uid)
        return false;
    return readLink(dir + "/exe") == executable;
}

} // namespace

std::string InstanceFinder::selfExecutable()
{
    return readLink("/proc/self/exe");
}

std::vector<InstanceFinder::tInstance> InstanceFinder::findInstances(const std::string& executable, uid_t uid)
{
    std::vector<tInstance> found;
    if (executable.empty())
        return found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return found;
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != 0 || pid <= 0 || pid == self)
            continue;
        if (!isInstanceOf(pid_t(pid), executable, uid))
            continue;
        tInstance instance;
        instance.pid = pid_t(pid);
        if (!readStartTime(instance.pid, instance.startTime))
            continue; // gone meanwhile
        found.push_back(instance);
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end(), [](const tInstance& a, const tInstance& b) {
        return a.startTime != b.startTime ? a.startTime < b.startTime : a.pid < b.pid;
    });
    return found;
}

bool InstanceFinder::findOlderInstanceOfSelf(tInstance& found)
{
    tInstance self;
    self.pid = ::getpid();
    if (!readStartTime(self.pid, self.startTime))
        return false;
    for (const tInstance& other : findInstances(selfExecutable(), ::getuid())) {
        const bool older =
            other.startTime < self.startTime || (other.startTime == self.startTime && other.pid < self.pid);
        if (older) {
            found = other;
            return true;
        }
    }
    return false;
}

bool InstanceFinder::requestFront(const tInstance& instance)
{
    // A pidfd pins the process: once it is verified as ours, the signal cannot reach
    // another process that got the same number meanwhile.
    const int pidfd = int(::syscall(SYS_pidfd_open, instance.pid, 0));
    if (pidfd < 0)
        return false;
    bool sent = false;
    const std::string executable = selfExecutable();
    unsigned long long startTime = 0;
    if (isInstanceOf(instance.pid, executable, ::getuid()) && readStartTime(instance.pid, startTime) &&
        startTime == instance.startTime) {
        // The request is a signal the instance handles on its main loop. An instance that is
        // still starting may not handle it yet, and the default action would end it: wait a
        // little for its handler, and send nothing when it never comes.
        for (int i = 0; i < 200 && !catchesSignal(instance.pid, SIGUSR1); ++i)
            ::usleep(10 * 1000);
        if (catchesSignal(instance.pid, SIGUSR1))
            sent = ::syscall(SYS_pidfd_send_signal, pidfd, SIGUSR1, nullptr, 0) == 0;
    }
    ::close(pidfd);
    return sent;
}

} // namespace KV::UIA::DETAIL
