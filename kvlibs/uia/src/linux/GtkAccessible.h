#pragma once
// The drawn content of a window as ATK objects, the way GTK exposes children that are not
// widgets: the drawing area's accessible lists one object per exposed node, and each
// object answers for extents and focus (AtkComponent), actions (AtkAction) and its text
// (AtkText). GTK's own AT-SPI bridge carries them to assistive technologies.

#include "uia/src/Windows/Accessible.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace KV::UIA::DETAIL {

class CanvasAccess final : public AccessibleSink, public std::enable_shared_from_this<CanvasAccess>
{
public:
    // Runs a call that may reach the program's handlers inside the window's dispatch.
    using tRunner = std::function<void(const std::function<void()>&)>;

    // Makes the drawing area whose accessible shows the content of the access object.
    static GtkWidget* newCanvas(const std::shared_ptr<CanvasAccess>& access);

    explicit CanvasAccess(tRunner runner) : m_runner(std::move(runner)) {}
    ~CanvasAccess() override;
    CanvasAccess(const CanvasAccess&) = delete;
    CanvasAccess& operator=(const CanvasAccess&) = delete;

    void setContent(AccessibleContent* content) { m_pContent = content; }
    // The drawing area goes away: every object answers as defunct from now on.
    void detach();

    GtkWidget* getArea() const noexcept { return m_pArea; }
    bool isAttached() const noexcept { return m_pArea != nullptr && m_pContent != nullptr; }
    std::vector<std::shared_ptr<AccessibleNode>> getTop();
    // The object of the node, made on first use; borrowed (the access object holds it).
    AtkObject* wrap(const std::shared_ptr<AccessibleNode>& node);
    AtkObject* find(const AccessibleNode* node) const;
    void run(const std::function<void()>& call);
    // Window content coordinates to those ATK asks for.
    GP::Rect toCoordinates(const GP::Rect& rect, AtkCoordType type, const AccessibleNode& node);

    void childAdded(AccessibleNode* parent, int index, AccessibleNode& child) override;
    void childRemoved(AccessibleNode* parent, int index, AccessibleNode& child) override;
    void statesChanged(AccessibleNode& node, std::uint32_t oldStates, std::uint32_t newStates) override;
    void boundsChanged(AccessibleNode& node, const GP::Rect& rect) override;
    void textChanged(AccessibleNode& node, bool name) override;
    void announce(AccessibleNode& node, const std::string& text) override;

private:
    AtkObject* parentObject(const AccessibleNode* parent);
    // Objects whose nodes are gone become defunct and are let go.
    void sweepDefunct();

    GtkWidget* m_pArea = nullptr;
    AccessibleContent* m_pContent = nullptr;
    tRunner m_runner;
    std::unordered_map<const AccessibleNode*, AtkObject*> m_objects; // one reference each
};

} // namespace KV::UIA::DETAIL
