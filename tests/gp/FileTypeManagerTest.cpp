/*
 * Tests FileTypeManager's table of standard file types and groups, its lookups by extension and by
 * four-character type code, how FileName picks up a type, and registrations that add and remove
 * types as a unit. The fixture starts the manager before each test and stops it after. Every test
 * therefore sees only the standard table plus whatever it registers itself.
 */
#include "gp/src/Files/FileName.h"
#include "gp/src/Files/FileTypeManager.h"

#include <gtest/gtest.h>

namespace KV::GP {
namespace {

using FTM = FileTypeManager;

class FileTypeManagerTest : public ::testing::Test
{
protected:
    // A failed start stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(FTM::init()); }
    void TearDown() override { FTM::deInit(); }
};

TEST_F(FileTypeManagerTest, StandardTableInItsOrder)
{
    // One row per standard type, indexed by its eStdFileType value; only the first extension and
    // the first type code of each type are checked.
    const struct
    {
        const char16_t* plural;
        const char16_t* singular;
        const char16_t* firstExtension;
        const char* firstCode;
    } expected[FTM::kNumStdFileTypes] = {
        {u"All Files", u"Unknown", u"*", "????"},
        {u"Directories", u"Directory", u"*", "????"},
        {u"Volumes", u"Volume", u"*", "????"},
        {u"WAV Files", u"WAV File", u"wav", "WAVE"},
        {u"AIFF Files", u"AIFF File", u"aif", "AIFF"},
        {u"SD2 Files", u"SD2 File", u"sd2", "Sd2f"},
        {u"MIDI Files", u"MIDI File", u"mid", "Midi"},
        {u"Executable Files", u"Executable File", u"app", "APPL"},
        {u"Dynamic Link Libraries", u"Dynamic Link Library", u"dylib", "BNDL"},
        {u"GIF Files", u"GIF File", u"gif", "GIF "},
        {u"Bitmap Files", u"Bitmap File", u"bmp", "BMPf"},
        {u"Picture Files", u"Picture File", u"pic", "PICT"},
        {u"JPEG Files", u"JPEG File", u"jpeg", "JPEG"},
        {u"PNG Files", u"PNG File", u"png", "PNGf"},
        {u"True Type Fonts", u"True Type Font", u"ttf", "tfil"},
        {u"XML Files", u"XML File", u"xml", "????"},
    };
    for (int i = 0; i < FTM::kNumStdFileTypes; ++i) {
        SCOPED_TRACE(i);
        const FileTypeHandle type = FTM::getStdType(FTM::eStdFileType(i));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->pluralName, String(expected[i].plural));
        EXPECT_EQ(type->singularName, String(expected[i].singular));
        ASSERT_FALSE(type->extensions.empty());
        EXPECT_EQ(type->extensions.front(), String(expected[i].firstExtension));
        ASSERT_FALSE(type->typeCodes.empty());
        const char* code = expected[i].firstCode;
        // The four code characters plus a terminating zero form the kind of string makeTypeCode
        // takes elsewhere as a literal.
        EXPECT_EQ(type->typeCodes.front(), FTM::makeTypeCode({code[0], code[1], code[2], code[3], 0}));
    }
    // Index 16 is the first one past the sixteen rows above and yields null rather than a type.
    EXPECT_EQ(FTM::getStdType(FTM::eStdFileType(16)), nullptr);

    // Four groups are checked by name, then membership: WAV belongs to audio, and JPEG belongs to
    // bitmap but not to audio.
    EXPECT_EQ(FTM::getStdGroup(FTM::kFileGroupAudio)->pluralName, String(u"Audio Files"));
    EXPECT_EQ(FTM::getStdGroup(FTM::kFileGroupSample)->singularName, String(u"Sample File"));
    EXPECT_EQ(FTM::getStdGroup(FTM::kFileGroupBitmap)->pluralName, String(u"Bitmap Files"));
    EXPECT_EQ(FTM::getStdGroup(FTM::kFileGroupMidi)->singularName, String(u"Midi Sequence"));
    EXPECT_TRUE(FTM::isTypeInGroup(FTM::getStdType(FTM::kFileTypeWAV), FTM::getStdGroup(FTM::kFileGroupAudio)));
    EXPECT_TRUE(FTM::isTypeInGroup(FTM::getStdType(FTM::kFileTypeJPEG), FTM::getStdGroup(FTM::kFileGroupBitmap)));
    EXPECT_FALSE(FTM::isTypeInGroup(FTM::getStdType(FTM::kFileTypeJPEG), FTM::getStdGroup(FTM::kFileGroupAudio)));
}

TEST_F(FileTypeManagerTest, LooksUpExtensionsAndCodes)
{
    const FileTypeHandle unknown = FTM::getStdType(FTM::kFileTypeUnknown);
    // Lookup ignores case and a leading dot. Jfif and aiff reach types whose first extension is
    // different, so extensions after the first also match. Unknown, empty, wildcard and bare-dot
    // extensions give the unknown type, not null; "*" is listed by three standard types.
    const struct
    {
        const char16_t* extension;
        FTM::eStdFileType type;
    } cases[] = {
        {u"JPG", FTM::kFileTypeJPEG},    {u".jpg", FTM::kFileTypeJPEG}, {u"Jfif", FTM::kFileTypeJPEG},
        {u"aiff", FTM::kFileTypeAIFF},   {u"WAV", FTM::kFileTypeWAV},   {u"xml", FTM::kFileTypeXML},
        {u"xyz", FTM::kFileTypeUnknown}, {u"", FTM::kFileTypeUnknown},  {u"*", FTM::kFileTypeUnknown},
        {u".", FTM::kFileTypeUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FTM::getUniqueTypeForExtension(String(c.extension)), FTM::getStdType(c.type))
            << String(c.extension).toUTF8();

    // .WAV maps to WAV although the table's first code for it is WAVE, so codes after the first
    // also match.
    EXPECT_EQ(FTM::getUniqueTypeForMacMagic(FTM::makeTypeCode(".WAV")), FTM::getStdType(FTM::kFileTypeWAV));
    EXPECT_EQ(FTM::getUniqueTypeForMacMagic(FTM::makeTypeCode("PNGf")), FTM::getStdType(FTM::kFileTypePNG));
    // Several types list "????", so it names none of them.
    EXPECT_EQ(FTM::getUniqueTypeForMacMagic(FTM::makeTypeCode("????")), unknown);
    // Both the unknown type and null count as not known.
    EXPECT_FALSE(FTM::isKnownType(unknown));
    EXPECT_FALSE(FTM::isKnownType(nullptr));
}

TEST_F(FileTypeManagerTest, FoldersAndVolumesGetTypesOneAndTwo)
{
    // A path ending in a slash is a folder and the bare root is a volume; both get their standard
    // types at construction. A file has no type until determineType sets one from its extension,
    // here the upper-case PNG.
    FileName folder(String(u"/kvtest-a/b/"));
    FileName volume(String(u"/"));
    FileName file(String(u"/kvtest-a/b/c.PNG"));
    EXPECT_EQ(folder.getType(), FTM::getStdType(FTM::kFileTypeDirectory));
    EXPECT_EQ(volume.getType(), FTM::getStdType(FTM::kFileTypeVolume));
    EXPECT_EQ(file.getType(), nullptr);
    EXPECT_EQ(FTM::determineType(file), FTM::getStdType(FTM::kFileTypePNG));
    // determineType stores the type it found on the name, not only returns it.
    EXPECT_EQ(file.getType(), FTM::getStdType(FTM::kFileTypePNG));
    EXPECT_EQ(FTM::determineType(folder), FTM::getStdType(FTM::kFileTypeDirectory));
    // An empty name gets no type at all, not the unknown one.
    FileName empty;
    EXPECT_EQ(FTM::determineType(empty), nullptr);
}

TEST_F(FileTypeManagerTest, RegistrationsComeAndGoTogether)
{
    // Everything registered under this handle between beginRegister and endRegister can be looked
    // up after endRegister, and unregister removes all of it together.
    const FTM::RegistrationHandle reg = FTM::beginRegister();
    const FileTypeHandle pdf = FTM::registerType(reg, String(u"PDF Document"), String(u"PDF Documents"),
                                                 {String(u"pdf")}, {FTM::makeTypeCode("????")});
    // A second type claiming "xml" makes the extension ambiguous while it is registered.
    const FileTypeHandle xml2 =
        FTM::registerType(reg, String(u"Other XML"), String(u"Other XMLs"), {String(u".XML")}, {});
    // The group lists a type from the same registration, so a handle returned moments earlier is
    // valid inside it.
    const FileGroupHandle docs = FTM::registerGroup(reg, String(u"Document"), String(u"Documents"), {pdf});
    ASSERT_TRUE(FTM::endRegister(reg));
    ASSERT_NE(pdf, nullptr);
    ASSERT_NE(xml2, nullptr);
    // Once endRegister has run, the handle accepts no more types and registerType returns null.
    EXPECT_EQ(FTM::registerType(reg, String(u"Late"), String(u"Lates"), {String(u"late")}, {}), nullptr);
    EXPECT_EQ(FTM::getUniqueTypeForExtension(String(u"PDF")), pdf);
    // With two types claiming xml, the lookup falls back to the unknown type.
    EXPECT_EQ(FTM::getUniqueTypeForExtension(String(u"xml")), FTM::getStdType(FTM::kFileTypeUnknown));
    EXPECT_TRUE(FTM::isTypeInGroup(pdf, docs));

    // A second unregister of the same handle fails. Afterwards pdf is unknown again and xml maps
    // back to the standard XML type.
    ASSERT_TRUE(FTM::unregister(reg));
    EXPECT_FALSE(FTM::unregister(reg));
    EXPECT_EQ(FTM::getUniqueTypeForExtension(String(u"pdf")), FTM::getStdType(FTM::kFileTypeUnknown));
    EXPECT_EQ(FTM::getUniqueTypeForExtension(String(u"xml")), FTM::getStdType(FTM::kFileTypeXML));
}

} // namespace
} // namespace KV::GP
