/*
 * Turns one configuration into the settings file's text and back, and reads and writes such files
 * on disk. format writes the main group and then one group per channel. parse walks the text line
 * by line: it checks the encoding, notes on which line each group header and key was found so that
 * a repeat can name the first one, and after the last line requires every group and key. load
 * reads a regular file up to just past the size limit, passes the text to parse and turns parse's
 * "line N: why" into "PATH:N: why". save formats the values and writes the text with a durable
 * file write.
 */
#include "drv/audioclient/SettingsFile.h"

#include "gp/src/Files/PlatformFiles.h"
#include "gp/src/Strings/UnicodeConversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV::DRV::AudioClient {

namespace {

constexpr const char* kMainGroup = "Corvid Deck Settings";
constexpr const char* kKeyVersion = "FormatVersion";
constexpr const char* kKeyProduct = "Product";
constexpr const char* kKeyInputMode = "InputMode";
constexpr const char* kKeyDirectThru = "DirectThru";

// Strips only spaces and tabs at both ends. The caller removes a trailing '\r' first, and any
// other whitespace stays part of the key or value.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// load relies on this exact "line N:" prefix to rewrite the message as "PATH:N: why", so the
// wording must stay as it is.
std::string lineError(std::size_t line, const std::string& why)
{
    return "line " + std::to_string(line) + ": " + why;
}

// Where each expected key was found (0: not yet), per group; the groups in file order are
// the main group, then channel 3, then channel 5 (any order is accepted).
struct tGroupSeen
{
    // 0 means the group has not been seen; line numbers start at 1, so a real line is never 0.
    std::size_t headerLine = 0;
    // Indexed as kMainKeys or kChannelKeys are: 0 is FormatVersion or InputMode, 1 is Product or
    // DirectThru.
    std::size_t keyLines[2] = {0, 0};
};

} // namespace

// The channel number comes from the values. parse accepts the result only while the channels hold
// 3 and 5, since it knows no other channel group.
std::string SettingsFile::format(const tConfigurationValues& values)
{
    std::string text = "# Corvid Deck settings\n";
    text += std::string("[") + kMainGroup + "]\n";
    text += std::string(kKeyVersion) + "=" + std::to_string(kFormatVersion) + "\n";
    text += std::string(kKeyProduct) + "=" + kProduct + "\n";
    for (const tChannelValues& c : values.channels) {
        text += "\n[Channel " + std::to_string(c.channel) + "]\n";
        text += std::string(kKeyInputMode) + "=" + (c.inputMode == eInputModePhono ? "phono" : "line") + "\n";
        text += std::string(kKeyDirectThru) + "=" + (c.directThru ? "true" : "false") + "\n";
    }
    return text;
}

std::optional<tConfigurationValues> SettingsFile::parse(std::string_view text, std::string& error)
{
    // The limit is checked before any line is read: 65536 bytes pass, 65537 are refused.
    if (text.size() > kMaxSize) {
        error = "the file is larger than 64 KiB";
        return std::nullopt;
    }
    tConfigurationValues values;
    // 0 the main group, 1 channel 3, 2 channel 5.
    tGroupSeen seen[3];
    // Stays -1 until the first group header, so a key before any group is refused.
    int group = -1;
    std::size_t lineNumber = 0;
    std::size_t lastLine = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without '\n', end is text.size() and pos goes one past it, which ends
        // the loop. A final '\n' makes no extra empty line, so "a\n" counts as one line.
        pos = end + 1;
        ++lineNumber;
        lastLine = lineNumber;
        // Lines ending in CRLF read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::u16string decoded;
        // The decoded text is never used; only the check matters. A NUL byte is refused
        // separately.
        if (line.find('\0') != std::string_view::npos || !GP::convertUTF8ToUTF16(line, decoded)) {
            error = lineError(lineNumber, "the text is not valid UTF-8");
            return std::nullopt;
        }
        const std::string_view t = trim(line);
        // A '#' counts as a comment only as the first character after blanks. After a value it
        // becomes part of the value, which then fails its check.
        if (t.empty() || t.front() == '#')
            continue;
        if (t.front() == '[') {
            if (t.back() != ']') {
                error = lineError(lineNumber, "a group header must end with ']'");
                return std::nullopt;
            }
            // Only the whole line is trimmed, not the inside of the brackets. "[ Channel 3 ]"
            // names " Channel 3 ", which is unknown, and "[]" names an empty group.
            const std::string name(t.substr(1, t.size() - 2));
            if (name == kMainGroup)
                group = 0;
            else if (name == "Channel 3")
                group = 1;
            else if (name == "Channel 5")
                group = 2;
            else {
                error = lineError(lineNumber, "unknown group [" + name + "]");
                return std::nullopt;
            }
            if (seen[group].headerLine != 0) {
                error = lineError(lineNumber, "group [" + name + "] appears a second time (first on line " +
                                                  std::to_string(seen[group].headerLine) + ")");
                return std::nullopt;
            }
            seen[group].headerLine = lineNumber;
            continue;
        }
        const std::size_t equals = t.find('=');
        if (equals == std::string_view::npos) {
            error = lineError(lineNumber, "expected a group, a KEY=VALUE line or a comment");
            return std::nullopt;
        }
        // The text is split at the first '=' only. " InputMode = phono " gives key "InputMode" and
        // value "phono".
        const std::string key(trim(t.substr(0, equals)));
        const std::string value(trim(t.substr(equals + 1)));
        if (group < 0) {
            error = lineError(lineNumber, "key " + key + " comes before any group");
            return std::nullopt;
        }
        const char* const* keys = nullptr;
        static constexpr const char* kMainKeys[2] = {kKeyVersion, kKeyProduct};
        static constexpr const char* kChannelKeys[2] = {kKeyInputMode, kKeyDirectThru};
        keys = group == 0 ? kMainKeys : kChannelKeys;
        int k = -1;
        for (int i = 0; i < 2; ++i)
            if (key == keys[i])
                k = i;
        if (k < 0) {
            error = lineError(lineNumber, "unknown key " + key);
            return std::nullopt;
        }
        if (seen[group].keyLines[k] != 0) {
            error = lineError(lineNumber, "key " + key + " appears a second time in its group (first on line " +
                                              std::to_string(seen[group].keyLines[k]) + ")");
            return std::nullopt;
        }
        seen[group].keyLines[k] = lineNumber;
        // Values are compared as exact text, so "FormatVersion=01" and "InputMode=Phono" are both
        // refused.
        if (group == 0 && k == 0) {
            if (value != std::to_string(kFormatVersion)) {
                error = lineError(lineNumber, "format version " + value + " is not supported (this program reads " +
                                                  std::to_string(kFormatVersion) + ")");
                return std::nullopt;
            }
        } else if (group == 0) {
            if (value != kProduct) {
                error = lineError(lineNumber, "the file is for the product \"" + value + "\", not the " + kProduct);
                return std::nullopt;
            }
        } else if (k == 0) {
            if (value != "phono" && value != "line") {
                error = lineError(lineNumber, "InputMode must be phono or line, not \"" + value + "\"");
                return std::nullopt;
            }
            // Group 1 maps to channels[0] (channel 3) and group 2 to channels[1]. The channel
            // field keeps its default from tConfigurationValues.
            values.channels[std::size_t(group - 1)].inputMode = value == "phono" ? eInputModePhono : eInputModeLine;
        } else {
            if (value != "true" && value != "false") {
                error = lineError(lineNumber, "DirectThru must be true or false, not \"" + value + "\"");
                return std::nullopt;
            }
            values.channels[std::size_t(group - 1)].directThru = value == "true";
        }
    }
    // lastLine counts blank and comment lines too. Only text with no lines at all is empty; a file
    // of nothing but comments fails further on, for its missing main group.
    if (lastLine == 0) {
        error = "the file is empty";
        return std::nullopt;
    }
    // Groups are checked in this order, so only the first missing group or key is reported.
    static constexpr const char* kGroupNames[3] = {kMainGroup, "Channel 3", "Channel 5"};
    for (int g = 0; g < 3; ++g) {
        if (seen[g].headerLine == 0) {
            error = lineError(lastLine, std::string("the file ends without the group [") + kGroupNames[g] + "]");
            return std::nullopt;
        }
        const char* names[2] = {g == 0 ? kKeyVersion : kKeyInputMode, g == 0 ? kKeyProduct : kKeyDirectThru};
        for (int k = 0; k < 2; ++k)
            if (seen[g].keyLines[k] == 0) {
                // A missing key is blamed on its group's header line.
                error =
                    lineError(seen[g].headerLine, std::string("group [") + kGroupNames[g] + "] has no key " + names[k]);
                return std::nullopt;
            }
    }
    return values;
}

std::optional<tConfigurationValues> SettingsFile::load(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st
    {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0;
    // If fstat fails, ok is false, the read loop is skipped and fstat's errno is reported.
    if (ok && !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return std::nullopt;
    }
    // Read one byte past the limit, so a file that grows meanwhile is refused all the same.
    char buffer[4096];
    // The loop stops once the text is over kMaxSize. Then at most kMaxSize plus one buffer is
    // held, and parse refuses the text as too large.
    while (ok && text.size() <= kMaxSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else
            text.append(buffer, std::size_t(n));
    }
    // errno is saved before close, which could overwrite it.
    const int readErrno = errno;
    ::close(fd);
    if (!ok) {
        error = path + ": " + std::strerror(readErrno);
        return std::nullopt;
    }
    std::string why;
    std::optional<tConfigurationValues> values = parse(text, why);
    if (!values) {
        // "FILE:12: why" as compilers and our style checker say it.
        if (why.rfind("line ", 0) == 0) {
            const std::size_t colon = why.find(':');
            error = path + ":" + why.substr(5, colon - 5) + why.substr(colon);
        } else {
            error = path + ": " + why;
        }
    }
    return values;
}

bool SettingsFile::save(const std::string& path, const tConfigurationValues& values, std::string& error)
{
    const std::string text = format(values);
    // A crash leaves either the old file or the new one, never a torn one.
    return GP::PlatformFiles::writeFileDurably(path, text, 0644, error);
}

} // namespace KV::DRV::AudioClient
