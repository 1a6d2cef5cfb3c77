#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace KV::GP {

using WChar = char16_t; // one UTF-16 code unit

// The one "all bits set" marker for lengths and positions: "up to the terminating 0" as an
// argument, "not found" or "failed" as a result.
inline constexpr std::size_t kNpos = static_cast<std::size_t>(-1);

// A non-owning view over 8-bit or 16-bit text; it need not end in 0.
template <class T>
struct CharSequence
{
    const T* ptr = nullptr;
    std::size_t length = 0;

    constexpr CharSequence() = default;
    constexpr CharSequence(const T* p, std::size_t n) : ptr(p), length(n) {}
    constexpr CharSequence(std::basic_string_view<T> v) : ptr(v.data()), length(v.size()) {}
    CharSequence(const std::basic_string<T>& s) : ptr(s.data()), length(s.size()) {}
    // NUL-terminated literal or buffer.
    constexpr CharSequence(const T* p) : ptr(p), length(p ? std::char_traits<T>::length(p) : 0) {}

    constexpr std::basic_string_view<T> view() const { return {ptr, ptr ? length : 0}; }
};

} // namespace KV::GP
