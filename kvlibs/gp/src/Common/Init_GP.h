#pragma once
// Start and stop of the foundation library. Counted: every init that succeeds is matched by
// one deInit, and only the last deInit stops the services.

#include "gp/src/Strings/String.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace KV::GP {

// A four-character code, the first character in the high byte.
using FileTypeMacMagic = std::uint32_t;

class Lib
{
public:
    static constexpr int kVersion = 0x02020000;
    static constexpr int kFlavour = 69;
    static constexpr FileTypeMacMagic kUnknownSignature = 0x3F3F3F3F; // "????"
    static constexpr std::size_t kMaxAppNameLength = 255;

    // Checks the version and flavour the caller was built against (a mismatch is a failed
    // check: the process ends). The first init records the signature and the name (null:
    // "Velmora"; at most 255 units, up to the terminating 0) and starts the services; a
    // nested one only counts. False when a service cannot be started; nothing then stays
    // started and the count is unchanged.
    static bool init(FileTypeMacMagic signature, const WChar* appName, int version = kVersion, int flavour = kFlavour);
    // Stops the services at the last call, in the reverse order of their start. A deInit
    // without an init is a failed check.
    static void deInit();

    static void checkVersionAndFlavour(int version, int flavour);

    // Chooses the language of the translated texts (see GetTextLoader::initLocale); call it
    // before the first text is looked up. An empty bundle folder means the running program's.
    static void initLocale(const std::string& bundleFolder, const char* language);

    // Where each library reports a mismatch of the version and flavour it was built
    // against: its source and the line of its check, with a text that says which it was.
    struct tIdentity
    {
        const char* source;
        int expectedVersion;
        int line;
    };
    // Fails a check unless version is the expected one and the flavour's low 16 bits are 69
    // with nothing above them. Every library's start-up runs it for itself.
    static void checkIdentity(const tIdentity& identity, int version, int flavour);

    static bool isInitialized() noexcept { return s_bInitialized.load(); }

    // Switches read by the next first init: watch volume mounts and unmounts, and keep the
    // list of mounted volumes (which follows the mounts only while the watch runs).
    static bool s_bInitializeDeviceNotifications;
    static bool s_bInitializeVolumeManager;
    static int initCount() noexcept;
    static FileTypeMacMagic appSignature() noexcept { return s_appSignature; }
    static const String& appName() noexcept { return s_pAppName; }

private:
    static std::atomic<bool> s_bInitialized;
    static FileTypeMacMagic s_appSignature;
    static String s_pAppName;
};

} // namespace KV::GP
