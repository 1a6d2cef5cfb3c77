#pragma once
// The geometry values of the user interface: plain integers, no invariants enforced. A
// rectangle's right and bottom edges are exclusive, so width = right - left and a
// rectangle with right <= left or bottom <= top covers nothing.

#include <algorithm>
#include <cstdint>

namespace KV::GP {

struct Point
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Rect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    // Computed in unsigned arithmetic and converted back, so that even a rectangle spanning
    // the whole coordinate range gives a defined (wrapped) value instead of overflowing.
    constexpr std::int32_t width() const noexcept
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(right) - static_cast<std::uint32_t>(left));
    }
    constexpr std::int32_t height() const noexcept
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bottom) - static_cast<std::uint32_t>(top));
    }
    constexpr bool isEmpty() const noexcept { return right <= left || bottom <= top; }

    constexpr bool contains(Point p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // An empty rectangle is contained in every rectangle; nothing non-empty is contained in
    // an empty one.
    constexpr bool contains(const Rect& r) const noexcept
    {
        return r.isEmpty() || (r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom);
    }
    constexpr bool intersects(const Rect& r) const noexcept
    {
        return std::max(left, r.left) < std::min(right, r.right) && std::max(top, r.top) < std::min(bottom, r.bottom);
    }
    // The common part, or the empty rectangle {0, 0, 0, 0} when there is none.
    constexpr Rect intersected(const Rect& r) const noexcept
    {
        if (!intersects(r))
            return {};
        return {std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
    }
    // The smallest rectangle holding both; empty rectangles add nothing.
    constexpr Rect united(const Rect& r) const noexcept
    {
        if (r.isEmpty())
            return isEmpty() ? Rect{} : *this;
        if (isEmpty())
            return r;
        return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
    }
    constexpr Rect translated(std::int32_t dx, std::int32_t dy) const noexcept
    {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
};

} // namespace KV::GP
