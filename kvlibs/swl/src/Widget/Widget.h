#pragma once
// The node of every widget tree: ownership of children, geometry relative to the parent,
// state flags that style rules test, string attributes, and the collection of what must be
// repainted. A widget never lays itself out or paints at once: a change marks it (needs
// alignment, invalid aspects) and tells its pane, which on the next UI timer tick aligns
// the tree, collects the invalid regions and paints them.
//
// All widget code runs on the main thread. The invalid-aspect and needs-align words are
// nevertheless changed only atomically, so that requests may be raised while the pane is
// reading them in an alignment pass.

#include "gp/src/Common/Rect.h"
#include "gp/src/Region/Region.h"
#include "gp/src/Strings/String.h"
#include "swl/src/Style/PropertyValues.h"
#include "swl/src/Style/StyleSheet.h"
#include "swl/src/Widget/Margin.h"
#include "swl/src/Widget/PaintContext.h"
#include "swl/src/Widget/WidgetEvents.h"
#include "uia/src/Application/EventData.h"
#include "uia/src/Application/EventTarget.h"
#include "uia/src/Windows/Accessible.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KV::UIA {
class DeviceContext;
class Font;
} // namespace KV::UIA

namespace KV::SWL {

class ChoiceGroup;
class Pane;
class Property;
class WidgetAccessible;
class StyleSheet;
struct StyleRuleEntry;

class Widget : public UIA::EventTarget
{
public:
    // The widget's properties, as its owner and its style set them. A new widget has
    // kInitialFlags: active, visible, enabled, paint before the children. What the
    // alignment pass works out about it is kept apart (tLayoutState).
    enum : std::uint32_t
    {
        kFlagNotOwned = 0x1,                 // the parent does not delete this child
        kFlagActive = 0x2,                   // takes part in layout and painting (setActive)
        kFlagVisible = 0x10,                 // setVisible
        kFlagEnabled = 0x20,                 // setEnabled
        kFlagSelected = 0x80,                // setSelected
        kFlagCanOver = 0x100,                // may become the pane's over widget (setCanOver)
        kFlagMouseMove = 0x200,              // receives plain kEvMouseMove events
        kFlagLeftButton = 0x400,             // accepts left presses
        kFlagMiddleButton = 0x800,           // accepts middle presses
        kFlagRightButton = 0x1000,           // accepts right presses
        kFlagUpWhenDraggedOff = 0x2000,      // stops showing as down while dragged off it
        kFlagCanFocus = 0x4000,              // can take keyboard focus
        kFlagHoverWhilePressed = 0x8000,     // hover may move on while it is pressed
        kFlagCanInput = 0x10000,             // can take keyboard input
        kFlagFree = 0x40000,                 // not placed by the parent's layout
        kFlagCancel = 0x800000,              // Escape clicks it while it is shown (a screen's close)
        kFlagPaintBackground = 0x100000,     // onPaint before the children
        kFlagPaintForeground = 0x200000,     // onPaint after the children ("draw_foreground")
        kFlagOpaque = 0x1000000,             // the whole clip rectangle is opaque
        kFlagOpaqueInsideMargin = 0x2000000, // the clip rectangle inside the margin is opaque
    };
    static constexpr std::uint32_t kInitialFlags = kFlagActive | kFlagVisible | kFlagEnabled | kFlagPaintBackground;

    // What getInvalidRegion answers.
    enum eInvalidRegion : int
    {
        kInvalidStandard = 0, // the standard rule: any aspect invalidates the whole widget
        kInvalidWhole = 1,    // the whole widget, children included
        kInvalidFilled = 2,   // the region filled in (widget coordinates)
    };

    // The aspect mask used when a caller passes 0.
    static std::uint32_t s_uDefaultInvalidAspects;

    Widget();
    // Unlinks the widget from its parent, deletes its owned children and detaches the
    // not-owned ones (they keep living, without parent and pane), then makes its pane
    // forget it, so that no pointer anywhere is left to the freed object.
    ~Widget() override;

    // Makes a new T and stores it in out as well: Widget::create(pLabel).style(...).
    template <class T, class... Args>
    static T& create(T*& out, Args&&... args)
    {
        out = new T(std::forward<Args>(args)...);
        return *out;
    }

    // ---- Tree --------------------------------------------------------------------------
    // Appends child (removing it from its old parent; re-inserting into the same parent
    // moves it to the end) and returns its index. Refuses with -1 when child is this widget
    // or one of its ancestors (the tree would become a cycle).
    int insert(Widget& child, const GP::String& id = {}, bool owned = true);
    // Takes child out of the children without deleting it; the caller owns it afterwards.
    // It and its subtree leave the pane (every pane reference to them is cleared). False
    // when child is not a child of this widget.
    bool remove(Widget& child);
    Widget* getParent() const noexcept { return m_pParent; }
    const std::vector<Widget*>& getChildren() const noexcept { return m_children; }
    std::size_t getChildCount() const noexcept { return m_children.size(); }
    Widget* getChild(std::size_t index) const noexcept
    {
        return index < m_children.size() ? m_children[index] : nullptr;
    }
    int indexOfChild(const Widget& child) const noexcept;
    // True when this widget is other or one of other's ancestors.
    bool isAncestorOf(const Widget& other) const noexcept;
    Pane* getPane() const noexcept { return m_pPane; }
    // The subtree leaves its pane: every pane reference to it is cleared and its pane
    // pointers become null. For widgets that stay alive outside the tree (not-owned
    // children of a deleted parent, a replaced root that the pane did not own).
    void detachFromPane() noexcept;

    // ---- Identity, style names, attributes --------------------------------------------
    virtual const GP::String& getClass() const = 0;
    const GP::String& getId() const noexcept { return m_strId; }
    const std::string& getStyle() const noexcept { return m_strStyle; }
    int getHelpId() const noexcept { return m_nHelpId; }
    void setHelpId(int id) noexcept { m_nHelpId = id; }

    // Sets the style name (when given), the minimum size (18, 18) and resizes to it, and
    // marks the widget for restyling. The concrete widgets' style operations call this.
    void styleDefault(const char* styleName);
    // Unchanged value: nothing. Otherwise stored, restyle requested.
    void setAttribute(std::string_view name, const GP::String& value);
    const GP::String* getAttribute(std::string_view name) const;
    const std::map<std::string, GP::String, std::less<>>& getAttributes() const noexcept { return m_attributes; }

    // ---- Style lookups -----------------------------------------------------------------
    // The value of the best rule for this widget, or defaultValue with *found false when no
    // rule applies or its value is of another kind; the keyword "no" gives the type's zero
    // with *found true. T is int, bool, std::uint32_t (colour), GP::Point, const UIA::Font*
    // or const UIA::Picture*. Returned by value: the default may be a temporary. Ints are
    // held to +-PropertyValues::kMaxInt. A literal name costs no allocation.
    template <class T>
    T getStyleProperty(const char* name, T defaultValue, bool* found = nullptr) const
    {
        bool ok = false;
        const T value = PropertyValues::read<T>(findProperty(name), defaultValue, ok);
        if (found != nullptr)
            *found = ok;
        return value;
    }
    // The sheet that serves this widget: the default sheet while the widget is in a pane,
    // none otherwise (no widget or pane holds a sheet of its own).
    const StyleSheet* getStyleSheet() const noexcept;
    // The best applying property for name through the sheet that serves this widget.
    // Inline with the sheet's memo probe: this is the hottest call of every restyle and
    // paint, and a literal name's length is then known where the names are compared.
    const Property* findProperty(const char* name) const
    {
        // getStyleSheet spelled out, so that nothing here is an out-of-line call.
        const StyleSheet* sheet = m_pPane != nullptr ? StyleSheet::getDefault() : nullptr;
        return sheet != nullptr ? sheet->findProperty(*this, name) : nullptr;
    }
    // Every rule for name that applies when states are ignored, best first.
    void collectPropertyRules(const char* name, std::vector<const StyleRuleEntry*>& collection) const;
    // "font", defaulting to the library's default font (null until one is set).
    const UIA::Font* getFontProperty() const;
    static void setDefaultFont(const UIA::Font* font) noexcept { s_pDefaultFont = font; }
    static const UIA::Font* getDefaultFont() noexcept { return s_pDefaultFont; }
    // Reads baseName and baseName + "-left", "-top", "-right", "-bottom" into margin;
    // parts without a rule keep their value.
    void adjustMarginToStyle(Margin& margin, const char* baseName) const;
    // Marks for restyle, invalidates everything and requests alignment.
    void setStyleSheetChanged();
    // Drops this widget and its descendants from the cache of every style sheet.
    void removeFromCache() const;

    // ---- Flags and state ---------------------------------------------------------------
    std::uint32_t getFlags() const noexcept { return m_uFlags; }
    bool hasFlags(std::uint32_t mask) const noexcept { return (m_uFlags & mask) == mask; }
    // Raw flag change without side effects (for the concrete widgets' style operations:
    // accepted buttons, kFlagUpWhenDraggedOff, paint order, opacity, kFlagFree).
    void setFlags(std::uint32_t mask, bool on) noexcept { m_uFlags = on ? (m_uFlags | mask) : (m_uFlags & ~mask); }

    void setVisible(bool visible);
    void setSelected(bool selected);
    void setEnabled(bool enabled);
    void setActive(bool active);
    void setCanOver(bool canOver);

    bool isVisible() const noexcept { return hasFlags(kFlagVisible); }
    bool isActive() const noexcept { return hasFlags(kFlagActive); }
    bool isEffectivelyActive() const noexcept { return m_layout.effectivelyActive; }
    // Active itself and below active ancestors: laid out and painted.
    bool isActiveInTree() const noexcept { return isActive() && isEffectivelyActive(); }
    bool isActivated() const noexcept { return m_layout.activated; }
    bool isFree() const noexcept { return hasFlags(kFlagFree); }
    bool isEnabled() const noexcept { return hasFlags(kFlagEnabled) && m_layout.parentEnabled; }
    bool isSelected() const noexcept { return hasFlags(kFlagSelected); }
    bool canOver() const noexcept { return hasFlags(kFlagCanOver); }
    // The pane's view of this widget (false without a pane).
    bool isOver() const noexcept;
    bool isDown() const noexcept; // down and not dragged off
    bool isFocus() const noexcept;
    // The focus, while the keyboard moves it: what the style sheet's "focus" state shows.
    bool isFocusShown() const noexcept;
    bool isInput() const noexcept;

    // ---- Geometry ----------------------------------------------------------------------
    const GP::Point& getPos() const noexcept { return m_pos; }
    const GP::Point& getAbsPos() const noexcept { return m_absPos; }
    const GP::Point& getSize() const noexcept { return m_size; }
    int getWidth() const noexcept { return m_size.x; }
    int getHeight() const noexcept { return m_size.y; }
    const GP::Point& getMinSize() const noexcept { return m_minSize; }
    const GP::Point& getMaxSize() const noexcept { return m_maxSize; }
    const Margin& getMargin() const noexcept { return m_margin; }
    const Margin& getOuterMargin() const noexcept { return m_outerMargin; }
    // Window coordinates; valid after an alignment pass.
    const GP::Rect& getClipRect() const noexcept { return m_clipRect; }
    GP::Rect getAbsRect() const noexcept
    {
        return {m_absPos.x, m_absPos.y, m_absPos.x + m_size.x, m_absPos.y + m_size.y};
    }
    // The absolute rectangle shrunk by the inner margin (empty when nothing is left).
    GP::Rect getAbsContentRect() const noexcept;
    int getContentWidth() const noexcept { return m_size.x - m_margin.horizontal(); }
    int getContentHeight() const noexcept { return m_size.y - m_margin.vertical(); }

    void setPos(GP::Point pos);
    // Clamped to the minimum, then to the maximum where that is at least 1 (the maximum wins).
    void setSize(GP::Point size);
    void setSize(int width, int height) { setSize(GP::Point{width, height}); }
    // Limits; a maximum coordinate below 1 means unlimited. The current size is re-applied.
    void setMinSize(GP::Point size);
    void setMaxSize(GP::Point size);
    void setMargin(const Margin& margin);
    void setOuterMargin(const Margin& margin);
    // Requests alignment of this widget through the pane and invalidates it.
    void setAlign();
    void setParentAlign();
    // The deepest active, visible, enabled widget whose clip rectangle holds the point
    // (window coordinates); later children win over earlier ones. Null when none.
    Widget* locate(GP::Point point);

    // ---- Invalidation and painting -----------------------------------------------------
    // Aspects 0 means s_uDefaultInvalidAspects. Requests a paint from the pane.
    void setInvalid(std::uint32_t aspects = 0);
    // Adds rect (widget coordinates) to the parts to repaint and requests a paint.
    void addInvalidRect(const GP::Rect& rect);
    std::uint32_t getInvalidAspects() const noexcept { return m_uInvalidAspects.load(std::memory_order_relaxed); }
    bool needsAlign() const noexcept { return m_uNeedsAlign.load(std::memory_order_relaxed) != 0; }
    // Adds what is invalid in this subtree to out (window coordinates) and resets it.
    void collectInvalidRegions(GP::Region& out);
    void resetInvalidRegions();
    void updateOpaqueChildrenRegion();
    const GP::Region& getOpaqueChildrenRegion() const noexcept { return m_opaqueChildrenRegion; }
    // Paints this subtree where it meets area (window coordinates).
    void paint(UIA::DeviceContext& canvas, const GP::Region& area);

    // ---- Timers ------------------------------------------------------------------------
    // Ticks of 40 ms; > 0 starts or restarts the countdown, 0 (or less) stops it. Without a
    // pane the request waits until the widget is next aligned in one.
    void setTimer(int ticks);
    int getPendingTimer() const noexcept { return m_nPendingTimer; }
    int getWaitTimer() const noexcept;
    int getRepeatTimer() const noexcept;

    // ---- Events ------------------------------------------------------------------------
    // Widget-level mouse event (ids in WidgetEvents.h), position relative to this widget.
    void sendMouseEvent(unsigned int id, UIA::MouseEventData* data);

    // ---- Accessibility -----------------------------------------------------------------
    // The widget's role for assistive technologies. kNone keeps it out of the accessible
    // tree (its children stand in its place); plain widgets are drawings without meaning.
    virtual UIA::eAccRole getAccessibleRole() const { return UIA::eAccRole::kNone; }
    // Role, name, description, states, rectangle and actions. The base fills the states
    // every widget has, the rectangle, and the name and description set on the widget;
    // a control without a name of its own takes the text of the label just before it.
    virtual void describeAccessible(UIA::AccessibleInfo& info) const;
    // The action of that index as the user would do it; false when there is none.
    virtual bool doAccessibleAction(int index);
    // Unchanged texts: nothing (a client only hears of real changes).
    void setAccessibleName(const GP::String& name);
    void setAccessibleDescription(const GP::String& description);
    // A live region: a change of its name or description is announced to a screen reader
    // as it happens (a status line saying the interface was unplugged).
    void setAccessibleLive(bool live) noexcept { m_bAccLive = live; }
    bool isAccessibleLive() const noexcept { return m_bAccLive; }
    // Both sides of a relation know it: a label for a control makes the control labelled
    // by it. Only what is alive and shown is reported (collectAccessibleRelations).
    void addAccessibleRelation(UIA::eAccRelation type, Widget& target);
    void collectAccessibleRelations(std::vector<UIA::AccessibleRelation>& out) const;
    // The choice this widget is a member of (set by ChoiceGroup::add); null for none.
    const std::shared_ptr<ChoiceGroup>& getChoiceGroup() const noexcept { return m_pChoiceGroup; }
    void setChoiceGroup(std::shared_ptr<ChoiceGroup> group) noexcept { m_pChoiceGroup = std::move(group); }
    const GP::String& getAccessibleName() const noexcept { return m_strAccName; }
    const GP::String& getAccessibleDescription() const noexcept { return m_strAccDescription; }
    // Visible, active and in use: only such widgets are exposed.
    bool isShownForAccessibility() const noexcept;
    // The node standing for this widget, made on first use. It outlives the widget when
    // a client holds it, and then answers as defunct.
    std::shared_ptr<WidgetAccessible> getAccessible();

    // ---- Alignment pass (run by the pane on the root) ----------------------------------
    void align(Pane* pane, const GP::Rect& parentClip, GP::Region& repaint);
    void activate(Pane* pane, bool active, bool force);

    // ---- Hooks -------------------------------------------------------------------------
    virtual void onCustomProcess() {}
    // The widget's own clip rectangle is new; its children are aligned next. Layout
    // containers place their children here.
    virtual void onAlign() {}
    virtual void onShow(bool shown) { (void)shown; }
    // Canvas origin = the widget's absolute position while this runs.
    virtual void onPaint(PaintContext& context) { (void)context; }
    virtual void onMouse(unsigned int id, UIA::MouseEventData* data)
    {
        (void)id;
        (void)data;
    }
    // Default: handed to the parent (position made relative to it).
    virtual void onWheel(UIA::MouseWheelEventData* data);
    virtual bool onKey(unsigned int id, UIA::KeyEventData* data)
    {
        (void)id;
        (void)data;
        return false;
    }
    virtual void onTimer() {}
    // Gained or lost the keyboard input role (isInput tells which).
    virtual void onInput() {}
    // Restyle: margins, limits and paint order from the style; then the children.
    virtual void onStyleSheetChanged();
    virtual void onChildrenAligned() {}
    // A layout container stretches the cross axis through these; default setSize.
    virtual void setArrangedWidth(int width);
    virtual void setArrangedHeight(int height);
    virtual bool getOpaqueRegion(GP::Region& out) const;
    virtual int getInvalidRegion(GP::Region& out, std::uint32_t aspects)
    {
        (void)out;
        (void)aspects;
        return kInvalidStandard;
    }

private:
    void prepareInsertedWidget(Widget& child, const GP::String& id, bool owned);
    // Unlinks child from m_children (first occurrence) without any other effect.
    bool unlinkChild(const Widget& child) noexcept;
    void setPaneRecursive(Pane* pane) noexcept;
    void updateClipRect(const GP::Rect& parentClip, GP::Region& repaint, bool add);
    // Adds the old rectangle (relative to the parent's absolute position) to the parent's
    // invalid region when this widget and the parent are visible.
    void invalidateOldRectInParent();
    void requestPaint() noexcept;

    friend class Pane;

    Widget* m_pParent = nullptr;
    std::vector<Widget*> m_children;
    Pane* m_pPane = nullptr;
    GP::String m_strId;
    std::string m_strStyle;
    int m_nHelpId = -1;
    GP::Point m_pos;
    GP::Point m_absPos;
    GP::Point m_size;
    GP::Point m_minSize;
    GP::Point m_maxSize;
    Margin m_margin;
    Margin m_outerMargin;
    GP::Rect m_clipRect;
    std::map<std::string, GP::String, std::less<>> m_attributes;
    int m_nPendingTimer = 0;
    std::uint32_t m_uFlags = kInitialFlags;
    // What the alignment pass keeps about the widget.
    struct tLayoutState
    {
        bool activated = false;        // attached to a pane by an alignment pass
        bool effectivelyActive = true; // the parent is active and effectively active
        bool parentEnabled = true;     // every ancestor is enabled
        bool clipRecomputing = false;  // inside an alignment pass that recomputes clips
        bool styleChanged = false;     // restyle at the next alignment
    };
    tLayoutState m_layout;
    std::atomic<std::uint32_t> m_uInvalidAspects{0};
    std::atomic<std::uint32_t> m_uNeedsAlign{0};
    GP::Region m_invalidRegion;        // widget coordinates
    GP::Region m_opaqueChildrenRegion; // window coordinates
    GP::String m_strAccName;
    GP::String m_strAccDescription;
    std::shared_ptr<WidgetAccessible> m_pAccessible;
    std::shared_ptr<ChoiceGroup> m_pChoiceGroup;
    std::vector<std::pair<UIA::eAccRelation, std::weak_ptr<WidgetAccessible>>> m_accRelations;
    bool m_bAccLive = false;

    static const UIA::Font* s_pDefaultFont;
};

// The common base of the concrete widgets: drawing and after-children work are pluggable
// function objects, so a widget's look can be swapped without subclassing.
template <class T>
class WidgetTemplate : public Widget
{
public:
    using tPaintFunction = std::function<void(const T&, PaintContext&)>;
    using tChildrenAlignedFunction = std::function<void(T&)>;

    void setPaintFunction(tPaintFunction fn) { m_paintFunction = std::move(fn); }
    void setChildrenAlignedFunction(tChildrenAlignedFunction fn) { m_childrenAlignedFunction = std::move(fn); }
    const tPaintFunction& getPaintFunction() const noexcept { return m_paintFunction; }
    const tChildrenAlignedFunction& getChildrenAlignedFunction() const noexcept { return m_childrenAlignedFunction; }

    void onPaint(PaintContext& context) override
    {
        if (m_paintFunction)
            m_paintFunction(static_cast<const T&>(*this), context);
    }
    void onChildrenAligned() override
    {
        if (m_childrenAlignedFunction)
            m_childrenAlignedFunction(static_cast<T&>(*this));
    }

protected:
    tPaintFunction m_paintFunction;
    tChildrenAlignedFunction m_childrenAlignedFunction;
};

} // namespace KV::SWL
