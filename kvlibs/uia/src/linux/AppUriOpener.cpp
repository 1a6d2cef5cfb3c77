// URLs and documents go to the desktop's default handler through GIO, the same lookup
// xdg-open makes, without a shell.

#include "uia/src/Shell/UriOpener.h"

#include <gio/gio.h>

namespace KV::UIA::DETAIL {

// Returns false for an empty string, a string with an embedded NUL (c_str() would pass GIO only
// the part before it), or a string without a URI scheme.
bool UriOpener::openUri(const std::string& uri)
{
    if (uri.empty() || uri.find('\0') != std::string::npos)
        return false;
    // g_uri_parse_scheme returns null when there is no valid scheme, so a bare relative path is
    // refused; the scheme is only tested, then freed.
    char* scheme = g_uri_parse_scheme(uri.c_str());
    if (scheme == nullptr)
        return false;
    g_free(scheme);
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error != nullptr)
        g_error_free(error);
    return ok != FALSE;
}

bool UriOpener::openFile(const std::string& absolutePath)
{
    // Only an absolute path to an existing regular file passes; directories and relative paths
    // give false.
    if (absolutePath.empty() || absolutePath.front() != '/' ||
        !g_file_test(absolutePath.c_str(), G_FILE_TEST_IS_REGULAR))
        return false;
    GError* error = nullptr;
    char* uri = g_filename_to_uri(absolutePath.c_str(), nullptr, &error);
    if (uri == nullptr) {
        if (error != nullptr)
            g_error_free(error);
        return false;
    }
    const bool ok = openUri(uri);
    g_free(uri);
    return ok;
}

} // namespace KV::UIA::DETAIL
