// Clipboard formats and the desktop's clipboard under the test X server, and the in-memory
// resource map.

#include "AppTestSupport.h"
#include "../support/TempFolder.h"

#include "uia/src/Clipboard/Clipboard.h"
#include "uia/src/Resources/ResourceMap.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace KV::UIA::Test {
namespace {

// Only the tests that reach the desktop clipboard need GP and UIA started, so the pure format
// tests below use plain TEST.
class ClipboardTest : public LibraryFixture
{};

// GLib's own converter is the reference for our URIs, both ways.
TEST(FileListFormatTest, UrisAgreeWithGLib)
{
    // These paths hold characters a URI has to escape or keep: spaces, '#', multi-byte UTF-8, '%',
    // reserved punctuation, '?' and a newline.
    const std::vector<std::string> paths = {
        "/tmp/plain.txt",
        "/home/dj/Set Lists/Friday #1.m3u",
        "/m\xC3\xBCsic/caf\xC3\xA9 100%.wav",
        "/odd/chars !$&'()*+,;=:@[]",
        "/with?query",
        "/new\nline",
    };
    for (const std::string& path : paths) {
        // GLib allocates this string, and g_free releases it at the end of the loop body.
        gchar* reference = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        ASSERT_NE(reference, nullptr) << path;
        const std::string ours = FileListClipBoardFormat::pathToUri(path);
        // Both must name the same file: each decodes the other's form to the path.
        gchar* back = g_filename_from_uri(ours.c_str(), nullptr, nullptr);
        ASSERT_NE(back, nullptr) << ours;
        EXPECT_EQ(std::string(back), path);
        // This is the other direction: our decoder must turn GLib's encoding back into the same
        // path.
        EXPECT_EQ(FileListClipBoardFormat::uriToPath(reference), path) << reference;
        g_free(back);
        g_free(reference);
    }
    // What is not a local file is not taken for one.
    for (const char* uri : {"http://example.com/a", "file://otherhost/etc/passwd", "file:///bad%2", "file:///nul%00x",
                            "file:relative", ""})
        EXPECT_EQ(FileListClipBoardFormat::uriToPath(uri), "") << uri;
    // A "localhost" host still counts as local, and %20 decodes to a space.
    EXPECT_EQ(FileListClipBoardFormat::uriToPath("file://localhost/srv/a%20b"), "/srv/a b");
    // A file URI needs an absolute path, so a relative one yields the empty string.
    EXPECT_EQ(FileListClipBoardFormat::pathToUri("relative/path"), "");
}

TEST(FileListFormatTest, ReadsAUriListLineByLine)
{
    FileListClipBoardFormat list;
    // The input mixes CRLF and bare LF, a comment line and a non-file URI. Only the three file
    // URIs are kept, in order, including the last line that has no terminator.
    const std::string text = "# a comment\r\nfile:///a/one\r\nhttps://not.a/file\r\nfile:///b/two%20words\nfile:///c";
    EXPECT_TRUE(list.readRawData(text.data(), text.size()));
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"/a/one", "/b/two words", "/c"}));
    const std::string none = "http://x/\r\n";
    // A list with no local file makes the read fail.
    EXPECT_FALSE(list.readRawData(none.data(), none.size()));
}

TEST(TextFormatTest, BrokenTextIsShownReplaced)
{
    TextClipBoardFormat text;
    // The expected text has one U+FFFD per bad byte: one each for 0xFF and the cut pair, three for
    // the surrogate encoding. The four-byte sequence comes through whole.
    const std::string bytes = "ok \xFF\xC3 \xED\xA0\x80 \xF0\x9F\x8E\xB5 end"; // bad byte, cut pair, surrogate
    ASSERT_TRUE(text.readRawData(bytes.data(), bytes.size()));
    EXPECT_EQ(text.getText().view(), std::u16string_view(u"ok \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD \U0001F3B5 end"));
    // A lone surrogate on the way out becomes U+FFFD instead of emptying the text.
    text.setText(GP::String(std::u16string(u"a") + char16_t(0xDC00) + u"b"));
    // The literal is split so that "b" is not read as another hex digit of the \xBD escape.
    EXPECT_EQ(std::string(text.bytes().begin(), text.bytes().end()), "a\xEF\xBF\xBD"
                                                                     "b");
}

TEST(InternalFormatTest, CarriesTwoWordsUnderAPrivateName)
{
    int object = 0;
    // The window pointer is only an address and is never dereferenced; the format just carries the
    // two pointer values.
    const auto* window = reinterpret_cast<const WindowBase*>(&object + 1);
    InternalClipBoardFormat written(&object, window);
    InternalClipBoardFormat read;
    ASSERT_TRUE(read.readRawData(written.bytes().data(), written.getRawDataSize()));
    EXPECT_EQ(read.getSourceObject(), &object);
    EXPECT_EQ(read.getSourceWindow(), window);
    // The name includes the process id, so it differs from one process to the next.
    EXPECT_EQ(InternalClipBoardFormat::FormatHandle().name(),
              "application.internalclipboardformat." + std::to_string(getpid()));
}

TEST_F(ClipboardTest, TextAndFileListsRoundTripThroughTheDesktopClipboard)
{
    KV::Test::TempFolder folder;
    const std::string a = folder.path("first set.m3u");
    const std::string b = folder.path("caf\xC3\xA9.wav");
    const GP::String text(u"Corvid Deck \u2014 Phono \U0001F3B5");
    TextClipBoardFormat putText(text);
    FileListClipBoardFormat putFiles({a, b});
    // One put offers both formats together.
    ASSERT_TRUE(Clipboard::put({&putText, &putFiles}));

    TextClipBoardFormat gotText;
    ASSERT_TRUE(Clipboard::get(gotText));
    EXPECT_EQ(gotText.getText(), text);
    FileListClipBoardFormat gotFiles;
    EXPECT_TRUE(Clipboard::hasFormat(gotFiles));
    ASSERT_TRUE(Clipboard::get(gotFiles));
    EXPECT_EQ(gotFiles.paths(), (std::vector<std::string>{a, b}));

    // Other programs see ordinary text and URIs.
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // This reads through GTK as any other client would, waiting until the data arrives.
    gchar* plain = gtk_clipboard_wait_for_text(clipboard);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(plain), text.toUTF8());
    g_free(plain);
    gchar** uris = gtk_clipboard_wait_for_uris(clipboard);
    ASSERT_NE(uris, nullptr);
    ASSERT_NE(uris[0], nullptr);
    gchar* first = g_filename_from_uri(uris[0], nullptr, nullptr);
    EXPECT_EQ(std::string(first), a);
    g_free(first);
    g_strfreev(uris);

    // Text only: no file list is offered.
    ASSERT_TRUE(Clipboard::put({&putText}));
    // Putting text alone replaces the earlier offer, so the file list is gone.
    FileListClipBoardFormat none;
    EXPECT_FALSE(Clipboard::hasFormat(none));
    EXPECT_FALSE(Clipboard::get(none));
}

TEST_F(ClipboardTest, TextThatIsNotValidUtf8FromAnotherOwnerIsShownReplaced)
{
    static const char kBroken[] = "Deck\xFF\xFE mix";
    GtkTargetEntry entry = {const_cast<gchar*>("UTF8_STRING"), 0, 0};
    // The lambda has no captures, so it converts to GTK's C callback; kBroken is static, so it is
    // reachable without one. The size leaves out the terminating NUL.
    ASSERT_TRUE(gtk_clipboard_set_with_data(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1,
        [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer) {
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                                   reinterpret_cast<const guchar*>(kBroken), gint(sizeof kBroken - 1));
        },
        nullptr, nullptr));
    TextClipBoardFormat text;
    ASSERT_TRUE(Clipboard::get(text));
    EXPECT_EQ(text.getText().view(), std::u16string_view(u"Deck\uFFFD\uFFFD mix"));
}

TEST(ResourceMapTest, EntriesByTypeAndIdReadInPlace)
{
    // Read big-endian, the first four bytes give the 0x00010000 checked below.
    static const std::uint8_t kFont[] = {0x00, 0x01, 0x00, 0x00, 0xAB};
    const std::uint32_t ttfd = 0x54544664; // 'TTFd'
    // The map is shared across the process, so the test starts from a cleared one.
    ResourceMap::clear();
    // The stream reads this buffer itself, so the data must outlive the entry, as static storage
    // does.
    ResourceMap::add(ttfd, 128, kFont, sizeof kFont);
    ASSERT_NE(ResourceMap::find(ttfd, 128), nullptr);
    EXPECT_EQ(ResourceMap::find(ttfd, 129), nullptr);
    // A lookup needs both the type and the id to match.
    EXPECT_EQ(ResourceMap::find(0x50494354 /* 'PICT' */, 128), nullptr);
    auto stream = ResourceMap::openStream(ttfd, 128, GP::Endian::kBigEndian);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->readU32(), 0x00010000u);
    EXPECT_EQ(stream->getMemoryStorage().getBuffer(), kFont) << "read in place, not copied";
    // An unknown id gives no stream at all.
    EXPECT_EQ(ResourceMap::openStream(ttfd, 1, GP::Endian::kBigEndian), nullptr);
    ResourceMap::clear();
    EXPECT_TRUE(ResourceMap::empty());
}

} // namespace
} // namespace KV::UIA::Test
