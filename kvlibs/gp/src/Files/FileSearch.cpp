/*
 * Reads one folder once at construction, parses each entry into a FileName with its type, filters
 * and sorts them, and then hands them out through findNext. The list is a snapshot: later changes
 * to the folder are not seen, and findNext only advances an index into it.
 */
#include "gp/src/Files/FileSearch.h"

#include "gp/src/Files/PlatformFiles.h"

#include <algorithm>

namespace KV::GP {

namespace {


struct tEntry
{
    String leaf;
    FileName name;
};

// Case-insensitive order comes first; leaves differing only in case, such as "Readme" and
// "readme", are ordered by their exact text, so the result never depends on the order the folder
// returned them in.
bool leafLess(const tEntry& a, const tEntry& b)
{
    const int order = wstrcmpc(a.leaf.c_str(), b.leaf.c_str(), false);
    if (order != 0)
        return order < 0;
    return a.leaf < b.leaf;
}

} // namespace

FileSearch::FileSearch(FileTypeHandle type, const FileName& folder, unsigned int options)
{
    // An item inside a container has no folder on disk to list, so it gives an invalid, empty
    // search.
    std::string folderPath = folder.getSubpath().empty() ? folder.getSystemPath() : std::string();
    std::vector<std::string> names;
    if (folderPath.empty() || !PlatformFiles::listFolder(folderPath, names))
        return;
    // The search is valid once the folder could be read, even when filtering leaves no entry.
    m_bValid = true;
    if (folderPath.back() != '/')
        folderPath.push_back('/');

    const bool filterByType = FileTypeManager::isKnownType(type);
    // The mount table is read once per search and passed to parse for every entry.
    const MountTable::tMountPoints mountPoints = MountTable::getMountPoints();
    std::vector<tEntry> entries;
    for (const std::string& name : names) {
        if ((options & kOptionSkipHidden) && name.front() == '.')
            continue;
        tEntry entry;
        // A name that is not valid UTF-8 decodes to empty and is skipped.
        entry.leaf = StringUTF8(CharSequence<char>(name.data(), name.size()));
        if (entry.leaf.empty())
            continue;

        std::string path = folderPath + name;
        const PlatformFiles::eItemKind kind = PlatformFiles::getItemKind(path);
        if (kind == PlatformFiles::kItemFolder) {
            if (options & kOptionFilesOnly)
                continue;
            // The trailing slash makes parse classify the entry as a folder.
            path.push_back('/');
        } else if (kind != PlatformFiles::kItemFile) {
            continue;
        }

        if (!entry.name.parse(StringUTF8(CharSequence<char>(path.data(), path.size())), true, mountPoints))
            continue;
        // determineType also stores the type on the name, so the returned items carry it.
        const FileTypeHandle entryType = FileTypeManager::determineType(entry.name);
        if (filterByType && entryType != type)
            continue;
        entries.push_back(std::move(entry));
    }

    std::sort(entries.begin(), entries.end(), leafLess);
    m_items.reserve(entries.size());
    for (tEntry& entry : entries)
        m_items.push_back(std::move(entry.name));
}

bool FileSearch::findNext(FileName& item, int* kind)
{
    if (m_next >= m_items.size())
        return false;
    item = m_items[m_next++];
    if (kind)
        *kind = item.getMode();
    return true;
}

} // namespace KV::GP
