#pragma once
// Shared by the control panel tests: a scripted interface that queues every request and
// answers it when the test says so, from a small model of the interface's current,
// startup and flash configurations; a host that records what the panel asks of the
// window; and a pane holding a control panel on the settings model over the script.

#include "drv/audioclient/AudioClientDevice.h"
#include "drv/audioclient/DeviceSettings.h"
#include "drv/gui/ControlPanel.h"
#include "drv/gui/PanelHost.h"

#include "gp/src/Common/Init_GP.h"
#include "swl/src/Pane/Pane.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KV::DRV::GUI::Test {

using eResult = AudioClient::eResult;
using Device = AudioClient::Device;
using AudioClient::tPollResult;

class ScriptedDevice : public AudioClient::RequestQueue
{
public:
    using eSetting = AudioClient::eSetting;
    using eInputMode = AudioClient::eInputMode;

    struct tChannelState
    {
        bool directThru = false;
        bool line = true;
        bool operator==(const tChannelState&) const = default;
    };
    // Per setting (0 current, 1 startup), per channel.
    std::map<int, std::map<int, tChannelState>> config;
    std::map<int, tChannelState> flash;
    bool connected = true;
    bool accessDenied = false;
    HDL2::USBDeviceInfo info;
    // Results the next requests of a kind get (then eOk again).
    std::deque<eResult> readResults;
    std::deque<eResult> writeResults;
    std::deque<eResult> storeResults;
    // A write that times out was carried out all the same (a slow interface).
    bool lateWrites = false;
    // Every request as it was queued: "poll 0", "dt 1 5 on", "mode 0 3 phono", "store".
    std::vector<std::string> log;

    ScriptedDevice()
    {
        info.releaseNumber = 0x0104;
        info.serialNumber = GP::String(u"CD-00042");
        for (int s : {0, 1})
            for (int ch : {3, 5})
                config[s][ch] = {};
        flash = config[1];
    }

    void powerCycle()
    {
        config[1] = flash;
        config[0] = flash;
    }

    // Answers everything queued so far, in order; answers may queue more (answered by the
    // next call).
    void deliver()
    {
        std::deque<tRequest> now;
        now.swap(m_queue);
        while (!now.empty()) {
            tRequest r = std::move(now.front());
            now.pop_front();
            r.run(now);
        }
    }
    std::size_t pending() const noexcept { return m_queue.size(); }
    std::vector<std::string> writes() const
    {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.rfind("poll", 0) != 0)
                out.push_back(line);
        return out;
    }
    int polls() const
    {
        int n = 0;
        for (const auto& line : log)
            n += line.rfind("poll", 0) == 0 ? 1 : 0;
        return n;
    }

    bool isConnected() const override { return connected; }
    bool isAccessDenied() const override { return accessDenied; }
    const HDL2::USBDeviceInfo* connectedDeviceInfo() const override { return connected ? &info : nullptr; }

    void pollAsync(eSetting setting, std::vector<unsigned char> channels, PollCallback done,
                   std::weak_ptr<void> owner) override
    {
        log.push_back("poll " + std::to_string(setting));
        const eResult result = take(readResults);
        push(
            -1,
            [this, setting, channels, done, owner, result](const std::deque<tRequest>& later) {
                tPollResult r;
                r.setting = setting;
                for (unsigned char ch : channels) {
                    tPollResult::tChannel c;
                    c.channel = ch;
                    c.inputModeResult = c.directThruResult = result;
                    if (result == eResult::eOk) {
                        c.directThru = config[setting][ch].directThru;
                        c.inputMode = config[setting][ch].line ? Device::eInputModeLine : Device::eInputModePhono;
                    }
                    for (const auto& w : later)
                        c.stale = c.stale || (w.channel == ch && w.setting == int(setting));
                    r.channels.push_back(c);
                }
                if (!owner.expired())
                    done(r);
            },
            [setting, channels, done, owner] {
                tPollResult r;
                r.setting = setting;
                for (unsigned char ch : channels) {
                    tPollResult::tChannel c;
                    c.channel = ch;
                    r.channels.push_back(c);
                }
                if (!owner.expired())
                    done(r);
            });
    }
    void setInputModeAsync(eSetting setting, unsigned char channel, eInputMode mode, ResultCallback done,
                           std::weak_ptr<void> owner) override
    {
        log.push_back("mode " + std::to_string(setting) + " " + std::to_string(channel) +
                      (mode == Device::eInputModeLine ? " line" : " phono"));
        write(setting, channel, done, owner,
              [this, setting, channel, mode] { config[setting][channel].line = mode == Device::eInputModeLine; });
    }
    void setDirectThruAsync(eSetting setting, unsigned char channel, bool on, ResultCallback done,
                            std::weak_ptr<void> owner) override
    {
        log.push_back("dt " + std::to_string(setting) + " " + std::to_string(channel) + (on ? " on" : " off"));
        write(setting, channel, done, owner,
              [this, setting, channel, on] { config[setting][channel].directThru = on; });
    }
    void writeSettingsToFlashMemoryAsync(ResultCallback done, std::weak_ptr<void> owner) override
    {
        log.push_back("store");
        const eResult result = take(storeResults);
        push(
            -1,
            [this, done, owner, result](const std::deque<tRequest>&) {
                if (result == eResult::eOk)
                    flash = config[1];
                if (!owner.expired())
                    done(result);
            },
            [done, owner] {
                if (!owner.expired())
                    done(eResult::eGone);
            });
    }
    // What the client does when the interface leaves: everything queued is told eGone.
    void cancelPending()
    {
        std::deque<tRequest> now;
        now.swap(m_queue);
        for (auto& r : now)
            r.gone();
    }
    bool hasPending() const override { return !m_queue.empty(); }

private:
    struct tRequest
    {
        int channel = -1; // the channel a write goes to; -1 for reads and the store
        int setting = -1;
        std::function<void(const std::deque<tRequest>&)> run;
        std::function<void()> gone;
    };

    static eResult take(std::deque<eResult>& results)
    {
        if (results.empty())
            return eResult::eOk;
        const eResult r = results.front();
        results.pop_front();
        return r;
    }
    void push(int channel, std::function<void(const std::deque<tRequest>&)> run, std::function<void()> gone,
              int setting = -1)
    {
        m_queue.push_back({channel, setting, std::move(run), std::move(gone)});
    }
    void write(eSetting setting, unsigned char channel, ResultCallback done, std::weak_ptr<void> owner,
               std::function<void()> apply)
    {
        const eResult result = take(writeResults);
        // A time-out may still have been carried out by the interface, late.
        push(
            static_cast<int>(channel),
            [done, owner, result, apply, this](const std::deque<tRequest>&) {
                if (result == eResult::eOk || (result == eResult::eTimeout && lateWrites))
                    apply();
                if (!owner.expired())
                    done(result);
            },
            [done, owner] {
                if (!owner.expired())
                    done(eResult::eGone);
            },
            int(setting));
    }

    std::deque<tRequest> m_queue;
};

class RecordingHost : public PanelHost
{
public:
    bool isApplicationVisible() const override { return visible; }
    void setContentSize(GP::Point size) override { sizes.push_back(size); }
    GP::String getVersionText() const override { return GP::String(u"2.1.0"); }

    bool visible = true;
    std::vector<GP::Point> sizes;
};

// A left click in the middle of a widget, through the pane as the window sends it.
inline void clickInPane(SWL::Pane& pane, SWL::Widget& w)
{
    const GP::Rect r = w.getAbsRect();
    UIA::MouseEventData d;
    d.x = (r.left + r.right) / 2;
    d.y = (r.top + r.bottom) / 2;
    pane.onMouse(UIA::kEvMouseMove, &d);
    d.button = UIA::eMouseButton::eLeft;
    d.action = UIA::eMouseAction::eDown;
    pane.onMouse(UIA::kEvMouseButton, &d);
    d.action = UIA::eMouseAction::eUp;
    pane.onMouse(UIA::kEvMouseButton, &d);
    pane.flushPendingPress();
}

class PanelFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(GP::Lib::init(0x4B565454, u"drv tests")); }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        GP::Lib::deInit();
    }

    // Builds the panel the way the main window does and lays it out once.
    void start()
    {
        settings.onDeviceStatusChanged();
        panel = new ControlPanel(&host, &settings);
        pane.setSize({800, 600});
        pane.setRoot(panel, GP::String(u"RootPanel"));
        panel->init();
        align();
    }
    void align()
    {
        GP::Region r;
        pane.update(r);
    }
    // One tick of the model's poll timer.
    void panelTick()
    {
        settings.pollNow();
        align();
    }
    // One tick of the tooltips' delay (the panel's own timer).
    void helpTick()
    {
        windowTicks(ControlPanel::kHelpTicks);
        align();
    }
    // The interface arrives or leaves, as the client's status callback says.
    void plug(bool in)
    {
        device.connected = in;
        if (!in)
            device.cancelPending();
        settings.onDeviceStatusChanged();
        align();
    }
    void windowTicks(int n)
    {
        for (int i = 0; i < n; ++i)
            pane.updateWidgetTimers();
    }
    void click(SWL::Widget& w)
    {
        align();
        clickInPane(pane, w);
        align();
    }

    ChannelSetupTab& tab() { return *panel->getChannelSetupTab(); }
    ChannelSetupPanel& channel(unsigned i) { return *tab().getPanel(i); }
    InfoBar& infoBar() { return *panel->getInfoBar(); }
    SWL::Widget& find(SWL::Widget& root, const char16_t* id)
    {
        SWL::Widget* w = findId(root, GP::String(id));
        EXPECT_NE(w, nullptr) << "no widget " << GP::String(id).toUTF8();
        return *w;
    }

public:
    static SWL::Widget* findId(SWL::Widget& root, const GP::String& id)
    {
        if (root.getId() == id)
            return &root;
        for (SWL::Widget* c : root.getChildren())
            if (SWL::Widget* w = findId(*c, id))
                return w;
        return nullptr;
    }

protected:
    // "dt" on/off and phono/line as the switches show them.
    std::string shown(unsigned i)
    {
        ChannelSetupPanel& p = channel(i);
        return std::string(p.getDirectThruSwitch()->getValue() ? "on" : "off") + " " +
               (p.getPhonoSwitch()->getValue() ? "phono" : "") + (p.getLineSwitch()->getValue() ? "line" : "");
    }

    ScriptedDevice device;
    AudioClient::DeviceSettings settings{&device};
    RecordingHost host;
    SWL::Pane pane;
    ControlPanel* panel = nullptr;
};

} // namespace KV::DRV::GUI::Test
