// The module's ownership of the application: attach, failed init, destroy.

#include "tests/uia/AppTestSupport.h"

#include "uia/src/Module/AppModule.h"

namespace KV::UIA::Test {
namespace {

struct Counters
{
    int inits = 0;
    int deInits = 0;
    std::vector<bool> deInitArgs;
    bool deleted = false;
};

class CountingApp : public Application
{
public:
    CountingApp(Counters& c, bool initResult) : m_c(c), m_bInitResult(initResult) {}
    ~CountingApp() override { m_c.deleted = true; }
    bool init() override
    {
        ++m_c.inits;
        return m_bInitResult;
    }
    void deInit(bool ok) override
    {
        ++m_c.deInits;
        m_c.deInitArgs.push_back(ok);
        Application::deInit(ok);
    }

private:
    Counters& m_c;
    bool m_bInitResult;
};

using AppModuleTest = LibraryFixture;

// A failed init gets deInit(false) at once and again when the application is destroyed;
// the second call must find nothing left to release.
TEST_F(AppModuleTest, FailedInitIsDeInitialisedTwiceSafely)
{
    TestModule module;
    Counters c;
    auto* app = new CountingApp(c, false);
    EXPECT_FALSE(module.attachApplication(app));
    EXPECT_EQ(c.deInits, 1);
    EXPECT_EQ(module.getApplication(), app); // stays attached until destroyed
    module.destroyApplication();
    EXPECT_EQ(c.deInits, 2);
    EXPECT_EQ(c.deInitArgs, (std::vector<bool>{false, false}));
    EXPECT_TRUE(c.deleted);
    EXPECT_EQ(module.getApplication(), nullptr);
}

TEST_F(AppModuleTest, SecondAttachIsRefusedAndDestructorCleansUp)
{
    Counters first, second;
    auto* other = new CountingApp(second, true);
    {
        TestModule module;
        EXPECT_TRUE(module.attachApplication(new CountingApp(first, true)));
        EXPECT_FALSE(module.attachApplication(other));
        EXPECT_EQ(second.inits, 0);
    }
    EXPECT_TRUE(first.deleted);
    EXPECT_EQ(first.deInits, 1);
    delete other;
}

} // namespace
} // namespace KV::UIA::Test
