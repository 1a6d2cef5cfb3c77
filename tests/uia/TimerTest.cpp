// UI timers driven by the one master timer, and events posted from other threads.

#include "tests/uia/AppTestSupport.h"

#include "uia/src/Application/ImplApplication.h"
#include "uia/src/Timers/AsyncEventTarget.h"
#include "uia/src/Windows/WindowBase.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace KV::UIA::Test {
namespace {

using Timers = LibraryFixture;

TEST(TimerPeriod, RoundsToWholeMasterTicks)
{
    const struct
    {
        int in;
        unsigned int out;
    } cases[] = {{10, 40},     {40, 40}, {60, 40}, {61, 80}, {100, 80},
                 {1000, 1000}, {-5, 40}, {0, 40},  {99, 80}, {101, 120}};
    for (const auto& c : cases)
        EXPECT_EQ(EventTarget::roundTimerPeriod(c.in, 40), c.out) << c.in;
}

struct Log
{
    std::vector<std::pair<int, unsigned int>> fires; // (target tag, tick number)
    unsigned int tick = 0;
};

class TickCounter : public EventTarget
{
public:
    TickCounter(Log& log, int tag) : m_log(log), m_tag(tag) {}
    bool onEvent(unsigned int id, EventData* data) override
    {
        if (id != kEvTimer)
            return false;
        lastTimer = static_cast<TimerEventData*>(data)->timer;
        m_log.fires.emplace_back(m_tag, m_log.tick);
        if (onFire)
            onFire();
        return true;
    }
    std::function<void()> onFire;
    HEventTimer lastTimer;

private:
    Log& m_log;
    int m_tag;
};

// The clock of the test: a timer of the lowest priority runs last in each pass and counts
// the master ticks.
class Clock : public EventTarget
{
public:
    Clock(Log& log, Application& app, unsigned int stopAt) : m_log(log), m_app(app), m_stopAt(stopAt) {}
    bool onEvent(unsigned int id, EventData*) override
    {
        if (id != kEvTimer)
            return false;
        if (++m_log.tick >= m_stopAt)
            m_app.quit();
        return true;
    }

private:
    Log& m_log;
    Application& m_app;
    unsigned int m_stopAt;
};

TEST_F(Timers, PrioritiesOrderTheListAndEqualOnesKeepSubscriptionOrder)
{
    Application app;
    EventTarget a, b, c, d;
    a.setEventTimer(40, 0);
    b.setEventTimer(80, 5);
    c.setEventTimer(120, 0);
    d.setEventTimer(160, -10);
    EXPECT_EQ(app.getTimerPriorities(), (std::vector<int>{5, 0, 0, -10}));
    EXPECT_EQ(app.getTimerPeriods(), (std::vector<unsigned int>{80, 40, 120, 160}));
}

// Over many real master ticks each timer fires exactly on its period, and within one tick
// in list (priority) order.
TEST_F(Timers, FireInOrderAcrossManyTicks)
{
    Application app;
    Log log;
    LoopGuard guard(app, 30);
    TickCounter t40(log, 40), t80(log, 80), t120(log, 120), high(log, 1);
    Clock clock(log, app, 24);
    t40.setEventTimer(40, 0);
    t120.setEventTimer(120, 0);
    t80.setEventTimer(80, 0);
    high.setEventTimer(80, 7);
    clock.setEventTimer(40, -100);
    app.run();
    ASSERT_FALSE(guard.fired());

    std::vector<std::pair<int, unsigned int>> expected;
    for (unsigned int tick = 0; tick < 24; ++tick) {
        const unsigned int n = tick + 1; // ticks seen by the timers so far
        if (n % 2 == 0)
            expected.emplace_back(1, tick);
        expected.emplace_back(40, tick);
        if (n % 3 == 0)
            expected.emplace_back(120, tick);
        if (n % 2 == 0)
            expected.emplace_back(80, tick);
    }
    EXPECT_EQ(log.fires, expected);
}

TEST_F(Timers, KilledInsideItsOwnHandlerIsRemovedInTheSamePass)
{
    Application app;
    Log log;
    TickCounter self(log, 1), other(log, 2), victim(log, 3);
    HEventTimer selfTimer = self.setEventTimer(40, 10);
    HEventTimer victimTimer = victim.setEventTimer(40, 0);
    other.setEventTimer(40, 5);
    self.onFire = [&] { self.killEventTimer(selfTimer); };
    other.onFire = [&] { victim.killEventTimer(victimTimer); };
    app.processTimer();
    // self fired once and is gone; the victim was removed before its turn.
    EXPECT_EQ(log.fires, (std::vector<std::pair<int, unsigned int>>{{1, 0}, {2, 0}}));
    EXPECT_EQ(app.getTimerPriorities(), (std::vector<int>{5}));
    EXPECT_EQ(app.getTimerTarget(selfTimer), nullptr);
}

// A handle kept after its timer is gone must find nothing, even when a new timer has
// taken the old one's memory.
TEST_F(Timers, KillWithAStaleOrForeignHandleDoesNothing)
{
    Application app;
    EventTarget owner, other;
    HEventTimer old = owner.setEventTimer(40, 0);
    owner.killEventTimer(old);
    HEventTimer fresh = owner.setEventTimer(40, 0);
    EXPECT_NE(fresh, old);
    owner.killEventTimer(old); // stale: the fresh timer stays
    EXPECT_EQ(app.getTimerTarget(fresh), &owner);
    other.killEventTimer(fresh); // another target's handle
    EXPECT_EQ(app.getTimerTarget(fresh), &owner);
    owner.killEventTimer(HEventTimer());
    EXPECT_EQ(app.getTimerPeriods().size(), 1u);
}

TEST_F(Timers, MasterTimerExistsExactlyWhileTimersDo)
{
    Application app;
    EventTarget t;
    EXPECT_FALSE(app.hasMasterTimer());
    HEventTimer h = t.setEventTimer(100, 0);
    EXPECT_TRUE(app.hasMasterTimer());
    t.killEventTimer(h);
    EXPECT_FALSE(app.hasMasterTimer());
    t.setEventTimer(40, 0);
    EXPECT_TRUE(app.hasMasterTimer());
}

// The loop wakes when the soonest timer is due, not every master period: a lone slow timer
// sets the step to its own period; a faster one added meanwhile brings it down, and both
// keep their own periods.
TEST_F(Timers, MasterTimerStepsToTheSoonestDueTimer)
{
    Application app;
    Log log;
    LoopGuard guard(app, 30);
    TickCounter slow(log, 200), fast(log, 40);
    unsigned int stepAlone = 0;
    int fastFires = 0;
    slow.onFire = [&] {
        if (log.fires.size() == 2) {
            stepAlone = app.impl().getMasterStep();
            fast.setEventTimer(80, 0);
        }
    };
    fast.onFire = [&] {
        if (++fastFires == 3)
            app.quit();
    };
    slow.setEventTimer(200, 0);
    app.run();
    ASSERT_FALSE(guard.fired());
    EXPECT_EQ(stepAlone, 200u);
    // Three fast fires (240 ms) after the slow one's second: the slow one fired once more
    // in between, no more.
    int slowFires = 0;
    for (const auto& [tag, tick] : log.fires)
        slowFires += tag == 200;
    EXPECT_EQ(slowFires, 3);
}

TEST(WindowScale, UsableScalesPassAndOthersAreClamped)
{
    const struct
    {
        int reported;
        int used;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 1}, {-2, 1}, {5, 4}, {64, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(WindowBase::clampScale(c.reported), c.used) << c.reported;
}

// A target that goes away takes its timers along: no tick reaches a deleted object, also
// when it deletes itself from its own timer event.
TEST_F(Timers, DeletedTargetLeavesNoTimerBehind)
{
    Application app;
    Log log;
    auto gone = std::make_unique<TickCounter>(log, 1);
    gone->setEventTimer(40, 0);
    gone.reset();
    EXPECT_TRUE(app.getTimerPeriods().empty());
    EXPECT_FALSE(app.hasMasterTimer());

    struct SelfDeleting : EventTarget
    {
        explicit SelfDeleting(Log& l) : log(l) {}
        bool onEvent(unsigned int, EventData*) override
        {
            log.fires.emplace_back(2, log.tick);
            delete this;
            return true;
        }
        Log& log;
    };
    auto* self = new SelfDeleting(log);
    TickCounter after(log, 3);
    self->setEventTimer(40, 5);
    after.setEventTimer(40, 0);
    app.processTimer();
    app.processTimer();
    EXPECT_EQ(log.fires, (std::vector<std::pair<int, unsigned int>>{{2, 0}, {3, 0}, {3, 0}}));
}

// ---- events posted from other threads ------------------------------------------------

class MainThreadProbe : public EventTarget
{
public:
    bool onEvent(unsigned int id, EventData*) override
    {
        ids.push_back(id);
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
        if (onHandle)
            onHandle();
        return true;
    }
    std::vector<unsigned int> ids;
    bool onMainThread = true;
    std::thread::id mainThread = std::this_thread::get_id();
    std::function<void()> onHandle;
};

using AsyncTarget = AsyncEventTarget<MainThreadProbe>;

TEST_F(Timers, PostFromAnotherThreadArrivesOnTheMainThreadInOrder)
{
    Application app;
    LoopGuard guard(app);
    AsyncTarget target;
    target.onHandle = [&] {
        if (target.ids.size() == 3)
            app.quit();
    };
    std::thread poster([&] {
        for (unsigned int id : {7u, 8u, 9u})
            EXPECT_TRUE(target.postEvent(id));
    });
    poster.join();
    app.run();
    ASSERT_FALSE(guard.fired());
    EXPECT_EQ(target.ids, (std::vector<unsigned int>{7, 8, 9}));
    EXPECT_TRUE(target.onMainThread);
}

TEST_F(Timers, PostToAReleasedHandleIsDropped)
{
    Application app;
    auto target = std::make_unique<AsyncTarget>();
    const AsyncEventTargetImpl::Handle h = target->getAsyncHandle();
    EXPECT_TRUE(target->postEvent(5));
    target.reset();
    EXPECT_FALSE(AsyncEventTargetImpl::dispatchEvent(5, h));
    // The queued record reaches the loop and is dropped there.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    AsyncTarget next;
    EXPECT_NE(next.getAsyncHandle(), h); // handles are never reused
}

// The handler waits for a thread that itself takes and releases a handle and posts: with
// the map's lock held across the handler this would never finish.
TEST_F(Timers, HandlerMayWaitForAThreadThatUsesHandles)
{
    Application app;
    LoopGuard guard(app);
    AsyncTarget target;
    std::atomic<bool> workerDone{false};
    target.onHandle = [&] {
        std::thread worker([&] {
            AsyncTarget other;
            other.postEvent(1);
            workerDone = true;
        });
        worker.join();
        app.quit();
    };
    target.postEvent(3);
    app.run();
    EXPECT_FALSE(guard.fired());
    EXPECT_TRUE(workerDone);
}

// A target destroyed on another thread while one of its events is being handled: its
// destruction waits for the handler, and the handler sees the whole object intact.
TEST_F(Timers, DestructionWaitsForARunningDispatchAndSeesNoHalfObject)
{
    struct Guarded : MainThreadProbe
    {
        ~Guarded() override { alive = false; }
        std::atomic<bool> alive{true};
    };
    Application app;
    LoopGuard guard(app);
    auto* target = new AsyncEventTarget<Guarded>();
    std::atomic<bool> inHandler{false};
    std::atomic<bool> destroyed{false};
    bool aliveThroughout = true;
    target->onHandle = [&] {
        inHandler = true;
        // Give the destroying thread every chance to run while we are inside the handler.
        for (int i = 0; i < 50 && !destroyed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            aliveThroughout = aliveThroughout && target->alive;
        }
        aliveThroughout = aliveThroughout && target->alive && !destroyed;
    };
    std::thread destroyer([&] {
        while (!inHandler)
            std::this_thread::yield();
        delete target;
        destroyed = true;
        g_main_context_wakeup(nullptr);
    });
    struct Poll
    {
        std::atomic<bool>* destroyed;
        Application* app;
        guint source;
    } poll{&destroyed, &app, 0};
    poll.source = g_timeout_add(
        5,
        [](gpointer p) -> gboolean {
            auto* self = static_cast<Poll*>(p);
            if (!*self->destroyed)
                return G_SOURCE_CONTINUE;
            self->source = 0;
            self->app->quit();
            return G_SOURCE_REMOVE;
        },
        &poll);
    target->postEvent(1);
    app.run();
    destroyer.join();
    if (poll.source != 0)
        g_source_remove(poll.source);
    EXPECT_FALSE(guard.fired());
    EXPECT_TRUE(aliveThroughout);
}

} // namespace
} // namespace KV::UIA::Test
