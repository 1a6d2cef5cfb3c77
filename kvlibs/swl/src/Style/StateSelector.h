#pragma once
// The state pseudo-classes of a selector's subject (":over", ":!enabled"): each of the six
// states is required false (0), required true (1) or free (2).

#include <cstdint>
#include <string_view>

namespace KV::SWL {

class Widget;

class StateSelector
{
public:
    static constexpr int kStateCount = 6;
    static constexpr std::uint8_t kAny = 2;

    struct tStateDescriptor
    {
        const char* name;
        bool (*test)(const Widget& widget);
    };
    static const tStateDescriptor s_StateDescriptors[kStateCount];

    // False for a name that is not one of the six states (nothing changes).
    bool setState(std::string_view name, bool required);
    bool doesApply(const Widget& widget) const { return m_nRequired == 0 || testStates(widget); }
    // How many states carry a requirement.
    int getRequiredCount() const noexcept { return m_nRequired; }
    std::uint8_t getRequirement(int index) const noexcept { return m_required[index]; }

private:
    bool testStates(const Widget& widget) const;

    int m_nRequired = 0;
    std::uint8_t m_required[kStateCount] = {kAny, kAny, kAny, kAny, kAny, kAny};
};

} // namespace KV::SWL
