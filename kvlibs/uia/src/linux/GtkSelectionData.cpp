/*
 * Converts between clipboard data entries and GTK selections for both directions. When offering,
 * makeTargetList announces a target for each entry and fillSelection answers a request from the
 * entry that matches the requested target. When reading, targetFor and offersFormat choose and
 * check the target to ask for, and readSelection passes the received bytes to the format. Text is
 * offered on every GTK text target but requested as UTF8_STRING, and GTK converts it when another
 * text type arrives.
 */
#include "uia/src/linux/GtkSelectionData.h"

#include <cstring>

namespace KV::UIA::DETAIL {

namespace {

// Info values tagged on the targets; fillSelection matches by target name and never reads them.
enum : guint
{
    kInfoText = 1,
    kInfoUris = 2,
    kInfoRaw = 3,
};

bool isText(const std::string& name)
{
    return name == ClipBoardFormatHandle::s_StdUnicodeTextFormat;
}

bool isFileList(const std::string& name)
{
    return name == ClipBoardFormatHandle::s_StdFileListFormat;
}

} // namespace

GtkTargetList* makeTargetList(const std::vector<ClipBoardOSData>& data)
{
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    for (const auto& entry : data) {
        // A text entry adds all of GTK's text targets, so a reader asking for any of them finds
        // it.
        if (isText(entry.format))
            gtk_target_list_add_text_targets(list, kInfoText);
        else if (isFileList(entry.format))
            gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, kInfoUris);
        else
            gtk_target_list_add(list, gdk_atom_intern(entry.format.c_str(), FALSE), 0, kInfoRaw);
    }
    return list;
}

bool fillSelection(GtkSelectionData* selection, const std::vector<ClipBoardOSData>& data)
{
    const GdkAtom target = gtk_selection_data_get_target(selection);
    gchar* targetName = gdk_atom_name(target);
    const std::string name = targetName != nullptr ? targetName : "";
    g_free(targetName);
    // The first entry that serves the target wins, so the order of data decides between entries
    // that could both serve it.
    for (const auto& entry : data) {
        const std::string text(entry.bytes.begin(), entry.bytes.end());
        // A text entry serves any text target, and GTK converts the UTF-8 bytes to the requested
        // type.
        if (isText(entry.format) && gtk_targets_include_text(const_cast<GdkAtom*>(&target), 1))
            return gtk_selection_data_set_text(selection, text.c_str(), gint(text.size()));
        // A file list serves only text/uri-list; any other entry serves a target whose name equals
        // its format exactly.
        if ((isFileList(entry.format) && name == "text/uri-list") || entry.format == name) {
            gtk_selection_data_set(selection, target, 8, entry.bytes.data(), gint(entry.bytes.size()));
            return true;
        }
    }
    return false;
}

GdkAtom targetFor(const ClipBoardFormat& format)
{
    const std::string& name = format.getHandle().name();
    // Asked for as UTF-8 bytes, so that text that is not valid is shown replaced instead of
    // refused by GTK's own conversion.
    if (isText(name))
        return gdk_atom_intern_static_string("UTF8_STRING");
    if (isFileList(name))
        return gdk_atom_intern_static_string("text/uri-list");
    return gdk_atom_intern(name.c_str(), FALSE);
}

bool offersFormat(const ClipBoardFormat& format, const GdkAtom* targets, int n)
{
    // Text counts as offered when any text target is present, not only UTF8_STRING.
    if (isText(format.getHandle().name()))
        return gtk_targets_include_text(const_cast<GdkAtom*>(targets), n);
    const GdkAtom wanted = targetFor(format);
    for (int i = 0; i < n; ++i)
        if (targets[i] == wanted)
            return true;
    return false;
}

bool readSelection(const GtkSelectionData* selection, ClipBoardFormat& format)
{
    // A negative length means the transfer brought no data.
    if (selection == nullptr || gtk_selection_data_get_length(selection) < 0)
        return false;
    const guchar* bytes = gtk_selection_data_get_data(selection);
    const gint length = gtk_selection_data_get_length(selection);
    if (isText(format.getHandle().name()) &&
        gtk_selection_data_get_data_type(selection) != gdk_atom_intern_static_string("UTF8_STRING")) {
        // Another text encoding: GTK converts it.
        guchar* text = gtk_selection_data_get_text(selection);
        if (text == nullptr)
            return false;
        // The length comes from strlen, so converted text ends at its first NUL.
        const bool ok = format.readRawData(text, std::strlen(reinterpret_cast<const char*>(text)));
        g_free(text);
        return ok;
    }
    return format.readRawData(bytes, std::size_t(length));
}

} // namespace KV::UIA::DETAIL
