// Settings files: what is written reads back the same, and every kind of damaged or foreign
// file is refused as a whole, naming its line.

#include "drv/audioclient/SettingsFile.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace KV::DRV::AudioClient {
namespace {

// The canonical file: parse must read it as channel 3 (phono, Direct Thru off) and channel 5
// (line, Direct Thru on), and format must give it back byte for byte, comment and blank lines
// included. The trailing numbers are the 1-based line numbers that the refusal cases below quote.
constexpr const char* kGood = "# Corvid Deck settings\n" // 1
                              "[Corvid Deck Settings]\n" // 2
                              "FormatVersion=1\n"        // 3
                              "Product=Corvid Deck\n"    // 4
                              "\n"                       // 5
                              "[Channel 3]\n"            // 6
                              "InputMode=phono\n"        // 7
                              "DirectThru=false\n"       // 8
                              "\n"                       // 9
                              "[Channel 5]\n"            // 10
                              "InputMode=line\n"         // 11
                              "DirectThru=true\n";       // 12

// Swaps only the first occurrence of from. If from is absent, it records a failure naming the
// pattern and returns the text unchanged, so a case built on a pattern kGood no longer contains
// shows up here as well as in the refusal check.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(SettingsFile, ReadsTheDocumentedExampleAndWritesItBack)
{
    std::string error;
    const auto values = SettingsFile::parse(kGood, error);
    ASSERT_TRUE(values) << error;
    tConfigurationValues expected;
    // Slots follow the order of the channel numbers: channels[0] holds channel 3 and channels[1]
    // holds channel 5.
    expected.channels[0] = {3, eInputModePhono, false};
    expected.channels[1] = {5, eInputModeLine, true};
    EXPECT_EQ(*values, expected);
    EXPECT_EQ(SettingsFile::format(expected), kGood);
}

TEST(SettingsFile, AcceptsWhatAKeyFileEditorMayLeave)
{
    // Groups in another order, spaces around '=', CRLF line ends, comments anywhere.
    const std::string text = "[Channel 5]\r\nDirectThru = true\r\n  # note\r\nInputMode= phono\r\n"
                             "[Corvid Deck Settings]\r\nProduct=Corvid Deck\r\nFormatVersion=1\r\n"
                             "[Channel 3]\r\nInputMode=line\r\nDirectThru=false";
    std::string error;
    const auto values = SettingsFile::parse(text, error);
    ASSERT_TRUE(values) << error;
    // [Channel 5] comes first in this text yet lands in channels[1], so the slot is chosen by
    // channel number and not by the order of the groups. The text also has no final line end.
    EXPECT_EQ(values->channels[1], (tChannelValues{5, eInputModePhono, true}));
    EXPECT_EQ(values->channels[0], (tChannelValues{3, eInputModeLine, false}));
}

TEST(SettingsFile, RefusesEveryDamagedFileNamingTheLine)
{
    struct tCase
    {
        const char* what;
        std::string text;
        const char* expected; // the start of the message
    };
    const tCase cases[] = {
        {"another format version", replaced(kGood, "FormatVersion=1", "FormatVersion=2"), "line 3: format version 2"},
        {"another product", replaced(kGood, "Product=Corvid Deck", "Product=Other"), "line 4: the file is for"},
        {"a missing key", replaced(kGood, "DirectThru=true\n", ""), "line 10: group [Channel 5] has no key DirectThru"},
        {"a missing group", replaced(kGood, "[Channel 3]\nInputMode=phono\nDirectThru=false\n", ""),
         "line 9: the file ends without the group [Channel 3]"},
        {"an unknown key", replaced(kGood, "InputMode=line", "InputMode=line\nGain=3"), "line 12: unknown key Gain"},
        {"a localised key", replaced(kGood, "InputMode=line", "InputMode[de]=line"),
         "line 11: unknown key InputMode[de]"},
        {"an unknown group", kGood + std::string("[Channel 7]\n"), "line 13: unknown group [Channel 7]"},
        {"a repeated key", replaced(kGood, "DirectThru=false", "DirectThru=false\nDirectThru=true"),
         "line 9: key DirectThru appears a second time"},
        {"a repeated group", kGood + std::string("[Channel 3]\n"), "line 13: group [Channel 3] appears a second time"},
        {"an input mode out of range", replaced(kGood, "InputMode=phono", "InputMode=mic"),
         "line 7: InputMode must be"},
        {"Direct Thru out of range", replaced(kGood, "DirectThru=true", "DirectThru=1"), "line 12: DirectThru must be"},
        {"an empty value", replaced(kGood, "DirectThru=false", "DirectThru="), "line 8: DirectThru must be"},
        {"text that is not UTF-8", replaced(kGood, "# Corvid Deck settings", "# Corvid \xC3\x28 Deck"),
         "line 1: the text is not valid UTF-8"},
        {"a NUL byte", replaced(kGood, "Product=Corvid Deck", std::string("Product=Corvid\0Deck", 19)),
         "line 4: the text is not valid UTF-8"},
        {"a line that is neither", replaced(kGood, "\n\n[Channel 3]", "\nphono\n[Channel 3]"),
         "line 5: expected a group"},
        {"a key before any group", "InputMode=line\n" + std::string(kGood),
         "line 1: key InputMode comes before any group"},
        {"an unclosed header", replaced(kGood, "[Channel 5]", "[Channel 5"), "line 10: a group header must end"},
        {"over 64 KiB", kGood + std::string(64 * 1024, '#'), "the file is larger than 64 KiB"},
        {"an empty file", "", "the file is empty"},
    };
    for (const tCase& c : cases) {
        std::string error;
        EXPECT_FALSE(SettingsFile::parse(c.text, error)) << c.what;
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the expected prefix.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.what << ": " << error;
    }
}

TEST(SettingsFile, SaveReplacesTheFileWholeAndLoadNamesFileAndLine)
{
    KV::Test::TempFolder folder;
    const std::string path = folder.file("gig.corvid");
    // A file already in place lets the test show that save replaces it rather than failing or
    // appending.
    folder.writeFile("gig.corvid", "old content");
    tConfigurationValues values;
    values.channels[0] = {3, eInputModeLine, true};
    values.channels[1] = {5, eInputModePhono, false};
    std::string error;
    ASSERT_TRUE(SettingsFile::save(path, values, error)) << error;
    const auto read = SettingsFile::load(path, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, values);
    // Nothing left beside it: the temporary file was renamed over the old one.
    std::size_t entries = 0;
    // Counts every entry in the folder, whatever its kind.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.dir()))
        ++entries;
    EXPECT_EQ(entries, 1u);

    folder.writeFile("bad.corvid", replaced(kGood, "InputMode=line", "InputMode=loud"));
    EXPECT_FALSE(SettingsFile::load(folder.file("bad.corvid"), error));
    // load prefixes parse messages with the path and a colon-separated line number, unlike the
    // "line N:" form that parse gives alone.
    EXPECT_EQ(error.rfind(folder.file("bad.corvid") + ":11: InputMode must be", 0), 0u) << error;

    EXPECT_FALSE(SettingsFile::load(folder.file("missing.corvid"), error));
    // The wording checked here is the system's own text for a missing file.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(SettingsFile::load(folder.root(), error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

    // A folder that cannot take the file leaves nothing half-written and says so.
    EXPECT_FALSE(SettingsFile::save(folder.file("no/such/folder.corvid"), values, error));
    // Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace KV::DRV::AudioClient
