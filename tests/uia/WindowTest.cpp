// Windows on the real X server: creation records, pixels of the back buffer on screen,
// partial repaints, the window manager's close request, deletion from inside a handler,
// and real pointer and key input from xdotool arriving as event records.

#include "tests/uia/AppTestSupport.h"

#include "uia/src/Drawing/CursorManager.h"
#include "uia/src/Drawing/WindowDeviceContext.h"
#include "uia/src/Menus/HMenu.h"
#include "uia/src/Windows/Dialog.h"
#include "uia/src/Windows/KeyCodes.h"
#include "uia/src/Windows/Window.h"
#include "uia/src/Windows/WindowImpl.h"

#include "uia/src/linux/GtkWindowIcons.h"

#include "tests/support/TempFolder.h"
#include "tests/support/XSession.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace KV::UIA::Test {
namespace {

using KV::Test::pumpFor;
using KV::Test::pumpUntil;
using KV::Test::xdotool;
using CD = Window::CreateData;

// The application's menu bar as the menus would make it: a GtkMenuBar with one item that
// the handle keeps a reference on.
class TestMenuBar : public HMenuBar
{
public:
    // Marks the handle as a menu bar and gives it a real GtkMenuBar with one item, so window code
    // can place this widget in each window it creates, as it would the application's own bar.
    TestMenuBar()
    {
        m_bMenuBar = true;
        GtkWidget* bar = gtk_menu_bar_new();
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("File"));
        // Sinking the floating reference makes this object the owner of the bar, so a window that
        // takes the widget out of its container on closing does not destroy it; the checks on
        // widget() after each window has gone rely on that.
        m_osMenu = g_object_ref_sink(bar);
    }
    // Drops the one reference taken in the constructor; the bar must already be out of every
    // window by then.
    ~TestMenuBar() override { g_object_unref(m_osMenu); }
    // Gives the tests the GtkWidget so they can ask GTK for its height and its parent.
    GtkWidget* widget() const { return GTK_WIDGET(m_osMenu); }
};

// One event as a window saw it: the id plus a copy of the payload matching that id, taken inside
// onEvent so the record does not depend on how long the event data lives; the other payload fields
// stay default-built.
struct Record
{
    unsigned int id = 0;
    MouseEventData mouse;
    MouseWheelEventData wheel;
    KeyEventData key;
    std::u16string text;
};

// A standalone window that logs every event, paints from its own back buffer, answers close
// requests from allowClose and lets a test hook take events before the default handling.
class RecordingWindow : public StandaloneWindow
{
public:
    // Counting through a pointer lets a test learn, after the object is gone, how many times it
    // was deleted; the self-deletion test expects exactly one.
    ~RecordingWindow() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

    // Order matters: logging comes first so paints and handled events are recorded too; paint is
    // answered before the hook so a hook never sees it; the hook runs before close handling so it
    // can override allowClose.
    bool onEvent(unsigned int id, EventData* data) override
    {
        Record r;
        r.id = id;
        // Ids from kEvMouseButton to kEvMouseLeave are treated as carrying MouseEventData, except
        // the wheel id inside that range, whose payload is a different type and is copied on its
        // own below.
        if (id >= kEvMouseButton && id <= kEvMouseLeave && id != kEvMouseWheel)
            r.mouse = *static_cast<MouseEventData*>(data);
        if (id == kEvMouseWheel)
            r.wheel = *static_cast<MouseWheelEventData*>(data);
        if (id == kEvKeyDown || id == kEvKeyUp)
            r.key = *static_cast<KeyEventData*>(data);
        if (id == kEvTextInput) {
            const GP::String& t = static_cast<TextInputEventData*>(data)->text;
            // Copied as UTF-16 code units with the given length, so the record keeps the text
            // after the event is gone.
            r.text.assign(t.c_str(), t.length());
        }
        if (log != nullptr)
            log->push_back(r);
        // showAndWait waits for paints to become non-zero; every paint copies the whole back
        // buffer into the paint context, and the event stops here.
        if (id == kEvWindowPaint) {
            ++paints;
            static_cast<PaintEventData*>(data)->dc->updateFromPicture(buffer);
            return true;
        }
        // A hook returning false lets the event fall through to the close handling and the base
        // class.
        if (hook && hook(id, data))
            return true;
        // Counts the close request and answers it from allowClose; returning true keeps
        // StandaloneWindow from answering it as well.
        if (id == kEvQueryClose) {
            ++closeQueries;
            static_cast<QueryEventData*>(data)->ok = allowClose;
            return true;
        }
        return StandaloneWindow::onEvent(id, data);
    }

    std::vector<Record>* log = nullptr;
    int* deletions = nullptr;
    std::function<bool(unsigned int, EventData*)> hook;
    // The picture shown on every paint; the pixel tests fill it before and after the window is
    // shown.
    DeviceContext buffer;
    int paints = 0;
    int closeQueries = 0;
    bool allowClose = true;
    // Read inside the handler right after destroy(); a changed value, or a sanitizer report, would
    // mean the object was already freed.
    int marker = 42;
};

// Number of logged records with the given id, used both as a wait condition and to prove that an
// event did not come again.
int countOf(const std::vector<Record>& log, unsigned int id)
{
    int n = 0;
    for (const Record& r : log)
        n += r.id == id;
    return n;
}

// The window's platform handle as a GtkWidget, for GTK and X queries on the top-level.
GtkWidget* toplevel(WindowBase& w)
{
    return GTK_WIDGET(w.getOSHandle());
}

class WindowFixture : public LibraryFixture
{
protected:
    // A fresh Application for every test, made after the library fixture is up.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        app = std::make_unique<Application>();
    }
    void TearDown() override
    {
        // The application goes before the library fixture tears down, the reverse of SetUp.
        app.reset();
        LibraryFixture::TearDown();
    }

    // Shows the window and waits until it is on screen with its content laid out.
    static void showAndWait(RecordingWindow& w)
    {
        // Waits for both mapping and a first paint, then pumps 50 ms more; the ASSERT ends the
        // test if pumpUntil reports false.
        w.show(true);
        ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(toplevel(w)) && w.paints > 0; }));
        pumpFor(std::chrono::milliseconds(50));
    }

    std::unique_ptr<Application> app;
};

// ---- Creation --------------------------------------------------------------------------

TEST_F(WindowFixture, CreationRecordGivesContentSizeTitleAndFixedFrame)
{
    // Set before any window is created, so each window in the loop shows the bar.
    TestMenuBar bar;
    app->setMenu(&bar);
    struct Case
    {
        std::uint32_t creation;
        GP::Rect rect;
        int width;
        int height; // without the menu bar; -1: the given 180 less the menu bar
    };
    // Each case traced: content size 320x180 stays 320x180; an outer size of 180 with a 30-pixel
    // bar leaves 150 of content; without kUseSize the given rect is not used and the default
    // 300x200 is expected.
    const Case cases[] = {
        {CD::kUseSize | CD::kContentSize | CD::kHasTitle, {0, 0, 320, 180}, 320, 180},
        {CD::kUseSize | CD::kHasTitle, {0, 0, 320, 180}, 320, -1},      // outer size
        {CD::kContentSize | CD::kHasTitle, {0, 0, 320, 180}, 300, 200}, // default size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creation);
        RecordingWindow w;
        CD data;
        data.creationFlags = c.creation;
        data.styleFlags = CD::kStyleFixedSize;
        data.rect = c.rect;
        data.setTitle(u"Corvid \u00e9");
        ASSERT_TRUE(w.create(data));
        showAndWait(w);

        // The bar's height is only known once the window is shown and laid out, so it is measured
        // here, per window.
        const int menu = gtk_widget_get_allocated_height(bar.widget());
        ASSERT_GT(menu, 0);
        ASSERT_EQ(gtk_widget_get_parent(bar.widget()) != nullptr, true);
        // For example a 25-pixel bar in the outer-size case gives 180 - 25 = 155.
        const int height = c.height >= 0 ? c.height : 180 - menu;
        EXPECT_EQ(w.getSize(true), (GP::Point{c.width, height}));
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(KV::Test::xDisplay(), KV::Test::xidOf(toplevel(w)), &attributes));
        EXPECT_EQ(attributes.width, c.width);
        // The X window holds the menu bar as well as the content, so its height is the content
        // height plus the bar.
        EXPECT_EQ(attributes.height, height + menu);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(toplevel(w))), "Corvid \u00e9");
        // A fixed frame tells the window manager a minimum equal to the maximum.
        XSizeHints hints{};
        // XGetWMNormalHints reports which hint fields were supplied here; the test checks the
        // flags field instead.
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(KV::Test::xDisplay(), KV::Test::xidOf(toplevel(w)), &hints, &supplied));
        // A fixed-size window must give the window manager both a minimum and a maximum, and they
        // must be equal.
        EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
        EXPECT_EQ(hints.min_width, hints.max_width);
        EXPECT_EQ(hints.min_height, hints.max_height);
    }
    // The menu bar outlived every window that showed it.
    EXPECT_TRUE(GTK_IS_MENU_BAR(bar.widget()));
    // Every window took the bar out again on closing instead of destroying it, so it is still a
    // menu bar with no parent.
    EXPECT_EQ(gtk_widget_get_parent(bar.widget()), nullptr);
    // Cleared before the bar goes out of scope, so the application holds no pointer to a destroyed
    // handle.
    app->setMenu(nullptr);
}

TEST_F(WindowFixture, TitleThatIsNotValidTextIsShownReplaced)
{
    RecordingWindow w;
    CD data;
    data.creationFlags = CD::kHasTitle;
    // 0xD800 and 0xDC00 each stand alone here, without their surrogate partner, so the title is
    // not valid UTF-16.
    const GP::WChar broken[] = {u'A', 0xD800, u'B', 0xDC00, 0};
    data.setTitle(broken);
    ASSERT_TRUE(w.create(data));
    // Each lone code unit becomes one U+FFFD and the valid letters around it are kept.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(toplevel(w))), "A\uFFFDB\uFFFD");
}

// ---- Icon ------------------------------------------------------------------------------

TEST_F(WindowFixture, IconPicturesAreReadInSizeOrderAndABrokenOneIsSkipped)
{
    // Pictures are named "<icon id>-<size>.png" inside the folder handed to load.
    KV::Test::TempFolder folder;
    for (int size : {16, 32}) {
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
        gdk_pixbuf_fill(pb, 0xE89228FFu);
        ASSERT_TRUE(
            gdk_pixbuf_save(pb, folder.path("7-" + std::to_string(size) + ".png").c_str(), "png", nullptr, nullptr));
        g_object_unref(pb);
    }
    // A file that starts like a PNG but cannot be decoded; load must skip it and count it in
    // broken.
    folder.writeFile("7-48.png", "\x89PNG\r\n\x1a\nnot really");
    int broken = 0;
    // Returns the decoded pictures in size order; the test unrefs each one, so it owns them.
    std::vector<GdkPixbuf*> icons = DETAIL::WindowIcons::load(folder.root() + "/", 7, broken);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(gdk_pixbuf_get_width(icons[0]), 16);
    EXPECT_EQ(gdk_pixbuf_get_width(icons[1]), 32);
    EXPECT_EQ(broken, 1);
    for (GdkPixbuf* p : icons)
        g_object_unref(p);

    // The shipped icon decodes in every size the desktop may ask for.
    icons = DETAIL::WindowIcons::load(std::string(KV_TEST_RESOURCES_DIR) + "/pictures/icons/", 1, broken);
    // The shipped icon with id 1 must give one picture for each entry of kSizes, in the same
    // order.
    EXPECT_EQ(icons.size(), std::size(DETAIL::WindowIcons::kSizes));
    EXPECT_EQ(broken, 0);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(gdk_pixbuf_get_width(icons[i]), DETAIL::WindowIcons::kSizes[i]);
        g_object_unref(icons[i]);
    }
}

TEST_F(WindowFixture, MissingIconLeavesTheDefaultAndSaysSoOnce)
{
    RecordingWindow w;
    ASSERT_TRUE(w.create(CD{}));
    // stderr is captured so the test can check that the missing icon is reported exactly once.
    testing::internal::CaptureStderr();
    w.setWindowIcon(nullptr, 99); // the test program's folder has no icon pictures
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("window icon 99"), std::string::npos) << err;
    // Exactly one newline means one line of message, not one per size tried.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    GList* list = gtk_window_get_icon_list(GTK_WINDOW(toplevel(w)));
    // A NULL icon list means no icon was set on the window, so the desktop's default stays.
    EXPECT_EQ(list, nullptr);
    g_list_free(list);
}

// ---- Presenting ------------------------------------------------------------------------

TEST_F(WindowFixture, BackBufferReachesTheScreenAndASmallInvalidationRepaintsOnlyItsArea)
{
    // Small enough to read back quickly; all positions below are content coordinates.
    constexpr int kW = 64;
    constexpr int kH = 48;
    RecordingWindow w;
    // Sized before create, so the very first paint already copies this picture.
    ASSERT_TRUE(w.buffer.setSize(kW, kH));
    // The top byte is garbage on purpose: the screen must ignore it.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            w.buffer.setPixel(x, y, 0x12000000u | (std::uint32_t(x * 4) << 16) | (std::uint32_t(y * 5) << 8) | 0x40u);
    CD data;
    // Away from where other tests' windows are cascaded: the server shows what is on top,
    // and tests may run side by side on one server.
    data.creationFlags = CD::kUseSize | CD::kContentSize | CD::kUsePosition;
    // The rect is left, top, right, bottom, so its width and height equal kW and kH.
    data.rect = {1180, 20, 1180 + kW, 20 + kH};
    ASSERT_TRUE(w.create(data));
    showAndWait(w);

    // screenPixels reads back what the X server shows for the window's area, not the buffer.
    GdkWindow* gdkWindow = gtk_widget_get_window(toplevel(w));
    std::vector<std::uint32_t> shown = KV::Test::screenPixels(gdkWindow, kW, kH);
    ASSERT_EQ(shown.size(), std::size_t(kW * kH));
    // Only the low 24 bits are compared: pixel (1,2) is 0x12040A40 in the buffer (x*4 = 4, y*5 =
    // 10) and must show as 0x040A40.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(shown[y * kW + x], w.buffer.getPixel(x, y) & 0xFFFFFFu) << x << "," << y;

    // Kept so pixels outside the damaged area can be shown to be unchanged.
    const std::vector<std::uint32_t> before = shown;
    // The whole buffer changes, so any pixel repainted outside the invalidated area would show
    // green and fail.
    w.buffer.fillArea(0, 0, kW, kH, 0xFF00FF00u);
    const GP::Rect damaged{10, 8, 30, 20};
    const int paintsBefore = w.paints;
    w.invalidateRect(damaged);
    // Waits for a paint after the invalidation, then gives the server 50 ms to show it.
    ASSERT_TRUE(pumpUntil([&] { return w.paints > paintsBefore; }));
    pumpFor(std::chrono::milliseconds(50));
    shown = KV::Test::screenPixels(gdkWindow, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Inside the rect, as contains decides, the new green without its top byte; elsewhere,
            // the earlier picture.
            const std::uint32_t expected = damaged.contains(GP::Point{x, y}) ? 0x00FF00u : before[y * kW + x];
            ASSERT_EQ(shown[y * kW + x], expected) << x << "," << y;
        }
}

TEST_F(WindowFixture, ResizingReportsTheNewContentSize)
{
    std::vector<Record> log;
    RecordingWindow w;
    w.log = &log;
    ASSERT_TRUE(w.create(CD{}));
    showAndWait(w);
    // CD{} asks for no size, so the window gets the default 300x200 content.
    EXPECT_EQ(w.getSize(true), (GP::Point{300, 200}));
    w.setSize({240, 130}, true);
    // The resize is only known to be done once kEvWindowSized has arrived.
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, kEvWindowSized) >= 1; }));
    EXPECT_EQ(w.getSize(true), (GP::Point{240, 130}));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(KV::Test::xDisplay(), KV::Test::xidOf(toplevel(w)), &attributes));
    EXPECT_EQ(attributes.width, 240);
    EXPECT_EQ(attributes.height, 130);
    // The same size again changes nothing.
    const int sized = countOf(log, kEvWindowSized);
    w.setSize({240, 130}, true);
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(countOf(log, kEvWindowSized), sized);
}

// ---- Closing and deletion --------------------------------------------------------------

TEST_F(WindowFixture, CloseRequestAnsweredNoKeepsTheWindow)
{
    std::vector<Record> log;
    RecordingWindow w;
    w.log = &log;
    // The first close request is refused, so the window must stay mapped and receive no
    // kEvWindowDestroyed.
    w.allowClose = false;
    ASSERT_TRUE(w.create(CD{}));
    showAndWait(w);
    // Sends the window manager's close request to the top-level, as the close box would.
    KV::Test::sendDeleteWindow(toplevel(w));
    ASSERT_TRUE(pumpUntil([&] { return w.closeQueries == 1; }));
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(gtk_widget_get_mapped(toplevel(w)));
    EXPECT_EQ(countOf(log, kEvWindowDestroyed), 0);

    w.allowClose = true;
    KV::Test::sendDeleteWindow(toplevel(w));
    // A null impl means the platform window is gone.
    ASSERT_TRUE(pumpUntil([&] { return w.getImpl() == nullptr; }));
    EXPECT_EQ(countOf(log, kEvWindowDestroyed), 1);
    // Closing the main window quits the application.
    EXPECT_TRUE(app->isQuitting());
}

TEST_F(WindowFixture, WindowDestroyedInsideItsOwnHandlerIsDeletedAfterItOnce)
{
    // From a platform handler (the close request) and from a UI timer tick, which comes
    // from the timer list, not from the window.
    for (unsigned int trigger : {unsigned(kEvQueryClose), unsigned(kEvTimer)}) {
        SCOPED_TRACE(trigger);
        std::vector<Record> log;
        int deletions = 0;
        // Set inside the hook and checked after the deletion, when the window itself can no longer
        // be asked.
        bool aliveAfterDestroy = false;
        auto* w = new RecordingWindow;
        w->log = &log;
        w->deletions = &deletions;
        // The test never deletes the window itself; the deletions count shows the window deleted
        // itself.
        w->setAutoDelete(true);
        // Captures the raw pointer by value so the hook needs nothing from the test's stack about
        // the window.
        w->hook = [&, w, trigger](unsigned int id, EventData* data) {
            if (id != trigger)
                return false;
            // Destroying from inside the event must not free the object before the handler
            // returns.
            w->destroy();
            // Still inside the handler: the object must still be there (the sanitizer
            // build reports any use after free).
            aliveAfterDestroy = w->marker == 42 && deletions == 0;
            // Refusing keeps the close request from closing the window a second time on top of
            // destroy().
            if (id == kEvQueryClose)
                static_cast<QueryEventData*>(data)->ok = false;
            return true;
        };
        ASSERT_TRUE(w->create(CD{}));
        showAndWait(*w);
        GtkWidget* top = toplevel(*w);
        // The test's own reference keeps the top-level pointer valid after the window object is
        // deleted; it is dropped at the end of each round.
        g_object_ref(top);
        // The close path starts from the platform; the timer path starts from the application's
        // timer list, which also holds the window's timer.
        if (trigger == kEvQueryClose)
            KV::Test::sendDeleteWindow(top);
        else
            w->setEventTimer(40, 0);
        ASSERT_TRUE(pumpUntil([&] { return deletions == 1; }));
        EXPECT_TRUE(aliveAfterDestroy);
        pumpFor(std::chrono::milliseconds(100));
        // Still exactly one after 100 ms more, so the window was not deleted twice.
        EXPECT_EQ(deletions, 1);
        // The window's timer went with it; none is left in the application's list.
        EXPECT_TRUE(app->getTimerPeriods().empty());
        // Nothing reached the window after it heard that its platform window went.
        ASSERT_FALSE(log.empty());
        // kEvWindowDestroyed must be the last event the window heard, and only once.
        EXPECT_EQ(log.back().id, kEvWindowDestroyed);
        EXPECT_EQ(countOf(log, kEvWindowDestroyed), 1);
        g_object_unref(top);
    }
}

TEST_F(WindowFixture, DeletedWindowTakesItsPlatformWindowAndHearsNothingMore)
{
    std::vector<Record> log;
    auto* w = new RecordingWindow;
    w->log = &log;
    ASSERT_TRUE(w->create(CD{}));
    showAndWait(*w);
    GtkWidget* top = toplevel(*w);
    // Held so the widget can still be queried after the window object is deleted.
    g_object_ref(top);
    const std::size_t before = log.size();
    delete w;
    pumpFor(std::chrono::milliseconds(100));
    // Nothing more was logged after the delete: the deleted window got no events.
    EXPECT_EQ(log.size(), before);
    // Deleting the window also took its platform window off the screen.
    EXPECT_FALSE(gtk_widget_get_mapped(top));
    g_object_unref(top);
    // The deleted window is no longer the application's main window.
    EXPECT_EQ(app->getMainWindow(), nullptr);
}

// ---- Dialogs ---------------------------------------------------------------------------

class CancelDialog : public Dialog
{
public:
    // Counts cancel requests and answers them from allowCancel, so the test can refuse the first
    // one and allow the next.
    bool onEvent(unsigned int id, EventData* data) override
    {
        if (id == kEvQueryCancel) {
            ++cancelQueries;
            static_cast<QueryEventData*>(data)->ok = allowCancel;
            return true;
        }
        return Dialog::onEvent(id, data);
    }
    int cancelQueries = 0;
    bool allowCancel = false;
};

// The user closes the dialog (close box, then Escape): each asks kEvQueryCancel; refused, the
// dialog stays; allowed, doDialog returns -1.
TEST_F(WindowFixture, DialogClosedByTheUserAsksCancelAndEndsOnlyWhenAllowed)
{
    // Closing by the close box and closing with Escape are both tried, each with a fresh dialog.
    for (const char* how : {"close", "escape"}) {
        SCOPED_TRACE(how);
        CancelDialog dialog;
        // Runs every 100 ms from the GLib loop while doDialog runs; it does nothing until the
        // dialog is mapped, then repeats the close, and once one refusal has been seen it allows
        // the next request.
        std::function<void()> step = [&] {
            GtkWidget* top = toplevel(dialog);
            if (top == nullptr || !gtk_widget_get_mapped(top))
                return;
            if (std::string(how) == "close") {
                KV::Test::sendDeleteWindow(top);
            } else {
                // The dialog is focused first so that Escape goes to it.
                const std::string xid = std::to_string(KV::Test::xidOf(top));
                xdotool({"windowfocus", "--sync", xid});
                xdotool({"key", "Escape"});
            }
            if (dialog.cancelQueries >= 1)
                dialog.allowCancel = true;
        };
        // The timeout gets a pointer to step, which stays alive until the source is removed below.
        const guint source = g_timeout_add(
            100,
            [](gpointer p) -> gboolean {
                (*static_cast<std::function<void()>*>(p))();
                return G_SOURCE_CONTINUE;
            },
            &step);
        CD data;
        data.creationFlags = CD::kUseSize | CD::kContentSize;
        data.rect = {0, 0, 120, 60};
        // doDialog runs its own loop until the dialog ends; a cancelled dialog returns -1.
        EXPECT_EQ(dialog.doDialog(data), -1);
        // Removed before step goes out of scope, so the timeout never calls a dead function.
        g_source_remove(source);
        EXPECT_GE(dialog.cancelQueries, 2); // the first was refused and the dialog stayed
        EXPECT_EQ(dialog.getImpl(), nullptr);
    }
}

// ---- Real input ------------------------------------------------------------------------

class WindowInput : public WindowFixture
{
protected:
    // Away from where other tests' windows are cascaded, so that no window of a test
    // running beside this one lies under the pointer.
    static constexpr int kLeft = 880;
    // The window's content top-left; pointer positions below are given relative to kLeft and kTop.
    static constexpr int kTop = 560;

    void SetUp() override
    {
        WindowFixture::SetUp();
        w = std::make_unique<RecordingWindow>();
        w->log = &log;
        // With drag events on, moves with a button held arrive as kEvMouseDrag instead of
        // kEvMouseMove.
        w->setWantDragEvents(true);
        CD data;
        data.creationFlags = CD::kUseSize | CD::kContentSize | CD::kUsePosition;
        data.rect = {kLeft, kTop, kLeft + 200, kTop + 150};
        ASSERT_TRUE(w->create(data));
        showAndWait(*w);
        // From outside, so that the pointer really moves even when a test before this one
        // left it at the same place.
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(kLeft - 20), std::to_string(kTop - 20)}));
        // Leaves the pointer at content point (100, 60), where the click and wheel tests expect
        // their events.
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(kLeft + 100), std::to_string(kTop + 60)}));
        // Waits for the move to arrive, then clears the log so each test starts with no setup
        // events.
        ASSERT_TRUE(pumpUntil([&] { return countOf(log, kEvMouseMove) > 0; }));
        pumpFor(std::chrono::milliseconds(50));
        log.clear();
    }
    void TearDown() override
    {
        // The window goes before the application, as the fixture order requires.
        w.reset();
        WindowFixture::TearDown();
    }

    // Only the button records, in the order they arrived.
    std::vector<Record> mouseButtons() const
    {
        std::vector<Record> out;
        for (const Record& r : log)
            if (r.id == kEvMouseButton)
                out.push_back(r);
        return out;
    }

    std::vector<Record> log;
    std::unique_ptr<RecordingWindow> w;
};

TEST_F(WindowInput, ClickAndDoubleClickArriveAsButtonRecordsInContentCoordinates)
{
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return mouseButtons().size() == 2; }));
    auto b = mouseButtons();
    EXPECT_EQ(b[0].mouse.action, eMouseAction::eDown);
    EXPECT_EQ(b[1].mouse.action, eMouseAction::eUp);
    for (const Record& r : b) {
        EXPECT_EQ(r.mouse.button, eMouseButton::eLeft);
        // The pointer is at kLeft + 100, kTop + 60 on screen, which must arrive as (100, 60) in
        // the content.
        EXPECT_EQ(r.mouse.x, 100);
        EXPECT_EQ(r.mouse.y, 60);
    }

    // The right button, then a double click: press, release, press, double press, release.
    log.clear();
    ASSERT_TRUE(xdotool({"click", "3"}));
    ASSERT_TRUE(pumpUntil([&] { return mouseButtons().size() == 2; }));
    EXPECT_EQ(mouseButtons()[0].mouse.button, eMouseButton::eRight);
    // 600 ms apart, so the right click and the next left press are not taken as one double click.
    pumpFor(std::chrono::milliseconds(600)); // past the double-click time of the right click
    log.clear();
    // Two left clicks 60 ms apart, close enough to count as a double click.
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "60", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return mouseButtons().size() == 5; }));
    using A = eMouseAction;
    std::vector<A> actions;
    for (const Record& r : mouseButtons())
        actions.push_back(r.mouse.action);
    // The second press arrives twice, first as eDown and then as eDoubleClick, before its release.
    EXPECT_EQ(actions, (std::vector<A>{A::eDown, A::eUp, A::eDown, A::eDoubleClick, A::eUp}));
}

TEST_F(WindowInput, DragOutsideTheWindowKeepsReportingToItUntilRelease)
{
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // The target lies outside the 200x150 window, while the button is held.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kLeft + 350), std::to_string(kTop + 300)}));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return mouseButtons().size() == 2; }));
    ASSERT_GT(countOf(log, kEvMouseDrag), 0);
    Record lastDrag;
    for (const Record& r : log)
        if (r.id == kEvMouseDrag)
            lastDrag = r;
    // Coordinates keep counting from the content's origin outside the window, so 350, 300.
    EXPECT_EQ(lastDrag.mouse.x, 350);
    EXPECT_EQ(lastDrag.mouse.y, 300);
    const Record release = mouseButtons()[1];
    EXPECT_EQ(release.mouse.action, eMouseAction::eUp);
    EXPECT_EQ(release.mouse.x, 350);
    EXPECT_EQ(release.mouse.y, 300);
    // With the button held from the press, every move is reported as a drag, none as a move.
    EXPECT_EQ(countOf(log, kEvMouseMove), 0); // moves with the button held are drags
}

TEST_F(WindowInput, PointerLeavingAndEnteringIsReportedInContentCoordinates)
{
    // Ten pixels left of the content, which must arrive as x = -10.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kLeft - 10), std::to_string(kTop + 30)}));
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, kEvMouseLeave) == 1; }));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kLeft + 5), std::to_string(kTop + 30)}));
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, kEvMouseEnter) == 1; }));
    for (const Record& r : log) {
        if (r.id == kEvMouseLeave) {
            EXPECT_EQ(r.mouse.x, -10);
            EXPECT_EQ(r.mouse.y, 30);
        }
        if (r.id == kEvMouseEnter) {
            EXPECT_EQ(r.mouse.x, 5);
            EXPECT_EQ(r.mouse.y, 30);
        }
    }
}

TEST_F(WindowInput, CursorIsShownOverTheContentAndResetToTheArrow)
{
    // The cursor manager is set up before a standard cursor is taken from it.
    CursorManager::init();
    GtkWidget* area = KV::Test::findDrawingArea(toplevel(*w));
    ASSERT_NE(area, nullptr);
    Cursor* hand = CursorManager::getStdCursor(CursorManager::kPointingHand);
    w->setCursor(hand);
    EXPECT_EQ(CursorManager::getCurrentCursor(), hand);
    GdkCursor* shown = gdk_window_get_cursor(gtk_widget_get_window(area));
    ASSERT_NE(shown, nullptr);
    // Comparing strings makes a failure show which kind of GDK cursor was found.
    EXPECT_STREQ(gdk_cursor_get_cursor_type(shown) == GDK_CURSOR_IS_PIXMAP ? "pixmap" : "theme", "pixmap");
    w->resetCursor();
    EXPECT_EQ(CursorManager::getCurrentCursor(), nullptr);
    // After the reset the drawing area shows a different cursor from the hand.
    EXPECT_NE(gdk_window_get_cursor(gtk_widget_get_window(area)), shown);
}

TEST_F(WindowInput, WheelStepsArriveWithTheirDirection)
{
    // X buttons 4 and 5 are wheel steps up and down; they must arrive as deltas 1 and -1 at the
    // pointer's content position.
    ASSERT_TRUE(xdotool({"click", "4"}));
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, kEvMouseWheel) >= 1; }));
    ASSERT_TRUE(xdotool({"click", "5"}));
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, kEvMouseWheel) >= 2; }));
    std::vector<int> deltas;
    for (const Record& r : log)
        if (r.id == kEvMouseWheel) {
            deltas.push_back(r.wheel.delta);
            EXPECT_TRUE(r.wheel.vertical);
            EXPECT_EQ(r.wheel.x, 100);
            EXPECT_EQ(r.wheel.y, 60);
        }
    EXPECT_EQ(deltas, (std::vector<int>{1, -1}));
}

TEST_F(WindowInput, KeysArriveAsKeyDownThenTextAndReturnThroughText)
{
    // Keys only reach the window once it is really active, so the test waits for that.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(KV::Test::xidOf(toplevel(*w)))}));
    ASSERT_TRUE(pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(toplevel(*w))); }));
    log.clear();
    // 30 ms between keys keeps them in order; the capital B needs Shift.
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "aB"}));
    ASSERT_TRUE(xdotool({"key", "Return", "Escape"}));
    // Four key releases, one each for a, B, Return and Escape, mean all four keys have arrived.
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, kEvKeyUp) >= 4; }));

    std::vector<std::string> seen;
    for (const Record& r : log) {
        if (r.id == kEvKeyDown)
            seen.push_back("down:" + std::to_string(r.key.key & kKeyCodeMask));
        if (r.id == kEvTextInput)
            seen.push_back("text:" + std::string(r.text.begin(), r.text.end()));
    }
    // Letters arrive as capitals in the key code, as typed in the text; Return reaches the
    // program through text input, its key-down first.
    const std::vector<std::string> expected = {"down:65", "text:a", "down:66", "text:B", "down:5", "text:\r", "down:1"};
    // Escape appears only as a key-down, without text.
    EXPECT_EQ(seen, expected);
    for (const Record& r : log) {
        // The key-down of B also carries the Shift modifier bit.
        if (r.id == kEvKeyDown && (r.key.key & kKeyCodeMask) == 'B') {
            EXPECT_TRUE(r.key.key & kModShift);
        }
    }
}

// A key nobody takes goes on to GTK, where the menus' accelerators live.
TEST_F(WindowInput, UnhandledKeyReachesTheToolkitsAccelerators)
{
    bool fired = false;
    GtkAccelGroup* group = gtk_accel_group_new();
    // The unary + turns the capture-less lambda into a plain function pointer, which G_CALLBACK
    // can cast.
    GClosure* closure = g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer p) {
                                           *static_cast<bool*>(p) = true;
                                           return TRUE;
                                       }),
                                       &fired, nullptr);
    // Ctrl+Q is bound only in GTK, so it can fire only if the window passes the key on.
    gtk_accel_group_connect(group, GDK_KEY_q, GDK_CONTROL_MASK, GtkAccelFlags(0), closure);
    gtk_window_add_accel_group(GTK_WINDOW(toplevel(*w)), group);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(KV::Test::xidOf(toplevel(*w)))}));
    ASSERT_TRUE(pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(toplevel(*w))); }));
    log.clear();
    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    ASSERT_TRUE(pumpUntil([&] { return fired; }));
    bool sawKeyDown = false;
    for (const Record& r : log)
        sawKeyDown = sawKeyDown || (r.id == kEvKeyDown && r.key.key == ('Q' | kModControl));
    EXPECT_TRUE(sawKeyDown); // the program was asked first
    // The group is taken off the window before the test drops its own reference.
    gtk_window_remove_accel_group(GTK_WINDOW(toplevel(*w)), group);
    g_object_unref(group);
}

// The application's real menu bar in a real window: its key equivalent works while the
// menus are shut, and its command reaches the window before the application.
TEST_F(WindowFixture, MenuBarKeyEquivalentSendsItsCommandToTheWindowFirst)
{
    constexpr int kCmdSample = 4242;
    HMenuBar bar;
    HPopupMenu file;
    ASSERT_TRUE(bar.create());
    ASSERT_TRUE(file.create(1));
    // The test presses ctrl+k for this key equivalent, so kModCommand is expected to be reached
    // through Control.
    file.insertCommandAt(-1, GP::String(u"&Sample"), kCmdSample, 0, 'K' | kModCommand);
    bar.insertSubMenuAt(-1, GP::String(u"&File"), file);
    // Set before the window is created, so the window shows this bar.
    app->setMenu(&bar);

    std::vector<Record> log;
    RecordingWindow w;
    w.log = &log;
    int commands = 0;
    // Taking the command in the window proves it came to the window before the application.
    w.hook = [&](unsigned int id, EventData* data) {
        if (id == kEvCommand && static_cast<CommandEventData*>(data)->commandId == kCmdSample) {
            ++commands;
            return true;
        }
        return false;
    };
    CD data;
    data.creationFlags = CD::kUseSize | CD::kContentSize | CD::kUsePosition;
    data.rect = {600, 40, 760, 140};
    ASSERT_TRUE(w.create(data));
    showAndWait(w);
    // The real bar is inside the window, as the test bar was in the creation test.
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(bar.getOSHandle())) != nullptr, true);
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(KV::Test::xidOf(toplevel(w)))}));
    ASSERT_TRUE(pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(toplevel(w))); }));
    ASSERT_TRUE(xdotool({"key", "ctrl+k"}));
    ASSERT_TRUE(pumpUntil([&] { return commands == 1; }));

    // The window goes first so that no window holds the bar when the menu is cleared and the bar
    // is destroyed.
    w.destroy();
    pumpFor(std::chrono::milliseconds(50));
    app->setMenu(nullptr);
    bar.destroy(true);
}

} // namespace
} // namespace KV::UIA::Test
