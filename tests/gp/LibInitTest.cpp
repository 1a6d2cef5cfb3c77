/*
 * Tests Lib::init and Lib::deInit, which count nested starts and bring up or tear down the
 * library's services: thread-local storage, the main-thread record, system info, device
 * notifications, the volume list and Registry2. Most tests skip unless the count is zero on entry.
 * Each successful init is paired with a deInit, so the next test starts stopped again. The death
 * tests check that a version or flavour mismatch, or a deInit without init, ends the process
 * through a failed check.
 */
#include "gp/src/Common/Init_GP.h"

#include "gp/src/Common/SystemInfo.h"
#include "gp/src/Notifications/DeviceNotification.h"
#include "gp/src/Notifications/VolumeManager.h"
#include "gp/src/Registry/Registry2.h"
#include "gp/src/Threads/StackBase.h"
#include "gp/src/Threads/TLS.h"
#include "gp/src/Threads/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using KV::GP::Lib;
using KV::GP::String;
using KV::GP::Thread;
using KV::GP::TLS;

namespace {

constexpr KV::GP::FileTypeMacMagic kSignature = 0x56454C4D; // "VELM"

// The tests below start the library themselves; another suite that keeps it running
// would make the first-start facts unobservable.
#define REQUIRE_LIBRARY_STOPPED()                                                                                      \
    if (Lib::initCount() != 0)                                                                                         \
    GTEST_SKIP() << "the library is kept running by another part of this binary"

TEST(LibInitTest, InitIsCountedAndTheLastDeInitStopsTheServices)
{
    REQUIRE_LIBRARY_STOPPED();
    // The first start records the signature and name and sets up the services checked below,
    // taking the calling thread as main.
    ASSERT_TRUE(Lib::init(kSignature, u"Panel"));
    EXPECT_TRUE(Lib::isInitialized());
    EXPECT_EQ(Lib::initCount(), 1);
    EXPECT_TRUE(TLS::isInit());
    ASSERT_NE(Thread::s_pMain, nullptr);
    EXPECT_EQ(Thread::s_pMain, Thread::s_pDefaultMain);
    EXPECT_TRUE(Thread::isMainThread());
    EXPECT_EQ(KV::GP::SystemInfo::s_eOSType, KV::GP::SystemInfo::kOSLinux);
    EXPECT_EQ(KV::GP::Atomic::StackBase::s_eMode, KV::GP::Atomic::StackBase::kModeLockFree);

    // A nested start only counts: the first caller's identity stays.
    ASSERT_TRUE(Lib::init(0x3F3F3F3F, u"Other"));
    EXPECT_EQ(Lib::initCount(), 2);
    EXPECT_EQ(Lib::appSignature(), kSignature);
    EXPECT_EQ(Lib::appName(), String(u"Panel"));

    // The first of two deInit calls only lowers the count; the services stay up.
    Lib::deInit();
    EXPECT_TRUE(Lib::isInitialized());
    EXPECT_NE(Thread::s_pMain, nullptr);

    // The last deInit clears the main-thread record and thread-local storage.
    Lib::deInit();
    EXPECT_FALSE(Lib::isInitialized());
    EXPECT_EQ(Lib::initCount(), 0);
    EXPECT_EQ(Thread::s_pMain, nullptr);
    EXPECT_FALSE(TLS::isInit());

    // And it starts again after a full stop.
    ASSERT_TRUE(Lib::init(kSignature, nullptr));
    Lib::deInit();
}

TEST(LibInitTest, VolumeWatchVolumeListAndPreferencesFollowTheLibraryAndTheirSwitches)
{
    REQUIRE_LIBRARY_STOPPED();
    ASSERT_TRUE(Lib::init(kSignature, nullptr));
    EXPECT_TRUE(KV::GP::DeviceNotification::isInitialized());
    EXPECT_FALSE(KV::GP::VolumeManager::getVolumes().empty()) << "the root file system is a volume";
    EXPECT_TRUE(KV::GP::Registry2::isInitialized());
    Lib::deInit();
    EXPECT_FALSE(KV::GP::DeviceNotification::isInitialized());
    // After the stop, the volume list is empty again.
    EXPECT_TRUE(KV::GP::VolumeManager::getVolumes().empty());
    EXPECT_FALSE(KV::GP::Registry2::isInitialized());

    // With these switches off, init skips device notifications and the volume list. They are
    // static, so the test sets them back to true for the tests that follow.
    Lib::s_bInitializeDeviceNotifications = false;
    Lib::s_bInitializeVolumeManager = false;
    ASSERT_TRUE(Lib::init(kSignature, nullptr));
    EXPECT_FALSE(KV::GP::DeviceNotification::isInitialized());
    EXPECT_TRUE(KV::GP::VolumeManager::getVolumes().empty());
    Lib::deInit();
    Lib::s_bInitializeDeviceNotifications = true;
    Lib::s_bInitializeVolumeManager = true;
}

TEST(LibInitTest, ApplicationNameIsCopiedUpToItsEndAndAtMost255Units)
{
    REQUIRE_LIBRARY_STOPPED();
    struct Case
    {
        const char16_t* name;
        std::u16string expected;
    };
    const std::u16string longName(300, u'x');
    // A null name falls back to Velmora and an empty one stays empty. A 300-unit name is cut to
    // its first 255 units.
    const Case cases[] = {
        {nullptr, u"Velmora"},
        {u"", u""},
        {u"Corvid Deck Panel", u"Corvid Deck Panel"},
        {longName.c_str(), std::u16string(255, u'x')},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Lib::init(kSignature, c.name));
        EXPECT_EQ(Lib::appName().units(), c.expected);
        EXPECT_EQ(Lib::appSignature(), kSignature);
        Lib::deInit();
    }
}

TEST(LibInitTest, MainThreadIsTheThreadThatStartedTheLibrary)
{
    REQUIRE_LIBRARY_STOPPED();
    ASSERT_TRUE(Lib::init(kSignature, nullptr));
    bool mainOnOther = true;
    // A thread that did not run init must report that it is not the main thread.
    std::thread other([&] { mainOnOther = Thread::isMainThread(); });
    other.join();
    EXPECT_FALSE(mainOnOther);
    EXPECT_TRUE(Thread::isMainThread());

    // The thread-local slot keeps one value per thread.
    int here = 0, there = 0;
    // The slot starts out null on a new thread, and setting it there leaves this thread's value
    // unchanged.
    ASSERT_TRUE(TLS::setThreadFlag(&here));
    void* seenThere = &here;
    std::thread third([&] {
        seenThere = TLS::getThreadFlag();
        TLS::setThreadFlag(&there);
    });
    third.join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(TLS::getThreadFlag(), &here);
    // Clears the slot so it no longer holds the address of the local here.
    TLS::setThreadFlag(nullptr);
    Lib::deInit();
}

TEST(LibInitDeathTest, MismatchedVersionOrFlavourEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        int version;
        int flavour;
        const char* message;
    };
    // Each mismatching pair must abort with a message naming the check that failed, with the line
    // number left open. Flavours carrying high bits get a message of their own.
    const Case cases[] = {
        {0x02020001, 69, "Error kvlibs/gp/src/Common/Init_GP:[0-9]+\n\nbuilt against another version"},
        {0x02010000, 70, "Error kvlibs/gp/src/Common/Init_GP:[0-9]+\n\nbuilt against another version"},
        {0x02020000, 70, "Error kvlibs/gp/src/Common/Init_GP:[0-9]+\n\nbuilt against another flavour"},
        {0x02020000, 0, "Error kvlibs/gp/src/Common/Init_GP:[0-9]+\n\nbuilt against another flavour"},
        {0x02020000, 0x10045, "Error kvlibs/gp/src/Common/Init_GP:[0-9]+\n\na flavour with bits above"},
        {0x02020000, -65467, "Error kvlibs/gp/src/Common/Init_GP:[0-9]+\n\na flavour with bits above"}, // 0xFFFF0045
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(Lib::init(kSignature, nullptr, c.version, c.flavour), ::testing::KilledBySignal(SIGABRT), c.message)
            << std::hex << c.version << "/" << c.flavour;
    }
    // This runs outside EXPECT_EXIT, in the test process itself, so it has to return.
    Lib::checkVersionAndFlavour(Lib::kVersion, Lib::kFlavour); // the matching pair passes
}

TEST(LibInitDeathTest, DeInitWithoutInitIsAFailedCheck)
{
    REQUIRE_LIBRARY_STOPPED();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A deInit at count zero aborts through a failed check.
    EXPECT_EXIT(Lib::deInit(), ::testing::KilledBySignal(SIGABRT),
                "Error kvlibs/gp/src/Common/Init_GP:[0-9]+\n\nlibrary stopped more often than started");
}

} // namespace
