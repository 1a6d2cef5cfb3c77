#pragma once
// What the font tests share: the bundle's fonts folder, a private FreeType engine per test,
// and an independent FreeType face of the same file to check our measurements against.

#include "uia/src/Fonts/Font.h"
#include "uia/src/Fonts/FontFiles.h"
#include "uia/src/Fonts/FreeType.h"

#include <gtest/gtest.h>

#include <string>

namespace KV::UIA::Test {

inline std::string fontsFolder()
{
    return std::string(KV_TEST_RESOURCES_DIR) + "/fonts/";
}

class FontFixture : public ::testing::Test
{
protected:
    void SetUp() override { FontFiles::setFontsDir(GP::FileName::fromSystemPath(fontsFolder())); }
    void TearDown() override { FontFiles::setFontsDir(GP::FileName()); }

    bool load(Font& font, int size, unsigned resourceId = 1, unsigned flags = 0)
    {
        Font::CreateData data;
        data.uResourceId = resourceId;
        data.nSize = size;
        data.uFlags = flags;
        data.pEngine = &m_engine;
        return font.create(data);
    }

    DETAIL::FreeType m_engine;
};

// DejaVu Sans opened straight through FreeType, as the oracle for advances and metrics.
class ReferenceFace
{
public:
    ReferenceFace(const std::string& file, int pixelSize)
    {
        EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
        EXPECT_EQ(FT_New_Face(m_library, (fontsFolder() + file).c_str(), 0, &m_face), 0);
        EXPECT_EQ(FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixelSize)), 0);
    }
    ~ReferenceFace()
    {
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;

    // Whole-pixel advance, rounded to nearest with ties to even.
    int advance(char32_t code) const
    {
        EXPECT_EQ(FT_Load_Char(m_face, code, FT_LOAD_NO_HINTING), 0);
        const FT_Pos a = m_face->glyph->advance.x;
        const FT_Pos whole = a / 64, fraction = a % 64;
        return int(fraction > 32 || (fraction == 32 && whole % 2 == 1) ? whole + 1 : whole);
    }
    int width(std::u32string_view text) const
    {
        int sum = 0;
        for (char32_t c : text)
            sum += advance(c);
        return sum;
    }
    FT_Face face() const { return m_face; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

} // namespace KV::UIA::Test
