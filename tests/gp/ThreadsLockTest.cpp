/*
 * Exercises a recursive lock through its enter and leave calls, its scoped guard and its init and
 * deInit lifecycle, mostly on one lock that the fixture sets up before each test and tears down
 * after it. Nested entries must all be left before another thread gets in, and contention must
 * still give an exact count. A signal that wakes a blocked waiter must not admit it, and pool
 * teardown must spare live locks. Misuse, such as leaving a lock one does not hold or entering an
 * uninitialized one, ends the process with a check message that the death tests match.
 */
#include "gp/src/Threads/CriticalSection.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using KV::GP::CriticalSection;
using KV::GP::CriticalSectionLock;

namespace {

class ThreadsLockTest : public ::testing::Test
{
protected:
    // A failed assertion here stops the test before its body runs, so no body ever works on an
    // uninitialized lock.
    void SetUp() override { ASSERT_TRUE(m_lock.init()); }
    void TearDown() override { m_lock.deInit(); }
    CriticalSection m_lock;
};

TEST_F(ThreadsLockTest, RecursiveEnterAndLeaveFreesTheLockForOthers)
{
    // The nesting depth climbs to three and must fall back to zero before any other thread may
    // enter.
    m_lock.enter();
    m_lock.enter();
    m_lock.enter();
    m_lock.leave();
    m_lock.leave();
    m_lock.leave();

    // Were the lock still held, this thread would block for good.
    bool entered = false;
    std::thread other([&] {
        CriticalSectionLock hold(m_lock);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered);
}

TEST_F(ThreadsLockTest, ContendedCounterReachesTheExactTotal)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CriticalSectionLock hold(m_lock);
                // Rounds 0, 7, 14 and so on re-enter the held lock, about 14,286 of the 100,000
                // per thread, so nesting is tested while other threads wait.
                if (i % 7 == 0) {
                    CriticalSectionLock again(m_lock); // re-entry under contention
                    ++counter;
                } else {
                    ++counter;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Four threads times 100,000 rounds gives 400,000; any increment lost to unsynchronized access
    // would leave the count short.
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST_F(ThreadsLockTest, SecondInitKeepsTheRecordAndOneDeInitEndsIt)
{
    // The fixture already called init; calling it again still succeeds, and the single deInit
    // below is enough to end the lock.
    EXPECT_TRUE(m_lock.init());
    m_lock.enter();
    m_lock.leave();
    m_lock.deInit();
    EXPECT_FALSE(m_lock.isInitialized());
    m_lock.deInit(); // a second deInit is harmless
    EXPECT_TRUE(m_lock.init());
}

TEST(ThreadsLockPoolTest, ManyLocksBeyondThePoolsFirstPacketEachHoldAndFreeOnTheirOwn)
{
    std::vector<CriticalSection> locks(300);
    for (auto& l : locks)
        ASSERT_TRUE(l.init());
    for (auto& l : locks) {
        l.enter();
        l.enter();
    }
    for (auto& l : locks) {
        l.leave();
        l.leave();
    }
    // Left as often as entered, every lock is free: another thread takes each one in turn
    // (a lock still held, or two locks sharing a record, would keep it waiting).
    int taken = 0;
    std::thread other([&] {
        for (auto& l : locks) {
            l.enter();
            ++taken;
            l.leave();
        }
    });
    other.join();
    EXPECT_EQ(taken, 300);
    for (auto& l : locks) {
        l.deInit();
        EXPECT_FALSE(l.isInitialized());
    }
}

TEST(ThreadsLockPoolTest, StoppingThePoolUnderALiveLockKeepsTheLockUsable)
{
    CriticalSection lock;
    ASSERT_TRUE(lock.init());
    // Tears down the shared pool while this lock is live; the lock must stay initialized and work
    // across threads.
    CriticalSection::deInitHeap();
    EXPECT_TRUE(lock.isInitialized());
    lock.enter();
    lock.leave();
    bool enteredElsewhere = false;
    std::thread other([&] {
        lock.enter();
        enteredElsewhere = true;
        lock.leave();
    });
    other.join();
    EXPECT_TRUE(enteredElsewhere);
    lock.deInit();
    CriticalSection::deInitHeap();
    CriticalSection again;
    ASSERT_TRUE(again.init()); // the pool comes back on demand
    EXPECT_TRUE(again.isInitialized());
    again.deInit();
}

// A signal that interrupts the wait must not let the waiter in while the lock is held.
std::atomic<int> g_signalsSeen{0};
void countSignal(int)
{
    g_signalsSeen.fetch_add(1);
}

// Returns the state letter from the thread's stat file, which follows ") " after the command name;
// the last ')' is used because the name itself may contain one. For "1234 (name) S 1 ..." the
// letter is 'S'; an unreadable or short file gives '?'.
char threadState(pid_t tid)
{
    const std::string text = KV::Test::readFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST_F(ThreadsLockTest, SignalsDuringTheWaitDoNotLetTheWaiterIn)
{
    struct sigaction action
    {};
    struct sigaction previous
    {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the wait returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    m_lock.enter();
    std::atomic<pid_t> tid{0};
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        // The kernel thread id, not the pthread handle, names the thread's /proc/self/task entry.
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        m_lock.enter();
        entered = true;
        m_lock.leave();
    });
    pthread_t handle = waiter.native_handle();
    // State S means the waiter sleeps, here inside its blocked enter, so the signals below
    // interrupt the wait itself.
    while (tid.load() == 0 || threadState(tid.load()) != 'S')
        std::this_thread::yield();

    g_signalsSeen = 0;
    for (int i = 0; i < 20 && !entered.load(); ++i) {
        pthread_kill(handle, SIGUSR1);
        // Signal i is handled once the count passes i; the 1 ms pause after it gives a wrongly
        // woken waiter time to get in.
        while (g_signalsSeen.load() <= i && !entered.load())
            std::this_thread::yield();
        usleep(1000);
        EXPECT_FALSE(entered.load()) << "after signal " << i;
    }
    m_lock.leave();
    waiter.join();
    EXPECT_TRUE(entered.load());
    sigaction(SIGUSR1, &previous, nullptr);
}

using ThreadsLockDeathTest = ThreadsLockTest;

TEST_F(ThreadsLockDeathTest, LeaveByAThreadThatDoesNotHoldTheLockIsAFailedCheck)
{
    // This style re-runs the test binary for each dying statement rather than forking the current
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(m_lock.leave(), "Error kvlibs/gp/src/Threads/CriticalSection:[0-9]+");
    // One thread enters and another leaves; the check message then names the wrong-thread case.
    EXPECT_DEATH(
        {
            m_lock.enter();
            std::thread other([&] { m_lock.leave(); });
            other.join();
        },
        "Error kvlibs/gp/src/Threads/CriticalSection:[0-9]+\n\nleave by a thread");
}

TEST(ThreadsLockUninitDeathTest, EnterWithoutInitIsAFailedCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CriticalSection lock;
    EXPECT_DEATH(lock.enter(), "Error kvlibs/gp/src/Threads/CriticalSection");
}

} // namespace
