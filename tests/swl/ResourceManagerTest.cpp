// The resource manager against a bundle laid out in a temporary folder: sharing, the search
// order, and what stands in for missing or broken pictures, fonts and style sheets.

#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Resources/ResourceManager.h"
#include "swl/src/Controls/Label.h"
#include "swl/src/Pane/Pane.h"
#include "swl/src/Resources/StyleSheetManager.h"

#include "gp/src/FileContainer/FileContainerWriter.h"

#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include "tests/uia/PixelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace KV::SWL {
namespace {

namespace fs = std::filesystem;

// Copied into every bundle as pictures/buttons/knob.png, the one picture all tests can rely on.
const fs::path kPngFile = fs::path(KV_SOURCE_DIR) / "tests/fuzz/corpus/png/rgba.png";
// Tests that need fonts copy them from here and skip when the copy fails.
const fs::path kSystemFonts = "/usr/share/fonts/truetype/dejavu";

// Counts occurrences rather than lines; the search resumes one character after each match, so with
// needle "ab" the text "ab\nab\n" gives 2, and with needle "\n" the count equals the number of
// lines.
int countLines(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

class ResourceBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders exist before the resource directory is set and the library starts, so the
        // manager sees the whole layout.
        for (const char* kind : {"pictures/buttons", "stylesheets", "fonts"})
            fs::create_directories(m_bundle.dir() / kind);
        fs::copy_file(kPngFile, m_bundle.dir() / "pictures/buttons/knob.png");
        // Set before Lib::init, which is where the manager is created.
        ResourceManager::setResourcesDir(m_bundle.root());
        ASSERT_TRUE(Lib::init());
        // The manager is a single object owned by the library; its pointer is valid until
        // Lib::deInit.
        m_container = ResourceManager::get();
        ASSERT_NE(m_container, nullptr);
    }
    void TearDown() override
    {
        // Stops the library, then clears the static settings, so the next test starts with no
        // folders and the skin search off.
        Lib::deInit();
        Lib::setSearchSkinDirectory(false);
        ResourceManager::setResourcesDir({});
        ResourceManager::setSkinDir({});
        ResourceManager::setUserSkinDir({});
    }

    bool copySystemFonts()
    {
        // The error_code overload reports a failed copy as false instead of throwing; a file
        // already copied stays when the second fails.
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            std::error_code error;
            if (!fs::copy_file(kSystemFonts / file, m_bundle.dir() / "fonts" / file, error))
                return false;
        }
        return true;
    }

    KV::Test::TempFolder m_bundle;
    ResourceManager* m_container = nullptr;
};

// A container item that holds one nested container per folder, the way pack-container
// writes a folder.
std::string nestedFolder(std::vector<GP::FileContainerWriter::tItem> items)
{
    // Each call writes a complete container into bytes, which the caller places as one item inside
    // an outer container, one level per folder.
    GP::FileContainerWriter folder;
    folder.addToc(std::move(items));
    return folder.toBytes();
}

TEST_F(ResourceBundle, ResourcesInsideTheContainerFileAreFoundAfterLooseFiles)
{
    const std::string png = KV::Test::readFile(kPngFile.string());
    // The same picture bytes, packed under pictures/packed, which has no loose counterpart.
    const std::string packedPicture = nestedFolder({{1, 1, u"knob.png", png}});
    // pictures/buttons/knob.png also exists packed, but holds text, so the loose file must win for
    // the lookup further down to succeed.
    const std::string pictures = nestedFolder(
        {{1, 1, u"buttons", nestedFolder({{1, 1, u"knob.png", "not a picture"}})}, {2, 1, u"packed", packedPicture}});
    GP::FileContainerWriter container;
    container.addToc(
        {{1, 1, u"pictures", pictures}, {2, 1, u"stylesheets", nestedFolder({{1, 1, u"extra.txt", "Label { }"}})}});
    // Written into the bundle root under the name the manager looks for.
    ASSERT_TRUE(container.write(m_bundle.path(ResourceManager::kResourceContainerName)));

    const std::string packed = m_container->findResource("packed/knob.png", ResourceManager::kPictures);
    // The container path is the container file followed by each nested folder and the file name,
    // joined by '<'.
    EXPECT_EQ(packed, m_bundle.path("resources.kvc<pictures<packed<knob.png"));
    const UIA::Picture* picture = m_container->getImage("packed/knob.png", {});
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->getWidth(), 0);

    // The loose file comes first; what neither holds is not found.
    EXPECT_EQ(m_container->findResource("buttons/knob.png", ResourceManager::kPictures),
              m_bundle.path("pictures/buttons/knob.png"));
    // A name found in neither place gives an empty string, not an error.
    EXPECT_EQ(m_container->findResource("packed/none.png", ResourceManager::kPictures), "");

    std::shared_ptr<GP::FileStream> stream = m_container->getResourceStream("extra.txt", ResourceManager::kStyleSheets);
    ASSERT_NE(stream, nullptr);
    // Zero-filled, so the nine bytes read leave a terminated string for EXPECT_STREQ.
    char text[16] = {};
    // Asks for 16 bytes; the stream holds only the nine of "Label { }".
    EXPECT_EQ(stream->readRaw(text, sizeof text), 9u);
    EXPECT_STREQ(text, "Label { }");
}

TEST_F(ResourceBundle, OnePicturePerPathAndProperties)
{
    UIA::PictureProperties plain;
    const UIA::Picture* first = m_container->getImage("buttons/knob.png", plain);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->getWidth(), 0);
    // Same path and same properties return the cached picture, not a second read.
    EXPECT_EQ(m_container->getImage("buttons/knob.png", plain), first);
    EXPECT_TRUE(m_container->getPicture("buttons/knob.png").isSameAs(m_container->getPicture("buttons/knob.png")));
    // The PictureRef wraps the same object getImage returned.
    EXPECT_EQ(m_container->getPicture("buttons/knob.png").get(), first);

    // Other fixed borders: the same file read again, with the requested properties.
    UIA::PictureProperties bordered;
    // Properties take part in the cache key, so these borders force a second picture from the same
    // file.
    bordered.setFixedLeft(3);
    bordered.setNumAnimations(2);
    const UIA::Picture* second = m_container->getImage("buttons/knob.png", bordered);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getFixedLeft(), 3);
    EXPECT_EQ(second->getFrameCount(), 2u);
    // The first picture keeps its own properties after the second is made.
    EXPECT_EQ(first->getFixedLeft(), 0);
}

TEST_F(ResourceBundle, NamesStayInsideTheirKindsFolder)
{
    // In the bundle root, outside pictures/, so no pictures name may reach it.
    m_bundle.writeFile("secret.png", "not inside pictures/");
    m_bundle.writeFile("stylesheets/A.txt", "* { foreground-color:rgb(1, 2, 3); }\n");
    // A parent step, an absolute path, an empty name, a folder, and a path into another kind's
    // folder must all give no stream.
    for (const char* name :
         {"../secret.png", "/etc/passwd", "buttons/../../secret.png", "", "buttons", "../stylesheets/A.txt"})
        EXPECT_FALSE(m_container->getResourceStream(name, ResourceManager::kPictures)) << name;
    EXPECT_TRUE(m_container->getResourceStream("A.txt", ResourceManager::kStyleSheets));
    // The kind chooses the folder, so a style sheet is not found as a picture.
    EXPECT_FALSE(m_container->getResourceStream("A.txt", ResourceManager::kPictures));
}

TEST_F(ResourceBundle, SkinFolderWinsOnlyWhileSearched)
{
    KV::Test::TempFolder skin;
    fs::create_directories(skin.dir() / "stylesheets");
    skin.writeFile("stylesheets/S.txt", "skin");
    m_bundle.writeFile("stylesheets/S.txt", "bundle");
    m_bundle.writeFile("stylesheets/OnlyBundle.txt", "bundle");
    // The skin folder is set but not yet searched, so the bundle answers first.
    ResourceManager::setSkinDir(skin.root());

    EXPECT_EQ(m_container->findResource("S.txt", ResourceManager::kStyleSheets), m_bundle.path("stylesheets/S.txt"));
    Lib::setSearchSkinDirectory(true);
    EXPECT_EQ(m_container->findResource("S.txt", ResourceManager::kStyleSheets), skin.path("stylesheets/S.txt"));
    // Not in the skin: the bundle's still serves.
    EXPECT_EQ(m_container->findResource("OnlyBundle.txt", ResourceManager::kStyleSheets),
              m_bundle.path("stylesheets/OnlyBundle.txt"));
}

TEST_F(ResourceBundle, BadOrMissingPictureIsNullAndReportedOnceWithItsPath)
{
    // Written as pictures/broken.png; sizeof minus one leaves out the terminating null.
    static const char kTruncatedPng[] = "\x89PNG\r\n\x1a\n garbage";
    m_bundle.writeFile("pictures/broken.png", std::string(kTruncatedPng, sizeof kTruncatedPng - 1));
    m_bundle.writeFile("pictures/empty.png", "");
    // The place expected in the message: a file that exists is reported by its full path, a
    // missing one by its path inside the bundle.
    const struct
    {
        const char* name;
        std::string place;
    } cases[] = {
        {"broken.png", m_bundle.path("pictures/broken.png")},
        {"empty.png", m_bundle.path("pictures/empty.png")},
        {"missing.png", "pictures/missing.png"},
    };
    // Stderr is captured per case, so each case's count covers only its own messages.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // Three lookups of the same failing name must produce one message: the failure is
        // remembered.
        EXPECT_EQ(m_container->getImage(c.name, {}), nullptr) << c.name;
        EXPECT_EQ(m_container->getImage(c.name, {}), nullptr) << c.name;
        EXPECT_FALSE(m_container->getPicture(c.name).get()) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(countLines(err, c.place), 1) << err;
        // Exactly one newline means nothing else was printed.
        EXPECT_EQ(countLines(err, "\n"), 1) << err;
    }
    // A failure does not spoil the good pictures.
    EXPECT_NE(m_container->getImage("buttons/knob.png", {}), nullptr);
}

// A screen of scale 2 draws "name@2x.png" where the skin has one, with the style's borders
// in its pixels; where it has none, the 1x picture scaled up, said once on stderr.
TEST_F(ResourceBundle, PicturesForScaleTwoComeFromTheirAt2xFilesOrAreScaledUpReportedOnce)
{
    // Gives knob a matching @2x file; lone.png below has none.
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "tests/fuzz/corpus/png/rgb16.png",
                  m_bundle.dir() / "pictures/buttons/knob@2x.png");
    fs::copy_file(kPngFile, m_bundle.dir() / "pictures/lone.png");
    UIA::PictureProperties bordered;
    bordered.setHorzResizable(true);
    bordered.setFixedLeft(2);
    bordered.setFixedRight(3);

    ::testing::internal::CaptureStderr();
    const UIA::Picture* knob = m_container->getImage("buttons/knob.png", bordered);
    ASSERT_NE(knob, nullptr);
    const UIA::Picture& knob2 = knob->forScale(2);
    const UIA::Picture* file2x = m_container->getImage("buttons/knob@2x.png", {});
    ASSERT_NE(file2x, nullptr);
    EXPECT_EQ(knob2.getScale(), 2);
    EXPECT_EQ(UIA::Test::pixelsOf(knob2), UIA::Test::pixelsOf(*file2x));
    // The borders are doubled with the scale: fixedLeft 2 becomes 4, fixedRight 3 becomes 6.
    EXPECT_EQ(knob2.getFixedLeft(), 4);
    EXPECT_EQ(knob2.getFixedRight(), 6);
    // Scale 1 returns the picture itself.
    EXPECT_EQ(&knob->forScale(1), knob);

    const UIA::Picture* lone = m_container->getImage("lone.png", {});
    ASSERT_NE(lone, nullptr);
    const UIA::Picture& lone2 = lone->forScale(2);
    // The scaled picture is made once and then reused.
    EXPECT_EQ(&lone->forScale(2), &lone2);
    EXPECT_EQ(lone2.getScale(), 2);
    ASSERT_EQ(lone2.getWidth(), 2 * lone->getWidth());
    ASSERT_EQ(lone2.getHeight(), 2 * lone->getHeight());
    // Each pixel repeats its source pixel: x 5, y 3 reads source 2, 1.
    for (int y = 0; y < lone2.getHeight(); ++y)
        for (int x = 0; x < lone2.getWidth(); ++x)
            ASSERT_EQ(lone2.getPixel(x, y), lone->getPixel(x / 2, y / 2)) << x << ", " << y;
    // The same file with other properties is another picture, but not another message.
    m_container->getImage("lone.png", bordered)->forScale(2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(err, "pictures/lone@2x.png"), 1) << err;
    EXPECT_EQ(countLines(err, "\n"), 1) << err;
}

// A rule's picture is read when it is first drawn, not when the sheet is read: the same
// pixels as a picture read at once; a file that turns out unreadable draws nothing and is
// said once; a missing file gives no picture, said once.
TEST_F(ResourceBundle, RulePicturesAreReadWhenFirstDrawn)
{
    // Gives a placeholder at once: deferred and empty until the first draw reads the file.
    const UIA::Picture* lazy = m_container->getPictureOnFirstUse("buttons/knob.png", {});
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(m_container->getPictureOnFirstUse("buttons/knob.png", {}), lazy);
    EXPECT_TRUE(lazy->isDeferred());
    EXPECT_TRUE(lazy->isEmpty());

    const UIA::Picture* eager = m_container->getImage("buttons/knob.png", {});
    ASSERT_NE(eager, nullptr);
    // Four pixels larger than the picture, so drawing at 2,2 leaves a two-pixel background frame
    // that would show any spill.
    UIA::Picture drawn(eager->getWidth() + 4, eager->getHeight() + 4);
    UIA::Picture expected(eager->getWidth() + 4, eager->getHeight() + 4);
    drawn.fillArea(0, 0, drawn.getWidth(), drawn.getHeight(), 0xFF123456);
    expected.fillArea(0, 0, expected.getWidth(), expected.getHeight(), 0xFF123456);
    // This draw reads the file behind the deferred picture.
    drawn.putPicture(2, 2, *lazy);
    expected.putPicture(2, 2, *eager);
    EXPECT_FALSE(lazy->isDeferred());
    EXPECT_EQ(UIA::Test::pixelsOf(*lazy), UIA::Test::pixelsOf(*eager));
    EXPECT_EQ(lazy->hasAlphaChannel(), eager->hasAlphaChannel());
    // The whole canvases match, frame included, so a deferred draw paints exactly what an eager
    // one paints.
    EXPECT_EQ(UIA::Test::pixelsOf(drawn), UIA::Test::pixelsOf(expected));

    static const char kTruncatedPng[] = "\x89PNG\r\n\x1a\n garbage";
    m_bundle.writeFile("pictures/broken.png", std::string(kTruncatedPng, sizeof kTruncatedPng - 1));
    ::testing::internal::CaptureStderr();
    // A broken file still gives a non-null deferred picture; the failure shows only when it is
    // drawn.
    const UIA::Picture* broken = m_container->getPictureOnFirstUse("broken.png", {});
    ASSERT_NE(broken, nullptr);
    // Taken before drawing, so any pixel the broken picture changed would fail the comparison.
    const std::vector<std::uint32_t> before = UIA::Test::pixelsOf(drawn);
    drawn.putPicture(0, 0, *broken);
    drawn.putStretched({0, 0, 10, 10}, *broken);
    EXPECT_EQ(UIA::Test::pixelsOf(drawn), before);
    // A missing file gives no placeholder at all, and asking twice still yields one message.
    EXPECT_EQ(m_container->getPictureOnFirstUse("missing.png", {}), nullptr);
    EXPECT_EQ(m_container->getPictureOnFirstUse("missing.png", {}), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(err, m_bundle.path("pictures/broken.png")), 1) << err;
    EXPECT_EQ(countLines(err, "pictures/missing.png"), 1) << err;
    // One line for the broken file and one for the missing one, nothing more.
    EXPECT_EQ(countLines(err, "\n"), 2) << err;
}

TEST_F(ResourceBundle, FontsByFamilyIdAndFileAreSharedAndDrawText)
{
    // The test cannot run without the copied font files.
    if (!copySystemFonts())
        GTEST_SKIP() << "DejaVu fonts not installed";
    const FontRef byFamily = m_container->getFontByFamily("DejaVu Sans", 14);
    ASSERT_TRUE(byFamily.get() != nullptr);
    // The family path used to refuse resource id 0: the text must measure.
    EXPECT_TRUE(byFamily.get()->isValid());
    EXPECT_GT(byFamily.get()->getStringWidth(u"Deck"), 0);
    // Family and size select one shared font; another size makes another.
    EXPECT_TRUE(byFamily.isSameAs(m_container->getFontByFamily("DejaVu Sans", 14)));
    EXPECT_FALSE(byFamily.isSameAs(m_container->getFontByFamily("DejaVu Sans", 20)));

    // The style sheets' description form reaches the same font.
    StyleResourceResolver::tFontDescription description;
    description.name = GP::StringUTF8(std::string("DejaVu Sans"));
    // Resource id 0 together with a family name and style must still find the font.
    description.resId = 0;
    description.size = 14;
    description.style = StyleResourceResolver::kStyleFamily;
    // The manager is reached through its StyleResourceResolver base, the path style sheets take.
    StyleResourceResolver& resolver = *m_container;
    EXPECT_EQ(resolver.getFont(description), byFamily.get());

    const UIA::Font* byId = m_container->getFontById(1, 14).get();
    ASSERT_NE(byId, nullptr);
    // Equal widths for "Deck" show that id 1 resolves to the same regular face as the family.
    EXPECT_EQ(byId->getStringWidth(u"Deck"), byFamily.get()->getStringWidth(u"Deck"));
    const UIA::Font* bold = m_container->getFontByFamily("DejaVu Sans", 14, UIA::Font::kFlagBold).get();
    ASSERT_TRUE(bold != nullptr && bold->isValid());
    // The bold face is wider for the same text, so it was loaded and not substituted with the
    // regular one.
    EXPECT_GT(bold->getStringWidth(u"Deck"), byId->getStringWidth(u"Deck"));

    const UIA::Font* defaultFont = m_container->getDefaultFont();
    ASSERT_NE(defaultFont, nullptr);
    EXPECT_TRUE(defaultFont->isValid());
    // The default font is 12 pixels, as read back here.
    EXPECT_EQ(defaultFont->getPixelSize(), 12);
}

TEST_F(ResourceBundle, MissingFontFallsBackToTheDefaultReportedOnce)
{
    if (!copySystemFonts())
        GTEST_SKIP() << "DejaVu fonts not installed";
    // A file name absent from the bundle's fonts folder.
    UIA::Font::CreateData missing;
    missing.strFileName = GP::StringUTF8(std::string("Nope.ttf"));
    missing.nSize = 16;
    ::testing::internal::CaptureStderr();
    const UIA::Font* first = m_container->getFont(missing);
    const UIA::Font* again = m_container->getFont(missing);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(first, nullptr);
    // The fallback is cached under the request, so asking again returns the same object.
    EXPECT_EQ(first, again);
    EXPECT_TRUE(first->isValid());
    // The fallback keeps the requested size of 16.
    EXPECT_EQ(first->getPixelSize(), 16);
    // A missing file is reported by its path inside the bundle.
    EXPECT_EQ(countLines(err, "fonts/Nope.ttf"), 1) << err;
    EXPECT_EQ(countLines(err, "\n"), 1) << err;

    // A broken font file falls back the same way.
    m_bundle.writeFile("fonts/Broken.ttf", "not a font");
    missing.strFileName = GP::StringUTF8(std::string("Broken.ttf"));
    ::testing::internal::CaptureStderr();
    const UIA::Font* broken = m_container->getFont(missing);
    // A file that exists but cannot be read is reported by its full path.
    EXPECT_EQ(countLines(::testing::internal::GetCapturedStderr(), m_bundle.path("fonts/Broken.ttf")), 1);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->isValid());
}

TEST_F(ResourceBundle, NoFontsAtAllGivesAnEmptyFontNotACrash)
{
    ::testing::internal::CaptureStderr();
    // No fonts were copied, so the family lookup and the default both have nothing to load; stderr
    // is captured only to keep the output quiet.
    const UIA::Font* font = m_container->getFontByFamily("DejaVu Sans", 12).get();
    const UIA::Font* defaultFont = m_container->getDefaultFont();
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(font, nullptr);
    ASSERT_NE(defaultFont, nullptr);
    EXPECT_FALSE(font->isValid());
    EXPECT_EQ(font->getStringWidth(u"Deck"), 0);
    // An empty font measures text as 0 wide but reports a character height of 10.
    EXPECT_EQ(font->getCharHeight(), 10);
}

TEST_F(ResourceBundle, BasicSheetUntilANamedSheetLoadsOnce)
{
    StyleSheetManager* manager = StyleSheetManager::get();
    ASSERT_NE(manager, nullptr);
    // The global default sheet is the manager's own sheet object.
    EXPECT_EQ(StyleSheet::getDefault(), &manager->getDefaultStyleSheet());
    // Until a named sheet loads, the basic rules fill the default sheet.
    const std::size_t basicRules = manager->getDefaultStyleSheet().getRules().size();
    EXPECT_GT(basicRules, 0u);

    m_bundle.writeFile("stylesheets/DefaultStyles.txt", "Label { foreground-color:rgb(1, 2, 3); }\n");
    EXPECT_TRUE(manager->loadDefault("DefaultStyles.txt"));
    // One rule after loading shows the basic rules were replaced.
    EXPECT_EQ(manager->getDefaultStyleSheet().getRules().size(), 1u); // replaced, not appended
    // The same name again is not read again: a changed file shows no effect.
    m_bundle.writeFile("stylesheets/DefaultStyles.txt",
                       "A { foreground-color:rgb(1, 2, 3); }\nB { foreground-color:rgb(1, 2, 3); }\n");
    // Still true for the cached name, but the file is not read again.
    EXPECT_TRUE(manager->loadDefault("DefaultStyles.txt"));
    EXPECT_EQ(manager->getDefaultStyleSheet().getRules().size(), 1u);
}

// The pane's load restyles the tree it holds: values applied at restyle (margins) follow the
// new sheet at the next update, not only the values read at paint time.
TEST_F(ResourceBundle, PaneLoadOfTheDefaultSheetRestylesItsTree)
{
    m_bundle.writeFile("stylesheets/DefaultStyles.txt", "Label { margin: 5; }\n");
    Pane pane;
    pane.setSize({100, 40});
    auto* label = new Label;
    pane.setRoot(label);
    GP::Region repaint;
    // The first update styles the tree from the basic rules, which give no margin.
    pane.update(repaint);
    EXPECT_EQ(label->getMargin().left, 0);

    EXPECT_TRUE(pane.loadDefaultStyleSheet("DefaultStyles.txt"));
    // The load marks the tree for restyling; the margin changes only when this update runs.
    pane.update(repaint);
    EXPECT_EQ(label->getMargin().left, 5);
    EXPECT_EQ(label->getMargin().bottom, 5);

    // A missing sheet keeps what is in use.
    ::testing::internal::CaptureStderr();
    // Returns false and prints a message, which is captured and dropped.
    EXPECT_FALSE(pane.loadDefaultStyleSheet("Missing.txt"));
    (void)::testing::internal::GetCapturedStderr();
    pane.update(repaint);
    EXPECT_EQ(label->getMargin().left, 5);
    // Detaches the label from the pane before the pane is destroyed at scope end.
    pane.setRoot(nullptr);
}

TEST_F(ResourceBundle, BrokenSheetReportsFirstErrorOnceAndKeepsTheBasicRules)
{
    StyleSheetManager* manager = StyleSheetManager::get();
    ASSERT_NE(manager, nullptr);
    const std::size_t basicRules = manager->getDefaultStyleSheet().getRules().size();
    m_bundle.writeFile("stylesheets/Broken.txt", "Label {\n  foreground-color:rgb(1, 2, 3);\n  }}\nButton { ; ;\n");

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager->loadDefault("Broken.txt"));
    // A second load of the same broken name prints nothing more.
    EXPECT_FALSE(manager->loadDefault("Broken.txt"));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(err, m_bundle.path("stylesheets/Broken.txt") + ":3:"), 1) << err;
    EXPECT_EQ(countLines(err, "\n"), 1) << err;
    // A failed load leaves the basic rules in place.
    EXPECT_EQ(manager->getDefaultStyleSheet().getRules().size(), basicRules);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manager->loadDefault("Missing.txt"));
    err = ::testing::internal::GetCapturedStderr();
    // A missing sheet is reported by its path inside the bundle.
    EXPECT_EQ(countLines(err, "stylesheets/Missing.txt"), 1) << err;
    EXPECT_EQ(manager->getDefaultStyleSheet().getRules().size(), basicRules);
}

// A sheet that does not parse gives way to the next place that holds one: the user's skin to
// the skin beside the program, a skin to the installed sheet, the installed sheet to the
// program's fallback text. Each error is kept (and reported once) with its place.
TEST(StyleSheetFallback, BrokenSheetsGiveWayInSearchOrderAndTheProblemsAreKept)
{
    const std::string good = "Label {\n  margin: 1;\n}\n";
    const std::string broken = "Label {\n  margin 9;\n}\n";
    // Gives margin 7, telling a fallback win apart from a file win.
    const char* const fallback = "Label { margin: 7; }";
    enum eSheet
    {
        kNone,
        kGood,
        kBroken
    };
    const struct
    {
        const char* what;
        eSheet user, beside, installed;
        bool withFallback;
        StyleSheetManager::eSource source;
        std::vector<std::string> problems; // places, in order
        // -1 marks the basic rules, which leave the margin at 0.
        int margin;                        // the probe's margin: which sheet won
    } cases[] = {
        {"all good: the user's skin", kGood, kGood, kGood, true, StyleSheetManager::kSourceFirst, {}, 1},
        {"user's skin broken: the skin beside",
         kBroken,
         kGood,
         kGood,
         true,
         StyleSheetManager::kSourceFirst,
         {"user"},
         1},
        {"both skins broken: installed",
         kBroken,
         kBroken,
         kGood,
         true,
         StyleSheetManager::kSourceInstalled,
         {"user", "beside"},
         1},
        {"no skin, installed broken: fallback",
         kNone,
         kNone,
         kBroken,
         true,
         StyleSheetManager::kSourceFallback,
         {"installed"},
         7},
        {"everything broken, no fallback: basic rules",
         kBroken,
         kNone,
         kBroken,
         false,
         StyleSheetManager::kSourceNone,
         {"user", "installed"},
         -1},
    };
    for (const auto& c : cases) {
        // New folders per case, so no sheet from one case is seen by the next.
        KV::Test::TempFolder user, beside, installed;
        const std::pair<KV::Test::TempFolder*, eSheet> places[] = {
            {&user, c.user}, {&beside, c.beside}, {&installed, c.installed}};
        // kNone leaves the stylesheets folder empty, so that place holds no Probe.txt.
        for (const auto& [folder, sheet] : places) {
            fs::create_directories(folder->dir() / "stylesheets");
            if (sheet != kNone)
                folder->writeFile("stylesheets/Probe.txt", sheet == kGood ? good : broken);
        }
        // Installed sheets come from the resources folder, the skin beside from the skin folder,
        // the user's skin from the user skin folder; all are set, with the skin search on, before
        // the library starts.
        ResourceManager::setResourcesDir(installed.root());
        ResourceManager::setSkinDir(beside.root());
        ResourceManager::setUserSkinDir(user.root());
        Lib::setSearchSkinDirectory(true);
        ASSERT_TRUE(Lib::init());
        StyleSheetManager* manager = StyleSheetManager::get();
        // A null fallback leaves no program text to fall back on.
        manager->setFallbackStyleSheet(c.withFallback ? fallback : nullptr);
        ::testing::internal::CaptureStderr();
        // True only when a sheet from a file won; the fallback text and the basic rules both give
        // false.
        EXPECT_EQ(manager->loadDefault("Probe.txt"),
                  c.source == StyleSheetManager::kSourceFirst || c.source == StyleSheetManager::kSourceInstalled)
            << c.what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(manager->getDefaultSource(), c.source) << c.what;
        ASSERT_EQ(manager->getLoadProblems().size(), c.problems.size()) << c.what << "\n" << err;
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            // Maps each expected place name to its folder; any name but "user" and "beside" means
            // installed.
            const KV::Test::TempFolder& where = c.problems[i] == "user"     ? user
                                                : c.problems[i] == "beside" ? beside
                                                                            : installed;
            // FILE:LINE:COLUMN, the missing ':' on line 2; the same line on stderr.
            const std::string place = where.path("stylesheets/Probe.txt") + ":2:";
            // rfind with position 0 tests that the problem text starts with the place.
            EXPECT_EQ(manager->getLoadProblems()[i].rfind(place, 0), 0u)
                << c.what << ": " << manager->getLoadProblems()[i];
            EXPECT_EQ(countLines(err, place), 1) << c.what << "\n" << err;
        }
        {
            // Scoped so the pane and its tree are gone before Lib::deInit below.
            Pane pane;
            pane.setSize({100, 40});
            auto* probe = new Label;
            pane.setRoot(probe);
            GP::Region repaint;
            pane.update(repaint);
            // The basic rules (margin -1 in the table) leave the margin at 0.
            EXPECT_EQ(probe->getMargin().left, c.margin < 0 ? 0 : c.margin) << c.what;
        }
        // This test has no fixture, so it stops the library and clears the static settings itself,
        // as the fixture's TearDown does.
        Lib::deInit();
        Lib::setSearchSkinDirectory(false);
        ResourceManager::setResourcesDir({});
        ResourceManager::setSkinDir({});
        ResourceManager::setUserSkinDir({});
    }
}

TEST_F(ResourceBundle, HandlesOutliveTheLibraryAsEmpty)
{
    // The handles must be non-null whether or not the fonts copied; only the validity check
    // depends on them.
    const bool haveFonts = copySystemFonts();
    PictureRef picture = m_container->getPicture("buttons/knob.png");
    FontRef font = m_container->getFontByFamily("DejaVu Sans", 12);
    ASSERT_TRUE(picture.get() != nullptr);
    ASSERT_TRUE(font.get() != nullptr);
    if (haveFonts) {
        EXPECT_TRUE(font.get()->isValid());
    }

    // Stopped while the handles are still held.
    Lib::deInit();
    EXPECT_EQ(ResourceManager::get(), nullptr);
    EXPECT_EQ(StyleSheetManager::get(), nullptr);
    EXPECT_EQ(StyleSheet::getDefault(), nullptr);
    // A handle whose library has stopped tests false and gives null.
    EXPECT_FALSE(picture);
    EXPECT_EQ(picture.get(), nullptr);
    EXPECT_EQ(font.get(), nullptr);
    // A restarted library does not revive them with its own objects.
    ASSERT_TRUE(Lib::init());
    const PictureRef fresh = ResourceManager::get()->getPicture("buttons/knob.png");
    EXPECT_NE(fresh.get(), nullptr);
    EXPECT_EQ(picture.get(), nullptr);
    // The old handle stays empty and is not the same as the new one.
    EXPECT_FALSE(picture.isSameAs(fresh));
}

} // namespace
} // namespace KV::SWL
