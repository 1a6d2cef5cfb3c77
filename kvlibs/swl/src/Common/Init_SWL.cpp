#include "swl/src/Common/Init_SWL.h"

#include "swl/src/Resources/ResourceManager.h"

#include "gp/src/Common/Assertion.h"
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Region/Region.h"

namespace KV::SWL {

bool Lib::s_bInitialized = false;
int Lib::s_initCount = 0;

namespace {

// Failure messages name this source and the line of the failed check.
constexpr const char* kSource = "kvlibs/swl/src/Common/Init_SWL";

} // namespace

ResourceManager* Lib::getResourceManager() noexcept
{
    return ResourceManager::get();
}

bool Lib::getSearchSkinDirectory() noexcept
{
    return ResourceManager::getSearchSkinDirectory();
}

void Lib::setSearchSkinDirectory(bool search) noexcept
{
    ResourceManager::setSearchSkinDirectory(search);
}

bool Lib::init(int version, int flavour)
{
    GP::Lib::checkVersionAndFlavour(GP::Lib::kVersion, GP::Lib::kFlavour);
    GP::Lib::checkIdentity({kSource, kVersion, __LINE__}, version, flavour);

    // Several users (the application and its tools) may start the library; only the first
    // start does the work, as with the other libraries.
    if (s_initCount > 0) {
        ++s_initCount;
        return true;
    }
    if (!GP::Region::init())
        return false;
    ResourceManager::setCurrent(new ResourceManager());
    s_initCount = 1;
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    if (s_initCount == 0)
        return;
    if (--s_initCount > 0)
        return;
    // Cleared first, so nothing reached while the manager is being freed finds it.
    delete ResourceManager::setCurrent(nullptr);
    GP::Region::deInit();
    s_bInitialized = false;
}

} // namespace KV::SWL
