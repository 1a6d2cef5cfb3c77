/*
 * Presents one container item as a plain storage: a container storage opened on the item's subpath
 * becomes the source of a range window starting at 0, because that storage already counts
 * positions from the item's first byte.
 */
#include "gp/src/FileContainer/FileContainerItemStorage.h"

#include <memory>

namespace KV::GP {

bool FileContainerItemStorage::open(const FileName& name)
{
    deInit();
    // Without a subpath this would be the whole container, not an item, so it is refused.
    if (name.getSubpath().empty())
        return false;
    auto container = std::make_unique<FileContainerStorage>();
    if (!container->open(name, kAccessRead, false))
        return false;
    m_info = {};
    m_info.name = name.getSubpath();
    m_info.position = container->getContentStart();
    m_info.size = container->getContentSize();
    const std::int64_t size = container->getContentSize();
    return init(0, size, container.release(), true);
}

} // namespace KV::GP
