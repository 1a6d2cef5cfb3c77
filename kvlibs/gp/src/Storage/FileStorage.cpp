#include "gp/src/Storage/FileStorage.h"

#include "gp/src/Files/FileManager.h"
#include "gp/src/Files/FileTypeManager.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace KV::GP {

namespace {

// Opened close-on-exec, so that the programs we start never inherit our files. Only regular
// files: a folder opens for reading but is no byte store.
std::FILE* openSystemFile(const std::string& path, IStorage::eAccessMode mode)
{
    int flags = 0;
    const char* streamMode = nullptr;
    switch (mode) {
    case IStorage::kAccessRead:
        flags = O_RDONLY;
        streamMode = "rb";
        break;
    case IStorage::kAccessWrite:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        streamMode = "wb";
        break;
    case IStorage::kAccessReadWrite:
        flags = O_RDWR | O_CREAT;
        streamMode = "r+b";
        break;
    default:
        return nullptr;
    }

    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;

    struct stat info
    {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, streamMode);
    if (file == nullptr)
        ::close(fd);
    return file;
}

std::int64_t sizeOfOpenFile(std::FILE* file)
{
    struct stat info
    {};
    if (::fstat(::fileno(file), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

} // namespace

FileStorage::~FileStorage()
{
    close();
}

bool FileStorage::open(const FileName& name, eAccessMode mode)
{
    close();

    // Checked before anything is created: a write open of a folder, of a file whose type is
    // unknown, or of an item inside a container must leave the file system as it was.
    bool acceptable = name.getSubpath().empty();
    switch (mode) {
    case kAccessRead:
        acceptable = acceptable && !name.isEmpty();
        break;
    case kAccessWrite:
        acceptable = acceptable && name.isFile() && FileTypeManager::isKnownType(name.getType());
        break;
    case kAccessReadWrite:
        acceptable = acceptable && name.isFile();
        break;
    default:
        acceptable = false;
        break;
    }
    const std::string path = acceptable ? name.getSystemPath() : std::string();
    if (path.empty())
        return false;

    // The file manager creates the file with its type where the file system keeps one; the
    // open below creates it anyway when a file of unknown type is opened for update.
    if (mode != kAccessRead)
        FileManager::createFile(name);

    std::FILE* file = openSystemFile(path, mode);
    if (file == nullptr)
        return false; // stays closed: a storage without a file must not look open

    m_pFile = file;
    m_fileName = name;
    m_eAccessMode = mode;
    m_eState = kStateGood;
    m_eLastTransfer = kTransferNone;
    m_iFileSize = sizeOfOpenFile(file);
    if (m_iFileSize < 0)
        m_iFileSize = 0;
    return true;
}

void FileStorage::close()
{
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_fileName.clear();
    m_eAccessMode = kAccessNone;
    m_eState = kStateClosed;
    m_iFileSize = 0;
    m_eLastTransfer = kTransferNone;
}

std::int64_t FileStorage::askFileSize() const
{
    return m_pFile != nullptr ? sizeOfOpenFile(m_pFile) : -1;
}

std::int64_t FileStorage::getFileSize()
{
    if (m_pFile == nullptr)
        return m_iFileSize;
    if (m_eAccessMode != kAccessRead) {
        // Bytes still in our buffer belong to the file as far as the caller knows.
        if (m_eLastTransfer == kTransferWrite)
            std::fflush(m_pFile);
        const std::int64_t size = askFileSize();
        if (size >= 0)
            m_iFileSize = size;
    }
    return m_iFileSize;
}

bool FileStorage::flush()
{
    if (m_pFile == nullptr)
        return false;
    if (m_eLastTransfer == kTransferWrite && std::fflush(m_pFile) != 0) {
        std::clearerr(m_pFile);
        m_eState = kStateError;
        return false;
    }
    const std::int64_t size = askFileSize();
    if (size >= 0)
        m_iFileSize = size;
    return true;
}

void FileStorage::switchTransfer(eLastTransfer next)
{
    if (m_eLastTransfer != kTransferNone && m_eLastTransfer != next)
        ::fseeko(m_pFile, 0, SEEK_CUR);
    m_eLastTransfer = next;
}

bool FileStorage::isAtEndOfFile()
{
    const int c = std::getc(m_pFile);
    if (c == EOF) {
        std::clearerr(m_pFile);
        return true;
    }
    std::ungetc(c, m_pFile);
    return false;
}

std::size_t FileStorage::read(void* buffer, std::size_t length)
{
    if (m_pFile == nullptr || !canTransfer() || length == 0)
        return 0;
    if (!canRead()) {
        m_eState = kStateError;
        return 0;
    }
    switchTransfer(kTransferRead);
    const std::size_t count = std::fread(buffer, 1, length, m_pFile);
    if (count != length) {
        // A file that ends before the value does is an error, not an end.
        std::clearerr(m_pFile);
        m_eState = kStateError;
        return count;
    }
    m_eState = isAtEndOfFile() ? kStateAtEnd : kStateGood;
    return count;
}

std::size_t FileStorage::write(const void* buffer, std::size_t length)
{
    if (m_pFile == nullptr || !canTransfer() || length == 0)
        return 0;
    if (!canWrite()) {
        m_eState = kStateError;
        return 0;
    }
    switchTransfer(kTransferWrite);
    const std::size_t count = std::fwrite(buffer, 1, length, m_pFile);
    if (count != length) {
        std::clearerr(m_pFile);
        m_eState = kStateError;
        return count;
    }
    m_eState = kStateGood;
    return count;
}

std::int64_t FileStorage::getPos64() const
{
    if (m_pFile == nullptr)
        return -1;
    return static_cast<std::int64_t>(::ftello(m_pFile));
}

bool FileStorage::seek64(std::int64_t offset, eSeekMode mode)
{
    if (m_pFile == nullptr)
        return false;

    std::int64_t base = 0;
    switch (mode) {
    case kSeekStart:
        break;
    case kSeekCurrent:
        if (!canTransfer())
            return false;
        base = getPos64();
        break;
    case kSeekEnd:
        base = getFileSize();
        break;
    default:
        return canTransfer();
    }

    constexpr std::int64_t kMaxPos = std::numeric_limits<std::int64_t>::max();
    const bool wraps = offset > 0 && base > kMaxPos - offset;
    const std::int64_t target = wraps ? -1 : base + offset;
    // A file opened for reading cannot grow, so a target past its end can only be a mistake
    // (a truncated file, a broken offset); in write modes it is where the next bytes go.
    const bool outside = base < 0 || target < 0 || (m_eAccessMode == kAccessRead && target > m_iFileSize);
    if (outside || ::fseeko(m_pFile, static_cast<off_t>(target), SEEK_SET) != 0) {
        std::clearerr(m_pFile);
        m_eState = kStateError;
        return false;
    }
    m_eLastTransfer = kTransferNone;
    m_eState = target == getFileSize() ? kStateAtEnd : kStateGood;
    return true;
}

} // namespace KV::GP
