// A Corvid Deck that this user may not open is reported with its fix, not as "not
// connected".

#include "EmulatedBusFixture.h"

#include "drv/audioclient/AudioClientDevice.h"
#include "hdl2/src/AccessRights.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sstream>
#include <vector>

using namespace KV;
using namespace KV::HDL2;
using Client = DRV::AudioClient::Device;

namespace {

// Takes the "override file permissions" capabilities out of this thread's effective set,
// so that a test run as root meets file modes like an ordinary user. Capabilities are per
// thread on Linux; the permitted set is kept, so they come back afterwards.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_ok = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

class AccessRightsTest : public HDL2::Test::EmulatedBusFixture
{};

} // namespace

TEST_F(AccessRightsTest, DeniedOpenNamesTheRuleAndTheCommand)
{
    const auto deck = bus().addDevice();
    const std::string node = bus().rootDir() + bus().deviceNode(deck);
    ASSERT_EQ(chmod(node.c_str(), 0), 0) << node;

    int statusCalls = 0;
    Client client;
    std::string errors;
    {
        WithoutPermissionOverride guard;
        ASSERT_TRUE(guard.ok());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(client.connect([&] { ++statusCalls; }));
        errors = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client.isAccessDenied());
    EXPECT_EQ(statusCalls, 1); // so the panel can show the status text at once

    // Exactly one line, naming the rule file and the command that installs it.
    std::istringstream lines(errors);
    std::string line;
    int ours = 0;
    while (std::getline(lines, line))
        if (line.find("corvid-deck:") != std::string::npos) {
            ++ours;
            EXPECT_NE(line.find(AccessRights::kUdevRuleFile), std::string::npos) << line;
            EXPECT_NE(line.find(AccessRights::kInstallCommand), std::string::npos) << line;
            EXPECT_NE(line.find("3e71:cd01"), std::string::npos) << line;
        }
    EXPECT_EQ(ours, 1) << errors;
    const std::string status = AccessRights::deniedStatusText().toUTF8();
    EXPECT_NE(status.find("make install-udev"), std::string::npos);

    // Unplugging ends the state; with the rights in place the next arrival connects.
    // Queued requests say why they cannot be carried out, so the panel can show the fix.
    std::vector<Client::eResult> results;
    Client::tPollResult polled;
    client.setDirectThruAsync(Client::eSettingCurrent, 3, true, [&](Client::eResult r) { results.push_back(r); }, {});
    client.pollAsync(Client::eSettingCurrent, {3}, [&](const Client::tPollResult& r) { polled = r; }, {});
    ASSERT_TRUE(waitFor([&] { return !client.hasPending() && !polled.channels.empty(); }));
    EXPECT_EQ(results, std::vector<Client::eResult>{Client::eResult::eAccessDenied});
    EXPECT_EQ(polled.channels[0].inputModeResult, Client::eResult::eAccessDenied);

    ASSERT_TRUE(bus().unplug(deck));
    ASSERT_TRUE(waitFor([&] { return !client.isAccessDenied(); }));
    EXPECT_EQ(statusCalls, 2);
    ASSERT_TRUE(bus().plug(deck));
    ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
    EXPECT_FALSE(client.isAccessDenied());
}
