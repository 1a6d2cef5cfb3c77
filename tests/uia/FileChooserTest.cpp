// The desktop's file chooser under Xvfb. Without a portal (no GTK_USE_PORTAL, not in a
// sandbox) GtkFileChooserNative shows GTK's own dialog, which the test finds among the
// toplevels and answers as the user would.

#include "uia/src/Shell/FileChooser.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace KV::UIA {
namespace {

GtkWidget* openChooserDialog()
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

bool shows(GtkFileFilter* filter, const char* name)
{
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info) != FALSE;
}

// Runs the main loop until `done`, or gives up after a generous while (the dialog checks
// the chosen folder with GIO's threads before it answers).
template <class Done>
void spinUntil(Done done)
{
    const guint wake = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
}

class NativeFileChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.unset("GTK_USE_PORTAL");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X server";
        request.title = GP::String(u"Save Settings");
        request.filterName = GP::String(u"Corvid Deck settings (*.corvid)");
        request.extension = "corvid";
        request.suggestedName = GP::String(u"Settings.corvid");
    }

    KV::Test::ScopedEnvironment env;
    KV::Test::TempFolder dir;
    FileChooser::tRequest request;
};

// GTK's dialog takes an accept only once it has read the folder it shows: one that comes
// before (a couple of loop turns after it appears) is dropped and the dialog stays open, as
// a press of Save at that moment would be. A person is never that quick; a test is.
void waitUntilReadyToAccept(GtkWidget* dialog)
{
    spinUntil([&] {
        gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        g_free(folder);
        return folder != nullptr;
    });
}

// GTK 3's path bar asks for its buttons' icons on worker threads; moving the dialog to another
// folder while those answers are on their way trips an assertion inside GTK
// (set_button_image_get_info_cb) and aborts. A person never moves that fast: let the loop run
// until the answers are in, as the dialog's first half second would.
void letThePathBarSettle()
{
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
    spinUntil([&] { return g_get_monotonic_time() >= end; });
}

// The dialog's own accept button, pressed as the user presses it.
void pressAccept(GtkWidget* dialog)
{
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_NE(button, nullptr);
    gtk_button_clicked(GTK_BUTTON(button));
}

TEST_F(NativeFileChooser, SaveDialogShowsOnlySettingsFilesAndAnswersThePathOnTheMainLoop)
{
    auto chooser = FileChooser::createNative();
    request.action = FileChooser::eAction::eSave;
    request.folder = dir.root();
    std::optional<std::optional<std::string>> answer;
    ASSERT_TRUE(chooser->choose(request, [&](std::optional<std::string> path) { answer = std::move(path); }));
    EXPECT_FALSE(chooser->choose(request, [](std::optional<std::string>) { ADD_FAILURE() << "second dialog"; }));
    EXPECT_TRUE(chooser->isOpen());

    spinUntil([] { return openChooserDialog() != nullptr; });
    GtkWidget* dialog = openChooserDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Save Settings");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(fc), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(fc));
    gchar* name = gtk_file_chooser_get_current_name(fc);
    EXPECT_STREQ(name, "Settings.corvid");
    g_free(name);
    GtkFileFilter* filter = gtk_file_chooser_get_filter(fc);
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "Corvid Deck settings (*.corvid)");
    EXPECT_TRUE(shows(filter, "gig.corvid"));
    EXPECT_TRUE(shows(filter, "GIG.CORVID"));
    EXPECT_FALSE(shows(filter, "gig.corvid.bak"));
    EXPECT_FALSE(shows(filter, "notes.txt"));

    // The user saves under the proposed name in the folder the dialog starts in.
    waitUntilReadyToAccept(dialog);
    EXPECT_FALSE(answer.has_value()) << "nothing answered before the user";
    pressAccept(dialog);
    spinUntil([&] { return answer.has_value(); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<std::string>(dir.path("Settings.corvid")));
    EXPECT_FALSE(chooser->isOpen());
    spinUntil([] { return openChooserDialog() == nullptr; });
    EXPECT_EQ(openChooserDialog(), nullptr);
}

TEST_F(NativeFileChooser, OpenDialogAnswersTheChosenFile)
{
    dir.writeFile("gig.corvid", "x");
    auto chooser = FileChooser::createNative();
    request.action = FileChooser::eAction::eOpen;
    std::optional<std::optional<std::string>> answer;
    ASSERT_TRUE(chooser->choose(request, [&](std::optional<std::string> path) { answer = std::move(path); }));
    spinUntil([] { return openChooserDialog() != nullptr; });
    GtkWidget* dialog = openChooserDialog();
    ASSERT_NE(dialog, nullptr);
    // Without a folder it starts at home: GTK's own start, its Recent view, takes no typed path.
    waitUntilReadyToAccept(dialog);
    gchar* start = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(start, g_get_home_dir());
    g_free(start);
    letThePathBarSettle();
    ASSERT_TRUE(gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), dir.path("gig.corvid").c_str()));
    waitUntilReadyToAccept(dialog);
    // Selecting shows in the list once the folder is read.
    spinUntil([&] {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        g_free(chosen);
        return chosen != nullptr;
    });
    pressAccept(dialog);
    spinUntil([&] { return answer.has_value(); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<std::string>(dir.path("gig.corvid")));
    EXPECT_FALSE(chooser->isOpen());
}

TEST_F(NativeFileChooser, CancelAnswersNothingAndDestroyingClosesWithoutAnAnswer)
{
    auto chooser = FileChooser::createNative();
    request.action = FileChooser::eAction::eOpen;
    int answers = 0;
    std::optional<std::string> last{"unset"};
    const auto done = [&](std::optional<std::string> path) {
        ++answers;
        last = std::move(path);
    };
    ASSERT_TRUE(chooser->choose(request, done));
    spinUntil([] { return openChooserDialog() != nullptr; });
    ASSERT_NE(openChooserDialog(), nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(openChooserDialog())), GTK_FILE_CHOOSER_ACTION_OPEN);
    gtk_dialog_response(GTK_DIALOG(openChooserDialog()), GTK_RESPONSE_CANCEL);
    spinUntil([&] { return answers > 0; });
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last, std::nullopt);

    // Open again (the first answer left it free), then go away with the dialog open.
    ASSERT_TRUE(chooser->choose(request, done));
    spinUntil([] { return openChooserDialog() != nullptr; });
    ASSERT_NE(openChooserDialog(), nullptr);
    chooser.reset();
    spinUntil([] { return openChooserDialog() == nullptr; });
    EXPECT_EQ(openChooserDialog(), nullptr);
    EXPECT_EQ(answers, 1);
}

} // namespace
} // namespace KV::UIA
