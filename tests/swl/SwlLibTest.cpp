// Start and stop of the widget library: counting, the manager's life, identity checks.

#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Resources/ResourceManager.h"

#include <gtest/gtest.h>

namespace KV::SWL {
namespace {

// The library keeps an init count, and the manager lives from the first init to the deInit that
// brings the count back to zero.
TEST(SwlLib, CountedInitKeepsOneManagerUntilTheLastDeInit)
{
    // This needs no earlier test to have left the library started; a deInit with no init must not
    // take the count below zero.
    ASSERT_FALSE(Lib::isInitialized());
    Lib::deInit(); // without an init: nothing
    EXPECT_EQ(Lib::initCount(), 0);
    EXPECT_EQ(ResourceManager::get(), nullptr);

    ASSERT_TRUE(Lib::init());
    ResourceManager* container = ResourceManager::get();
    ASSERT_NE(container, nullptr);
    // This second init passes the identity explicitly and only raises the count to 2, so the
    // manager pointer stays the same.
    ASSERT_TRUE(Lib::init(Lib::kVersion, Lib::kFlavour));
    EXPECT_EQ(Lib::initCount(), 2);
    EXPECT_EQ(ResourceManager::get(), container);

    // This only lowers the count from 2 to 1, so the library stays initialized and the manager
    // stays alive.
    Lib::deInit();
    EXPECT_TRUE(Lib::isInitialized());
    EXPECT_EQ(ResourceManager::get(), container);
    Lib::deInit();
    EXPECT_FALSE(Lib::isInitialized());
    EXPECT_EQ(Lib::initCount(), 0);
    EXPECT_EQ(ResourceManager::get(), nullptr);
}

TEST(SwlLibDeathTest, WrongIdentityIsAFailedCheck)
{
    // In the threadsafe style each death statement runs in a freshly started child process, so
    // these failed checks never touch this process's library state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        int version;
        int flavour;
        const char* message;
    } cases[] = {
        {0x00020000, Lib::kFlavour, "Error kvlibs/swl/src/Common/Init_SWL:[0-9]+\n\nbuilt against another version"},
        {Lib::kVersion, 68, "Error kvlibs/swl/src/Common/Init_SWL:[0-9]+\n\nbuilt against another flavour"},
        {Lib::kVersion, 0x10000 | Lib::kFlavour,
         "Error kvlibs/swl/src/Common/Init_SWL:[0-9]+\n\na flavour with bits above"},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(Lib::init(c.version, c.flavour), c.message) << c.message;
    // Every failure happened in a child process, so this process was never initialized.
    EXPECT_FALSE(Lib::isInitialized());
}

} // namespace
} // namespace KV::SWL
