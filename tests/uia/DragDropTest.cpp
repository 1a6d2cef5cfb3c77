// Drag and drop: when a press becomes a drag, how the manager hands a drag from target to
// target, and a real drag with the pointer (xdotool) between GTK widgets.

#include "AppTestSupport.h"
#include "PointerTestSupport.h"

#include "uia/src/DragDrop/DragDropManager.h"
#include "uia/src/DragDrop/DropSource.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace KV::UIA::Test {
namespace {

// A drop source on a clock the test sets.
struct ClockedSource : DropSource
{
    std::uint64_t now = 1000;
    std::uint64_t nowMs() const override { return now; }
};

MouseEventData mouse(int x, int y, eMouseButton button = eMouseButton::eNone, eMouseAction action = eMouseAction::eNone)
{
    MouseEventData m;
    m.x = x;
    m.y = y;
    m.button = button;
    m.action = action;
    return m;
}

TEST(DropSourceTest, PressAndMoveBecomeADragOnlyBeyondRadiusAndTimeout)
{
    constexpr auto kLeft = eMouseButton::eLeft, kRight = eMouseButton::eRight;
    constexpr auto kDown = eMouseAction::eDown, kUp = eMouseAction::eUp, kDouble = eMouseAction::eDoubleClick;
    ClockedSource s;
    // Moves within two pixels (squared distance 7 or less) never start a drag.
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseButton, mouse(10, 10, kLeft, kDown)), DropSource::kConsumed);
    for (auto [x, y] : {std::pair{12, 10}, {10, 8}, {11, 12}, {8, 9}})
        EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseDrag, mouse(x, y)), DropSource::kConsumed) << x << "," << y;
    // Squared distance 8: the drag starts, once.
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseDrag, mouse(12, 12)), DropSource::kStartDrag);
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseDrag, mouse(40, 40)), DropSource::kNotInvolved);

    // With a 500 ms start timeout, a far move after 100 ms waits; the next one after 500 ms starts.
    s.setDragStartTimeout(500);
    s.handleDropSourceMouseEvent(kEvMouseButton, mouse(10, 10, kLeft, kDown));
    s.now += 100;
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseMove, mouse(100, 100)), DropSource::kConsumed);
    s.now += 400;
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseMove, mouse(101, 100)), DropSource::kStartDrag);

    // A double click, a right press or a release never arm; a release or a leave disarms.
    for (auto [button, action] : {std::pair{kLeft, kDouble}, {kRight, kDown}, {kLeft, kUp}}) {
        EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseButton, mouse(0, 0, button, action)), DropSource::kNotInvolved);
        EXPECT_FALSE(s.isDragPending());
    }
    s.handleDropSourceMouseEvent(kEvMouseButton, mouse(0, 0, kLeft, kDown));
    s.handleDropSourceMouseEvent(kEvMouseLeave, mouse(0, 0));
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseMove, mouse(50, 50)), DropSource::kNotInvolved);
    s.setDropSourceEnabled(false);
    EXPECT_EQ(s.handleDropSourceMouseEvent(kEvMouseButton, mouse(0, 0, kLeft, kDown)), DropSource::kNotInvolved);
}

// A drop target that records what reaches it and accepts with the effect it is given.
struct Target : EventTarget
{
    explicit Target(std::string n, std::vector<std::string>& log) : name(std::move(n)), journal(log) {}
    bool onEvent(unsigned int id, EventData* data) override
    {
        auto* drag = static_cast<DragEventData*>(data);
        if (id == kEvDragRequest) {
            journal.push_back(name + " request");
            auto* request = static_cast<DragDropRequestEventData*>(data);
            if (effect == 0 && !acceptWithNoEffect)
                return false;
            request->target = this;
            request->dropEffect = effect;
            return true;
        }
        if (id == kEvDragReceive) {
            journal.push_back(name + " receive " + std::to_string(drag->dropEffect));
            TextClipBoardFormat text;
            if (drag->getFormat(text))
                received = text.getText().toUTF8();
            FileListClipBoardFormat files;
            if (drag->getFormat(files))
                receivedFiles = files.paths();
            if (deleteOnReceive)
                delete this;
            return true;
        }
        if (id == kEvDragLeave) {
            journal.push_back(name + " leave");
            return true;
        }
        return false;
    }
    std::string name;
    std::vector<std::string>& journal;
    std::uint32_t effect = kDropEffectCopy;
    bool acceptWithNoEffect = false;
    bool deleteOnReceive = false;
    std::string received;
    std::vector<std::string> receivedFiles;
};

// A window that hands each request to whichever target lies under the drag.
struct Window : EventTarget
{
    bool onEvent(unsigned int id, EventData* data) override
    {
        return id == kEvDragRequest && under != nullptr && under->sendEvent(id, data);
    }
    Target* under = nullptr;
};

// What a drag carries in these cases: an internal format naming a source window, or none.
struct FakeExchange : ExchangeData
{
    const WindowBase* sourceWindow = nullptr;
    bool getFormat(ClipBoardFormat& format) override
    {
        if (!(format.getHandle() == InternalClipBoardFormat::FormatHandle()) || sourceWindow == nullptr)
            return false;
        InternalClipBoardFormat internal(nullptr, sourceWindow);
        return format.readRawData(internal.bytes().data(), internal.getRawDataSize());
    }
};

TEST(DragDropManagerTest, TargetsTakeOverLeaveAndReceive)
{
    std::vector<std::string> log;
    Window window;
    Target a("a", log), b("b", log);
    FakeExchange exchange;
    const auto* self = reinterpret_cast<const WindowBase*>(&window);
    auto request = [&](Target* under) {
        window.under = under;
        DragDropRequestEventData r;
        r.exchange = &exchange;
        return DragDropManager::handleDragRequestEvent(&window, r, self);
    };

    // The top bit is a flag, not part of the effect.
    a.effect = kDropEffectMove | kDropEffectFlag;
    EXPECT_EQ(request(&a), std::uint32_t(kDropEffectMove));
    EXPECT_EQ(request(&a), std::uint32_t(kDropEffectMove));
    EXPECT_EQ(request(&b), std::uint32_t(kDropEffectCopy)); // b takes over: a gets its leave
    EXPECT_EQ(request(nullptr), 0u);                        // over nothing: b leaves
    EXPECT_EQ(log, (std::vector<std::string>{"a request", "a request", "b request", "a leave", "b leave"}));

    // Dropping on b: receive with the effect, then leave.
    log.clear();
    request(&b);
    DragDropReceiveEventData drop;
    EXPECT_EQ(DragDropManager::handleDragReceiveEvent(&window, drop), std::uint32_t(kDropEffectCopy));
    EXPECT_EQ(log, (std::vector<std::string>{"b request", "b receive 1", "b leave"}));
    EXPECT_EQ(DragDropManager::getCurrentDragTarget(), nullptr);

    // A target that accepts with effect 0 gets only its leave on the drop.
    log.clear();
    a.effect = 0;
    a.acceptWithNoEffect = true;
    request(&a);
    EXPECT_EQ(DragDropManager::handleDragReceiveEvent(&window, drop), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a request", "a leave"}));

    // Leaving the window: the current target gets its leave.
    log.clear();
    request(&b);
    DragDropLeavedEventData left;
    DragDropManager::handleDragLeavedEvent(&window, left);
    EXPECT_EQ(log, (std::vector<std::string>{"b request", "b leave"}));

    // A drag that started in another window of this process is refused without asking.
    log.clear();
    int otherWindow = 0;
    exchange.sourceWindow = reinterpret_cast<const WindowBase*>(&otherWindow);
    EXPECT_EQ(request(&b), 0u);
    EXPECT_TRUE(log.empty());
    // One from this very window is fine.
    exchange.sourceWindow = self;
    EXPECT_NE(request(&b), 0u);
    DragDropManager::handleDragLeavedEvent(&window, left);
}

TEST(DragDropManagerTest, ATargetDeletedOnTheWayIsNeverCalledAgain)
{
    std::vector<std::string> log;
    Window window;
    auto* doomed = new Target("doomed", log);
    doomed->deleteOnReceive = true;
    window.under = doomed;
    DragDropRequestEventData r;
    DragDropManager::handleDragRequestEvent(&window, r, nullptr);
    DragDropReceiveEventData drop;
    DragDropManager::handleDragReceiveEvent(&window, drop);
    EXPECT_EQ(log, (std::vector<std::string>{"doomed request", "doomed receive 1"}));

    // Deleted while current: the leave that would follow never reaches it.
    auto* gone = new Target("gone", log);
    window.under = gone;
    DragDropManager::handleDragRequestEvent(&window, r, nullptr);
    delete gone;
    EXPECT_EQ(DragDropManager::getCurrentDragTarget(), nullptr);
    window.under = nullptr;
    DragDropManager::handleDragRequestEvent(&window, r, nullptr);
    DragDropLeavedEventData left;
    DragDropManager::handleDragLeavedEvent(&window, left);
}

std::pair<int, int> screenCentre(GtkWidget* widget)
{
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    if (!gtk_widget_get_has_window(widget)) {
        x += a.x;
        y += a.y;
    }
    return {x + a.width / 2, y + a.height / 2};
}

// A source widget that starts a drag the way a widget does: its drop source watches the
// pointer and, when the press becomes a drag, the manager starts a platform drag.
struct SourceWidget : DropSource
{
    GtkWidget* box = nullptr;
    const WindowBase* window = nullptr;
    std::vector<std::string> files;
    bool started = false;

    static gboolean onPress(GtkWidget*, GdkEventButton* e, gpointer self)
    {
        auto* s = static_cast<SourceWidget*>(self);
        s->handleDropSourceMouseEvent(kEvMouseButton,
                                      mouse(int(e->x), int(e->y),
                                            e->button == GDK_BUTTON_PRIMARY ? eMouseButton::eLeft : eMouseButton::eNone,
                                            eMouseAction::eDown));
        return TRUE;
    }
    static gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer self)
    {
        auto* s = static_cast<SourceWidget*>(self);
        if (s->handleDropSourceMouseEvent(kEvMouseDrag, mouse(int(e->x), int(e->y))) == kStartDrag) {
            std::vector<std::unique_ptr<ClipBoardFormat>> formats;
            formats.push_back(std::make_unique<TextClipBoardFormat>(GP::String(u"Phono \u2192 Line")));
            formats.push_back(std::make_unique<FileListClipBoardFormat>(s->files));
            s->started =
                DragDropManager::startDrag(s->box, std::move(formats), kDropEffectCopy | kDropEffectMove, s, s->window);
        }
        return TRUE;
    }
    void attach(GtkWidget* widget)
    {
        box = widget;
        gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_MOTION_MASK | GDK_POINTER_MOTION_MASK);
        g_signal_connect(widget, "button-press-event", G_CALLBACK(onPress), this);
        g_signal_connect(widget, "motion-notify-event", G_CALLBACK(onMotion), this);
    }
};

GtkWidget* makeBox(int w, int h)
{
    GtkWidget* box = gtk_event_box_new();
    gtk_widget_set_size_request(box, w, h);
    return box;
}

class DragDropPointerTest : public LibraryFixture
{};

TEST_F(DragDropPointerTest, ARealDragDeliversItsDataWithinAWindowAndIsRefusedFromAnother)
{
    std::vector<std::string> log;
    int tagA = 0, tagB = 0; // stand-ins for the two windows' identities
    const auto* ownerA = reinterpret_cast<const WindowBase*>(&tagA);
    const auto* ownerB = reinterpret_cast<const WindowBase*>(&tagB);

    // Window A: a source and a drop site side by side. Window B: another drop site.
    GtkWidget* winA = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* sourceBox = makeBox(120, 120);
    GtkWidget* siteA = makeBox(120, 120);
    gtk_container_add(GTK_CONTAINER(row), sourceBox);
    gtk_container_add(GTK_CONTAINER(row), siteA);
    gtk_container_add(GTK_CONTAINER(winA), row);
    gtk_window_move(GTK_WINDOW(winA), 50, 50);
    GtkWidget* winB = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* siteB = makeBox(120, 120);
    gtk_container_add(GTK_CONTAINER(winB), siteB);
    gtk_window_move(GTK_WINDOW(winB), 500, 50);

    // Counts the drags that reach B's widget, whoever handles them after.
    int motionsOverB = 0;
    g_signal_connect(siteB, "drag-motion", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer n) {
                         ++*static_cast<int*>(n);
                         return FALSE;
                     }),
                     &motionsOverB);
    Window windowA, windowB;
    Target targetA("A", log), targetB("B", log);
    windowA.under = &targetA;
    windowB.under = &targetB;
    DragDropManager::attachDropTarget(siteA, &windowA, ownerA);
    DragDropManager::attachDropTarget(siteB, &windowB, ownerB);
    SourceWidget source;
    source.window = ownerA;
    source.files = {"/tmp/first set.m3u", "/tmp/caf\xC3\xA9.wav"};
    source.attach(sourceBox);
    gtk_widget_show_all(winA);
    gtk_widget_show_all(winB);
    pumpEvents();

    auto drag = [&](GtkWidget* to) {
        const auto [sx, sy] = screenCentre(sourceBox);
        const auto [tx, ty] = screenCentre(to);
        xdotool({"mousemove", std::to_string(sx), std::to_string(sy), "mousedown", "1"});
        for (int step = 1; step <= 8; ++step)
            xdotool(
                {"mousemove", std::to_string(sx + (tx - sx) * step / 8), std::to_string(sy + (ty - sy) * step / 8)});
        xdotool({"mousemove", std::to_string(tx + 1), std::to_string(ty)});
        xdotool({"mouseup", "1"});
        pumpEvents(100);
    };

    drag(siteA);
    EXPECT_TRUE(source.started);
    EXPECT_EQ(targetA.received, "Phono \u2192 Line");
    EXPECT_EQ(targetA.receivedFiles, source.files);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "A leave");
    EXPECT_NE(std::find(log.begin(), log.end(), "A receive 1"), log.end()) << "copy was offered and taken";

    // From window A onto window B of the same process: refused, B is never asked.
    log.clear();
    source.started = false;
    drag(siteB);
    EXPECT_TRUE(source.started);
    EXPECT_GT(motionsOverB, 0) << "the drag never reached window B";
    EXPECT_EQ(std::count(log.begin(), log.end(), "B request"), 0);
    EXPECT_TRUE(targetB.received.empty());

    gtk_widget_destroy(winA);
    gtk_widget_destroy(winB);
    pumpEvents();
}

} // namespace
} // namespace KV::UIA::Test
