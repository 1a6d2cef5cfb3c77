#pragma once
// Start and stop of the styled widget library. Counted: the first init checks the libraries'
// identities, starts the region pool and creates the resource manager; a nested init only
// counts; the last deInit frees the manager with every picture, font and style sheet it
// holds, then stops the region pool.
//
// Widgets may outlive the library: they hold pictures and fonts through handles
// (ResourceRef) that read as empty after deInit, and ResourceManager::get() and
// StyleSheetManager::get() are null then.

namespace KV::SWL {

class ResourceManager;

class Lib
{
public:
    static constexpr int kVersion = 0x00010000;
    static constexpr int kFlavour = 69;

    // A wrong version or flavour is a failed check (the process ends). False, with nothing
    // started, when the region pool cannot be made.
    static bool init(int version = kVersion, int flavour = kFlavour);
    // A deInit without an init does nothing.
    static void deInit();

    static bool isInitialized() noexcept { return s_bInitialized; }
    static int initCount() noexcept { return s_initCount; }
    static ResourceManager* getResourceManager() noexcept;

    // Whether resources are looked for first in "skin/" beside the executable.
    static bool getSearchSkinDirectory() noexcept;
    static void setSearchSkinDirectory(bool search) noexcept;

private:
    static bool s_bInitialized;
    static int s_initCount;
};

} // namespace KV::SWL
