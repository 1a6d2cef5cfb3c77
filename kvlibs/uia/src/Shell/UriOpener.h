#pragma once
// Hands URLs and files to the desktop's default handler (what xdg-open uses), without a shell.

#include <string>

namespace KV::UIA::DETAIL {

class UriOpener
{
public:
    // False for text that is not an absolute URL (no scheme) and when no handler started.
    static bool openUri(const std::string& uri);
    // An existing file by its absolute path; false otherwise.
    static bool openFile(const std::string& absolutePath);
};

} // namespace KV::UIA::DETAIL
