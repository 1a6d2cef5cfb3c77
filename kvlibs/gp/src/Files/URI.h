#pragma once
// A URL as the platform hands it over ("file:///home/me/My%20Song.wav"), and its conversion
// from and to FileName. Only local file URLs convert: the host must be empty or
// "localhost", the path absolute and every escape a valid "%" with two hex digits. An
// escaped 0 byte or "/" is refused (one would cut the path short, the other would change
// its folders), so are query and fragment parts and characters that a URL must escape.

#include "gp/src/Files/FileName.h"

#include <string>
#include <string_view>

namespace KV::GP {

class URI
{
public:
    URI() = default;
    explicit URI(std::string_view text) : m_text(text) {}
    // The file URL of an absolute name (its container subpath included); empty otherwise.
    explicit URI(const FileName& name);

    const std::string& getText() const noexcept { return m_text; }
    bool empty() const noexcept { return m_text.empty(); }

    // `name` is left untouched on failure.
    bool getFileName(FileName& name) const;
    bool getFileNameString(String& path) const;

private:
    std::string m_text;
};

} // namespace KV::GP
