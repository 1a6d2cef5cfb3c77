/*
 * Opens a plain file or a container through one multi-part storage and narrows reading to a window
 * (content start and size) over the selected item. open leads to openWithSubpath, which calls
 * openFile to open the part files, create the top parser level and check it, then
 * openContentFromSubpath, which walks the subpath components and makes every item but the last one
 * a new parser level. Lookups work on the innermost level; reads and seeks stay inside the window;
 * writes are refused.
 */
#include "gp/src/FileContainer/FileContainerStorage.h"

#include <algorithm>

namespace KV::GP {

namespace {

// A subpath component, looked up by id when byId is set and by name otherwise.
struct tComponent
{
    bool byId = false;
    std::uint32_t id = 0;
    String name;
};

// "<a<#12><b" -> a, id 12, b. False for anything else: text before the first "<", an empty
// component, an id form without digits or without its closing ">".
bool splitSubpath(const String& subpath, std::vector<tComponent>& components)
{
    components.clear();
    const std::u16string_view text = subpath.view();
    if (text.empty() || text.front() != u'<')
        return false;
    std::size_t start = 1;
    // For "<a<#12>" the parts are "a" and "#12>"; a trailing "<" produces an empty part and is
    // refused.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(u'<', start), text.size());
        const std::u16string_view part = text.substr(start, end - start);
        if (part.empty())
            return false;
        tComponent component;
        if (part.front() == u'#') {
            // Rejects "#>" (no digits) and "#12" (no closing mark).
            if (part.size() < 3 || part.back() != u'>')
                return false;
            const String digits(part.substr(1, part.size() - 2));
            // The text between "#" and ">" must be digits only, and getUnsigned's result must
            // equal the digit count.
            if (!std::all_of(digits.view().begin(), digits.view().end(),
                             [](char16_t c) { return c >= u'0' && c <= u'9'; }) ||
                digits.getUnsigned(component.id) != digits.length())
                return false;
            component.byId = true;
        } else {
            component.name = String(part);
        }
        components.push_back(std::move(component));
        start = end + 1;
    }
    return !components.empty();
}

} // namespace

FileContainerStorage::~FileContainerStorage()
{
    close();
}

// Resets every field, so a reopen starts from a closed storage and getPos64 reports -1.
void FileContainerStorage::close()
{
    m_parts.close();
    m_metaHeaders.clear();
    m_levels.clear();
    m_selected.clear();
    m_baseName.clear();
    m_extension.clear();
    m_bIsContainer = false;
    m_iContentStart = m_iContentSize = m_iPosition = 0;
    m_eAccessMode = kAccessNone;
    m_eState = kStateClosed;
}

bool FileContainerStorage::openFile(const FileName& name, bool allowPlainFile)
{
    close();
    const std::string path = name.getSystemPath();
    if (path.empty())
        return false;
    std::vector<FileContainer::tMetaHeader> headers;
    m_bIsContainer = FileContainer::isContainerFile(name, &headers);
    // A plain file gets no parser level, so every later item lookup on it fails.
    if (!m_bIsContainer) {
        if (!allowPlainFile || !m_parts.open({path}))
            return false;
        return selectContent(0, m_parts.getCurrentStorageSize());
    }
    m_metaHeaders = std::move(headers);
    FileContainer::splitPartName(path, m_baseName, m_extension);
    std::uint32_t partCount = 1;
    // The part count is the largest one named by any parts block, and 1 when there is none.
    for (const FileContainer::tMetaHeader& header : m_metaHeaders)
        if (header.kind() == FileContainer::kMetaKindParts)
            partCount = std::max(partCount, header.partCount());
    // Checked before any part name is built, so a damaged count cannot make the code try a huge
    // number of files.
    if (partCount > FileContainer::kMaxParts)
        return false;
    std::vector<std::string> parts;
    for (std::uint32_t i = 0; i < partCount; ++i)
        parts.push_back(FileContainer::partFileName(m_baseName, m_extension, i));
    if (!m_parts.open(parts))
        return false;
    m_levels.emplace_back();
    // The top level spans the bytes of all parts taken in order.
    m_levels.back().setRange(0, m_parts.getCurrentStorageSize());
    // A container whose data areas do not fit is closed rather than left half open.
    if (!queryDataIntegrity()) {
        close();
        return false;
    }
    return selectContent(0, m_parts.getCurrentStorageSize());
}

// Every selection starts reading at the item's first byte; an empty item is at its end at once.
bool FileContainerStorage::selectContent(std::int64_t start, std::int64_t size)
{
    m_iContentStart = start;
    m_iContentSize = size;
    m_iPosition = 0;
    m_eAccessMode = kAccessRead;
    m_eState = size == 0 ? kStateAtEnd : kStateGood;
    return true;
}

bool FileContainerStorage::open(const FileName& name, eAccessMode mode, bool allowPlainFile, long long)
{
    // Write access, or no read access, is refused; the part-size argument is not used.
    if ((mode & kAccessWrite) != 0 || (mode & kAccessRead) == 0) {
        close();
        return false;
    }
    return openWithSubpath(name, name.getSubpath(), allowPlainFile);
}

bool FileContainerStorage::openWithSubpath(const FileName& container, const String& subpath, bool allowPlainFile)
{
    // A plain file is accepted only when no item is asked for.
    if (!openFile(container, allowPlainFile && subpath.empty()))
        return false;
    if (!subpath.empty() && (!m_bIsContainer || !openContentFromSubpath(subpath, -1))) {
        close();
        return false;
    }
    return true;
}

// Components are appended to those already selected, so a call continues below the innermost
// level. On failure partway the earlier components stay selected; openWithSubpath then closes the
// storage.
bool FileContainerStorage::openContentFromSubpath(const String& subpath, std::int32_t revision)
{
    std::vector<tComponent> components;
    if (m_levels.empty() || !splitSubpath(subpath, components))
        return false;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const tComponent& component = components[i];
        FileContainerParser::tContentParseInfo info;
        const bool found = component.byId ? getContentInfoOfItem(component.id, revision, info)
                                          : getContentInfoOfItem(component.name, revision, info);
        if (!found)
            return false;
        // An id component is stored as "#12>", so the subpaths rebuilt later use the same syntax
        // as the input.
        String shown = component.name;
        if (component.byId) {
            shown = String(u"#");
            for (const char digit : std::to_string(component.id))
                shown.appendChar(digit);
            shown.appendChar(u'>');
        }
        m_selected.push_back(std::move(shown));
        // The window moves to each item in turn, so in the end reads see the last component's
        // item.
        selectContent(info.position, info.size);
        if (i + 1 == components.size())
            break;
        // The next component looks inside this item, which must then be a container.
        if (m_levels.size() >= FileContainer::kMaxNesting)
            return false;
        // An item the path goes into must hold at least one TOC and pass the data check. The level
        // count includes the top level, so at most kMaxNesting levels exist.
        FileContainerParser level;
        level.setRange(info.position, info.size);
        if (!level.getAvailableContentTocs(m_parts) || level.getTocs().empty() || !level.queryDataIntegrity(m_parts))
            return false;
        m_levels.push_back(std::move(level));
    }
    return true;
}

// These lookups all go to the innermost level and fail when no container is open.
bool FileContainerStorage::getAvailableContentTocs()
{
    return !m_levels.empty() && m_levels.back().getAvailableContentTocs(m_parts);
}

bool FileContainerStorage::getContentInfoOfItem(std::uint32_t itemId, std::int32_t revision,
                                                FileContainerParser::tContentParseInfo& info)
{
    return !m_levels.empty() && m_levels.back().getContentInfoOfItem(m_parts, itemId, revision, info);
}

bool FileContainerStorage::getContentInfoOfItem(const String& name, std::int32_t revision,
                                                FileContainerParser::tContentParseInfo& info)
{
    return !m_levels.empty() && m_levels.back().getContentInfoOfItem(m_parts, name, revision, info);
}

bool FileContainerStorage::getContentRangeOfContentInfo(const FileContainerParser::tContentParseInfo& info,
                                                        FileContentRange& range) const
{
    // The range is given in positions over all parts together, not within the selected item.
    return FileContainerParser::getContentRangeOfContentInfo(m_parts, info, range);
}

bool FileContainerStorage::getContentRangeOfItem(std::uint32_t itemId, std::int32_t revision, FileContentRange& range)
{
    FileContainerParser::tContentParseInfo info;
    return getContentInfoOfItem(itemId, revision, info) && getContentRangeOfContentInfo(info, range);
}

bool FileContainerStorage::getContentRangeOfItem(const String& name, std::int32_t revision, FileContentRange& range)
{
    FileContainerParser::tContentParseInfo info;
    return getContentInfoOfItem(name, revision, info) && getContentRangeOfContentInfo(info, range);
}

bool FileContainerStorage::queryDataIntegrity()
{
    return !m_levels.empty() && m_levels.back().queryDataIntegrity(m_parts);
}

void FileContainerStorage::getContentFullSubpath(String& subpath) const
{
    // With selected components "a" and "#12>" the result is "<a<#12>"; with none it is empty.
    subpath = String();
    for (const String& component : m_selected)
        subpath = subpath + u"<" + component;
}

void FileContainerStorage::getContentParentSubpath(String& subpath) const
{
    subpath = String();
    // Everything but the last component, so at one level deep the result is empty.
    for (std::size_t i = 0; i + 1 < m_selected.size(); ++i)
        subpath = subpath + u"<" + m_selected[i];
}

std::size_t FileContainerStorage::read(void* buffer, std::size_t length)
{
    if (!canRead())
        return 0;
    // Reads are clamped to what is left of the item; length is capped at INT64_MAX first so the
    // conversion cannot overflow.
    const std::size_t allowed = std::size_t(
        std::min<std::int64_t>(std::int64_t(std::min<std::size_t>(length, INT64_MAX)), m_iContentSize - m_iPosition));
    std::size_t count = 0;
    // The absolute position is sought on every read because lookups through the parsers move the
    // same part storage.
    if (allowed > 0 && m_parts.seek64(m_iContentStart + m_iPosition, kSeekStart))
        count = m_parts.read(buffer, allowed);
    m_iPosition += std::int64_t(count);
    // As with every storage, a read that cannot deliver all it was asked for is an error.
    if (count < length)
        m_eState = kStateError;
    else
        m_eState = m_iPosition == m_iContentSize ? kStateAtEnd : kStateGood;
    return count;
}

std::size_t FileContainerStorage::write(const void*, std::size_t)
{
    return refuseWrite();
}

// Positions are relative to the selected item; a closed storage reports -1.
std::int64_t FileContainerStorage::getPos64() const
{
    return m_eState == kStateClosed ? -1 : m_iPosition;
}

bool FileContainerStorage::seek64(std::int64_t offset, eSeekMode mode)
{
    // The item size is the limit seekInRange gets, so seeks are measured within the item and not
    // the whole file.
    return seekInRange(m_iPosition, m_iContentSize, offset, mode);
}

} // namespace KV::GP
