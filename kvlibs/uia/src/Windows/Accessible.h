#pragma once
// What a window's drawn content tells assistive technologies (screen readers, GUI test
// tools): a tree of nodes, each with a role, a name, a description, states, a rectangle
// and actions. The content (a widget tree) makes the nodes; the platform wraps them in its
// accessibility objects. A node may outlive what it stands for: a client can hold it as
// long as it likes, so a node whose source is gone answers as defunct and does nothing.

#include "gp/src/Common/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KV::UIA {

enum class eAccRole : int
{
    kNone = 0, // not exposed: its exposed descendants take its place
    kPanel,
    kFiller,
    kPushButton,
    kToggleButton,
    kRadioButton,
    kLabel,
    kSlider,
};

enum : std::uint32_t
{
    kAccEnabled = 0x1, // enabled and sensitive
    kAccFocusable = 0x2,
    kAccFocused = 0x4,
    kAccCheckable = 0x8,
    kAccChecked = 0x10,
    kAccPressed = 0x20,
    kAccVisible = 0x40,
    kAccShowing = 0x80,
    kAccSelected = 0x100, // the chosen one of a set (the page button whose page is shown)
};

// How a node stands to others.
enum class eAccRelation : int
{
    kLabelFor,   // this label names the targets (clicking it acts on them)
    kLabelledBy, // the targets are labels naming this node
    kMemberOf,   // the targets (this node among them) are one choice: a radio group
};

class AccessibleNode;

struct AccessibleRelation
{
    eAccRelation type = eAccRelation::kMemberOf;
    std::vector<std::shared_ptr<AccessibleNode>> targets;
};

struct AccessibleInfo
{
    eAccRole role = eAccRole::kNone;
    std::string name;        // UTF-8
    std::string description; // UTF-8
    std::uint32_t states = 0;
    GP::Rect rect;                    // content coordinates of the window
    std::vector<std::string> actions; // "click", "toggle"
    // A value, for sliders.
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    // A live region: a change of its name or description is spoken as it happens, without
    // the user going there (a status line).
    bool live = false;
};

class AccessibleNode : public std::enable_shared_from_this<AccessibleNode>
{
public:
    virtual ~AccessibleNode() = default;
    // The source is gone: every other call answers empty and does nothing.
    virtual bool isDefunct() const = 0;
    virtual AccessibleInfo describe() const = 0;
    virtual std::vector<std::shared_ptr<AccessibleNode>> getChildren() const = 0;
    // The nearest exposed ancestor; null for a node at the top of the content.
    virtual std::shared_ptr<AccessibleNode> getParentNode() const = 0;
    // Runs the action as the user would (a click goes the mouse's way). False when the
    // node is defunct, disabled or has no such action.
    virtual bool doAction(int index) = 0;
    virtual bool grabFocus() = 0;
    // How this node stands to others; the targets are shown nodes.
    virtual std::vector<AccessibleRelation> getRelations() const { return {}; }
};

// A window's content as seen by assistive technologies.
class AccessibleContent
{
public:
    virtual ~AccessibleContent() = default;
    virtual std::vector<std::shared_ptr<AccessibleNode>> getAccessibleTop() = 0;
    // A client asked for the tree: from now on changes are worth reporting.
    virtual void onAccessibleClient() = 0;
};

// The platform's side, handed to the content: tell it about changes.
// parent null stands for the top of the content. A focus change is a change of states.
class AccessibleSink
{
public:
    virtual ~AccessibleSink() = default;
    virtual void childAdded(AccessibleNode* parent, int index, AccessibleNode& child) = 0;
    virtual void childRemoved(AccessibleNode* parent, int index, AccessibleNode& child) = 0;
    virtual void statesChanged(AccessibleNode& node, std::uint32_t oldStates, std::uint32_t newStates) = 0;
    virtual void boundsChanged(AccessibleNode& node, const GP::Rect& rect) = 0;
    // Name or description.
    virtual void textChanged(AccessibleNode& node, bool name) = 0;
    // Something to be spoken now: the new text of a live region.
    virtual void announce(AccessibleNode& node, const std::string& text) { (void)node, (void)text; }
};

} // namespace KV::UIA
