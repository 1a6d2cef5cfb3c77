#pragma once
// Real pointer input for tests under the test X server: xdotool moves and clicks like a
// person while the main loop keeps serving GTK, so the widgets answer what arrives.

#include <gtest/gtest.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace KV::UIA::Test {

// Lets GTK handle what is pending, a few times over with short pauses between.
inline void pumpEvents(int rounds = 50)
{
    for (int i = 0; i < rounds; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

// Runs xdotool with these arguments, serving the loop until it ends and a little after.
inline void xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    pumpEvents(20);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Clicks the middle of a widget that is on screen, as a person would.
inline void clickOn(GtkWidget* widget)
{
    ASSERT_TRUE(gtk_widget_get_mapped(widget));
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0, ox = 0, oy = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(widget, top, a.width / 2, a.height / 2, &x, &y));
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    xdotool({"mousemove", std::to_string(ox + x), std::to_string(oy + y), "click", "1"});
}

} // namespace KV::UIA::Test
