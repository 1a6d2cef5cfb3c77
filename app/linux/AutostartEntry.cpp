// Login start on Linux: an XDG Autostart desktop entry named after the application id. The
// user's entry in $XDG_CONFIG_HOME/autostart/ overrides an entry of the same name in the
// system's folders ($XDG_CONFIG_DIRS, by default /etc/xdg), and "Hidden=true" makes the
// session treat an entry as absent: that is how a user turns off an entry the system
// installed, since the system's file is not ours to delete.

#include "app/AutostartEntry.h"

#include "gp/src/Files/PlatformFiles.h"
#include "uia/src/Application/LifecycleLog.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace KV {

namespace {

using Files = GP::PlatformFiles;

struct KeyFileFree
{
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

// What the session would make of one entry file.
enum class eEntryState
{
    kMissing, // no such file: the next folder in line decides
    kBroken,  // there, but not an entry the session can start
    kOff,     // Hidden=true, or switched off in GNOME's way
    kOn,
};

struct tEntry
{
    eEntryState state = eEntryState::kMissing;
    std::string program; // the first word of Exec, unquoted; set for kOn and kOff
};

std::string s_lastError;

void report(std::string_view what, std::string_view detail)
{
    s_lastError = std::string(what) + ": " + std::string(detail);
    // One write per message keeps it one line even beside other processes' output.
    const std::string line =
        std::string(UIA::LifecycleLog::programName()) + ": " + std::string(what) + ": " + std::string(detail) + "\n";
    std::fputs(line.c_str(), stderr);
}

std::string userAutostartFolder()
{
    std::string config = Files::getAbsolutePathFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::string home = Files::getHomeFolder();
        if (home.empty())
            return {};
        config = (home == "/" ? std::string() : home) + "/.config";
    }
    return config + "/autostart";
}

std::vector<std::string> systemAutostartFolders()
{
    std::vector<std::string> folders;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs == nullptr || *dirs == 0)
        dirs = "/etc/xdg";
    // Relative entries are not valid base directories; the session skips them too.
    for (std::string_view rest(dirs); !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && dir.front() == '/')
            folders.push_back(std::string(dir) + "/autostart");
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

// One argument of Exec as the Desktop Entry rules want it: an argument holding a reserved
// character goes in double quotes, where '"', '`', '$' and '\' are escaped; '%' starts a
// field code everywhere, so a literal one is doubled.
std::string quoteExecArgument(std::string_view argument)
{
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoted = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quoted)
        out += '"';
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (quoted)
        out += '"';
    return out;
}

// The program an Exec value starts, or false when the value does not parse. Quoting follows
// the shell's rules, which is how the session reads it; "%%" then stands for '%'.
bool execProgram(const char* exec, std::string& program)
{
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(exec, &argc, &argv, nullptr))
        return false;
    const std::string_view first(argv[0]);
    program.clear();
    for (std::size_t i = 0; i < first.size(); ++i) {
        program += first[i];
        if (first[i] == '%' && i + 1 < first.size() && first[i + 1] == '%')
            ++i;
    }
    g_strfreev(argv);
    return true;
}

// A boolean key, or `fallback` when it is missing or not a boolean.
bool booleanKey(GKeyFile* file, const char* key, bool fallback)
{
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return fallback;
    }
    return value != FALSE;
}

tEntry readEntry(const std::string& path)
{
    tEntry entry;
    KeyFilePtr file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error)) {
        const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT) ||
                             g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOTDIR);
        g_error_free(error);
        entry.state = missing ? eEntryState::kMissing : eEntryState::kBroken;
        return entry;
    }
    entry.state = eEntryState::kBroken;
    gchar* type = g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr);
    const bool application = type != nullptr && std::strcmp(type, G_KEY_FILE_DESKTOP_TYPE_APPLICATION) == 0;
    g_free(type);
    gchar* exec = g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    const bool parsed = exec != nullptr && execProgram(exec, entry.program);
    g_free(exec);
    if (!application || !parsed)
        return entry;
    // GNOME's session honours its own switch beside the standard Hidden key.
    const bool off = booleanKey(file.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) ||
                     !booleanKey(file.get(), "X-GNOME-Autostart-enabled", true);
    entry.state = off ? eEntryState::kOff : eEntryState::kOn;
    return entry;
}

struct tLocation
{
    std::string userFolder;
    std::string userFile;
    std::vector<std::string> systemFiles;
};

// Read from the environment every time: the session's idea of the folders is what counts.
tLocation locate(const std::string& applicationId)
{
    tLocation location;
    location.userFolder = userAutostartFolder();
    const std::string name = applicationId + ".desktop";
    if (!location.userFolder.empty())
        location.userFile = location.userFolder + "/" + name;
    for (const std::string& folder : systemAutostartFolders())
        location.systemFiles.push_back(folder + "/" + name);
    return location;
}

// The entry the session uses: the user's file when there is one, else the first system one.
tEntry effectiveEntry(const tLocation& location)
{
    if (!location.userFile.empty()) {
        tEntry entry = readEntry(location.userFile);
        if (entry.state != eEntryState::kMissing)
            return entry;
    }
    for (const std::string& file : location.systemFiles) {
        tEntry entry = readEntry(file);
        if (entry.state != eEntryState::kMissing)
            return entry;
    }
    return {};
}

} // namespace

AutostartEntry::AutostartEntry(std::string applicationId, std::string programPath, std::string displayName)
    : m_applicationId(std::move(applicationId)), m_programPath(std::move(programPath)),
      m_displayName(std::move(displayName))
{}

bool AutostartEntry::isEnabled() const
{
    const tEntry entry = effectiveEntry(locate(m_applicationId));
    return entry.state == eEntryState::kOn && !m_programPath.empty() && entry.program == m_programPath;
}

bool AutostartEntry::setEnabled(bool enable) const
{
    static constexpr std::string_view kCannot = "cannot change the start at login";
    const tLocation location = locate(m_applicationId);
    const tEntry current = effectiveEntry(location);
    if (enable && current.state == eEntryState::kOn && current.program == m_programPath)
        return true;
    if (!enable && current.state != eEntryState::kOn)
        return true;
    if (location.userFile.empty()) {
        report(kCannot, "neither XDG_CONFIG_HOME nor HOME names a folder");
        return false;
    }

    bool hide = false;
    if (!enable) {
        for (const std::string& file : location.systemFiles)
            hide = hide || Files::getItemKind(file) != Files::kItemMissing;
        if (!hide) {
            if (::unlink(location.userFile.c_str()) != 0 && errno != ENOENT) {
                report(kCannot, location.userFile + ": " + std::strerror(errno));
                return false;
            }
            return true;
        }
    }

    // A desktop entry is UTF-8 text; a path that is not cannot be written into one.
    if (m_programPath.empty() || m_programPath.front() != '/' ||
        !g_utf8_validate(m_programPath.data(), gssize(m_programPath.size()), nullptr)) {
        report(kCannot, "the program's own path is unknown or not valid text");
        return false;
    }
    if (g_mkdir_with_parents(location.userFolder.c_str(), 0700) != 0) {
        report(kCannot, location.userFolder + ": " + std::strerror(errno));
        return false;
    }
    KeyFilePtr file(g_key_file_new());
    GKeyFile* f = file.get();
    g_key_file_set_string(f, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(f, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, m_displayName.c_str());
    // The key file escapes what the quoting leaves (a backslash, a newline) on top of it.
    g_key_file_set_string(f, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC,
                          quoteExecArgument(m_programPath).c_str());
    g_key_file_set_string(f, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, m_applicationId.c_str());
    g_key_file_set_boolean(f, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    if (hide)
        g_key_file_set_boolean(f, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, TRUE);
    gsize length = 0;
    gchar* text = g_key_file_to_data(f, &length, nullptr);
    GError* error = nullptr;
    // Written beside the target and renamed over it, so a crash leaves the old entry or the
    // new one, never half of one.
    const bool written = g_file_set_contents_full(
        location.userFile.c_str(), text, gssize(length),
        GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0644, &error);
    g_free(text);
    if (!written) {
        report(kCannot, error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

std::string AutostartEntry::lastError()
{
    return s_lastError;
}

} // namespace KV
