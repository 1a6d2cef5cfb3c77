// GtkFileChooserNative: the desktop portal's dialog where there is a portal (Flatpak, or
// GTK_USE_PORTAL=1), GTK's own dialog elsewhere. Its "response" signal comes from the main
// loop; gtk_native_dialog_run would spin a nested loop and is never used.

#include "uia/src/Shell/FileChooser.h"

#include <gtk/gtk.h>

#include <cctype>
#include <string>
#include <utility>

namespace KV::UIA {

namespace {

// "*.[cC][oO]..." so a file named in capitals (GIG.CORVID from another system) shows too.
std::string caseFreePattern(const std::string& extension)
{
    std::string pattern = "*.";
    for (const char c : extension) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += char(std::tolower(u));
            pattern += char(std::toupper(u));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

class GtkNativeFileChooser final : public FileChooser
{
public:
    ~GtkNativeFileChooser() override { close(); }

    bool choose(const tRequest& request, tDone done) override
    {
        if (m_pDialog != nullptr)
            return false;
        GtkWindow* parent = request.parentOSHandle != nullptr ? GTK_WINDOW(request.parentOSHandle) : nullptr;
        const bool save = request.action == eAction::eSave;
        const std::string title = request.title.toUTF8();
        const std::string accept = request.acceptLabel.toUTF8();
        m_pDialog = gtk_file_chooser_native_new(title.c_str(), parent,
                                                save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                                accept.empty() ? nullptr : accept.c_str(), nullptr);
        if (m_pDialog == nullptr)
            return false;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(m_pDialog);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        // Without a folder GTK's open dialog starts in its Recent view, where a path typed
        // into the location field and Return open nothing.
        gtk_file_chooser_set_current_folder(chooser,
                                            request.folder.empty() ? g_get_home_dir() : request.folder.c_str());
        if (save) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (!request.suggestedName.empty())
                gtk_file_chooser_set_current_name(chooser, request.suggestedName.toUTF8().c_str());
        }
        if (!request.extension.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, request.filterName.toUTF8().c_str());
            gtk_file_filter_add_pattern(filter, caseFreePattern(request.extension).c_str());
            gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
            gtk_file_chooser_set_filter(chooser, filter);
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_pDialog), parent != nullptr);
        m_done = std::move(done);
        m_handler = g_signal_connect(m_pDialog, "response", G_CALLBACK(&GtkNativeFileChooser::onResponse), this);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_pDialog));
        return true;
    }

    bool isOpen() const override { return m_pDialog != nullptr; }

private:
    static void onResponse(GtkNativeDialog* dialog, gint response, gpointer self)
    {
        auto* me = static_cast<GtkNativeFileChooser*>(self);
        std::optional<std::string> path;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)); name != nullptr) {
                path = std::string(name);
                g_free(name);
            }
        }
        // Closed before the answer goes out, so the answer may open the next dialog.
        tDone done = std::move(me->m_done);
        me->close();
        if (done)
            done(std::move(path));
    }

    void close()
    {
        if (m_pDialog == nullptr)
            return;
        GtkFileChooserNative* dialog = std::exchange(m_pDialog, nullptr);
        g_signal_handler_disconnect(dialog, m_handler);
        m_handler = 0;
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
        g_object_unref(dialog);
        m_done = nullptr;
    }

    GtkFileChooserNative* m_pDialog = nullptr;
    gulong m_handler = 0;
    tDone m_done;
};

} // namespace

std::unique_ptr<FileChooser> FileChooser::createNative()
{
    return std::make_unique<GtkNativeFileChooser>();
}

} // namespace KV::UIA
