#pragma once
// One configuration of the Corvid Deck (input mode and Direct Thru of both channels) kept in
// a file, so a set-up can be saved, shared and applied again by the panel and the command-line
// tool alike. The file is a GLib key file, readable and editable by hand:
//
//     # Corvid Deck settings
//     [Corvid Deck Settings]
//     FormatVersion=1
//     Product=Corvid Deck
//
//     [Channel 3]
//     InputMode=phono
//     DirectThru=false
//
//     [Channel 5]
//     InputMode=line
//     DirectThru=true
//
// The reader is strict, because applying a file writes to the interface: anything it does not
// understand fully (another format version, another product, a missing, unknown or repeated
// group or key, a value out of range, text that is not UTF-8, a file over 64 KiB) refuses the
// whole file with one message that names the line, and yields no values. GKeyFile itself is
// not used to read: it takes repeated keys silently and does not say where an error is.
// Writing replaces the file atomically and durably, like the preferences.

#include "drv/audioclient/RequestQueue.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace KV::DRV::AudioClient {

struct tChannelValues
{
    unsigned char channel = 0;
    eInputMode inputMode = eInputModeLine;
    bool directThru = false;
    bool operator==(const tChannelValues&) const = default;
};

// The two channels in the panel's order (3, then 5).
struct tConfigurationValues
{
    std::array<tChannelValues, 2> channels{tChannelValues{3}, tChannelValues{5}};
    bool operator==(const tConfigurationValues&) const = default;
};

class SettingsFile
{
public:
    static constexpr int kFormatVersion = 1;
    static constexpr std::size_t kMaxSize = 64 * 1024;
    static constexpr const char* kExtension = "corvid";
    static constexpr const char* kProduct = "Corvid Deck";

    // The file's text for these values.
    static std::string format(const tConfigurationValues& values);

    // The values of a file's text; on refusal nothing, and `error` holds "line N: why" (or
    // just "why" where no line is to blame).
    static std::optional<tConfigurationValues> parse(std::string_view text, std::string& error);

    // Reads and parses a file; `error` then starts with the path ("FILE:N: why").
    static std::optional<tConfigurationValues> load(const std::string& path, std::string& error);
    // Writes the file atomically (a temporary file renamed over it) and durably (synced);
    // false with `error` ("FILE: why") when it could not, and the old file is left as it was.
    static bool save(const std::string& path, const tConfigurationValues& values, std::string& error);
};

} // namespace KV::DRV::AudioClient
