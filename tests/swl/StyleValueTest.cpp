// Property texts to typed values: one table over a rule for a Label, read through the
// widget's typed lookup, the derived font, picture and displacements (with a resolver that
// records what it is asked for), the restyle's margins and sizes, and alignments.

#include "swl/src/Controls/Label.h"
#include "swl/src/Style/StyleResourceResolver.h"
#include "swl/src/Style/StyleSheet.h"
#include "uia/src/Pictures/PictureProperties.h"

#include "PaneTestSupport.h"

#include <deque>
#include <string>

namespace KV::SWL::Test {
namespace {

// Hands out distinct addresses that stand for fonts and pictures (never dereferenced) and
// renders what each was made from.
class FakeResolver : public StyleResourceResolver
{
public:
    // Records the description and returns the address of that record as the font; the address is
    // never read through, only matched later by describe.
    const UIA::Font* getFont(const tFontDescription& d) override
    {
        made.push_back("font " + d.name.toUTF8() + " id" + std::to_string(d.resId) + " size" + std::to_string(d.size) +
                       " style" + std::to_string(d.style));
        // A deque keeps earlier elements in place when one is pushed at its back, so each address
        // handed out earlier still finds its own text.
        return reinterpret_cast<const UIA::Font*>(&made.back());
    }
    const UIA::Picture* getImage(const std::string& path, const UIA::PictureProperties& p) override
    {
        made.push_back("picture " + path + " frames" + std::to_string(p.getNumAnimations()) + " fixed" +
                       std::to_string(p.getFixedTop()) + "," + std::to_string(p.getFixedBottom()) + "," +
                       std::to_string(p.getFixedLeft()) + "," + std::to_string(p.getFixedRight()) + " resize" +
                       std::to_string(p.getResizableFlags()));
        return reinterpret_cast<const UIA::Picture*>(&made.back());
    }
    // Linear search over every record made so far; a null pointer gives "null" and an address this
    // resolver never made gives "unknown".
    std::string describe(const void* p) const
    {
        for (const std::string& s : made)
            if (static_cast<const void*>(&s) == p)
                return s;
        return p == nullptr ? "null" : "unknown";
    }
    // One entry per request, in order, including repeated requests for the same description.
    std::deque<std::string> made;
};

// Selects which lookup read() performs on the label and how the result is rendered.
enum eRead
{
    eInt,
    eBool,
    eColor,
    eFont,
    ePicture,
    ePictureShift,
    eTextShift,
    eMargin,
    eWidth,
    eAlign,
};

class StyleValueTest : public LibFixture
{
protected:
    // The resolver is set on the sheet before the sheet becomes the default, and the label is
    // rooted last, so the label's lookups go through this sheet and the fake resolver.
    void SetUp() override
    {
        LibFixture::SetUp();
        sheet.setResourceResolver(&resolver);
        StyleSheet::setDefault(&sheet);
        pane.setRoot(label = new Label);
    }
    // Reverses SetUp: the label leaves the pane before the default sheet is cleared.
    void TearDown() override
    {
        pane.setRoot(nullptr);
        StyleSheet::setDefault(nullptr);
        LibFixture::TearDown();
    }

    // Gives "-" when the lookup reports no match and leaves the default as it was, so a row whose
    // expected text is "-" means the property was ignored; for example, "a: 50%" read as int keeps
    // 77.
    template <class T>
    std::string typed(const char* name, T def, std::string (*show)(T))
    {
        bool found = false;
        const T v = label->getStyleProperty<T>(name, def, &found);
        if (!found)
            return v == def ? "-" : "bad default";
        return show(v);
    }

    std::string read(eRead kind)
    {
        switch (kind) {
        case eInt:
            // Captureless lambdas convert to the plain function pointer that typed expects.
            return typed<int>("a", 77, [](int v) { return std::to_string(v); });
        case eBool:
            return typed<bool>("a", true, [](bool v) { return std::string(v ? "true" : "false"); });
        case eColor:
            return typed<std::uint32_t>("a", 7u, [](std::uint32_t v) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%08X", v);
                return std::string(buf);
            });
        // A found lookup can still yield nullptr, which describe shows as "null"; this is how
        // "font: no" and "image: no" differ from a missing property, shown as "-".
        case eFont: {
            bool found = false;
            const UIA::Font* f = label->getStyleProperty<const UIA::Font*>("font", nullptr, &found);
            return found ? resolver.describe(f) : "-";
        }
        case ePicture: {
            bool found = false;
            const UIA::Picture* p = label->getStyleProperty<const UIA::Picture*>("picture", nullptr, &found);
            return found ? resolver.describe(p) : "-";
        }
        // Both displacements share one reader; the default {9, 9} shows up only if the lookup
        // alters it without a match.
        case ePictureShift:
        case eTextShift:
            return typed<GP::Point>(kind == ePictureShift ? "picture-displacement" : "text-displacement",
                                    GP::Point{9, 9},
                                    [](GP::Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); });
        // The restyle has to run first, because the margin is applied to the label by
        // onStyleSheetChanged rather than looked up here; the output order is left, top, right,
        // bottom, so "margin: 4; margin-left: 1px" gives "1,4,4,4".
        case eMargin: {
            label->onStyleSheetChanged();
            const Margin& m = label->getMargin();
            return std::to_string(m.left) + "," + std::to_string(m.top) + "," + std::to_string(m.right) + "," +
                   std::to_string(m.bottom);
        }
        // Prints the minimum and maximum widths after the restyle; a width the restyle does not
        // take, such as "width: 50%", leaves the row's reset values 18 and 0.
        case eWidth:
            label->onStyleSheetChanged();
            return std::to_string(label->getMinSize().x) + "," + std::to_string(label->getMaxSize().x);
        // The horizontal and vertical results are ORed into a single number, so each row checks
        // both axes at once.
        case eAlign:
            return std::to_string(PropertyValues::horizontalAlignment(label->findProperty("horizontal-alignment")) |
                                  PropertyValues::verticalAlignment(label->findProperty("vertical-alignment")));
        }
        // Reached only for a value outside the enumerators listed above.
        return "?";
    }

    FakeResolver resolver;
    StyleSheet sheet;
    TestPane pane;
    // Points at the pane's root, which SetUp assigns.
    Label* label = nullptr;
};

TEST_F(StyleValueTest, PropertyTextsToTypedValues)
{
    struct Row
    {
        const char* declarations;
        eRead kind;
        const char* expected;
    } rows[] = {
        {"a: 2", eInt, "2"},
        {"a: 2px", eInt, "2"},
        {"a: -3px", eInt, "-3"},
        {"a: 50%", eInt, "-"},
        {"a: rgb(1, 2, 3)", eInt, "-"},
        {"a: \"2\"", eInt, "-"},
        {"a: no", eInt, "0"},
        {"a: 999999999", eInt, "100000"},
        {"a: -999999999", eInt, "-100000"},
        {"a: 1", eBool, "true"},
        {"a: 0", eBool, "false"},
        {"a: yes", eBool, "true"},
        {"a: false", eBool, "false"},
        {"a: no", eBool, "false"},
        {"a: 1px", eBool, "-"},
        {"a: \"yes\"", eBool, "-"},
        {"a: maybe", eBool, "-"},
        {"a: rgb(1, 2, 3)", eColor, "FF010203"},
        {"a: no", eColor, "00000000"},
        {"a: 3", eColor, "-"},
        {"font-family: Helvetica; font-size: 10", eFont, "font Helvetica id0 size10 style8"},
        {"font-name: url(\"a.ttf\"); font-size: 10", eFont, "font a.ttf id0 size10 style0"},
        {"font-style: bold; font-style: italic", eFont, "font  id1 size12 style3"},
        {"font-size: 14px", eFont, "font  id1 size14 style0"},
        {"font-resid: 3", eFont, "font  id3 size12 style0"},
        {"font-size: -5", eFont, "font  id1 size1 style0"},
        {"font-size: 99999", eFont, "font  id1 size1024 style0"},
        {"font-size: 12", eFont, "-"},  // the default description: no font
        {"font-size: 50%", eFont, "-"}, // wrong unit: ignored for the font
        {"font: no", eFont, "null"},
        {"image: url(\"p.png\"); fixed: 4", ePicture, "picture p.png frames0 fixed4,4,4,4 resize3"},
        {"image: url(\"p.png\"); fixed-top: 2; animations: 5", ePicture, "picture p.png frames5 fixed2,0,0,0 resize1"},
        {"image: url(\"p.png\"); fixed-left: -7; animations: -2", ePicture,
         "picture p.png frames0 fixed0,0,0,0 resize2"},
        {"image: url(\"p.png\"); fixed: 99999; animations: 99999", ePicture,
         "picture p.png frames4096 fixed4096,4096,4096,4096 resize3"},
        {"image: no", ePicture, "null"},
        {"image: \"p.png\"", ePicture, "-"},
        {"relative-top: 2", ePictureShift, "0,2"},
        {"relative-left: -3px; relative-top: 1", ePictureShift, "-3,1"},
        {"foreground-relative-left: 4", eTextShift, "4,0"},
        {"relative-top: 2", eTextShift, "-"},
        {"margin: 4; margin-left: 1px", eMargin, "1,4,4,4"},
        {"margin: -5; margin-top: 99999", eMargin, "0,32767,0,0"},
        {"width: 50%", eWidth, "18,0"},
        {"width: 40", eWidth, "40,40"},
        {"width: 99999", eWidth, "32767,32767"},
        {"min-width: -4", eWidth, "0,0"},
        {"horizontal-alignment: middle", eAlign, "4096"},
        {"horizontal-alignment: right; vertical-alignment: top", eAlign, "257"},
        {"vertical-alignment: bottom", eAlign, "4112"},
    };
    // Each row builds one rule for Label and checks a single reading of it.
    for (const Row& row : rows) {
        const std::string text = std::string("Label { ") + row.declarations + "; }";
        // Passing false replaces the previous row's rules instead of appending, so no earlier
        // declaration leaks into this row.
        ASSERT_TRUE(sheet.createDirect(text, false)) << text;
        // Resets size and margin before each row so the eWidth and eMargin rows start from the
        // same known values: minimum width 18 and maximum 0.
        label->setMinSize({18, 18});
        label->setMaxSize({0, 0});
        label->setMargin({});
        EXPECT_EQ(read(row.kind), row.expected) << text;
    }
}

TEST_F(StyleValueTest, NoPictureOverridesALessSpecificRulesPicture)
{
    // "image: no" in the Label rule beats the picture of the less specific "*" rule, so the label
    // ends up with a found but null picture.
    ASSERT_TRUE(sheet.createDirect("* { image: url(\"p.png\") } Label { image: no }", false));
    EXPECT_EQ(read(ePicture), "null");
    // With no image in the Label rule, the "*" picture applies; with no fixed or animations
    // properties, every number in its description is zero.
    ASSERT_TRUE(sheet.createDirect("* { image: url(\"p.png\") } Label { font-size: 14 }", false));
    EXPECT_EQ(read(ePicture), "picture p.png frames0 fixed0,0,0,0 resize0");
}

} // namespace
} // namespace KV::SWL::Test
