/*
 * Implements the widget tree. Children are raw pointers that a parent deletes unless they are
 * marked not owned, and each widget keeps its pane, its atomic request words (needs-align and
 * invalid aspects) and a region of invalid rectangles. The pane's alignment pass calls align from
 * the root down: it activates or deactivates subtrees, restyles where the style changed,
 * recomputes absolute positions and clip rectangles, and rebuilds the opaque-children regions.
 * collectInvalidRegions then gathers what must be repainted in window coordinates, and paint draws
 * the background, the children and the foreground inside each clip. Accessible descriptions and
 * relations, choice groups included, are read from the same tree and flags.
 */
#include "swl/src/Widget/Widget.h"

#include "swl/src/Accessibility/WidgetAccessible.h"
#include "swl/src/Widget/ChoiceGroup.h"

#include "swl/src/Pane/Pane.h"
#include "swl/src/Style/StyleSheet.h"
#include "uia/src/Drawing/DeviceContext.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace KV::SWL {

// All bits are set, so an invalidation that names no aspects marks every aspect.
std::uint32_t Widget::s_uDefaultInvalidAspects = 0xFFFFFFFFu;
const UIA::Font* Widget::s_pDefaultFont = nullptr;

namespace {

// OR by a compare-and-exchange loop, as the request words are shared with alignment passes.
void atomicOr(std::atomic<std::uint32_t>& word, std::uint32_t bits) noexcept
{
    std::uint32_t old = word.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads old with the current value, so the loop retries
    // with fresh bits until one store succeeds; a spurious failure just loops again.
    while (!word.compare_exchange_weak(old, old | bits, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

GP::Rect shrunk(const GP::Rect& r, const Margin& m) noexcept
{
    const GP::Rect s{r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
    // A margin larger than the rectangle gives an empty Rect instead of an inverted one. Example:
    // width 10 with left + right = 12 leaves left past right, so an empty Rect comes back.
    return s.isEmpty() ? GP::Rect{} : s;
}

} // namespace

Widget::Widget() = default;

Widget::~Widget()
{
    // First of all: a client holding this widget's node must find it defunct from now on.
    if (m_pAccessible != nullptr)
        m_pAccessible->widgetGone();
    if (m_pParent != nullptr) {
        Widget* parent = m_pParent;
        // The old rectangle is invalidated while the parent still holds this widget; the parent
        // then realigns because its children changed.
        invalidateOldRectInParent();
        parent->unlinkChild(*this);
        m_pParent = nullptr;
        parent->setAlign();
    }
    // The list is swapped out and each child's parent pointer cleared before delete, so a dying
    // child's destructor skips its own parent branch and never unlinks itself from the vector
    // being walked.
    std::vector<Widget*> children;
    children.swap(m_children);
    for (Widget* child : children) {
        child->m_pParent = nullptr;
        if (child->hasFlags(kFlagNotOwned))
            child->detachFromPane(); // lives on, but no longer in this tree
        else
            delete child;
    }
    if (m_pPane != nullptr)
        m_pPane->onWidgetDestroyed(*this);
    // A widget made later at the same address must not inherit this one's candidates.
    StyleSheet::eraseFromAllCaches(this);
}

// ---- Accessibility ---------------------------------------------------------------------

void Widget::describeAccessible(UIA::AccessibleInfo& info) const
{
    info.role = getAccessibleRole();
    info.name = m_strAccName.toUTF8();
    info.description = m_strAccDescription.toUTF8();
    std::uint32_t states = 0;
    if (isEnabled())
        states |= UIA::kAccEnabled;
    if (isVisible())
        states |= UIA::kAccVisible;
    if (isShownForAccessibility() && !m_clipRect.isEmpty())
        states |= UIA::kAccShowing;
    if (hasFlags(kFlagCanFocus))
        states |= UIA::kAccFocusable;
    if (isFocus())
        states |= UIA::kAccFocused;
    if (isDown())
        states |= UIA::kAccPressed;
    info.states = states;
    info.rect = getAbsRect();
    info.live = m_bAccLive;
    // Only these control roles borrow a name from a label; a control that already has a name, or
    // any other role, stops here.
    const bool control = info.role == UIA::eAccRole::kPushButton || info.role == UIA::eAccRole::kToggleButton ||
                         info.role == UIA::eAccRole::kRadioButton || info.role == UIA::eAccRole::kSlider;
    if (!info.name.empty() || !control)
        return;
    // A label said to name this control does so wherever it is.
    for (const auto& [type, target] : m_accRelations) {
        const std::shared_ptr<WidgetAccessible> label = target.lock();
        if (type != UIA::eAccRelation::kLabelledBy || label == nullptr || label->getWidget() == nullptr)
            continue;
        UIA::AccessibleInfo named;
        label->getWidget()->describeAccessible(named);
        // A labelling widget with no name of its own is passed over, and the next labelled-by
        // relation is tried.
        if (!named.name.empty()) {
            info.name = std::move(named.name);
            return;
        }
    }
    if (m_pParent == nullptr)
        return;
    // A control drawn without text is named by the label beside it, the way a sighted
    // user reads the pair: the one before it, else the one after it (a check box and
    // its caption).
    const auto& siblings = m_pParent->getChildren();
    const auto self = std::find(siblings.begin(), siblings.end(), this);
    const auto labelText = [](const Widget* sibling, std::string& out) {
        if (sibling->getAccessibleRole() != UIA::eAccRole::kLabel)
            return false;
        UIA::AccessibleInfo label;
        sibling->describeAccessible(label);
        out = std::move(label.name);
        return true;
    };
    // Walks back over hidden siblings to the nearest shown one; that sibling names the control
    // only if it is a label, and either way the backward search ends there.
    for (auto it = self; it != siblings.begin();) {
        const Widget* sibling = *--it;
        if (!sibling->isShownForAccessibility())
            continue;
        if (labelText(sibling, info.name))
            return;
        break;
    }
    // The same test for the first shown sibling after this one; labelText leaves info.name
    // untouched when that sibling is not a label.
    for (auto it = self + (self != siblings.end() ? 1 : 0); it != siblings.end(); ++it) {
        if (!(*it)->isShownForAccessibility())
            continue;
        labelText(*it, info.name);
        break;
    }
}

bool Widget::doAccessibleAction(int index)
{
    (void)index;
    // The base widget has no actions, so every index fails.
    return false;
}

void Widget::setAccessibleName(const GP::String& name)
{
    if (name == m_strAccName)
        return;
    m_strAccName = name;
    // Clients hear of it through the next update, which only runs when something changed.
    setInvalid();
}

void Widget::setAccessibleDescription(const GP::String& description)
{
    if (description == m_strAccDescription)
        return;
    m_strAccDescription = description;
    setInvalid();
}

void Widget::addAccessibleRelation(UIA::eAccRelation type, Widget& target)
{
    // The target is kept through a weak pointer to its accessible node, so the relation lapses
    // once the target is destroyed.
    m_accRelations.emplace_back(type, target.getAccessible());
    setInvalid();
}

void Widget::collectAccessibleRelations(std::vector<UIA::AccessibleRelation>& out) const
{
    const auto append = [&out](UIA::eAccRelation type, Widget* w) {
        // Hidden or inactive targets are left out, so a relation to a hidden label is not
        // reported.
        if (w == nullptr || !w->isShownForAccessibility())
            return;
        // Relations are grouped by type: the first target of a type creates the entry, and later
        // targets join that entry's list.
        auto it =
            std::find_if(out.begin(), out.end(), [type](const UIA::AccessibleRelation& r) { return r.type == type; });
        if (it == out.end()) {
            out.push_back({type, {}});
            it = out.end() - 1;
        }
        it->targets.push_back(w->getAccessible());
    };
    if (m_pChoiceGroup != nullptr) {
        // Every member, this one included, as GTK's own radio groups tell it.
        for (Widget* member : m_pChoiceGroup->getMembers())
            append(UIA::eAccRelation::kMemberOf, member);
    }
    for (const auto& [type, target] : m_accRelations) {
        const std::shared_ptr<WidgetAccessible> node = target.lock();
        append(type, node != nullptr ? node->getWidget() : nullptr);
    }
}

bool Widget::isShownForAccessibility() const noexcept
{
    return isVisible() && isActiveInTree();
}

std::shared_ptr<WidgetAccessible> Widget::getAccessible()
{
    // Created on first use and kept for the widget's life; clients may hold it longer, which is
    // why the destructor marks it gone.
    if (m_pAccessible == nullptr)
        m_pAccessible = std::make_shared<WidgetAccessible>(*this);
    return m_pAccessible;
}

// ---- Tree ------------------------------------------------------------------------------

int Widget::insert(Widget& child, const GP::String& id, bool owned)
{
    // Inserting an ancestor (or the widget itself) would close a loop: every walk up or
    // down the tree, and the destructor, would never end.
    if (child.isAncestorOf(*this))
        return -1;
    // Appended last, so the new child paints over its earlier siblings and is hit-tested before
    // them; the returned index is its position.
    m_children.push_back(&child);
    prepareInsertedWidget(child, id, owned);
    return static_cast<int>(m_children.size()) - 1;
}

void Widget::prepareInsertedWidget(Widget& child, const GP::String& id, bool owned)
{
    child.m_strId = id;
    // Re-inserting a child of this same widget moves it: find stops at the first entry, so
    // unlinkChild removes the earlier one and leaves the entry just appended.
    if (child.m_pParent != nullptr) {
        Widget* old = child.m_pParent;
        child.invalidateOldRectInParent();
        old->unlinkChild(child);
        child.m_pParent = nullptr;
        old->setAlign();
    }
    // A widget coming from another pane (or a detached one that still remembers a pane)
    // must not stay in that pane's hover, press, focus and timer bookkeeping.
    if (child.m_pPane != nullptr && child.m_pPane != m_pPane)
        child.detachFromPane();
    child.m_pParent = this;
    // Child-combinator answers of the whole moved subtree depend on its new ancestry.
    child.removeFromCache();
    StyleSheet::eraseFromAllCaches(this);
    child.setPaneRecursive(m_pPane);
    child.m_layout.styleChanged = true;
    // Full invalidation plus a needs-align bit make the next alignment place and paint the child;
    // the pane is asked for that pass only when this widget has one.
    child.setInvalid(s_uDefaultInvalidAspects);
    atomicOr(child.m_uNeedsAlign, 1);
    if (m_pPane != nullptr)
        m_pPane->setAlign();
    setAlign();
    // Not owned means the destructor detaches the child instead of deleting it.
    child.setFlags(kFlagNotOwned, !owned);
}

bool Widget::remove(Widget& child)
{
    // Only a direct child can be removed; it is not deleted and is left with no parent and no
    // pane.
    if (child.m_pParent != this)
        return false;
    child.invalidateOldRectInParent();
    unlinkChild(child);
    child.m_pParent = nullptr;
    child.detachFromPane();
    setAlign();
    return true;
}

bool Widget::unlinkChild(const Widget& child) noexcept
{
    const auto it = std::find(m_children.begin(), m_children.end(), &child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    return true;
}

int Widget::indexOfChild(const Widget& child) const noexcept
{
    const auto it = std::find(m_children.begin(), m_children.end(), &child);
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin());
}

bool Widget::isAncestorOf(const Widget& other) const noexcept
{
    for (const Widget* w = &other; w != nullptr; w = w->m_pParent) {
        if (w == this)
            return true;
    }
    return false;
}

void Widget::detachFromPane() noexcept
{
    // Every descendant is visited here, so each erases only its own cache entries.
    for (Widget* child : m_children)
        child->detachFromPane();
    StyleSheet::eraseFromAllCaches(this);
    if (m_pPane != nullptr) {
        m_pPane->onWidgetRemoved(*this);
        m_pPane = nullptr;
    }
    // Attached again later, it is activated and restyled by the next alignment.
    m_layout.activated = false;
    m_layout.styleChanged = true;
}

void Widget::setPaneRecursive(Pane* pane) noexcept
{
    m_pPane = pane;
    for (Widget* child : m_children)
        child->setPaneRecursive(pane);
}

// ---- Identity and style ----------------------------------------------------------------

void Widget::styleDefault(const char* styleName)
{
    if (styleName != nullptr) {
        m_strStyle = styleName;
        removeFromCache();
    }
    // The default minimum is 18 x 18, and setSize then grows the current size to at least that.
    setMinSize({18, 18});
    setSize(m_minSize);
    m_layout.styleChanged = true;
    setInvalid(s_uDefaultInvalidAspects);
    if (m_pPane != nullptr)
        m_pPane->setAlign();
    StyleSheet::eraseFromAllCaches(this);
}

void Widget::setAttribute(std::string_view name, const GP::String& value)
{
    const auto it = m_attributes.find(name);
    if (it != m_attributes.end()) {
        // Setting an equal value changes nothing and triggers no restyle.
        if (it->second == value)
            return;
        it->second = value;
    } else {
        m_attributes.emplace(std::string(name), value);
    }
    m_layout.styleChanged = true;
    setInvalid(s_uDefaultInvalidAspects);
    if (m_pPane != nullptr)
        m_pPane->setAlign();
}

const GP::String* Widget::getAttribute(std::string_view name) const
{
    const auto it = m_attributes.find(name);
    return it == m_attributes.end() ? nullptr : &it->second;
}

const UIA::Font* Widget::getFontProperty() const
{
    return getStyleProperty<const UIA::Font*>("font", s_pDefaultFont);
}

namespace {

// The four side names of a margin property ("margin-left", ...), made once per base name and
// kept: the style lookup's memo is keyed by the name's address, so a name built afresh at
// every restyle would miss it (and allocate) every time. Restyling runs on the main thread.
const std::array<std::string, 4>& marginSideNames(std::string_view base)
{
    static std::map<std::string, std::array<std::string, 4>, std::less<>> s_names;
    auto it = s_names.find(base);
    if (it == s_names.end()) {
        const std::string b(base);
        it = s_names.emplace(b, std::array<std::string, 4>{b + "-left", b + "-top", b + "-right", b + "-bottom"}).first;
    }
    return it->second;
}

} // namespace

void Widget::adjustMarginToStyle(Margin& margin, const char* baseName) const
{
    const char* base = baseName != nullptr ? baseName : "";
    bool found = false;
    // Margins from a sheet are held to 0..kMaxSize: negative or huge ones would turn
    // content rectangles inside out and overflow the layout sums.
    const int all = PropertyValues::clampSize(getStyleProperty<int>(base, 0, &found));
    if (found)
        margin = {all, all, all, all};
    const std::array<std::string, 4>& names = marginSideNames(base);
    // Member pointers let one loop read and write each side; parts[i] pairs with names[i] in left,
    // top, right, bottom order.
    int Margin::*const parts[] = {&Margin::left, &Margin::top, &Margin::right, &Margin::bottom};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The current side is passed as the default, so a missing side property keeps the value
        // from the whole-margin step or from before.
        const int v = getStyleProperty<int>(names[i].c_str(), margin.*(parts[i]), &found);
        if (found)
            margin.*(parts[i]) = PropertyValues::clampSize(v);
    }
}

void Widget::setStyleSheetChanged()
{
    m_layout.styleChanged = true;
    setInvalid(s_uDefaultInvalidAspects);
    if (m_pPane != nullptr)
        m_pPane->setAlign();
}

const StyleSheet* Widget::getStyleSheet() const noexcept
{
    // Only widgets attached to a pane see the default sheet; a detached widget gets no style
    // rules.
    return m_pPane != nullptr ? StyleSheet::getDefault() : nullptr;
}

void Widget::collectPropertyRules(const char* name, std::vector<const StyleRuleEntry*>& collection) const
{
    if (const StyleSheet* sheet = getStyleSheet())
        sheet->collectPropertyRules(*this, name, collection);
}

void Widget::removeFromCache() const
{
    // The candidate lists hold facts about ancestry, so the whole subtree goes.
    StyleSheet::eraseFromAllCaches(this);
    for (const Widget* child : m_children)
        child->removeFromCache();
}

void Widget::onStyleSheetChanged()
{
    adjustMarginToStyle(m_margin, "margin");
    adjustMarginToStyle(m_outerMargin, "outer-margin");

    // Sizes from a sheet are held to 0..kMaxSize (a maximum of 0 still means none).
    const auto size = [this](const char* name, int current, bool* found = nullptr) {
        bool ok = false;
        const int v = getStyleProperty<int>(name, current, &ok);
        if (found != nullptr)
            *found = ok;
        return ok ? PropertyValues::clampSize(v) : current;
    };
    GP::Point minSize{size("min-width", m_minSize.x), size("min-height", m_minSize.y)};
    GP::Point maxSize{size("max-width", m_maxSize.x), size("max-height", m_maxSize.y)};
    bool found = false;
    const int width = size("width", 0, &found);
    // A fixed width pins both limits: width 40 sets minSize.x = maxSize.x = 40, whatever min-width
    // and max-width said.
    if (found)
        minSize.x = maxSize.x = width;
    const int height = size("height", 0, &found);
    if (found)
        minSize.y = maxSize.y = height;
    m_minSize = minSize;
    m_maxSize = maxSize;

    // draw_foreground picks whether the hook paints after the children (true) or before them
    // (false); when it is absent, both flags stay as they were.
    const bool foreground = getStyleProperty<bool>("draw_foreground", false, &found);
    if (found) {
        setFlags(kFlagPaintForeground, foreground);
        setFlags(kFlagPaintBackground, !foreground);
    }

    // Re-applies the new limits to the current size.
    setSize(m_size);
    atomicOr(m_uNeedsAlign, 1);
    // The whole subtree restyles in this call, whatever the children's own styleChanged flags say.
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->onStyleSheetChanged();
    if (m_pPane != nullptr)
        m_pPane->onStyleSheetChanged(*this);
    // Cleared only after the children and the pane have been told.
    m_layout.styleChanged = false;
}

// ---- State -----------------------------------------------------------------------------

void Widget::setVisible(bool visible)
{
    if (isVisible() == visible)
        return;
    setFlags(kFlagVisible, visible);
    setInvalid(s_uDefaultInvalidAspects);
}

void Widget::setSelected(bool selected)
{
    if (isSelected() == selected)
        return;
    setFlags(kFlagSelected, selected);
    setInvalid(s_uDefaultInvalidAspects);
}

void Widget::setEnabled(bool enabled)
{
    // Enabled state is read by locate and by the children's parentEnabled, which align recomputes,
    // so a realign is requested and not only a repaint.
    if (hasFlags(kFlagEnabled) == enabled)
        return;
    setFlags(kFlagEnabled, enabled);
    setAlign();
}

void Widget::setActive(bool active)
{
    const bool wasActive = isActive();
    const bool wasEffectivelyActive = m_layout.effectivelyActive;
    setFlags(kFlagActive, active);
    // The inherited state is taken from the parent, and the parent is realigned when either this
    // widget's own flag or that inherited state changed.
    if (m_pParent != nullptr)
        m_layout.effectivelyActive = m_pParent->isActiveInTree();
    if (wasActive != isActive() || wasEffectivelyActive != m_layout.effectivelyActive)
        setParentAlign();
}

void Widget::setCanOver(bool can)
{
    setFlags(kFlagCanOver, can);
    // Losing the ability to be hovered while hovered clears the pane's hover widget at once.
    if (!can && m_pPane != nullptr && m_pPane->getOver() == this)
        m_pPane->setOver(nullptr);
}

bool Widget::isOver() const noexcept
{
    return m_pPane != nullptr && m_pPane->getOver() == this;
}

bool Widget::isDown() const noexcept
{
    // A press that has moved outside the widget is not shown as down.
    return m_pPane != nullptr && m_pPane->getDown() == this && m_pPane->getPressedOutside() != this;
}

bool Widget::isFocus() const noexcept
{
    return m_pPane != nullptr && m_pPane->getFocus() == this;
}

bool Widget::isFocusShown() const noexcept
{
    // isFocus is checked first, so m_pPane is not null when it is dereferenced.
    return isFocus() && m_pPane->isFocusShown();
}

bool Widget::isInput() const noexcept
{
    return m_pPane != nullptr && m_pPane->getInput() == this;
}

// ---- Geometry --------------------------------------------------------------------------

GP::Rect Widget::getAbsContentRect() const noexcept
{
    return shrunk(getAbsRect(), m_margin);
}

void Widget::invalidateOldRectInParent()
{
    // Only what was on screen needs repainting: the old clip rectangle, not the whole
    // (possibly scrolled-away) old rectangle.
    if (m_pParent == nullptr || !isVisible() || !m_pParent->isVisible() || m_clipRect.isEmpty())
        return;
    // m_clipRect is in window coordinates; subtracting the parent's absolute position gives
    // parent-relative coordinates, which collectInvalidRegions shifts back by that position.
    m_pParent->addInvalidRect(m_clipRect.translated(-m_pParent->m_absPos.x, -m_pParent->m_absPos.y));
}

void Widget::setPos(GP::Point pos)
{
    if (pos == m_pos)
        return;
    invalidateOldRectInParent();
    m_pos = pos;
    setAlign();
}

void Widget::setSize(GP::Point size)
{
    // The minimum is applied first and the maximum last, and only when it is at least 1 (0 means
    // none). Example: min 18, max 30: a request of 50 gives 30, a request of 10 gives 18.
    size.x = std::max(size.x, m_minSize.x);
    size.y = std::max(size.y, m_minSize.y);
    if (m_maxSize.x >= 1)
        size.x = std::min(size.x, m_maxSize.x);
    if (m_maxSize.y >= 1)
        size.y = std::min(size.y, m_maxSize.y);
    if (size == m_size)
        return;
    // When isFree() is false, the old rectangle is not invalidated here and the parent realigns as
    // well; otherwise the old on-screen rectangle is invalidated and only this widget realigns.
    if (!isFree()) {
        m_size = size;
        setParentAlign();
        return;
    }
    invalidateOldRectInParent();
    m_size = size;
    setAlign();
}

void Widget::setMinSize(GP::Point size)
{
    if (size == m_minSize)
        return;
    m_minSize = size;
    setSize(m_size);
}

void Widget::setMaxSize(GP::Point size)
{
    if (size == m_maxSize)
        return;
    m_maxSize = size;
    setSize(m_size);
}

void Widget::setMargin(const Margin& margin)
{
    if (margin == m_margin)
        return;
    m_margin = margin;
    setAlign();
}

void Widget::setOuterMargin(const Margin& margin)
{
    if (margin == m_outerMargin)
        return;
    m_outerMargin = margin;
    setParentAlign();
}

void Widget::setArrangedWidth(int width)
{
    setSize({width, m_size.y});
}

void Widget::setArrangedHeight(int height)
{
    setSize({m_size.x, height});
}

void Widget::setAlign()
{
    if (m_pPane != nullptr)
        m_pPane->setAlign();
    // The bit is set with atomicOr because alignment passes read and clear it by exchange.
    atomicOr(m_uNeedsAlign, 1);
    setInvalid(s_uDefaultInvalidAspects);
}

void Widget::setParentAlign()
{
    if (m_pParent != nullptr)
        m_pParent->setAlign();
    setAlign();
}

Widget* Widget::locate(GP::Point point)
{
    // Hidden, inactive, disabled or clipped-away widgets never take hits, and neither does
    // anything beneath them.
    if (m_clipRect.isEmpty() || !m_clipRect.contains(point) || !hasFlags(kFlagActive | kFlagVisible) || !isEnabled())
        return nullptr;
    // Children are tried from last to first, so the ones painted on top come first and the deepest
    // hit wins; a point on no child returns this widget.
    for (std::size_t i = m_children.size(); i-- > 0;) {
        if (Widget* hit = m_children[i]->locate(point))
            return hit;
    }
    return this;
}

void Widget::updateClipRect(const GP::Rect& parentClip, GP::Region& repaint, bool add)
{
    // The absolute position is the parent's absolute position plus its inner margin plus this
    // widget's offset. Example: parent at (100, 50), margin left 4 and top 2, pos (10, 10) gives
    // (114, 62).
    if (m_pParent != nullptr)
        m_absPos = {m_pParent->m_absPos.x + m_pParent->m_margin.left + m_pos.x,
                    m_pParent->m_absPos.y + m_pParent->m_margin.top + m_pos.y};
    else
        m_absPos = {0, 0};
    const GP::Rect own = getAbsRect();
    const GP::Rect clip = (parentClip.isEmpty() || own.isEmpty()) ? GP::Rect{} : parentClip.intersected(own);
    if (clip == m_clipRect)
        return;
    // With add, both the new and the old clip are marked for repaint, covering the place the
    // widget now occupies and the place it left.
    if (add) {
        if (!clip.isEmpty())
            repaint.addFast(clip);
        if (!m_clipRect.isEmpty())
            repaint.addFast(m_clipRect);
    }
    m_clipRect = clip;
}

// ---- Invalidation and painting ---------------------------------------------------------

void Widget::requestPaint() noexcept
{
    if (m_pPane != nullptr)
        m_pPane->setPaint();
}

void Widget::setInvalid(std::uint32_t aspects)
{
    // 0 stands for the default aspects.
    if (aspects == 0)
        aspects = s_uDefaultInvalidAspects;
    requestPaint();
    atomicOr(m_uInvalidAspects, aspects);
}

void Widget::addInvalidRect(const GP::Rect& rect)
{
    if (rect.isEmpty())
        return;
    m_invalidRegion.addFast(rect);
    requestPaint();
}

void Widget::collectInvalidRegions(GP::Region& out)
{
    // Taking and clearing the aspects in one exchange keeps any request made during collection for
    // the next round.
    const std::uint32_t aspects = m_uInvalidAspects.exchange(0, std::memory_order_acq_rel);
    GP::Region filled;
    const int how = getInvalidRegion(filled, aspects);
    bool whole = false;
    // Standard handling repaints the whole rectangle when any aspect was pending; otherwise it
    // repaints only the rectangles added by addInvalidRect.
    if (how == kInvalidWhole || (how == kInvalidStandard && aspects != 0)) {
        const GP::Rect r = getAbsRect();
        if (!r.isEmpty())
            out.addFast(r);
        whole = true;
    } else if (how == kInvalidFilled) {
        // The filled region comes back relative to the widget and is moved to window coordinates
        // here.
        filled.moveBy(m_absPos.x, m_absPos.y);
        GP::Region::add(out, out, filled);
    } else if (how == kInvalidStandard && !m_invalidRegion.isEmpty()) {
        m_invalidRegion.moveBy(m_absPos.x, m_absPos.y);
        GP::Region::add(out, out, m_invalidRegion);
    }
    m_invalidRegion.clear();
    for (Widget* child : m_children) {
        // Once the whole rectangle is queued, descendants add nothing; their pending requests are
        // dropped so they do not repaint again next round, but only for active or still-activated
        // children.
        if (!whole)
            child->collectInvalidRegions(out);
        else if (child->isActive() || child->m_layout.activated)
            child->resetInvalidRegions();
    }
}

void Widget::resetInvalidRegions()
{
    m_uInvalidAspects.store(0, std::memory_order_release);
    m_invalidRegion.clear();
    for (Widget* child : m_children)
        child->resetInvalidRegions();
}

bool Widget::getOpaqueRegion(GP::Region& out) const
{
    if (m_clipRect.isEmpty())
        return false;
    // Fully opaque gives the whole visible part, opaque inside the margin gives the visible part
    // less the margin, and otherwise the union of the children's opaque parts from the last
    // alignment is used.
    if (hasFlags(kFlagOpaque)) {
        out = GP::Region(m_clipRect);
        return true;
    }
    if (hasFlags(kFlagOpaqueInsideMargin)) {
        out = GP::Region(shrunk(m_clipRect, m_margin));
        return true;
    }
    if (m_opaqueChildrenRegion.isEmpty())
        return false;
    m_opaqueChildrenRegion.copyTo(out);
    return true;
}

void Widget::updateOpaqueChildrenRegion()
{
    if (m_children.empty()) {
        m_opaqueChildrenRegion.clear();
        return;
    }
    GP::Region all;
    GP::Region one;
    // Each child reports into a cleared region, and the union is built from every child that
    // reports an opaque part.
    for (const Widget* child : m_children) {
        one.clear();
        if (child->getOpaqueRegion(one))
            GP::Region::add(all, all, one);
    }
    m_opaqueChildrenRegion.expropriate(all);
}

void Widget::paint(UIA::DeviceContext& canvas, const GP::Region& area)
{
    if (m_clipRect.isEmpty() || !hasFlags(kFlagActive | kFlagVisible))
        return;
    PaintContext context(canvas, area, m_clipRect);
    const auto paintSelf = [&] {
        // The canvas clip keeps even a painter that bypasses the context's primitives
        // inside the widget and the area being repainted.
        canvas.resetClipRect();
        canvas.resetOrigin();
        canvas.setClipRect(area.getBoundingRect().intersected(m_clipRect));
        canvas.setOrigin(m_absPos);
        onPaint(context);
        // Clip and origin are reset after the hook, so the next widget's paint starts with neither
        // set.
        canvas.resetClipRect();
        canvas.resetOrigin();
    };
    // The background pass runs before the children and the foreground pass after them; with both
    // flags set, the hook runs twice.
    if (hasFlags(kFlagPaintBackground))
        paintSelf();
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        Widget* child = m_children[i];
        // Children whose clip lies wholly outside the area are skipped, along with their subtrees.
        if (area.testRect(child->m_clipRect) != GP::Region::kOutside)
            child->paint(canvas, area);
    }
    if (hasFlags(kFlagPaintForeground))
        paintSelf();
}

// ---- Timers ----------------------------------------------------------------------------

void Widget::setTimer(int ticks)
{
    ticks = std::max(ticks, 0);
    // Without a pane the request is remembered and started by align once the widget is attached; a
    // call made with a pane clears any remembered request.
    if (m_pPane == nullptr) {
        m_nPendingTimer = ticks;
        return;
    }
    m_nPendingTimer = 0;
    if (ticks > 0)
        m_pPane->setTimer(*this, ticks);
    else
        m_pPane->eraseTimer(*this);
}

int Widget::getWaitTimer() const noexcept
{
    return m_pPane != nullptr ? m_pPane->getWaitTimer() : 0;
}

int Widget::getRepeatTimer() const noexcept
{
    return m_pPane != nullptr ? m_pPane->getRepeatTimer() : 0;
}

// ---- Events ----------------------------------------------------------------------------

void Widget::sendMouseEvent(unsigned int id, UIA::MouseEventData* data)
{
    onMouse(id, data);
}

void Widget::onWheel(UIA::MouseWheelEventData* data)
{
    if (m_pParent == nullptr || data == nullptr)
        return;
    // Moves the event's coordinates from this widget's frame to the parent's before passing it up,
    // so each ancestor gets positions relative to itself.
    data->x += m_absPos.x - m_pParent->m_absPos.x;
    data->y += m_absPos.y - m_pParent->m_absPos.y;
    m_pParent->onWheel(data);
}

// ---- Alignment -------------------------------------------------------------------------

void Widget::activate(Pane* pane, bool active, bool force)
{
    // A change of pane forces a restyle and drops the subtree's cached style answers.
    if (m_pPane != pane) {
        m_pPane = pane;
        m_layout.styleChanged = true;
        removeFromCache();
    }
    // With force, the inherited state is set directly by the activating parent; otherwise it is
    // read from the parent, and only when activating.
    if (force)
        m_layout.effectivelyActive = active;
    else if (active)
        m_layout.effectivelyActive = m_pParent == nullptr || m_pParent->isActiveInTree();
    if (active != m_layout.activated) {
        if (active) {
            m_layout.activated = true;
        } else {
            Widget* focus = pane != nullptr ? pane->getFocus() : nullptr;
            // Deactivating a subtree that holds the focus clears the pane's input and focus, so no
            // inactive widget keeps the keyboard.
            if (focus != nullptr && isAncestorOf(*focus)) {
                pane->setInput(nullptr);
                pane->killFocus();
            }
            m_layout.activated = false;
        }
        onShow(active);
        onCustomProcess();
    }
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        Widget* child = m_children[i];
        // Deactivation reaches every descendant, while activation reaches only children whose own
        // active flag is set.
        if (!active)
            child->activate(pane, false, true);
        else if (child->hasFlags(kFlagActive))
            child->activate(pane, true, true);
    }
}

void Widget::align(Pane* pane, const GP::Rect& parentClip, GP::Region& repaint)
{
    // An inactive widget deactivates itself and its subtree once, then only rebuilds its
    // opaque-children region; its children are not aligned.
    if (!hasFlags(kFlagActive)) {
        if (m_layout.activated || m_pPane != pane)
            activate(pane, false, false);
        updateOpaqueChildrenRegion();
        return;
    }
    if (!m_layout.activated)
        activate(pane, true, false);
    m_layout.parentEnabled = m_pParent == nullptr || m_pParent->isEnabled();
    if (m_layout.styleChanged)
        onStyleSheetChanged();

    // Clips are recomputed when this widget asked for alignment or its parent is recomputing in
    // this pass, so a moved parent carries its whole subtree; only widgets that asked add their
    // rectangles to the repaint.
    const bool needsAlign = m_uNeedsAlign.exchange(0, std::memory_order_acq_rel) != 0;
    if (needsAlign || (m_pParent != nullptr && m_pParent->m_layout.clipRecomputing)) {
        updateClipRect(parentClip, repaint, needsAlign);
        m_layout.clipRecomputing = true;
    }
    // A timer requested while detached starts here, now that the pane is known.
    if (m_nPendingTimer > 0 && m_pPane != nullptr) {
        const int ticks = m_nPendingTimer;
        m_nPendingTimer = 0;
        m_pPane->setTimer(*this, ticks);
    }
    if (needsAlign)
        onAlign();

    const GP::Rect inner = getAbsContentRect();
    // Children are clipped to this widget's content rectangle, inside its margin and within its
    // own clip.
    const GP::Rect childClip = (m_clipRect.isEmpty() || inner.isEmpty()) ? GP::Rect{} : m_clipRect.intersected(inner);
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->align(pane, childClip, repaint);
    if (needsAlign)
        onChildrenAligned();
    // Cleared after the children ran, so only descendants aligned in this call saw it set.
    m_layout.clipRecomputing = false;
    // Rebuilt after the children, so their clip rectangles are current.
    updateOpaqueChildrenRegion();
}

} // namespace KV::SWL
