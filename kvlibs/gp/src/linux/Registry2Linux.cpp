// Preference domains as GLib key files. One file per domain and scope, group "Preferences",
// one "name=decimal" line per value. Names are percent-encoded outside [A-Za-z0-9_.-], so
// any text a caller uses as a name (quotes, "$", newlines, "=") is stored as plain text and
// can never break the file's syntax. The file is read anew for every operation: other
// programs and other keys see one truth, the file on the disk.

#include "gp/src/Registry/Registry2KeyImpl.h"

#include "gp/src/Files/PlatformFiles.h"
#include "gp/src/Registry/Registry2.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <glib.h>
#include <glib/gstdio.h>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace KV::GP::DETAIL {

namespace {

constexpr const char* kGroup = "Preferences";

// Serialises the read-modify-write of every file in this process.
std::recursive_mutex& storeLock()
{
    static std::recursive_mutex s_lock;
    return s_lock;
}

struct KeyFileDeleter
{
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct ErrorDeleter
{
    void operator()(GError* error) const { g_error_free(error); }
};

enum eScope
{
    kScopeUser,
    kScopeAllUsers,
};

std::string userFolder()
{
    std::string folder = PlatformFiles::getAbsolutePathFromEnvironment("XDG_CONFIG_HOME");
    if (!folder.empty())
        return folder;
    const std::string home = PlatformFiles::getHomeFolder();
    return home.empty() ? std::string() : (home == "/" ? std::string() : home) + "/.config";
}

// The first absolute folder of $XDG_CONFIG_DIRS, which is where the machine's settings live.
std::string allUsersFolder()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs != nullptr ? dirs : "";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty() && entry.front() == '/')
            return std::string(entry);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return "/etc/xdg";
}

std::string scopeFolder(eScope scope)
{
    return scope == kScopeUser ? userFolder() : allUsersFolder();
}

std::string domainFile(eScope scope, const std::string& domain)
{
    const std::string folder = scopeFolder(scope);
    return folder.empty() ? std::string() : folder + "/" + domain + ".conf";
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string encodeName(const std::string& name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Only a whole decimal number in 64 bits counts as an integer; like the number types of the
// store it was designed for, a wider value keeps its low 32 bits. "true", texts and lists are
// other types and read as missing.
std::optional<int> parseInteger(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    const char* end = text + std::strlen(text);
    long long value = 0;
    const auto [next, error] = std::from_chars(text, end, value);
    if (error != std::errc() || next != end || next == text)
        return std::nullopt;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
}

enum eLoad
{
    kLoadMissing,
    kLoaded,
    kLoadUnreadable, // exists but cannot be read: never overwritten blindly
    kLoadCorrupt,    // read, but not a key file: reads as empty, replaced by the next write
};

eLoad loadFile(const std::string& path, KeyFilePtr& file, std::string* why = nullptr)
{
    file.reset(g_key_file_new());
    GError* raw = nullptr;
    if (g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &raw))
        return kLoaded;
    const std::unique_ptr<GError, ErrorDeleter> error(raw);
    file.reset(g_key_file_new());
    if (why != nullptr)
        *why = error->message;
    if (error->domain == G_FILE_ERROR)
        // A folder on the way that is not one means the file is not there either; making
        // the folder then fails and says why.
        return error->code == G_FILE_ERROR_NOENT || error->code == G_FILE_ERROR_NOTDIR ? kLoadMissing : kLoadUnreadable;
    return kLoadCorrupt;
}

std::optional<int> readValue(eScope scope, const std::string& domain, const std::string& name)
{
    const std::string path = domainFile(scope, domain);
    if (path.empty())
        return std::nullopt;
    KeyFilePtr file;
    if (loadFile(path, file) != kLoaded)
        return std::nullopt;
    char* text = g_key_file_get_value(file.get(), kGroup, encodeName(name).c_str(), nullptr);
    const std::optional<int> value = parseInteger(text);
    g_free(text);
    return value;
}

} // namespace
} // namespace KV::GP::DETAIL

namespace KV::GP {
namespace {
thread_local std::string t_lastWriteError;
}

std::string Registry2::lastWriteError()
{
    return t_lastWriteError;
}
} // namespace KV::GP

namespace KV::GP::DETAIL {
namespace {

// One line on stderr, kept for the caller to show where the user looks.
void writeFailed(std::string line)
{
    std::fprintf(stderr, "preferences: %s\n", line.c_str());
    t_lastWriteError = std::move(line);
}

// Sets (value given) or removes (none) one name, and writes the file atomically and durably:
// a temporary file in the same folder, synced, renamed over the old one, the folder synced.
bool writeValue(eScope scope, const std::string& domain, const std::string& name, std::optional<int> value)
{
    std::lock_guard<std::recursive_mutex> guard(storeLock());
    t_lastWriteError.clear();
    const std::string folder = scopeFolder(scope);
    if (folder.empty()) {
        writeFailed("no configuration folder for " + domain + " (no home folder)");
        return false;
    }
    const std::string path = folder + "/" + domain + ".conf";
    KeyFilePtr file;
    std::string why;
    switch (loadFile(path, file, &why)) {
    case kLoadUnreadable:
        // A file we may not read is not ours to replace: its other settings would be lost.
        writeFailed("cannot save " + path + ": the file exists but cannot be read (" + why +
                    "), so it is left as it is");
        return false;
    case kLoadCorrupt:
        if (!value)
            return true; // nothing readable to remove
        std::fprintf(stderr, "preferences: %s is not a valid settings file; it is replaced\n", path.c_str());
        break;
    case kLoadMissing:
        if (!value)
            return true;
        break;
    case kLoaded:
        break;
    }

    const std::string key = encodeName(name);
    if (value) {
        g_key_file_set_int64(file.get(), kGroup, key.c_str(), *value);
    } else if (!g_key_file_remove_key(file.get(), kGroup, key.c_str(), nullptr)) {
        return true; // was not there
    }

    // The user's folder may not exist yet on a fresh account; the machine's is never made.
    if (scope == kScopeUser && g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        writeFailed("cannot save " + path + ": cannot create " + folder + " (" + std::strerror(errno) + ")");
        return false;
    }
    gsize length = 0;
    char* data = g_key_file_to_data(file.get(), &length, nullptr);
    std::string writeError;
    const bool written = PlatformFiles::writeFileDurably(path, std::string_view(data, length),
                                                         scope == kScopeUser ? 0600 : 0644, writeError);
    g_free(data);
    if (!written)
        writeFailed("cannot save " + path + ": " + writeError);
    return written;
}

bool canAccess(const std::string& path, int how)
{
    return !path.empty() && ::access(path.c_str(), how) == 0;
}

eScope readScope(unsigned int mode)
{
    return (mode & Registry2::kRegCurrentUser) != 0 ? kScopeUser : kScopeAllUsers;
}

// Writes in an all-users or administrator mode go to the machine's file, with the rights the
// process has; nothing ever asks for more.
eScope writeScope(unsigned int mode)
{
    return (mode & (Registry2::kRegAllUsers | Registry2::kRegAdmin)) != 0 ? kScopeAllUsers : kScopeUser;
}

bool hasWriteOrCreate(unsigned int mode)
{
    return (mode & (Registry2::kRegWrite | Registry2::kRegCreate)) != 0;
}

// Whether the file (or, when it may be created, its folder) allows what the mode asks.
bool scopeUsable(eScope scope, const std::string& domain, unsigned int mode)
{
    const int how = hasWriteOrCreate(mode) ? W_OK : R_OK;
    if ((mode & Registry2::kRegCreate) == 0)
        return canAccess(domainFile(scope, domain), how);
    const std::string file = domainFile(scope, domain);
    if (canAccess(file, F_OK))
        return canAccess(file, how);
    return canAccess(scopeFolder(scope), how | X_OK);
}

} // namespace

bool Registry2KeyImpl::open(const String& domain, unsigned int mode)
{
    close();
    const std::string platformDomain = domain.toUTF8();
    if (!isPlainFileName(platformDomain))
        return false;

    // A fresh account may have no configuration folder yet: a key that may create its file
    // makes the folder, as the first write would.
    if ((mode & Registry2::kRegCurrentUser) != 0 && (mode & Registry2::kRegCreate) != 0) {
        const std::string folder = userFolder();
        if (!folder.empty())
            g_mkdir_with_parents(folder.c_str(), 0700);
    }

    bool result = true;
    if ((mode & Registry2::kRegCurrentUser) != 0 && (mode & Registry2::kRegCreate) == 0 &&
        !canAccess(domainFile(kScopeUser, platformDomain), R_OK))
        result = false;
    if ((mode & Registry2::kRegAllUsers) != 0 && (mode & Registry2::kRegCreate) == 0 &&
        !canAccess(domainFile(kScopeAllUsers, platformDomain), R_OK))
        result = false;
    if (!result)
        return false;

    m_domain = domain;
    m_platformDomain = platformDomain;
    m_uMode = mode;
    m_bOpen = true;
    if ((mode & Registry2::kRegCurrentUser) != 0 &&
        (mode & (Registry2::kRegRead | Registry2::kRegFallback)) == (Registry2::kRegRead | Registry2::kRegFallback))
        m_uFallbackScope = Registry2::kRegAllUsers;

    if ((mode & Registry2::kRegAdmin) != 0) {
        if (!hasWriteOrCreate(mode))
            return canAccess(domainFile(kScopeAllUsers, platformDomain), R_OK);
        return scopeUsable(kScopeAllUsers, platformDomain, mode | Registry2::kRegCreate);
    }
    if ((mode & (Registry2::kRegFallback | Registry2::kRegFallbackStrict)) != 0)
        return canAccess(domainFile(kScopeAllUsers, platformDomain), R_OK) ||
               canAccess(domainFile(kScopeUser, platformDomain), R_OK);
    return scopeUsable((mode & Registry2::kRegCurrentUser) != 0 ? kScopeUser : kScopeAllUsers, platformDomain, mode);
}

void Registry2KeyImpl::close()
{
    // Every write is on the disk when it returns, so closing has nothing left to save.
    m_domain = String();
    m_platformDomain.clear();
    m_uMode = 0;
    m_uFallbackScope = 0;
    m_bOpen = false;
}

bool Registry2KeyImpl::getValue(const String& key, int& value) const
{
    if (m_platformDomain.empty() || key.empty())
        return false;
    const std::string name = key.toUTF8();
    std::optional<int> found = readValue(readScope(m_uMode), m_platformDomain, name);
    if (!found &&
        (m_uMode & (Registry2::kRegRead | Registry2::kRegFallback)) ==
            (Registry2::kRegRead | Registry2::kRegFallback) &&
        m_uFallbackScope != 0)
        found = readValue(kScopeAllUsers, m_platformDomain, name);
    if (!found)
        return false;
    value = *found;
    return true;
}

bool Registry2KeyImpl::setValue(const String& key, int value) const
{
    if (m_platformDomain.empty() || key.empty())
        return false;
    const std::string name = key.toUTF8();
    std::lock_guard<std::recursive_mutex> guard(storeLock());
    const eScope scope = writeScope(m_uMode);
    if (readValue(scope, m_platformDomain, name) == value)
        return true;
    return writeValue(scope, m_platformDomain, name, value);
}

bool Registry2KeyImpl::removeValue(const String& key) const
{
    if (m_platformDomain.empty() || key.empty())
        return false;
    return writeValue(writeScope(m_uMode), m_platformDomain, key.toUTF8(), std::nullopt);
}

void Registry2KeyImpl::flush() const
{
    // Nothing is held back: every write was durable when it returned.
}

} // namespace KV::GP::DETAIL
