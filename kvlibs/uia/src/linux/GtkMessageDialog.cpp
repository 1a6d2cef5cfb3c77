// A GtkMessageDialog run modally for GP::Message::show. The text always goes to stderr first,
// so that it is kept in the session's log even when the dialog cannot be shown.

#include "uia/src/Application/MessageDialog.h"

#include "uia/src/Application/DisplayConnection.h"

#include "gp/src/Common/Message.h"
#include "gp/src/Strings/String.h"

#include <gtk/gtk.h>

#include <pthread.h>

#include <atomic>
#include <string>

namespace KV::UIA {

namespace {

// The thread that called install; showDialog opens a dialog only on this thread, and on any other
// thread it returns the default answer once the text is on stderr.
pthread_t s_dialogThread;
// The first install after an uninstall records the hook it replaced in s_previous, so a repeated
// install, which would replace showDialog itself, keeps the first recorded hook for uninstall to
// restore.
std::atomic<bool> s_bInstalled{false};
GP::Message::tShowHook s_previous = nullptr;

GtkMessageType messageType(GP::Message::eType type)
{
    switch (type) {
    case GP::Message::kTypeWarning:
        return GTK_MESSAGE_WARNING;
    case GP::Message::kTypeInformation:
        return GTK_MESSAGE_INFO;
    case GP::Message::kTypeQuestion:
        return GTK_MESSAGE_QUESTION;
    default:
        return GTK_MESSAGE_ERROR;
    }
}

unsigned int showDialog(GP::CharSequence<GP::WChar> text, GP::Message::eType type, unsigned int buttons,
                        unsigned int defaultButton)
{
    GP::Message::showOnStderr(text, type, buttons, defaultButton);
    if (!DisplayConnection::isOpen() || !pthread_equal(pthread_self(), s_dialogThread))
        return defaultButton;
    const std::string utf8 = GP::String(text.view()).toUTF8();
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(type), GTK_BUTTONS_NONE, "%s", utf8.c_str());
    if (const char* name = g_get_application_name())
        gtk_window_set_title(GTK_WINDOW(dialog), name);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    if (buttons == 0)
        buttons = GP::Message::kButtonOK;
    // Walks single bits up to the highest bit set in buttons, adding one button per set bit in
    // rising order, with that bit as its response id; for example, 0b101 adds the buttons for 1
    // and 4. The bit != 0 test ends the walk once the shift runs past the top bit.
    for (unsigned int bit = 1; bit != 0 && bit <= buttons; bit <<= 1)
        if ((buttons & bit) != 0)
            gtk_dialog_add_button(GTK_DIALOG(dialog), GP::Message::getButtonLabel(bit).toUTF8().c_str(), int(bit));
    // The default response is set only when the default button is among those shown.
    if ((buttons & defaultButton) != 0)
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), int(defaultButton));
    // Runs until a button or the window manager ends the dialog; each button answers with its own
    // positive bit.
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Closed by the window manager: the default answer, as without a dialog.
    return response > 0 && (unsigned(response) & buttons) != 0 ? unsigned(response) : defaultButton;
}

} // namespace

// Records the calling thread as the only one that may show a dialog.
void MessageDialog::install()
{
    s_dialogThread = pthread_self();
    const GP::Message::tShowHook replaced = GP::Message::setShowHook(&showDialog);
    if (!s_bInstalled.exchange(true))
        s_previous = replaced;
}

void MessageDialog::uninstall()
{
    // Restores the recorded hook only when installed, so a second uninstall changes nothing.
    if (s_bInstalled.exchange(false))
        GP::Message::setShowHook(s_previous);
}

} // namespace KV::UIA
