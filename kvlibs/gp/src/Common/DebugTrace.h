#pragma once
// Which groups of diagnostic trace output are switched on. An empty filter lets every
// group through.

#include <string_view>

namespace KV::GP {

class DebugTrace
{
public:
    static void addGroupFilter(std::string_view group);
    static bool isGroupEnabled(std::string_view group);
    static void clearGroupFilter();
};

} // namespace KV::GP
