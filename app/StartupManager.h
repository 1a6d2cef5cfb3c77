#pragma once
// The user's choices about how the control panel starts: started at login, window hidden at
// start, tooltips shown. The last two live in the program's preference domain; the first in
// the desktop session's list of programs to start at login. Nothing is cached: every read
// goes to the store or the session's list again, so the menu check marks show what is on
// disk, including changes made in the desktop's own settings.

#include "app/AutostartEntry.h"

#include <memory>
#include <optional>
#include <string>

namespace KV {

class StartupManager
{
public:
    // The one reverse-DNS id of the program: desktop file, metainfo, icon, login entry and
    // preference domain.
    static constexpr const char* kApplicationId = "com.velmora.CorvidDeckPanel";

    static constexpr const char* kKeyStartMinimized = "StartMinimized";
    static constexpr const char* kKeyShowTooltips = "ShowTooltips";

    // The program's preference domain, as far as the two switches need it. A value that is
    // missing or cannot be read comes back empty; the writes report failure by returning false.
    class PreferenceDomain
    {
    public:
        virtual ~PreferenceDomain() = default;
        virtual std::optional<bool> readBool(const char* key) const = 0;
        virtual bool writeBool(const char* key, bool value) = 0;
        // Makes what was written durable.
        virtual bool flush() = 0;
        // True when a failed write has already said why on stderr, with the file and the
        // reason; the manager then adds no line of its own.
        virtual bool reportsFailures() const noexcept { return false; }
    };

    // The one instance, made on first use.
    static StartupManager& get();
    // Flushes and closes the one instance. The module calls it before the foundation library
    // stops, which a static destroyed at exit would be too late for; a later get() starts a
    // new instance.
    static void shutDown();

    // `domain` may be null: the domain did not open. `programPath` is the executable the
    // login entry starts.
    StartupManager(std::unique_ptr<PreferenceDomain> domain, std::string programPath);
    ~StartupManager();
    StartupManager(const StartupManager&) = delete;
    StartupManager& operator=(const StartupManager&) = delete;

    // The preference domain is open.
    bool isValid() const noexcept { return m_domain != nullptr; }

    // False unless the domain is open and holds true.
    bool getStartMinimized() const;
    // True unless the domain is open and holds false.
    bool getShowTooltips() const;
    // Stored and flushed when the domain is open; false, after one line on stderr (the
    // domain's or ours), when the value could not be stored, and false without a line when
    // there is no domain.
    bool setStartMinimized(bool on);
    bool setShowTooltips(bool on);

    // Whether the session starts this program at login (read from the session's list now).
    bool getAutostart() const;
    // Adds or removes this program's login entry, touching no other program's; writes
    // nothing when nothing changes. False, after one line on stderr, when it cannot.
    bool setAutostart(bool enable);

private:
    bool storeBool(const char* key, bool value);

    std::unique_ptr<PreferenceDomain> m_domain;
    AutostartEntry m_autostart;
};

} // namespace KV
