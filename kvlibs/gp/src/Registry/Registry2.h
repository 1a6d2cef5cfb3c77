#pragma once

#include <string>
// Small persistent settings: integer and boolean values by name in a named domain, per scope
// (the current user, all users of this machine). Booleans are the integers 0 and 1.
//
// On Linux a domain is one text file per scope, "<domain>.conf" in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) or in the machine's (the first folder of
// $XDG_CONFIG_DIRS, else /etc/xdg). Every write reaches the disk atomically and durably before
// it reports success, so a crash never leaves a half-written file behind.

#include "gp/src/Strings/String.h"

#include <cstddef>

namespace KV::GP {

namespace DETAIL {
class Registry2KeyImpl;
}

// The program's own preferences domain (its reverse-DNS application id).
inline constexpr WChar kApplicationPreferenceDomain[] = u"com.velmora.CorvidDeckPanel";

class Registry2
{
public:
    enum eOpenMode : unsigned int
    {
        kRegRead = 0x01,
        kRegWrite = 0x02,
        kRegCreate = 0x04, // the domain's file may not exist yet
        kRegCurrentUser = 0x08,
        kRegAllUsers = 0x10,
        kRegAdmin = 0x20,    // all users' file, only with rights the process has already
        kRegFallback = 0x80, // read: a value the user lacks comes from the all-users scope
        kRegFallbackStrict = 0x100,
    };

    // Called by the library's start and stop.
    static void init();
    static void deInit();
    static bool isInitialized() noexcept;
    // Why the last write of this thread failed, in one line that names the file (the same
    // line the store wrote to stderr); empty after a write that succeeded.
    static std::string lastWriteError();

    class tKey
    {
    public:
        tKey() { createData(); }
        ~tKey() { disposeData(); }
        tKey(const tKey&) = delete;
        tKey& operator=(const tKey&) = delete;

        void createData();
        void disposeData();

        // Opens `domain` in the scope the mode names; true when that scope can be used as the
        // mode asks (with kRegCreate the folder, else the file). The domain stays selected even
        // when the result is false. A domain that is not a plain file name (empty, "/", "." or
        // "..") never opens.
        bool open(const String& domain, unsigned int mode);
        bool isOpen() const;

        // Reads leave `value` untouched unless they return true; a missing value, a value of
        // another type and a closed key all give false.
        bool getValue(const char* key, int& value) const;
        bool getValueBool(const char* key, bool& value) const;
        // True once the value is on the disk (or was there already); on failure the stored
        // domain is what it was before.
        bool setValue(const char* key, int value) const;
        bool setValueBool(const char* key, bool value) const;
        // True when the key is gone afterwards (also when it never existed).
        bool removeValue(const char* key) const;
        void flush() const;

    private:
        DETAIL::Registry2KeyImpl& impl() const;

        alignas(std::max_align_t) mutable unsigned char m_data[256];
        bool m_bHasData = false;
    };
};

} // namespace KV::GP
