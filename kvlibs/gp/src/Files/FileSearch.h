#pragma once
// The entries of one folder, handed out one by one in name order (case-insensitive, ties
// broken by the exact text), so that lists built from a folder come out the same on every
// machine whatever order the file system keeps. Symbolic links count as what they point
// to; dangling links, devices, pipes and sockets are left out, and so are names that are
// not valid UTF-8.

#include "gp/src/Files/FileName.h"

#include <cstddef>
#include <vector>

namespace KV::GP {

class FileSearch
{
public:
    enum eOption : unsigned int
    {
        kOptionSkipHidden = 1u << 0, // leave out names that begin with "."
        kOptionFilesOnly = 1u << 1,  // leave out folders
    };

    // A type other than null or "Unknown" keeps only the entries of that type (folders have
    // the directory type). The folder is read here; one that cannot be read gives nothing.
    FileSearch(FileTypeHandle type, const FileName& folder, unsigned int options = 0);

    // The next entry; `kind` (when given) receives its FileName::eMode. False at the end.
    bool findNext(FileName& item, int* kind = nullptr);
    bool isValid() const noexcept { return m_bValid; }

private:
    std::vector<FileName> m_items;
    std::size_t m_next = 0;
    bool m_bValid = false;
};

} // namespace KV::GP
