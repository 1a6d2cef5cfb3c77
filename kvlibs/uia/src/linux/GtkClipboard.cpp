// The clipboard on GTK: our formats become the data of one GtkClipboard owner.

#include "uia/src/Clipboard/Clipboard.h"

#include "uia/src/linux/GtkSelectionData.h"

#include <gtk/gtk.h>

namespace KV::UIA {

namespace {

using Payload = std::vector<ClipBoardOSData>;

// Each call looks up the shared clipboard, the one GTK names GDK_SELECTION_CLIPBOARD, rather than
// keeping one.
GtkClipboard* systemClipboard()
{
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// GTK calls this for each request from a reader, and one payload serves every target that the
// owner announced.
void provide(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data)
{
    DETAIL::fillSelection(selection, *static_cast<Payload*>(data));
}

// GTK calls this when this owner loses the clipboard or its data is replaced, which ends the
// payload's life.
void release(GtkClipboard*, gpointer data)
{
    delete static_cast<Payload*>(data);
}

} // namespace

bool Clipboard::put(const std::vector<const ClipBoardFormat*>& formats)
{
    // The payload lives on the heap until release runs, because GTK holds it as user data for as
    // long as the data is offered; null formats are skipped.
    auto* payload = new Payload;
    for (const ClipBoardFormat* f : formats)
        if (f != nullptr)
            f->writeOSData(*payload);
    GtkTargetList* list = DETAIL::makeTargetList(*payload);
    gint n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    gtk_target_list_unref(list);
    // GTK copies the target table, so the list and the table are freed right after this call.
    const gboolean ok = gtk_clipboard_set_with_data(systemClipboard(), targets, guint(n), provide, release, payload);
    gtk_target_table_free(targets, n);
    // Ownership was not taken, so the payload is freed here.
    if (!ok) {
        delete payload;
        return false;
    }
    // Null targets with a count of 0 let a clipboard manager store every target, so the content
    // can stay after the program exits.
    gtk_clipboard_set_can_store(systemClipboard(), nullptr, 0);
    return true;
}

bool Clipboard::hasFormat(const ClipBoardFormat& format)
{
    GdkAtom* targets = nullptr;
    gint n = 0;
    // This runs a nested loop until the owner answers, and it is false when there is no owner.
    if (!gtk_clipboard_wait_for_targets(systemClipboard(), &targets, &n))
        return false;
    const bool offered = DETAIL::offersFormat(format, targets, n);
    g_free(targets);
    return offered;
}

bool Clipboard::get(ClipBoardFormat& format)
{
    // This blocks in a nested loop and returns null when the owner does not give this target.
    GtkSelectionData* selection = gtk_clipboard_wait_for_contents(systemClipboard(), DETAIL::targetFor(format));
    if (selection == nullptr && format.getHandle().name() == ClipBoardFormatHandle::s_StdUnicodeTextFormat) {
        // An owner without UTF8_STRING may still offer text in another form.
        GdkAtom* targets = nullptr;
        gint n = 0;
        if (gtk_clipboard_wait_for_targets(systemClipboard(), &targets, &n)) {
            // The search stops at the first text target that gives content.
            for (gint i = 0; i < n && selection == nullptr; ++i)
                if (gtk_targets_include_text(&targets[i], 1))
                    selection = gtk_clipboard_wait_for_contents(systemClipboard(), targets[i]);
            g_free(targets);
        }
    }
    if (selection == nullptr)
        return false;
    const bool ok = DETAIL::readSelection(selection, format);
    gtk_selection_data_free(selection);
    return ok;
}

} // namespace KV::UIA
