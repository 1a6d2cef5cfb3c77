/*
 * Converts clipboard and drag data between in-memory forms and the named byte lists the platform
 * carries. The raw-data format keeps bytes as given. Text stores UTF-8 and converts in setText and
 * getText. The file list keeps absolute paths, renders them as a CRLF-separated file URI list on
 * every write and parses URI lists back on read. The internal format packs two pointers into its
 * bytes, under a name that carries the process id.
 */
#include "uia/src/Clipboard/ClipBoardFormat.h"

#include "uia/src/Text/DisplayText.h"

#include "gp/src/Files/URI.h"

#include <cstring>
#include <unistd.h>

namespace KV::UIA {

const char* const ClipBoardFormatHandle::s_StdFormatPrefix = "velmora.";
const char* const ClipBoardFormatHandle::s_StdUnicodeTextFormat = "velmora.unicodetext";
const char* const ClipBoardFormatHandle::s_StdFileListFormat = "velmora.filelist";

// The base ignores the count; the file list overrides this to reserve room for the paths.
void ClipBoardFormat::notifyNumItems(std::size_t) {}

void RawDataClipBoardFormat::addRawData(const void* bytes, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // A null buffer appends nothing, whatever the length.
    if (p != nullptr)
        m_bytes.insert(m_bytes.end(), p, p + length);
}

void RawDataClipBoardFormat::writeOSData(std::vector<ClipBoardOSData>& out) const
{
    out.push_back({getHandle().name(), m_bytes});
}

bool RawDataClipBoardFormat::readRawData(const void* bytes, std::size_t length)
{
    m_bytes.clear();
    addRawData(bytes, length);
    return true;
}

void RawDataClipBoardFormat::writeRawData(void* destination) const
{
    // The destination must hold getRawDataSize() bytes; an empty format copies nothing.
    if (!m_bytes.empty())
        std::memcpy(destination, m_bytes.data(), m_bytes.size());
}

TextClipBoardFormat::TextClipBoardFormat()
    : RawDataClipBoardFormat(ClipBoardFormatHandle(ClipBoardFormatHandle::s_StdUnicodeTextFormat))
{}

TextClipBoardFormat::TextClipBoardFormat(const GP::String& text) : TextClipBoardFormat()
{
    setText(text);
}

void TextClipBoardFormat::setText(const GP::String& text)
{
    // Lone surrogates cannot travel as UTF-8; they go as U+FFFD rather than emptying the text.
    const std::string utf8 = DETAIL::displayText(text);
    m_bytes.assign(utf8.begin(), utf8.end());
}

GP::String TextClipBoardFormat::getText() const
{
    return DETAIL::displayString(m_bytes.data(), m_bytes.size());
}

bool TextClipBoardFormat::readRawData(const void* bytes, std::size_t length)
{
    // A null buffer reads as empty text. Decoding and then re-encoding through setText stores
    // invalid UTF-8 as the U+FFFD form that will be written back out.
    const GP::String text = DETAIL::displayString(bytes, bytes != nullptr ? length : 0);
    setText(text);
    return true;
}

FileListClipBoardFormat::FileListClipBoardFormat()
    : ClipBoardFormat(ClipBoardFormatHandle(ClipBoardFormatHandle::s_StdFileListFormat))
{}

FileListClipBoardFormat::FileListClipBoardFormat(std::vector<std::string> paths) : FileListClipBoardFormat()
{
    // Only absolute paths are kept; empty and relative ones are dropped, just as pathToUri yields
    // nothing for them.
    for (auto& p : paths)
        if (!p.empty() && p.front() == '/')
            m_paths.push_back(std::move(p));
}

void FileListClipBoardFormat::notifyNumItems(std::size_t count)
{
    m_paths.reserve(m_paths.size() + count);
}

void FileListClipBoardFormat::addRawData(const void* bytes, std::size_t length)
{
    const std::string text(static_cast<const char*>(bytes), bytes != nullptr ? length : 0);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() != '#') {
            std::string path = uriToPath(line);
            if (!path.empty())
                m_paths.push_back(std::move(path));
        }
        // With no newline left, end is the text size, so start goes past it and the loop ends.
        start = end + 1;
    }
}

bool FileListClipBoardFormat::readRawData(const void* bytes, std::size_t length)
{
    m_paths.clear();
    addRawData(bytes, length);
    // False means no local file survived, even when the bytes were not empty.
    return !m_paths.empty();
}

std::string FileListClipBoardFormat::uriList() const
{
    std::string out;
    // Every path, the last included, gets CRLF. getRawDataSize builds this same string, so
    // writeRawData copies exactly that many bytes.
    for (const auto& p : m_paths)
        out += pathToUri(p) + "\r\n";
    return out;
}

void FileListClipBoardFormat::writeOSData(std::vector<ClipBoardOSData>& out) const
{
    const std::string list = uriList();
    out.push_back({getHandle().name(), std::vector<std::uint8_t>(list.begin(), list.end())});
}

void FileListClipBoardFormat::writeRawData(void* destination) const
{
    const std::string list = uriList();
    std::memcpy(destination, list.data(), list.size());
}

std::vector<GP::FileName> FileListClipBoardFormat::fileNames() const
{
    std::vector<GP::FileName> out;
    for (const auto& p : m_paths)
        out.push_back(GP::FileName::fromSystemPath(p));
    return out;
}

std::string FileListClipBoardFormat::pathToUri(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return {};
    return GP::URI(GP::FileName::fromSystemPath(path)).getText();
}

std::string FileListClipBoardFormat::uriToPath(const std::string& uri)
{
    GP::FileName name;
    if (!GP::URI(uri).getFileName(name))
        return {};
    return name.getSystemPath();
}

InternalClipBoardFormat::InternalClipBoardFormat() : RawDataClipBoardFormat(FormatHandle()) {}

InternalClipBoardFormat::InternalClipBoardFormat(const void* sourceObject, const WindowBase* sourceWindow)
    : InternalClipBoardFormat()
{
    // The two pointers are stored as raw bytes, 2 * sizeof(void*) in all; both getters return null
    // for data of any other size.
    const void* words[2] = {sourceObject, sourceWindow};
    addRawData(words, sizeof words);
}

const void* InternalClipBoardFormat::getSourceObject() const noexcept
{
    const void* word = nullptr;
    if (m_bytes.size() == 2 * sizeof word)
        std::memcpy(&word, m_bytes.data(), sizeof word);
    return word;
}

const WindowBase* InternalClipBoardFormat::getSourceWindow() const noexcept
{
    const WindowBase* word = nullptr;
    if (m_bytes.size() == 2 * sizeof word)
        std::memcpy(&word, m_bytes.data() + sizeof word, sizeof word);
    return word;
}

const ClipBoardFormatHandle& InternalClipBoardFormat::FormatHandle()
{
    // Built on the first call and reused after that; the process id suffix keeps it from matching
    // another process's internal format.
    static const ClipBoardFormatHandle handle("application.internalclipboardformat." + std::to_string(::getpid()));
    return handle;
}

} // namespace KV::UIA
