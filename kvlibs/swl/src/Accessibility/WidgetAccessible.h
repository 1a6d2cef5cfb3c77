#pragma once
// A widget as an assistive technology sees it, and the keeping of the exposed tree in
// step with the widget tree: the pane compares what it exposed last with what it exposes
// now after each update that changed something, and tells the platform's sink what moved.
//
// The node holds a plain pointer to its widget that the widget clears in its destructor;
// clients may keep nodes as long as they like, and a node whose widget is gone answers
// as defunct without ever touching the freed widget.

#include "uia/src/Windows/Accessible.h"

#include <memory>
#include <vector>

namespace KV::SWL {

class Pane;
class Widget;

class WidgetAccessible final : public UIA::AccessibleNode
{
public:
    explicit WidgetAccessible(Widget& widget) noexcept : m_pWidget(&widget) {}

    Widget* getWidget() const noexcept { return m_pWidget; }
    void widgetGone() noexcept { m_pWidget = nullptr; }

    bool isDefunct() const override { return m_pWidget == nullptr; }
    UIA::AccessibleInfo describe() const override;
    std::vector<std::shared_ptr<UIA::AccessibleNode>> getChildren() const override;
    std::shared_ptr<UIA::AccessibleNode> getParentNode() const override;
    bool doAction(int index) override;
    bool grabFocus() override;
    std::vector<UIA::AccessibleRelation> getRelations() const override;

private:
    friend class AccessibleTracker;

    Widget* m_pWidget;
    // What the tracker reported last.
    bool m_bTracked = false;
    UIA::AccessibleInfo m_last;
    std::vector<std::shared_ptr<WidgetAccessible>> m_lastChildren;
};

// The exposed widgets under (and including) widget, in tree order: exposed widgets stand
// for themselves, the others for their exposed descendants.
void collectExposedWidgets(Widget& widget, std::vector<std::shared_ptr<WidgetAccessible>>& out);

// Keeps the exposed tree of one pane in step for one sink.
class AccessibleTracker
{
public:
    // The first run only records: the client has just read everything itself.
    void sync(Pane& pane, UIA::AccessibleSink& sink);
    // Records the tree as it is now, telling nobody: the moment a client starts reading,
    // so that every change after it is reported.
    void record(Pane& pane);
    void reset()
    {
        m_top.clear();
        m_bStarted = false;
    }

private:
    void syncChildren(UIA::AccessibleNode* parent, std::vector<std::shared_ptr<WidgetAccessible>>& last,
                      std::vector<std::shared_ptr<WidgetAccessible>>& now, UIA::AccessibleSink* sink, bool report);
    void syncNode(WidgetAccessible& node, UIA::AccessibleSink* sink, bool report);

    std::vector<std::shared_ptr<WidgetAccessible>> m_top;
    bool m_bStarted = false;
};

} // namespace KV::SWL
