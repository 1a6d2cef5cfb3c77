#pragma once
// A window onto the bytes of one container item, for callers that want a plain range over
// the container's parts (the window owns the container storage it reads through).

#include "gp/src/FileContainer/FileContainerStorage.h"
#include "gp/src/Storage/RangeLimitingStorage.h"

namespace KV::GP {

class FileContainerItemStorage : public RangeLimitingStorage
{
public:
    // `name` carries the item's subpath; false when the container or the item is not there.
    bool open(const FileName& name);
    // The item as found, valid after a successful open.
    const FileContainerParser::tContentParseInfo& getContentInfo() const noexcept { return m_info; }

private:
    FileContainerParser::tContentParseInfo m_info;
};

} // namespace KV::GP
