// The panel as the user sees it: the real style sheet, fonts and pictures, painted by our
// renderer for each state of the page, at scale 1 and on a screen of scale 2 (text
// rasterised at twice the size, the skin's @2x pictures), and compared pixel for pixel with
// the stored screenshots ("name.png" and "name@2x.png"). To make new references on purpose (after a change of the skin), run with
// KV_UPDATE_REFERENCES=1 and look at every picture before committing it.

#include "PanelTestSupport.h"

#include "swl/src/Common/Init_SWL.h"
#include "swl/src/Controls/TextFit.h"
#include "swl/src/Resources/ResourceManager.h"
#include "uia/src/Common/Init_UIA.h"
#include "gp/src/Translation/GetTextLoader.h"
#include "uia/src/Pictures/Picture.h"

#include "tests/support/TempFolder.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace KV::DRV::GUI::Test {
namespace {

namespace fs = std::filesystem;

// Straight RGB as libpng's own reader gives it, for comparing with our buffer.
std::vector<std::uint32_t> readReference(const fs::path& path, int& w, int& h)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(std::size_t(image.width) * image.height);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        return {};
    w = int(image.width);
    h = int(image.height);
    for (auto& p : pixels)
        p |= 0xFF000000;
    return pixels;
}

bool writePicture(const UIA::Picture& picture, const fs::path& path)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[std::size_t(y) * w + x] = picture.getPixel(x, y) | 0xFF000000;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), w * 4, nullptr) != 0;
}

class SkinPicture : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        ASSERT_TRUE(UIA::Lib::init());
        SWL::ResourceManager::setResourcesDir(KV_TEST_RESOURCES_DIR);
        ASSERT_TRUE(SWL::Lib::init());
        device.config[0][3] = {true, false};
        device.config[0][5] = {false, true};
        device.config[1][3] = {false, false};
        device.config[1][5] = {true, false};
        device.flash = device.config[1];
    }
    void TearDown() override
    {
        pane.setRoot(nullptr);
        SWL::Lib::deInit();
        SWL::ResourceManager::setResourcesDir({});
        UIA::Lib::deInit();
        PanelFixture::TearDown();
    }

    void startSkinned()
    {
        settings.onDeviceStatusChanged();
        panel = new ControlPanel(&host, &settings);
        pane.setSize({1000, 700});
        pane.setRoot(panel, GP::String(u"RootPanel"));
        ASSERT_TRUE(pane.loadDefaultStyleSheet("DefaultStyles.txt"));
        panel->init();
        align();
        device.deliver();
        align();
    }

    // Paints the whole window at the size the panel asked for, `scale` device pixels per unit.
    std::unique_ptr<UIA::Picture> paint(int scale = 1)
    {
        align();
        if (!host.sizes.empty())
            pane.setSize(host.sizes.back());
        align();
        align();
        auto picture = std::make_unique<UIA::Picture>(pane.getSize().x * scale, pane.getSize().y * scale);
        picture->fillArea(0, 0, picture->getWidth(), picture->getHeight(), 0xFFFF00FF);
        picture->setScale(scale);
        pane.paint(*picture, GP::Region(GP::Rect{0, 0, pane.getSize().x, pane.getSize().y}));
        return picture;
    }

    void expectLooksLike(const char* state)
    {
        for (int scale : {1, 2}) {
            const std::string name = scale == 1 ? std::string(state) : std::string(state) + "@2x";
            const auto picture = paint(scale);
            const fs::path reference = fs::path(KV_TEST_REFERENCE_DIR) / (name + ".png");
            if (std::getenv("KV_UPDATE_REFERENCES") != nullptr) {
                ASSERT_TRUE(writePicture(*picture, reference)) << reference;
                continue;
            }
            int w = 0, h = 0;
            const std::vector<std::uint32_t> expected = readReference(reference, w, h);
            ASSERT_FALSE(expected.empty()) << "no reference " << reference;
            ASSERT_EQ(w, picture->getWidth());
            ASSERT_EQ(h, picture->getHeight());
            int differing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((picture->getPixel(x, y) | 0xFF000000) != expected[std::size_t(y) * w + x] && ++differing <= 3)
                        ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") " << std::hex
                                      << picture->getPixel(x, y) << " instead of " << expected[std::size_t(y) * w + x];
            EXPECT_EQ(differing, 0) << name;
            if (differing > 0) {
                const fs::path actual = fs::temp_directory_path() / (name + "-actual.png");
                writePicture(*picture, actual);
                ADD_FAILURE() << "what was painted: " << actual;
            }
        }
    }
};

TEST_F(SkinPicture, EachStateOfThePage)
{
    startSkinned();
    expectLooksLike("panel-current");

    click(*tab().getStartupButton());
    device.deliver();
    expectLooksLike("panel-startup-locked");

    click(find(infoBar(), u"btnLock"));
    device.deliver();
    click(*channel(0).getDirectThruSwitch());
    device.deliver();
    expectLooksLike("panel-startup-editing");

    device.storeResults = {eResult::eTimeout};
    click(find(infoBar(), u"btnSaveSettings"));
    device.deliver();
    expectLooksLike("panel-store-failed");

    click(find(infoBar(), u"btnDiscardSettings"));
    device.deliver();
    panel->showAboutScreen();
    expectLooksLike("panel-about");
}

// A write on its way shows the asked-for value dimmed; an interface that does not answer
// shows no value at all, and says so for as long as it lasts.
TEST_F(SkinPicture, PendingAndNotResponding)
{
    startSkinned();
    click(*channel(1).getDirectThruSwitch());
    click(*channel(1).getLineSwitch());
    expectLooksLike("panel-pending");
    device.deliver();
    device.readResults = {eResult::eTimeout};
    panelTick();
    device.deliver();
    expectLooksLike("panel-not-responding");
}

TEST_F(SkinPicture, Disconnected)
{
    device.connected = false;
    startSkinned();
    expectLooksLike("panel-disconnected");
}

// A long help sentence is broken into lines so that the tooltip, margins included, stays
// within 360 pixels of the skin's font; its words are all still there, in order.
TEST_F(SkinPicture, LongTooltipIsWrappedToAReadableWidth)
{
    startSkinned();
    SWL::Label* tip = panel->getToolTipLabel();
    const GP::String& sentence = *panel->getPanelHelp().findHelpString(12); // Direct Thru's, the longest
    ASSERT_GT(sentence.length(), 100u);
    panel->getPanelHelp().performContextHelpAction(channel(0).getPhonoSwitch(), sentence);
    const std::string shown = tip->getText().toUTF8();
    EXPECT_NE(shown.find('\n'), std::string::npos) << shown;
    std::string joined = shown;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_EQ(joined, sentence.toUTF8());
    EXPECT_LE(tip->getWidth(), 360);
    EXPECT_GT(tip->getWidth(), 240) << "filled, not a word per line";
}

// SAVE and CANCEL hold their words whole in every shipped language ("ENREGISTRER" is nearly
// three times as wide as "SAVE"). One language a process: a catalogue stays once loaded.
class SkinPictureInLanguage : public SkinPicture, public ::testing::WithParamInterface<const char*>
{};

TEST_P(SkinPictureInLanguage, EditButtonsHoldTheirWords)
{
    const std::string bundle = fs::path(KV_TEST_RESOURCES_DIR).parent_path().string();
    GP::GetTextLoader::initLocale(bundle, GetParam());
    startSkinned();
    click(*tab().getStartupButton());
    device.deliver();
    click(find(infoBar(), u"btnLock"));
    device.deliver();
    align();
    const auto& save = static_cast<SWL::Button&>(find(infoBar(), u"btnSaveSettings"));
    if (std::string(GetParam()) != "en") {
        ASSERT_NE(save.getText().toUTF8(), "SAVE") << "the catalogue was not loaded";
    }
    for (const char16_t* id : {u"btnSaveSettings", u"btnDiscardSettings"}) {
        const auto& button = static_cast<SWL::Button&>(find(infoBar(), id));
        ASSERT_TRUE(button.isActive());
        ASSERT_NE(button.getFontProperty(), nullptr);
        const int needed = SWL::fitTextSize(button.getText(), button.getMargin(), *button.getFontProperty()).x;
        EXPECT_GE(button.getSize().x, needed) << button.getText().toUTF8();
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, SkinPictureInLanguage, ::testing::Values("en", "de", "fr", "es", "it"));

TEST_F(SkinPicture, Tooltip)
{
    startSkinned();
    align();
    SWL::Switcher& sw = *channel(1).getPhonoSwitch();
    panel->getPanelHelp().performContextHelpAction(&sw, *panel->getPanelHelp().findHelpString(13));
    windowTicks(2 * ControlPanel::kHelpTicks);
    align();
    device.deliver();
    expectLooksLike("panel-tooltip");
}

// A skin whose sheet does not parse and whose pictures are missing: said once on stderr, and
// the panel keeps working on the built-in look.
TEST_F(SkinPicture, BrokenSkinLeavesThePanelUsable)
{
    KV::Test::TempFolder bundle;
    for (const char* kind : {"stylesheets", "pictures", "fonts"})
        fs::create_directories(bundle.dir() / kind);
    bundle.writeFile("stylesheets/DefaultStyles.txt", "Button { image: url(\"gone.png\"); }\nLabel { margin: ; }\n");
    SWL::Lib::deInit();
    SWL::ResourceManager::setResourcesDir(bundle.root());
    ASSERT_TRUE(SWL::Lib::init());

    panel = new ControlPanel(&host, &settings);
    pane.setSize({1000, 700});
    pane.setRoot(panel, GP::String(u"RootPanel"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(pane.loadDefaultStyleSheet("DefaultStyles.txt"));
    panel->init();
    device.deliver();
    paint();
    paint();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("DefaultStyles.txt:2"), std::string::npos) << err;
    EXPECT_EQ(err.find("DefaultStyles.txt"), err.rfind("DefaultStyles.txt")) << "reported more than once: " << err;

    device.log.clear();
    click(*channel(1).getPhonoSwitch());
    EXPECT_EQ(device.log, std::vector<std::string>{"mode 0 5 phono"});
}

} // namespace
} // namespace KV::DRV::GUI::Test
