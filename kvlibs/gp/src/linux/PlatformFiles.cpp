// File-system calls on POSIX paths. Nothing here hands a path to a shell or to a program;
// every call takes the path as one argument.

#include "gp/src/Files/PlatformFiles.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

namespace KV::GP {

// Wrappers over POSIX and GLib file calls that report failure as a false, empty or kItemMissing
// result instead of throwing. getItemKind follows symlinks through stat, and createEmptyFile and
// makeFolder reuse it to tell an existing item from a real failure. The path form of readSmallFile
// opens the file and passes the descriptor to the descriptor form, which does the reading.
PlatformFiles::eItemKind PlatformFiles::getItemKind(const std::string& path)
{
    struct stat st
    {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return kItemMissing;
    if (S_ISREG(st.st_mode))
        return kItemFile;
    if (S_ISDIR(st.st_mode))
        return kItemFolder;
    return kItemOther;
}

bool PlatformFiles::getFileSize(const std::string& path, std::uint64_t& size)
{
    struct stat st
    {};
    // A negative st_size is refused before the cast, so it can never turn into a huge unsigned
    // size.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

PlatformFiles::eCreateResult PlatformFiles::createEmptyFile(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return kCreateFailed;
    int fd;
    // An open interrupted by a signal is retried; O_EXCL makes it fail with EEXIST instead of
    // opening an existing file.
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(fd);
        return kCreated;
    }
    // Someone else may have made it meanwhile; only a regular file counts as "there".
    if (errno == EEXIST && getItemKind(path) == kItemFile)
        return kAlreadyThere;
    return kCreateFailed;
}

bool PlatformFiles::makeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // An existing folder counts as success; a file or other item already at the path does not.
    return errno == EEXIST && getItemKind(path) == kItemFolder;
}

std::string PlatformFiles::resolvePath(const std::string& path)
{
    if (path.empty())
        return {};
    // With a null buffer, realpath allocates the result, which the unique_ptr frees on every
    // return.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return {};
    return resolved.get();
}

bool PlatformFiles::listFolder(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    if (path.empty())
        return false;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    for (;;) {
        // A null readdir means either the end of the folder or an error, and only errno tells them
        // apart, so it is reset first.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // On a read error the names gathered so far stay in names, but the result is false.
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

bool PlatformFiles::readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text)
{
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = readSmallFile(fd, maxBytes, text);
    ::close(fd);
    return ok;
}

bool PlatformFiles::readSmallFile(int fd, std::size_t maxBytes, std::string& text)
{
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Going past maxBytes fails the whole read: with maxBytes 5000 and full 4096-byte reads,
        // 4096 fits but 8192 does not.
        if (text.size() + std::size_t(n) > maxBytes)
            break;
        text.append(buffer, std::size_t(n));
    }
    // Every failure ends here, so text is empty whenever the result is false.
    text.clear();
    return false;
}

bool PlatformFiles::mapFileReadOnly(const std::string& path, std::size_t maxBytes, std::shared_ptr<const void>& holder,
                                    std::string_view& bytes)
{
    holder.reset();
    bytes = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    const std::size_t size = std::size_t(st.st_size);
    // mmap refuses a length of 0, so an empty file succeeds with an empty view and a placeholder
    // holder that is not null.
    if (size == 0) {
        ::close(fd);
        holder = std::make_shared<int>(0);
        return true;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    // munmap needs the length, so the deleter captures size; the mapping lives as long as any copy
    // of holder.
    holder = std::shared_ptr<const void>(mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    bytes = std::string_view(static_cast<const char*>(mapped), size);
    return true;
}

bool PlatformFiles::writeFileDurably(const std::string& path, std::string_view bytes, unsigned int mode,
                                     std::string& error)
{
    GError* raw = nullptr;
    // CONSISTENT writes a temporary file and renames it over path, and DURABLE syncs it, so
    // readers see either the old or the new contents.
    const bool written = g_file_set_contents_full(
        path.c_str(), bytes.data(), gssize(bytes.size()),
        GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), int(mode), &raw);
    if (!written) {
        // raw may be null on failure, so a message naming the path stands in; g_clear_error frees
        // raw and sets it to null.
        error = raw != nullptr ? std::string(raw->message) : path + ": cannot be written";
        g_clear_error(&raw);
    }
    return written;
}

} // namespace KV::GP
