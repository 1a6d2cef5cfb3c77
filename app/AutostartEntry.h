#pragma once
// Starting the program when the user logs in. The desktop session keeps a list of programs
// to start; this class reads and edits only the one item that belongs to this program and
// leaves every other program's item alone. Implemented per platform (linux/AutostartEntry.cpp:
// an XDG Autostart desktop entry).

#include <string>

namespace KV {

class AutostartEntry
{
public:
    // `applicationId` names the item (a reverse-DNS id), `programPath` is the absolute path
    // of the executable the session is to start, `displayName` what the session shows.
    AutostartEntry(std::string applicationId, std::string programPath, std::string displayName);

    // Whether the item the session would use at the next login starts this very program.
    // Read from the session's list every time: a change made in the desktop's own settings
    // shows at once.
    bool isEnabled() const;
    // Adds or removes this program. Writes nothing when the list already says so. False,
    // after one line on stderr, when the list could not be changed.
    bool setEnabled(bool enable) const;

    const std::string& programPath() const noexcept { return m_programPath; }
    // The detail of the last failure (what stderr got after the program's name).
    static std::string lastError();

private:
    std::string m_applicationId;
    std::string m_programPath;
    std::string m_displayName;
};

} // namespace KV
