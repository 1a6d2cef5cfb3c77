/*
 * Tests conversion between absolute FileName paths and file URIs: encoding a name into
 * percent-escaped URI text and decoding it back, and parsing URI text that must be refused unless
 * it is a well-formed local file URL.
 */
#include "gp/src/Files/URI.h"

#include <gtest/gtest.h>

#include <string>

namespace KV::GP {
namespace {

// Builds a String from the bytes of a std::string read as UTF-8, so literals with non-ASCII
// characters can be compared.
String u8(const std::string& text)
{
    return StringUTF8(CharSequence<char>(text.data(), text.size()));
}

TEST(FileURITest, RoundTripsThroughPercentEncoding)
{
    const struct
    {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/kvtest/My Song.wav", "file:///kvtest/My%20Song.wav"},
        {"/kvtest/Müsik/ü 100%.aif", "file:///kvtest/M%C3%BCsik/%C3%BC%20100%25.aif"},
        {"/kvtest/docs/", "file:///kvtest/docs/"},
        {"/kvtest/a#b?c.txt", "file:///kvtest/a%23b%3Fc.txt"},
        {"/kvtest/pack.kvc<pics<logo.png", "file:///kvtest/pack.kvc%3Cpics%3Clogo.png"},
        {"/", "file:///"},
    };
    // Each path must encode to the exact text shown and decode back. The result is compared by
    // full path, mode and subpath, so nothing carried by the name is lost on the way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const FileName name(u8(c.path));
        const URI uri(name);
        EXPECT_EQ(uri.getText(), c.uri);
        FileName back;
        ASSERT_TRUE(uri.getFileName(back));
        EXPECT_EQ(back.getFullPath(), name.getFullPath());
        EXPECT_EQ(back.getMode(), name.getMode());
        EXPECT_EQ(back.getSubpath(), name.getSubpath());
    }
    // Relative and empty names give an empty URI instead of text.
    EXPECT_TRUE(URI(FileName(String(u"relative.txt"))).empty());
    EXPECT_TRUE(URI(FileName()).empty());
}

TEST(FileURITest, AcceptsOnlyWellFormedLocalFileURLs)
{
    const struct
    {
        const char* uri;
        const char* path; // null: refused
    } cases[] = {
        {"file://localhost/kvtest/a.txt", "/kvtest/a.txt"},
        {"FILE:///kvtest/a%2etxt", "/kvtest/a.txt"},
        {"file:/kvtest/a.txt", "/kvtest/a.txt"},
        {"http://example.com/a.txt", nullptr},
        {"file://otherhost/a.txt", nullptr},
        {"file://localhost", nullptr},
        {"file:kvtest/a.txt", nullptr},
        {"/kvtest/a.txt", nullptr},
        {"file:///a%00b", nullptr},
        {"file:///a%2Fb", nullptr},
        {"file:///a%zz", nullptr},
        {"file:///a%4", nullptr},
        {"file:///a%", nullptr},
        {"file:///a b", nullptr},
        {"file:///a?query", nullptr},
        {"file:///a#fragment", nullptr},
        {"file:///a\xC3\xBC", nullptr},
        {"file:///a%C3", nullptr}, // not UTF-8 once decoded
        {"", nullptr},
    };
    // An accepted URI fills both the FileName and the plain string with the same path. A refused
    // one must leave both outputs exactly as they were set before the call. Accepted forms include
    // a localhost host, an upper-case scheme, an escaped dot and a single slash. Other hosts,
    // escaped NUL or slash, broken escapes, raw spaces or non-ASCII bytes, queries, fragments and
    // invalid decoded UTF-8 are refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        FileName name(String(u"/untouched"));
        String text(u"untouched");
        const URI uri{std::string_view(c.uri)};
        EXPECT_EQ(uri.getFileName(name), c.path != nullptr);
        EXPECT_EQ(uri.getFileNameString(text), c.path != nullptr);
        if (c.path) {
            EXPECT_EQ(name.getFullPath(), u8(c.path));
            EXPECT_EQ(text, u8(c.path));
        } else {
            EXPECT_EQ(name.getFullPath(), String(u"/untouched"));
            EXPECT_EQ(text, String(u"untouched"));
        }
    }
}

} // namespace
} // namespace KV::GP
