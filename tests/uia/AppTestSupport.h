#pragma once
// Shared by the application, module, timer and shell tests: the libraries started around
// each test, a loop guard that ends a run that would otherwise hang, and a module with
// nothing of its own.

#include "gp/src/Common/Init_GP.h"
#include "uia/src/Application/Application.h"
#include "uia/src/Application/ImplApplication.h"
#include "uia/src/Common/Init_UIA.h"
#include "uia/src/Module/AppModule.h"

#include <gtest/gtest.h>
#include <glib.h>

namespace KV::UIA::Test {

class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GP::Lib::init(0x4B565454 /* KVTT */, u"uia tests"));
        ASSERT_TRUE(Lib::init());
    }
    void TearDown() override
    {
        Lib::deInit();
        GP::Lib::deInit();
    }
};

// Quits the application after a generous time and records that it had to: a test whose
// loop does not end by itself fails instead of hanging.
class LoopGuard
{
public:
    LoopGuard(Application& app, unsigned int seconds = 20)
    {
        m_source = g_timeout_add_seconds(seconds, &LoopGuard::fire, this);
        m_pApp = &app;
    }
    ~LoopGuard()
    {
        if (m_source != 0)
            g_source_remove(m_source);
    }
    bool fired() const { return m_bFired; }

private:
    static gboolean fire(gpointer p)
    {
        auto* self = static_cast<LoopGuard*>(p);
        self->m_bFired = true;
        self->m_source = 0;
        self->m_pApp->impl().quitLoop();
        return G_SOURCE_REMOVE;
    }
    Application* m_pApp = nullptr;
    guint m_source = 0;
    bool m_bFired = false;
};

// A module whose own start and stop do nothing, for tests of what the base class does.
class TestModule : public AppModule
{
public:
    bool init() override { return true; }
    void deInit(bool) override {}
};

} // namespace KV::UIA::Test
