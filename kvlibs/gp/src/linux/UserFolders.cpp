// The user's folders as the XDG base-directory and user-dirs conventions place them. The
// user-dirs file is meant to be sourced by a shell; we never do that, and accept only the
// two forms its own tool writes: "$HOME/..." and an absolute path, in double quotes.

#include "gp/src/Files/PlatformFiles.h"
#include "gp/src/Strings/String.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace KV::GP {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isValidPathText(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return false;
    return !StringUTF8(CharSequence<char>(path.data(), path.size())).empty();
}

// The quoted value of a user-dirs line, with its escapes removed. An unescaped "$" is
// allowed only as the leading "$HOME"; backquotes and unknown escapes are refused.
bool unquoteValue(std::string_view value, const std::string& home, std::string& path)
{
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.remove_suffix(1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return false;
    value = value.substr(1, value.size() - 2);

    std::string out;
    if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
        if (home.empty())
            return false;
        out = home == "/" ? std::string() : home;
        value.remove_prefix(5);
        if (value.empty())
            out = home;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            if (i + 1 >= value.size())
                return false;
            const char next = value[++i];
            if (next != '"' && next != '\\' && next != '$' && next != '`')
                return false;
            out.push_back(next);
        } else if (c == '"' || c == '$' || c == '`' || c == '\0') {
            return false;
        } else {
            out.push_back(c);
        }
    }
    if (!isValidPathText(out))
        return false;
    path = withoutTrailingSlashes(std::move(out));
    return true;
}

} // namespace

std::string PlatformFiles::getAbsolutePathFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !isValidPathText(value))
        return {};
    return withoutTrailingSlashes(value);
}

std::string PlatformFiles::getHomeFolder()
{
    std::string home = getAbsolutePathFromEnvironment("HOME");
    if (!home.empty())
        return home;

    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? std::size_t(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !isValidPathText(found->pw_dir))
        return {};
    return withoutTrailingSlashes(found->pw_dir);
}

bool PlatformFiles::parseUserDirsEntry(std::string_view text, std::string_view key, const std::string& home,
                                       std::string& path)
{
    bool found = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=')
            continue;
        // A later line overrides an earlier one, as when the file is sourced.
        std::string value;
        if (unquoteValue(line.substr(key.size() + 1), home, value)) {
            path = std::move(value);
            found = true;
        }
    }
    return found;
}

std::string PlatformFiles::getUserFolder(eUserFolder folder)
{
    static constexpr const char* kKeys[] = {"XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR", "XDG_PICTURES_DIR"};
    static constexpr const char* kDefaults[] = {"Documents", "Music", "Pictures"};
    if (folder < kUserDocuments || folder > kUserPictures)
        return {};

    const std::string home = getHomeFolder();
    if (home.empty())
        return {};
    std::string config = getAbsolutePathFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty())
        config = (home == "/" ? std::string() : home) + "/.config";

    std::string text, path;
    if (readSmallFile(config + "/user-dirs.dirs", 64 * 1024, text) &&
        parseUserDirsEntry(text, kKeys[folder], home, path))
        return path;
    return (home == "/" ? std::string() : home) + '/' + kDefaults[folder];
}

} // namespace KV::GP
