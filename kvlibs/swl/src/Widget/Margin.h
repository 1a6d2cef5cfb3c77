#pragma once
// The four distances of a widget's inner margin (edge to content and children) and of its
// outer margin (space a layout container keeps around it).

namespace KV::SWL {

struct Margin
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend constexpr bool operator==(const Margin&, const Margin&) = default;

    constexpr int horizontal() const noexcept { return left + right; }
    constexpr int vertical() const noexcept { return top + bottom; }
};

} // namespace KV::SWL
