/*
 * Keeps one process-wide list of trace group names, guarded by a single mutex, that decides which
 * groups trace. An empty list enables every group, so adding the first filter narrows tracing to
 * the listed groups.
 */
#include "gp/src/Common/DebugTrace.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace KV::GP {

namespace {

std::mutex s_mutex;

std::vector<std::string>& groups()
{
    static std::vector<std::string> s_groups;
    return s_groups;
}

} // namespace

void DebugTrace::addGroupFilter(std::string_view group)
{
    std::lock_guard<std::mutex> guard(s_mutex);
    auto& g = groups();
    // A name that is already listed is not added again.
    if (std::find(g.begin(), g.end(), group) == g.end())
        g.emplace_back(group);
}

bool DebugTrace::isGroupEnabled(std::string_view group)
{
    std::lock_guard<std::mutex> guard(s_mutex);
    const auto& g = groups();
    return g.empty() || std::find(g.begin(), g.end(), group) != g.end();
}

void DebugTrace::clearGroupFilter()
{
    std::lock_guard<std::mutex> guard(s_mutex);
    groups().clear();
    groups().shrink_to_fit();
}

} // namespace KV::GP
