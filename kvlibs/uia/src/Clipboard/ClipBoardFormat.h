#pragma once
// Data formats exchanged with the desktop through the clipboard and drag and drop. A format
// knows its name and how its data look as bytes on the platform; the platform layer maps
// the standard names onto the desktop's own formats (text onto the text targets, a file list
// onto "text/uri-list").

#include "gp/src/Files/FileName.h"
#include "gp/src/Strings/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KV::UIA {

class WindowBase;

class ClipBoardFormatHandle
{
public:
    explicit ClipBoardFormatHandle(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const noexcept { return m_name; }
    bool operator==(const ClipBoardFormatHandle& other) const noexcept { return m_name == other.m_name; }

    static const char* const s_StdFormatPrefix;      // "velmora."
    static const char* const s_StdUnicodeTextFormat; // "velmora.unicodetext"
    static const char* const s_StdFileListFormat;    // "velmora.filelist"

private:
    std::string m_name;
};

// One piece of data as the platform carries it: the format's name and its bytes.
struct ClipBoardOSData
{
    std::string format;
    std::vector<std::uint8_t> bytes;
};

class ClipBoardFormat
{
public:
    explicit ClipBoardFormat(ClipBoardFormatHandle handle) : m_handle(std::move(handle)) {}
    virtual ~ClipBoardFormat() = default;

    const ClipBoardFormatHandle& getHandle() const noexcept { return m_handle; }

    // The number of items the platform is about to hand over (base: nothing).
    virtual void notifyNumItems(std::size_t count);
    virtual void addRawData(const void* bytes, std::size_t length) = 0;
    // Appends this format's data as the platform carries it.
    virtual void writeOSData(std::vector<ClipBoardOSData>& out) const = 0;
    virtual bool canHoldMultipleItems() const { return false; }
    // Replaces the data with what the platform handed over; false when the bytes do not
    // make data of this format.
    virtual bool readRawData(const void* bytes, std::size_t length) = 0;
    // Copies getRawDataSize() bytes to `destination`.
    virtual void writeRawData(void* destination) const = 0;
    virtual std::size_t getRawDataSize() const = 0;

private:
    ClipBoardFormatHandle m_handle;
};

class RawDataClipBoardFormat : public ClipBoardFormat
{
public:
    using ClipBoardFormat::ClipBoardFormat;

    void addRawData(const void* bytes, std::size_t length) override;
    void writeOSData(std::vector<ClipBoardOSData>& out) const override;
    bool readRawData(const void* bytes, std::size_t length) override;
    void writeRawData(void* destination) const override;
    std::size_t getRawDataSize() const override { return m_bytes.size(); }
    const std::vector<std::uint8_t>& bytes() const noexcept { return m_bytes; }

protected:
    std::vector<std::uint8_t> m_bytes;
};

// Text, carried as UTF-8. Bytes that are not valid UTF-8 are read with U+FFFD in their place.
class TextClipBoardFormat : public RawDataClipBoardFormat
{
public:
    TextClipBoardFormat();
    explicit TextClipBoardFormat(const GP::String& text);
    void setText(const GP::String& text);
    GP::String getText() const;
    bool readRawData(const void* bytes, std::size_t length) override;
};

// A list of local files, carried as a "text/uri-list" of file:// URIs.
class FileListClipBoardFormat : public ClipBoardFormat
{
public:
    FileListClipBoardFormat();
    explicit FileListClipBoardFormat(std::vector<std::string> paths);

    bool canHoldMultipleItems() const override { return true; }
    void notifyNumItems(std::size_t count) override;
    // Appends one URI list (or one more line of one).
    void addRawData(const void* bytes, std::size_t length) override;
    void writeOSData(std::vector<ClipBoardOSData>& out) const override;
    // Keeps the local files of the list; other URIs and comment lines are skipped. False
    // when no local file is in it.
    bool readRawData(const void* bytes, std::size_t length) override;
    void writeRawData(void* destination) const override;
    std::size_t getRawDataSize() const override { return uriList().size(); }

    // Absolute file-system paths, in list order.
    const std::vector<std::string>& paths() const noexcept { return m_paths; }
    std::vector<GP::FileName> fileNames() const;

    // The file URL of an absolute path; empty for a relative one.
    static std::string pathToUri(const std::string& path);
    // The path of a local file URL ("file:///..." or "file://localhost/..."); empty for
    // anything else or a malformed escape.
    static std::string uriToPath(const std::string& uri);

private:
    std::string uriList() const;
    std::vector<std::string> m_paths;
};

// Marks a drag that starts in this process: the object dragged and its window travel as
// two words that only this process can read. The format's name carries the process id, so
// another instance never takes it for its own.
class InternalClipBoardFormat : public RawDataClipBoardFormat
{
public:
    InternalClipBoardFormat();
    InternalClipBoardFormat(const void* sourceObject, const WindowBase* sourceWindow);

    const void* getSourceObject() const noexcept;
    const WindowBase* getSourceWindow() const noexcept;

    static const ClipBoardFormatHandle& FormatHandle();
};

} // namespace KV::UIA
