// A widget tree in a real window on a screen of scale 2 (GDK's X11 window scale, as
// GDK_SCALE=2 sets it): the back buffer has the window's device pixels and the server shows
// them one for one, while the window's size, the layout and the mouse stay in units; a click
// at a widget's centre in device pixels reaches that widget; and going back to scale 1
// draws everything anew at 1x.

#include "tests/swl/PaneTestSupport.h"

#include "swl/src/Window/Window.h"

#include "uia/src/Windows/Window.h"

#include "tests/support/XSession.h"

#include <gdk/gdkx.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KV::SWL::Test {
namespace {

using KV::Test::pumpFor;
using KV::Test::pumpUntil;
using KV::Test::xdotool;

class TreeWindow : public Window<UIA::StandaloneWindow>
{};

// A widget with a one-unit outline around its fill: the outline is where a scaled-up 1x
// drawing and a drawing at device pixels differ.
class Outlined : public Probe
{
public:
    using Probe::Probe;
    void onPaint(PaintContext& context) override
    {
        Probe::onPaint(context);
        context.drawFillRect({0, 0, getWidth(), getHeight()}, 0, 0xFFFFFFFF);
    }
};

// What the X server shows of the window's content, device pixels, as 0x00RRGGBB.
std::vector<std::uint32_t> shown(GtkWidget* toplevel, int width, int height)
{
    std::vector<std::uint32_t> out;
    XImage* image = XGetImage(KV::Test::xDisplay(), KV::Test::xidOf(toplevel), 0, 0, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

std::vector<std::uint32_t> canvasPixels(const UIA::DeviceContext& canvas)
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            out.push_back(canvas.getPixel(x, y) & 0xFFFFFF);
    return out;
}

class HiDpiWindow : public AppFixture
{
protected:
    void TearDown() override
    {
        setScale(1);
        AppFixture::TearDown();
    }
    static void setScale(int scale) { gdk_x11_display_set_window_scale(gdk_display_get_default(), scale); }
};

TEST_F(HiDpiWindow, BackBufferHasDevicePixelsShownOneForOneAndClicksLandInUnits)
{
    setScale(2);
    Log log;
    auto* w = new TreeWindow;
    w->setAutoDelete(true);
    UIA::Window::CreateData data;
    data.creationFlags = UIA::Window::CreateData::kUseSize | UIA::Window::CreateData::kContentSize |
                         UIA::Window::CreateData::kUsePosition;
    // Away from where other tests cascade their windows.
    data.rect = {300, 260, 300 + 160, 260 + 90};
    ASSERT_TRUE(w->create(data));
    auto* root = new Probe("root", &log);
    root->fill = 0xFF303030;
    w->setRoot(root);
    auto* left = new Outlined("left", &log, {10, 10, 50, 40});
    left->fill = 0xFF00A000;
    auto* right = new Outlined("right", &log, {90, 30, 151, 81});
    right->fill = 0xFF2040C0;
    for (Probe* p : {static_cast<Probe*>(left), static_cast<Probe*>(right)}) {
        p->setFlags(Widget::kFlagLeftButton, true);
        root->insert(*p);
    }
    w->show(true);
    auto* top = static_cast<GtkWidget*>(w->getOSHandle());
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(top) && root->paintCount > 0; }));

    EXPECT_EQ(w->getScale(), 2);
    EXPECT_EQ(w->getSize(true), (GP::Point{160, 90}));
    EXPECT_EQ(w->getCanvas().getScale(), 2);
    ASSERT_EQ(w->getCanvas().getWidth(), 320);
    ASSERT_EQ(w->getCanvas().getHeight(), 180);
    // The outline is one unit: two device pixels wide, and the fill starts right inside it.
    EXPECT_EQ(w->getCanvas().getPixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(w->getCanvas().getPixel(21, 21) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(w->getCanvas().getPixel(22, 22) & 0xFFFFFF, 0x00A000u);
    EXPECT_EQ(w->getCanvas().getPixel(19, 19) & 0xFFFFFF, 0x303030u);

    // GTK does not scale the buffer: the server shows its pixels as they are.
    ASSERT_TRUE(
        pumpUntil([&] { return shown(top, 320, 180) == canvasPixels(w->getCanvas()); }, std::chrono::seconds(5)));

    // A click at the centre of each widget in device pixels reaches that widget, in units.
    int rootX = 0, rootY = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &rootX, &rootY);
    for (Probe* target : {static_cast<Probe*>(left), static_cast<Probe*>(right)}) {
        const GP::Point centre{target->getPos().x + target->getWidth() / 2,
                               target->getPos().y + target->getHeight() / 2};
        log.clear();
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(2 * (rootX + centre.x)),
                             std::to_string(2 * (rootY + centre.y)), "click", "1"}));
        // Press and click, as the pane's widget-level button events.
        const auto buttons = [&](const std::string& name) {
            return std::count_if(log.begin(), log.end(), [&](const std::string& e) {
                return e == name + ":press left" || e == name + ":click left";
            });
        };
        ASSERT_TRUE(pumpUntil([&] { return buttons(target->m_name) >= 2; }))
            << target->m_name << " " << ::testing::PrintToString(log);
        EXPECT_EQ(target->lastMouse.x, target->getWidth() / 2) << target->m_name;
        EXPECT_EQ(target->lastMouse.y, target->getHeight() / 2) << target->m_name;
        EXPECT_EQ(buttons("root"), 0);
        pumpFor(std::chrono::milliseconds(400)); // past the double-click time
    }

    // Back on a screen of scale 1: the buffer is made anew at 1x and drawn again.
    root->paintCount = 0;
    setScale(1);
    ASSERT_TRUE(pumpUntil([&] { return w->getCanvas().getScale() == 1 && root->paintCount > 0; }));
    EXPECT_EQ(w->getCanvas().getWidth(), 160);
    EXPECT_EQ(w->getSize(true), (GP::Point{160, 90}));
    EXPECT_EQ(w->getCanvas().getPixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(w->getCanvas().getPixel(11, 11) & 0xFFFFFF, 0x00A000u);
    ASSERT_TRUE(
        pumpUntil([&] { return shown(top, 160, 90) == canvasPixels(w->getCanvas()); }, std::chrono::seconds(5)));
    w->destroy();
}

} // namespace
} // namespace KV::SWL::Test
