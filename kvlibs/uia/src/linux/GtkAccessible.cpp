/*
 * Exposes a tree of AccessibleNode objects, drawn on a custom GtkDrawingArea, to ATK so that
 * screen readers see the controls inside the drawing. KvCanvas declares KvCanvasAccessible as its
 * accessible type. That object finds the CanvasAccess stored on the widget under kAccessKey and
 * lists its top nodes as children. CanvasAccess::wrap creates one KvNodeAccessible per node on
 * demand, caches it in m_objects and parents it to its parent node's object or to the canvas
 * accessible. Every ATK query goes through liveAccess and gives empty or defunct answers once the
 * node is defunct or the access is detached. statesChanged, boundsChanged and textChanged emit
 * signals only for nodes that are already wrapped.
 */
#include "uia/src/linux/GtkAccessible.h"

#include <gtk/gtk-a11y.h>

#include <string>

namespace KV::UIA::DETAIL {
namespace {

// Key for the raw CanvasAccess pointer kept on the widget; newCanvas sets it and detach clears it,
// so accessOfCanvas returns null after detach.
constexpr const char* kAccessKey = "kv-canvas-access";

// ---- The objects of the nodes -----------------------------------------------------------

struct NodeData
{
    // The shared pointer keeps the node reachable for as long as the ATK object exists, so
    // isDefunct can still be asked after the node leaves the tree.
    std::shared_ptr<AccessibleNode> node;
    // Weak, so an ATK object that a client still holds after the CanvasAccess is gone finds it
    // expired.
    std::weak_ptr<CanvasAccess> access;
    AccessibleInfo info; // the last answer: a defunct node keeps its role
    // Backing storage for the strings returned by nodeGetName and nodeGetDescription; each
    // returned pointer stays valid until the next such call on the same object.
    std::string name;
    std::string description;
};

struct KvNodeAccessible
{
    // Must come first so that the instance can be cast to AtkObject and back, which dataOf relies
    // on.
    AtkObject parent;
    // Owned: set by wrap, deleted in nodeFinalize, null until wrap fills it.
    NodeData* data;
};

struct KvNodeAccessibleClass
{
    AtkObjectClass parent_class;
};

GType kv_node_accessible_get_type();

NodeData* dataOf(gpointer object)
{
    // Also receives AtkComponent, AtkAction and AtkText pointers, which are the same instance seen
    // through an interface type.
    return reinterpret_cast<KvNodeAccessible*>(object)->data;
}

// The access object while node and drawing area are there, else null.
std::shared_ptr<CanvasAccess> liveAccess(gpointer object)
{
    NodeData* data = dataOf(object);
    // Null if any of these holds: there is no data, no node or a defunct node, the access has
    // expired, or the access is no longer attached.
    if (data == nullptr || data->node == nullptr || data->node->isDefunct())
        return nullptr;
    std::shared_ptr<CanvasAccess> access = data->access.lock();
    return access != nullptr && access->isAttached() ? access : nullptr;
}

const AccessibleInfo& refresh(gpointer object)
{
    // Asks the node for a fresh description only while it is live; otherwise the cached answer is
    // returned, so a defunct object keeps its last role, name and rect.
    NodeData* data = dataOf(object);
    if (liveAccess(object) != nullptr)
        data->info = data->node->describe();
    return data->info;
}

AtkRole atkRole(eAccRole role)
{
    switch (role) {
    case eAccRole::kPanel:
        return ATK_ROLE_PANEL;
    case eAccRole::kFiller:
        return ATK_ROLE_FILLER;
    case eAccRole::kPushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case eAccRole::kToggleButton:
        return ATK_ROLE_TOGGLE_BUTTON;
    case eAccRole::kRadioButton:
        return ATK_ROLE_RADIO_BUTTON;
    case eAccRole::kLabel:
        return ATK_ROLE_LABEL;
    case eAccRole::kSlider:
        return ATK_ROLE_SLIDER;
    case eAccRole::kNone:
        break;
    }
    // kNone, and any value outside the listed cases, maps to ATK_ROLE_UNKNOWN.
    return ATK_ROLE_UNKNOWN;
}

// Our state bits with the ATK states that stand for them.
struct tStateMap
{
    std::uint32_t bit;
    AtkStateType state;
};
// One bit may stand for several ATK states: kAccEnabled yields both ENABLED and SENSITIVE. The
// same table builds state sets and drives change notifications in statesChanged.
constexpr tStateMap kStates[] = {
    {kAccEnabled, ATK_STATE_ENABLED},   {kAccEnabled, ATK_STATE_SENSITIVE},   {kAccFocusable, ATK_STATE_FOCUSABLE},
    {kAccFocused, ATK_STATE_FOCUSED},   {kAccCheckable, ATK_STATE_CHECKABLE}, {kAccChecked, ATK_STATE_CHECKED},
    {kAccPressed, ATK_STATE_PRESSED},   {kAccVisible, ATK_STATE_VISIBLE},     {kAccShowing, ATK_STATE_SHOWING},
    {kAccSelected, ATK_STATE_SELECTED},
};

AtkRelationType atkRelation(eAccRelation type)
{
    switch (type) {
    case eAccRelation::kLabelFor:
        return ATK_RELATION_LABEL_FOR;
    case eAccRelation::kLabelledBy:
        return ATK_RELATION_LABELLED_BY;
    case eAccRelation::kMemberOf:
        return ATK_RELATION_MEMBER_OF;
    }
    return ATK_RELATION_NULL;
}

const gchar* nodeGetName(AtkObject* object)
{
    // A name set directly on the AtkObject takes precedence over the node's own name.
    if (object->name != nullptr)
        return object->name;
    NodeData* data = dataOf(object);
    data->name = refresh(object).name;
    return data->name.c_str();
}

const gchar* nodeGetDescription(AtkObject* object)
{
    if (object->description != nullptr)
        return object->description;
    NodeData* data = dataOf(object);
    data->description = refresh(object).description;
    return data->description.c_str();
}

AtkRole nodeGetRole(AtkObject* object)
{
    return atkRole(refresh(object).role);
}

gint nodeGetNChildren(AtkObject* object)
{
    // A node that is not live reports no children.
    return liveAccess(object) != nullptr ? gint(dataOf(object)->node->getChildren().size()) : 0;
}

AtkObject* nodeRefChild(AtkObject* object, gint index)
{
    const std::shared_ptr<CanvasAccess> access = liveAccess(object);
    if (access == nullptr || index < 0)
        return nullptr;
    const auto children = dataOf(object)->node->getChildren();
    if (std::size_t(index) >= children.size())
        return nullptr;
    // wrap returns the pointer owned by m_objects, and ref_child must hand out a new reference,
    // hence g_object_ref.
    return ATK_OBJECT(g_object_ref(access->wrap(children[std::size_t(index)])));
}

gint nodeGetIndexInParent(AtkObject* object)
{
    const std::shared_ptr<CanvasAccess> access = liveAccess(object);
    if (access == nullptr)
        return -1;
    const std::shared_ptr<AccessibleNode>& node = dataOf(object)->node;
    const std::shared_ptr<AccessibleNode> parent = node->getParentNode();
    // A top-level node's siblings are the canvas's top list, because its ATK parent is the canvas
    // accessible.
    const auto siblings = parent != nullptr ? parent->getChildren() : access->getTop();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == node)
            return gint(i);
    }
    // -1 when the node is no longer among its parent's children.
    return -1;
}

AtkStateSet* nodeRefStateSet(AtkObject* object)
{
    AtkStateSet* set = atk_state_set_new();
    // When the node is not live, the set holds only DEFUNCT.
    if (liveAccess(object) == nullptr) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const std::uint32_t states = refresh(object).states;
    for (const tStateMap& m : kStates) {
        if ((states & m.bit) != 0)
            atk_state_set_add_state(set, m.state);
    }
    return set;
}

AtkRelationSet* nodeRefRelationSet(AtkObject* object)
{
    AtkRelationSet* set = atk_relation_set_new();
    const std::shared_ptr<CanvasAccess> access = liveAccess(object);
    if (access == nullptr)
        return set;
    // Null and defunct targets are dropped, and a relation left with no targets is skipped.
    // atk_relation_set_add keeps its own reference, so the creation reference is released right
    // after.
    for (const AccessibleRelation& relation : dataOf(object)->node->getRelations()) {
        std::vector<AtkObject*> targets;
        for (const std::shared_ptr<AccessibleNode>& target : relation.targets) {
            if (target != nullptr && !target->isDefunct())
                targets.push_back(access->wrap(target));
        }
        if (targets.empty())
            continue;
        AtkRelation* atk = atk_relation_new(targets.data(), gint(targets.size()), atkRelation(relation.type));
        atk_relation_set_add(set, atk);
        g_object_unref(atk);
    }
    return set;
}

// A live region says so the way browsers tell screen readers (Orca reads these).
AtkAttributeSet* nodeGetAttributes(AtkObject* object)
{
    // A node that is not live, or not marked live, gives no attributes; null is the empty GSList.
    if (liveAccess(object) == nullptr || !refresh(object).live)
        return nullptr;
    AtkAttributeSet* set = nullptr;
    // Both attributes are set to "polite"; the caller frees the list and its entries.
    for (const char* name : {"live", "container-live"}) {
        auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        attribute->name = g_strdup(name);
        attribute->value = g_strdup("polite");
        set = g_slist_append(set, attribute);
    }
    return set;
}

void nodeFinalize(GObject* object)
{
    // Deleting NodeData releases the node and access references; data is then nulled before the
    // parent finalize runs.
    delete dataOf(object);
    reinterpret_cast<KvNodeAccessible*>(object)->data = nullptr;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// AtkComponent

void componentGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type)
{
    // A defunct object has no place: all -1, as ATK's own default answers.
    int left = -1;
    int top = -1;
    int w = -1;
    int h = -1;
    // The node's rect is translated by toCoordinates into the frame the client asked for.
    if (const std::shared_ptr<CanvasAccess> access = liveAccess(component)) {
        const GP::Rect rect = access->toCoordinates(refresh(component).rect, type, *dataOf(component)->node);
        left = rect.left;
        top = rect.top;
        w = rect.width();
        h = rect.height();
    }
    if (x != nullptr)
        *x = left;
    if (y != nullptr)
        *y = top;
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

gboolean componentGrabFocus(AtkComponent* component)
{
    const std::shared_ptr<CanvasAccess> access = liveAccess(component);
    if (access == nullptr)
        return FALSE;
    bool taken = false;
    const std::shared_ptr<AccessibleNode> node = dataOf(component)->node;
    // taken is read as soon as run returns, so a runner that defers the call leaves it false and
    // the call reports failure.
    access->run([&] { taken = node->grabFocus(); });
    // GTK focus moves to the drawing area, and its window is presented, only when the node
    // accepted focus, so that keyboard input reaches the canvas.
    if (taken && access->getArea() != nullptr) {
        gtk_widget_grab_focus(access->getArea());
        if (GtkWidget* top = gtk_widget_get_toplevel(access->getArea()); GTK_IS_WINDOW(top))
            gtk_window_present(GTK_WINDOW(top));
    }
    return taken ? TRUE : FALSE;
}

AtkLayer componentGetLayer(AtkComponent*)
{
    return ATK_LAYER_WIDGET;
}

void componentInit(AtkComponentIface* iface)
{
    iface->get_extents = componentGetExtents;
    iface->grab_focus = componentGrabFocus;
    iface->get_layer = componentGetLayer;
}

// AtkAction

gint actionGetN(AtkAction* action)
{
    // The action count is zero while the node is not live.
    return liveAccess(action) != nullptr ? gint(refresh(action).actions.size()) : 0;
}

const gchar* actionGetName(AtkAction* action, gint index)
{
    const AccessibleInfo& info = refresh(action);
    if (index < 0 || std::size_t(index) >= info.actions.size())
        return nullptr;
    // The action string can change on the next refresh, so an interned copy that lives for the
    // process is returned instead.
    return g_intern_string(info.actions[std::size_t(index)].c_str());
}

struct tPendingAction
{
    AtkObject* object;
    int index;
};

// Runs later from the main loop, so liveness is checked again, since the node may have gone
// defunct in between. The reference taken in actionDo keeps the object and its NodeData valid
// until the unref here.
gboolean runPendingAction(gpointer p)
{
    auto* pending = static_cast<tPendingAction*>(p);
    if (const std::shared_ptr<CanvasAccess> access = liveAccess(pending->object)) {
        const std::shared_ptr<AccessibleNode> node = dataOf(pending->object)->node;
        const int index = pending->index;
        access->run([&] { node->doAction(index); });
    }
    g_object_unref(pending->object);
    delete pending;
    return G_SOURCE_REMOVE;
}

gboolean actionDo(AtkAction* action, gint index)
{
    // Refuses a node that is not live and any index outside the current action list.
    if (liveAccess(action) == nullptr || index < 0 || std::size_t(index) >= refresh(action).actions.size())
        return FALSE;
    // As GTK's own buttons do: the client's call returns before the click runs, so a
    // handler that opens a modal dialog does not hold the client's request open.
    g_idle_add(runPendingAction, new tPendingAction{ATK_OBJECT(g_object_ref(action)), index});
    return TRUE;
}

void actionInit(AtkActionIface* iface)
{
    iface->get_n_actions = actionGetN;
    iface->get_name = actionGetName;
    iface->do_action = actionDo;
}

// AtkText: the name, as the text the widget shows.

gchar* textGetText(AtkText* text, gint start, gint end)
{
    const std::string& name = refresh(text).name;
    const glong count = g_utf8_strlen(name.c_str(), -1);
    // Offsets count characters, not bytes, and an end of -1 or past the end means the end.
    // Example: name "Save", start 1, end -1 gives end 4 and returns "ave".
    if (end < 0 || end > count)
        end = gint(count);
    if (start < 0)
        start = 0;
    if (start >= end)
        return g_strdup("");
    return g_utf8_substring(name.c_str(), start, end);
}

gint textGetCharacterCount(AtkText* text)
{
    return gint(g_utf8_strlen(refresh(text).name.c_str(), -1));
}

gunichar textGetCharacterAtOffset(AtkText* text, gint offset)
{
    const std::string& name = refresh(text).name;
    // Out-of-range offsets return 0.
    if (offset < 0 || offset >= g_utf8_strlen(name.c_str(), -1))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(name.c_str(), offset));
}

gint textGetCaretOffset(AtkText*)
{
    // There is no caret, so the offset is always 0.
    return 0;
}

void textInit(AtkTextIface* iface)
{
    iface->get_text = textGetText;
    iface->get_character_count = textGetCharacterCount;
    iface->get_character_at_offset = textGetCharacterAtOffset;
    iface->get_caret_offset = textGetCaretOffset;
}

// Defines kv_node_accessible_get_type and kv_node_accessible_parent_class, adding the component,
// action and text interfaces to an AtkObject subclass.
G_DEFINE_TYPE_WITH_CODE(KvNodeAccessible, kv_node_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, actionInit)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, textInit))

void kv_node_accessible_class_init(KvNodeAccessibleClass* klass)
{
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = nodeGetName;
    atk->get_description = nodeGetDescription;
    atk->get_role = nodeGetRole;
    atk->get_n_children = nodeGetNChildren;
    atk->ref_child = nodeRefChild;
    atk->get_index_in_parent = nodeGetIndexInParent;
    atk->ref_state_set = nodeRefStateSet;
    atk->ref_relation_set = nodeRefRelationSet;
    atk->get_attributes = nodeGetAttributes;
    G_OBJECT_CLASS(klass)->finalize = nodeFinalize;
}

void kv_node_accessible_init(KvNodeAccessible* self)
{
    self->data = nullptr;
}

// ---- The drawing area and its accessible ----------------------------------------------

struct KvCanvasAccessible
{
    GtkWidgetAccessible parent;
};

struct KvCanvasAccessibleClass
{
    GtkWidgetAccessibleClass parent_class;
};

GType kv_canvas_accessible_get_type();

CanvasAccess* accessOfCanvas(AtkObject* object)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    // Null once the widget is gone or detach has cleared the key.
    return widget != nullptr ? static_cast<CanvasAccess*>(g_object_get_data(G_OBJECT(widget), kAccessKey)) : nullptr;
}

gint canvasGetNChildren(AtkObject* object)
{
    CanvasAccess* access = accessOfCanvas(object);
    return access != nullptr ? gint(access->getTop().size()) : 0;
}

AtkObject* canvasRefChild(AtkObject* object, gint index)
{
    CanvasAccess* access = accessOfCanvas(object);
    if (access == nullptr || index < 0)
        return nullptr;
    // getTop also calls onAccessibleClient on the content before it lists the top nodes.
    const auto top = access->getTop();
    if (std::size_t(index) >= top.size())
        return nullptr;
    return ATK_OBJECT(g_object_ref(access->wrap(top[std::size_t(index)])));
}

G_DEFINE_TYPE(KvCanvasAccessible, kv_canvas_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

void canvasInitialize(AtkObject* object, gpointer data)
{
    // The role is assigned after the parent's initialize, so FILLER is the value left in place.
    ATK_OBJECT_CLASS(kv_canvas_accessible_parent_class)->initialize(object, data);
    // A plain container: the drawing is not a picture to the user but the controls in it.
    object->role = ATK_ROLE_FILLER;
}

void kv_canvas_accessible_class_init(KvCanvasAccessibleClass* klass)
{
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = canvasInitialize;
    atk->get_n_children = canvasGetNChildren;
    atk->ref_child = canvasRefChild;
}

void kv_canvas_accessible_init(KvCanvasAccessible*) {}

struct KvCanvas
{
    GtkDrawingArea parent;
};

struct KvCanvasClass
{
    GtkDrawingAreaClass parent_class;
};

G_DEFINE_TYPE(KvCanvas, kv_canvas, GTK_TYPE_DRAWING_AREA)

void kv_canvas_class_init(KvCanvasClass* klass)
{
    // Makes gtk_widget_get_accessible on a KvCanvas create a KvCanvasAccessible.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), kv_canvas_accessible_get_type());
}

void kv_canvas_init(KvCanvas*) {}

} // namespace

// ---- CanvasAccess -----------------------------------------------------------------------

GtkWidget* CanvasAccess::newCanvas(const std::shared_ptr<CanvasAccess>& access)
{
    GtkWidget* area = GTK_WIDGET(g_object_new(kv_canvas_get_type(), nullptr));
    access->m_pArea = area;
    // The widget holds only a raw pointer, and the caller's shared_ptr owns the access; detach,
    // also run by the destructor, clears the key so the accessible stops reaching it.
    g_object_set_data(G_OBJECT(area), kAccessKey, access.get());
    return area;
}

CanvasAccess::~CanvasAccess()
{
    detach();
}

void CanvasAccess::detach()
{
    if (m_pArea != nullptr)
        g_object_set_data(G_OBJECT(m_pArea), kAccessKey, nullptr);
    m_pArea = nullptr;
    m_pContent = nullptr;
    m_runner = nullptr;
    // The notifications walk a local map, so calls back into find or wrap during them cannot
    // change the map being iterated. clear leaves m_objects in a defined empty state after the
    // move. Each object is marked DEFUNCT before the map's reference is dropped.
    auto objects = std::move(m_objects);
    m_objects.clear();
    for (auto& [node, object] : objects) {
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(object);
    }
}

std::vector<std::shared_ptr<AccessibleNode>> CanvasAccess::getTop()
{
    if (!isAttached())
        return {};
    // onAccessibleClient is called on every listing, before the top nodes are asked for.
    m_pContent->onAccessibleClient();
    return m_pContent->getAccessibleTop();
}

AtkObject* CanvasAccess::find(const AccessibleNode* node) const
{
    const auto it = m_objects.find(node);
    return it != m_objects.end() ? it->second : nullptr;
}

AtkObject* CanvasAccess::parentObject(const AccessibleNode* parent)
{
    // A non-null parent resolves only if it is already wrapped; null stands for the top level,
    // whose parent is the canvas accessible.
    if (parent != nullptr)
        return find(parent);
    return m_pArea != nullptr ? gtk_widget_get_accessible(m_pArea) : nullptr;
}

AtkObject* CanvasAccess::wrap(const std::shared_ptr<AccessibleNode>& node)
{
    // m_objects owns the creation reference of each object it stores.
    if (AtkObject* known = find(node.get()))
        return known;
    AtkObject* object = ATK_OBJECT(g_object_new(kv_node_accessible_get_type(), nullptr));
    auto* data = new NodeData;
    data->node = node;
    data->access = weak_from_this();
    data->info = node->describe();
    reinterpret_cast<KvNodeAccessible*>(object)->data = data;
    // Sets the role once at creation; nodeGetRole later answers from refresh.
    object->role = atkRole(data->info.role);
    m_objects.emplace(node.get(), object);
    const std::shared_ptr<AccessibleNode> parent = node->getParentNode();
    // Parents are wrapped recursively, so every wrapped node has its ATK parent set. A top-level
    // node gets the canvas accessible, or no parent when there is no area.
    AtkObject* parentObj = parent != nullptr ? wrap(parent) : parentObject(nullptr);
    if (parentObj != nullptr)
        atk_object_set_parent(object, parentObj);
    return object;
}

void CanvasAccess::run(const std::function<void()>& call)
{
    // Without a runner, the call runs directly on the current thread.
    if (m_runner)
        m_runner(call);
    else
        call();
}

GP::Rect CanvasAccess::toCoordinates(const GP::Rect& rect, AtkCoordType type, const AccessibleNode& node)
{
    int dx = 0;
    int dy = 0;
    GdkWindow* window = m_pArea != nullptr ? gtk_widget_get_window(m_pArea) : nullptr;
    // PARENT subtracts the parent node's origin and needs no window; a top-level node is left
    // unshifted. SCREEN adds the drawing area window's screen origin. WINDOW adds that origin
    // minus the toplevel's. Example: left 10, area origin 200, toplevel origin 150 gives 210 on
    // screen and 60 in the window.
    if (type == ATK_XY_PARENT) {
        if (const std::shared_ptr<AccessibleNode> parent = node.getParentNode()) {
            const GP::Rect p = parent->describe().rect;
            dx = -p.left;
            dy = -p.top;
        }
    } else if (window != nullptr) {
        gdk_window_get_origin(window, &dx, &dy);
        if (type == ATK_XY_WINDOW) {
            GtkWidget* top = gtk_widget_get_toplevel(m_pArea);
            if (GdkWindow* topWindow = top != nullptr ? gtk_widget_get_window(top) : nullptr) {
                int tx = 0;
                int ty = 0;
                gdk_window_get_origin(topWindow, &tx, &ty);
                dx -= tx;
                dy -= ty;
            }
        }
    }
    // Both edges move by the same amount, so width and height are unchanged.
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

void CanvasAccess::childAdded(AccessibleNode* parent, int index, AccessibleNode& child)
{
    AtkObject* parentObj = parentObject(parent);
    if (parentObj == nullptr)
        return; // the client never looked there; it reads the children when it does
    // The child is wrapped here so that the signal can carry its object.
    AtkObject* childObj = wrap(child.shared_from_this());
    g_signal_emit_by_name(parentObj, "children-changed::add", index, childObj);
}

void CanvasAccess::childRemoved(AccessibleNode* parent, int index, AccessibleNode& child)
{
    AtkObject* parentObj = parentObject(parent);
    AtkObject* childObj = find(&child);
    if (parentObj != nullptr && childObj != nullptr)
        g_signal_emit_by_name(parentObj, "children-changed::remove", index, childObj);
    // Sweeps every defunct node, not just this child.
    sweepDefunct();
}

void CanvasAccess::sweepDefunct()
{
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (!it->first->isDefunct()) {
            ++it;
            continue;
        }
        AtkObject* object = it->second;
        // erase returns the next iterator, so the loop continues past the removed entry.
        it = m_objects.erase(it);
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(object);
    }
}

void CanvasAccess::statesChanged(AccessibleNode& node, std::uint32_t oldStates, std::uint32_t newStates)
{
    AtkObject* object = find(&node);
    if (object == nullptr)
        return;
    for (const tStateMap& m : kStates) {
        // Only the bits that differ are notified, each with its new value. Example: going from
        // enabled and focused to enabled only emits just FOCUSED false, and both enabled states
        // stay silent.
        if (((oldStates ^ newStates) & m.bit) != 0)
            atk_object_notify_state_change(object, m.state, (newStates & m.bit) != 0);
    }
    // Fires only when focus is newly gained.
    if ((newStates & ~oldStates & kAccFocused) != 0) {
        // Screen readers follow the focus through this event as well as the state.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        atk_focus_tracker_notify(object);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

void CanvasAccess::boundsChanged(AccessibleNode& node, const GP::Rect& rect)
{
    AtkObject* object = find(&node);
    if (object == nullptr)
        return;
    // bounds-changed always carries screen coordinates.
    const GP::Rect screen = toCoordinates(rect, ATK_XY_SCREEN, node);
    AtkRectangle r{screen.left, screen.top, screen.width(), screen.height()};
    g_signal_emit_by_name(object, "bounds-changed", &r);
}

void CanvasAccess::textChanged(AccessibleNode& node, bool name)
{
    // Only a property notification is sent; the new text is read on the next get_name or
    // get_description.
    if (AtkObject* object = find(&node))
        g_object_notify(G_OBJECT(object), name ? "accessible-name" : "accessible-description");
}

void CanvasAccess::announce(AccessibleNode& node, const std::string& text)
{
    // A detached access announces nothing.
    if (!isAttached())
        return;
    // The client may never have looked at the node: it needs an object to come from.
    AtkObject* object = wrap(node.shared_from_this());
    // ATK's "announcement" (the bridge sends it as Object:Announcement); an ATK without it
    // still has the live attributes and the description change.
    if (g_signal_lookup("announcement", G_OBJECT_TYPE(object)) != 0)
        g_signal_emit_by_name(object, "announcement", text.c_str());
}

} // namespace KV::UIA::DETAIL
