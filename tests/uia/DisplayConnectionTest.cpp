// Opening the display: GTK comes up without its GL stack (this program draws cairo images
// only), and the switch that keeps GL off does not reach the programs we start.

#include "uia/src/Common/Init_UIA.h"

#include "gp/src/Common/Init_GP.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

TEST(DisplayConnection, OpensWithoutLoadingGLAndLeavesTheEnvironmentAsItWas)
{
    ASSERT_TRUE(KV::GP::Lib::init(0x4B565454, u"uia tests"));
    ASSERT_TRUE(KV::UIA::Lib::init());
    EXPECT_NE(gdk_display_get_default(), nullptr);
    EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
    for (const char* gl : {"libGLX", "libEGL", "libLLVM"})
        EXPECT_FALSE(mapped(gl)) << gl;
    KV::UIA::Lib::deInit();
    KV::GP::Lib::deInit();
}

} // namespace
