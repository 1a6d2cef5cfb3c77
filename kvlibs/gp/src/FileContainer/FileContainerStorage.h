#pragma once
// A storage over one item of a file container, or over a whole plain file: a caller reads a
// resource without knowing where it lives. The path names a container file and, after its
// last component, the item level by level: "<name" selects by name, "<#id>" by decimal id;
// "pack.kvc<pictures<logo.png" is the item "logo.png" in the container item "pictures".

#include "gp/src/FileContainer/FileContainerParser.h"
#include "gp/src/FileContainer/MultiPartStorage.h"

#include <string>
#include <vector>

namespace KV::GP {

class FileContainerStorage : public IStorage
{
public:
    FileContainerStorage() = default;
    ~FileContainerStorage() override;

    // Read access only (containers are written by FileContainerWriter). With a subpath in
    // the name, selects that item (newest revision). Without one, a container presents all
    // its bytes, and a plain file does too when `allowPlainFile` is set. `maxPartSize` is
    // accepted for the writing side and unused here.
    bool open(const FileName& name, eAccessMode mode, bool allowPlainFile = true, long long maxPartSize = -1);
    // The same with the subpath given apart from the container's name.
    bool openWithSubpath(const FileName& container, const String& subpath, bool allowPlainFile = true);
    void close();

    bool isContainer() const noexcept { return m_bIsContainer; }
    const std::vector<FileContainer::tMetaHeader>& queryMetaHeaders() const noexcept { return m_metaHeaders; }

    // Selects an item below the current level (the parts of a subpath in turn); each item
    // that is itself a container becomes the next level.
    bool openContentFromSubpath(const String& subpath, std::int32_t revision = -1);

    // On the innermost level.
    bool getAvailableContentTocs();
    bool getContentInfoOfItem(std::uint32_t itemId, std::int32_t revision,
                              FileContainerParser::tContentParseInfo& info);
    bool getContentInfoOfItem(const String& name, std::int32_t revision, FileContainerParser::tContentParseInfo& info);
    bool getContentRangeOfItem(std::uint32_t itemId, std::int32_t revision, FileContentRange& range);
    bool getContentRangeOfItem(const String& name, std::int32_t revision, FileContentRange& range);
    bool getContentRangeOfContentInfo(const FileContainerParser::tContentParseInfo& info,
                                      FileContentRange& range) const;
    bool queryDataIntegrity();
    // "<a<b" for the selected item, "<a" for its parent level; empty at the top.
    void getContentFullSubpath(String& subpath) const;
    void getContentParentSubpath(String& subpath) const;

    const MultiPartStorage& getParts() const noexcept { return m_parts; }
    std::int64_t getContentStart() const noexcept { return m_iContentStart; }
    std::int64_t getContentSize() const noexcept { return m_iContentSize; }

    std::size_t read(void* buffer, std::size_t length) override;
    std::size_t write(const void* buffer, std::size_t length) override;
    std::int64_t getPos64() const override;
    bool seek64(std::int64_t offset, eSeekMode mode) override;

private:
    bool openFile(const FileName& name, bool allowPlainFile);
    bool selectContent(std::int64_t start, std::int64_t size);

    MultiPartStorage m_parts;
    std::vector<FileContainer::tMetaHeader> m_metaHeaders;
    std::vector<FileContainerParser> m_levels; // the top level first
    std::vector<String> m_selected;            // subpath components of the selected items
    std::string m_baseName;
    std::string m_extension;
    bool m_bIsContainer = false;
    std::int64_t m_iContentStart = 0;
    std::int64_t m_iContentSize = 0;
    std::int64_t m_iPosition = 0;
};

} // namespace KV::GP
