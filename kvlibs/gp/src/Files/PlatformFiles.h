#pragma once
// The file-system calls the file classes rely on, on POSIX paths in UTF-8. Implemented
// per platform (linux/PlatformFiles.cpp, linux/BundleLocator.cpp, linux/UserFolders.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KV::GP {

class PlatformFiles
{
public:
    enum eItemKind
    {
        kItemMissing = 0,
        kItemFile = 1, // a regular file
        kItemFolder = 2,
        kItemOther = 3, // devices, pipes, sockets
    };

    // Symbolic links are followed; a dangling link is missing.
    static eItemKind getItemKind(const std::string& path);
    static bool getFileSize(const std::string& path, std::uint64_t& size);

    enum eCreateResult
    {
        kCreateFailed = 0,
        kCreated = 1,
        kAlreadyThere = 2,
    };
    // An empty regular file, never replacing anything; kAlreadyThere when a regular file
    // of that path exists already.
    static eCreateResult createEmptyFile(const std::string& path);
    // True when the folder exists afterwards.
    static bool makeFolder(const std::string& path);
    // The canonical path of an existing item; empty on failure.
    static std::string resolvePath(const std::string& path);
    // The entry names of a folder except "." and "..", in the folder's own order.
    static bool listFolder(const std::string& path, std::vector<std::string>& names);
    // At most `maxBytes` of a file; false (and `text` empty) when it cannot be read or is longer.
    static bool readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text);
    // The same from an open descriptor, from its current offset to the end of the file.
    static bool readSmallFile(int fd, std::size_t maxBytes, std::string& text);

    // The file's bytes mapped read-only, kept alive by `holder`; false when it cannot be
    // opened, is not a regular file or is larger than `maxBytes`. An empty file maps to an
    // empty view.
    static bool mapFileReadOnly(const std::string& path, std::size_t maxBytes, std::shared_ptr<const void>& holder,
                                std::string_view& bytes);

    // Replaces the file with `bytes` so that a crash leaves the old file or the new one,
    // never a torn one: a temporary file in the same folder, synced, renamed over the old
    // one, and the folder synced. False with `error` (naming the file and the reason).
    static bool writeFileDurably(const std::string& path, std::string_view bytes, unsigned int mode,
                                 std::string& error);

    // The running program's executable, canonical; empty when unknown.
    static std::string getExecutablePath();

    // The user's home folder ($HOME when absolute, else the password database); no
    // trailing slash except for "/". Empty when unknown.
    static std::string getHomeFolder();
    // An environment variable that holds an absolute path, else empty.
    static std::string getAbsolutePathFromEnvironment(const char* name);

    enum eUserFolder
    {
        kUserDocuments = 0,
        kUserMusic = 1,
        kUserPictures = 2,
    };
    // The user's folder from the desktop's user-dirs settings, else home + the usual name.
    static std::string getUserFolder(eUserFolder folder);
    // Reads one "XDG_..._DIR" entry of a user-dirs text. Only "$HOME/..." and absolute
    // forms in double quotes are accepted; anything needing a shell to expand is refused.
    static bool parseUserDirsEntry(std::string_view text, std::string_view key, const std::string& home,
                                   std::string& path);
};

} // namespace KV::GP
