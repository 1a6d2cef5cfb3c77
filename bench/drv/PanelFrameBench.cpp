// What one user action and one polling tick cost the window: the skinned control panel in
// a pane of its own size, against a memset of its back buffer (a bound, printed as a
// multiple).
//   SwitchClickToPixels: a click on a channel's Direct Thru switch routed through the pane,
//     the write queued and answered, and the update cycle that restyles and repaints what
//     changed into the back buffer.
//   PollTick: one tick of the settings model's poll timer with the interface answering the
//     same values (nothing changes on screen) and the update cycle after it.

#include "drv/audioclient/DeviceSettings.h"
#include "drv/gui/ControlPanel.h"
#include "drv/gui/PanelHost.h"

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Pane/Pane.h"
#include "swl/src/Resources/ResourceManager.h"
#include "uia/src/Common/Init_UIA.h"
#include "uia/src/Pictures/Picture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace KV;
using namespace KV::DRV::GUI;
using namespace KV::DRV::AudioClient;

// Answers every request with success and stable values when told to.
class QuietDevice : public RequestQueue
{
public:
    bool isConnected() const override { return true; }
    bool isAccessDenied() const override { return false; }
    const HDL2::USBDeviceInfo* connectedDeviceInfo() const override { return &m_info; }
    void pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                   std::weak_ptr<void> owner) override
    {
        ++requests;
        m_queue.push_back([=] {
            tPollResult r;
            r.setting = setting;
            for (unsigned char ch : channels) {
                tPollResult::tChannel c;
                c.channel = ch;
                c.inputModeResult = c.directThruResult = eResult::eOk;
                r.channels.push_back(c);
            }
            if (!owner.expired())
                done(r);
        });
    }
    void setInputModeAsync(eSetting, unsigned char, eInputMode, ResultCallback done, std::weak_ptr<void> owner) override
    {
        answer(std::move(done), std::move(owner));
    }
    void setDirectThruAsync(eSetting, unsigned char, bool, ResultCallback done, std::weak_ptr<void> owner) override
    {
        answer(std::move(done), std::move(owner));
    }
    void writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner) override
    {
        answer(std::move(done), std::move(owner));
    }
    long requests = 0;
    bool hasPending() const override { return !m_queue.empty(); }

    void deliver()
    {
        std::deque<std::function<void()>> now;
        now.swap(m_queue);
        for (auto& f : now)
            f();
    }

private:
    void answer(ResultCallback done, std::weak_ptr<void> owner)
    {
        ++requests;
        m_queue.push_back([done = std::move(done), owner = std::move(owner)] {
            if (!owner.expired())
                done(eResult::eOk);
        });
    }
    HDL2::USBDeviceInfo m_info;
    std::deque<std::function<void()>> m_queue;
};

class Host : public PanelHost
{
public:
    bool isApplicationVisible() const override { return true; }
    void setContentSize(GP::Point s) override { size = s; }
    GP::String getVersionText() const override { return GP::String(u"bench"); }
    GP::Point size{800, 400};
};

struct Panel
{
    Panel()
    {
        GP::Lib::init(0x4B564244, u"panel bench");
        UIA::Lib::init();
        SWL::ResourceManager::setResourcesDir(KV_BENCH_RESOURCES_DIR);
        SWL::Lib::init();
        pane = std::make_unique<SWL::Pane>();
        panel = new ControlPanel(&host, &settings);
        pane->setSize({1000, 700});
        pane->setRoot(panel, GP::String(u"RootPanel"));
        pane->loadDefaultStyleSheet("DefaultStyles.txt");
        panel->init();
        cycle();
        device.deliver();
        pane->setSize(host.size);
        cycle();
        canvas = std::make_unique<UIA::Picture>(host.size.x, host.size.y);
        cycle();
    }
    ~Panel()
    {
        canvas.reset();
        pane.reset();
        SWL::Lib::deInit();
        SWL::ResourceManager::setResourcesDir({});
        UIA::Lib::deInit();
        GP::Lib::deInit();
    }
    // One tick of the window: timers, styling, alignment and painting what is invalid.
    void cycle()
    {
        GP::Region r;
        if (canvas)
            pane->runUpdateCycle(*canvas, r);
        else
            pane->update(r);
    }
    void click(SWL::Widget& w)
    {
        const GP::Rect r = w.getAbsRect();
        UIA::MouseEventData d;
        d.x = (r.left + r.right) / 2;
        d.y = (r.top + r.bottom) / 2;
        pane->onMouse(UIA::kEvMouseMove, &d);
        d.button = UIA::eMouseButton::eLeft;
        d.action = UIA::eMouseAction::eDown;
        pane->onMouse(UIA::kEvMouseButton, &d);
        d.action = UIA::eMouseAction::eUp;
        pane->onMouse(UIA::kEvMouseButton, &d);
        pane->flushPendingPress();
    }

    Host host;
    QuietDevice device;
    DeviceSettings settings{&device};
    std::unique_ptr<SWL::Pane> pane;
    ControlPanel* panel = nullptr;
    std::unique_ptr<UIA::Picture> canvas;
};

void BM_SwitchClickToPixels_Ours(benchmark::State& state)
{
    Panel p;
    SWL::Switcher& sw = *p.panel->getChannelSetupTab()->getPanel(0)->getDirectThruSwitch();
    for (auto _ : state) {
        p.click(sw);
        p.device.deliver();
        p.cycle();
    }
    // One write per click, or the measurement is of nothing.
    state.counters["writes_per_click"] = double(p.device.requests) / double(state.iterations());
}
BENCHMARK(BM_SwitchClickToPixels_Ours)->Unit(benchmark::kMicrosecond);

void BM_PollTick_Ours(benchmark::State& state)
{
    Panel p;
    for (auto _ : state) {
        p.settings.pollNow();
        p.device.deliver();
        p.cycle();
    }
    state.counters["reads_per_tick"] = double(p.device.requests) / double(state.iterations());
}
BENCHMARK(BM_PollTick_Ours)->Unit(benchmark::kMicrosecond);

// The bound both are measured against: clearing the same back buffer once.
void memsetBuffer(benchmark::State& state)
{
    Panel p;
    const std::size_t bytes = std::size_t(p.canvas->getWidth()) * p.canvas->getHeight() * 4;
    for (auto _ : state) {
        std::memset(p.canvas->getPixels(), 0x20, bytes);
        benchmark::ClobberMemory();
    }
}
void BM_SwitchClickToPixels_Anchor_Memset(benchmark::State& state)
{
    memsetBuffer(state);
}
BENCHMARK(BM_SwitchClickToPixels_Anchor_Memset)->Unit(benchmark::kMicrosecond);
void BM_PollTick_Anchor_Memset(benchmark::State& state)
{
    memsetBuffer(state);
}
BENCHMARK(BM_PollTick_Anchor_Memset)->Unit(benchmark::kMicrosecond);

} // namespace
