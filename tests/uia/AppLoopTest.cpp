// The application's loop and quit sequence on the real GLib/GTK loop.

#include "tests/uia/AppTestSupport.h"

#include "uia/src/Application/ImplApplication.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

namespace KV::UIA::Test {
namespace {

class RecordingApp : public Application
{
public:
    bool onEvent(unsigned int id, EventData* data) override
    {
        events.push_back(id);
        if (id == kEvQueryQuit) {
            ++queries;
            static_cast<QueryEventData*>(data)->ok = allowQuit;
            return true;
        }
        return Application::onEvent(id, data);
    }
    std::vector<unsigned int> events;
    int queries = 0;
    bool allowQuit = true;
};

int count(const std::vector<unsigned int>& v, unsigned int id)
{
    return int(std::count(v.begin(), v.end(), id));
}

gboolean callOnce(gpointer p)
{
    (*static_cast<std::function<void()>*>(p))();
    return G_SOURCE_REMOVE;
}

using AppLoop = LibraryFixture;

// With nothing else pending, a posted quit ends the loop by itself: no further event is
// needed to get the process out of its loop.
TEST_F(AppLoop, PostedQuitEndsTheLoopWithNothingElsePending)
{
    RecordingApp app;
    LoopGuard guard(app);
    app.postQuit();
    app.run();
    EXPECT_FALSE(guard.fired());
    EXPECT_TRUE(app.isQuitting());
    EXPECT_EQ(app.queries, 1);
    EXPECT_EQ(count(app.events, kEvAppActivated), 1); // the launch activation, once
}

TEST_F(AppLoop, RefusedQuitKeepsTheLoopAndALaterQuitEndsIt)
{
    RecordingApp app;
    app.allowQuit = false;
    LoopGuard guard(app);
    bool stillRunningAfterRefusal = false;
    std::function<void()> refuse = [&] {
        app.postQuit();
        // Runs after the posted quit was refused, from the same loop.
        static std::function<void()> accept;
        accept = [&] {
            stillRunningAfterRefusal = !app.isQuitting() && app.impl().isLoopRunning();
            app.allowQuit = true;
            app.postQuit();
        };
        g_timeout_add(50, &callOnce, &accept);
    };
    g_idle_add(&callOnce, &refuse);
    app.run();
    EXPECT_FALSE(guard.fired());
    EXPECT_TRUE(stillRunningAfterRefusal);
    EXPECT_EQ(app.queries, 2);
}

// SIGTERM (the system's quit request) goes through the same query; a refusal keeps the
// program running, an acceptance ends the loop.
TEST_F(AppLoop, SystemQuitRequestRunsTheQuitQuery)
{
    RecordingApp app;
    app.allowQuit = false;
    LoopGuard guard(app);
    std::function<void()> second = [&] {
        app.allowQuit = true;
        std::raise(SIGINT);
    };
    std::function<void()> first = [&] {
        std::raise(SIGTERM);
        g_timeout_add(100, &callOnce, &second);
    };
    g_idle_add(&callOnce, &first);
    app.run();
    EXPECT_FALSE(guard.fired());
    EXPECT_EQ(app.queries, 2);
    EXPECT_TRUE(app.isQuitting());
}

TEST_F(AppLoop, QuitBeforeTheLoopMeansTheLoopNeverRuns)
{
    RecordingApp app;
    app.quit();
    app.run();
    EXPECT_EQ(count(app.events, kEvAppActivated), 0);
}

// A window gaining the focus before the loop's first turn counts as the launch
// activation: there is exactly one activation either way.
TEST_F(AppLoop, LaunchActivationIsDeliveredOnceEvenAfterARealOne)
{
    RecordingApp app;
    LoopGuard guard(app);
    std::function<void()> quitSoon = [&] { app.postQuit(); };
    app.onPlatformActivated();
    g_idle_add(&callOnce, &quitSoon);
    app.run();
    EXPECT_EQ(count(app.events, kEvAppActivated), 1);
}

// The front request of a second instance is SIGUSR1: the process must survive it.
TEST_F(AppLoop, FrontRequestSignalIsHandledOnTheLoop)
{
    RecordingApp app;
    LoopGuard guard(app);
    std::function<void()> send = [&] {
        std::raise(SIGUSR1); // handled by the loop, not by the default action
        app.postQuit();
    };
    g_idle_add(&callOnce, &send);
    app.run();
    EXPECT_FALSE(guard.fired());
    EXPECT_TRUE(app.isQuitting());
}

} // namespace
} // namespace KV::UIA::Test
