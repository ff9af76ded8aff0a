// Tree views that scripts create: TTreeView over a QTreeWidget, its TTreeNodes list and the
// TTreeNode objects standing for its items.
#include "script/host/ScriptTreeView.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptEvents.h"

#include "controls/ControlEvents.h"
#include "controls/TAForm.h"
#include "core/Dialogs.h"

#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using orvanta::script::Engine;
using orvanta::script::EventSet;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

// Qt deletes an item's children recursively, so the nesting a script can build is bounded
// well below what the stack holds.
constexpr int kMaxLevel = 1000;

class TreeView;

// The object a script holds for one node. It belongs to its item and goes with it.
class TreeNode : public QObject {
public:
    explicit TreeNode(TreeView *tree) : tree(tree) { }
    QTreeWidgetItem *item = nullptr; // null once the item is gone
    TreeView *tree;
    Value data = Value::object(0);
    int64_t imageIndex = 0, selectedIndex = 0, stateIndex = -1;
};

class TreeItem : public QTreeWidgetItem {
public:
    explicit TreeItem(TreeNode *n) : node(n) { n->item = this; }
    ~TreeItem() override { dropNode(); }
    // Ends the node's object (and so the script's handle) now, even while the item stays.
    void dropNode()
    {
        if (TreeNode *n = node) {
            node = nullptr;
            n->item = nullptr;
            delete n;
        }
    }
    TreeNode *node;
};

TreeNode *nodeOf(QTreeWidgetItem *item)
{
    auto *t = dynamic_cast<TreeItem *>(item);
    return t ? t->node : nullptr;
}

// TTreeNodes: stands for the tree's list of nodes; a child of the tree.
class TreeNodes : public QObject {
public:
    explicit TreeNodes(QObject *tree) : QObject(tree) { }
};

class TreeView : public QTreeWidget {
public:
    TreeView(QWidget *parent, Engine &engine, HostObjects &objects, std::weak_ptr<int> alive)
        : QTreeWidget(parent), engine(engine), objects(objects), alive(std::move(alive))
    {
        setHeaderHidden(true);
        setColumnCount(1);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        nodes = new TreeNodes(this);
        connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *i) { changedByUser(i, true); });
        connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *i) { changedByUser(i, false); });
        connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
            if (mutating == 0)
                fireChange(current);
        });
        auto dirty = [this] { flatDirty = true; };
        connect(model(), &QAbstractItemModel::rowsInserted, this, dirty);
        connect(model(), &QAbstractItemModel::rowsRemoved, this, dirty);
        connect(model(), &QAbstractItemModel::rowsMoved, this, dirty);
        connect(model(), &QAbstractItemModel::modelReset, this, dirty);
        connect(model(), &QAbstractItemModel::layoutChanged, this, dirty);
    }
    // The items (and with them the nodes' objects and handles) go with Qt's model.
    ~TreeView() override
    {
        released = true;
        handlers.clear();
        blockSignals(true);
        disconnect(model(), nullptr, this, nullptr);
        forgetDetached();
    }

    // Freed by the script: events stop and every node handle dies at once; the widget itself
    // goes once the current event is over.
    void release()
    {
        released = true;
        handlers.clear();
        for (QTreeWidgetItem *i : flat())
            if (auto *t = dynamic_cast<TreeItem *>(i))
                t->dropNode();
        flat_.clear();
        delete nodes;
        nodes = nullptr;
    }

    // ---- nodes

    uint32_t handleOf(QTreeWidgetItem *item)
    {
        TreeNode *n = item ? nodeOf(item) : nullptr;
        if (!n)
            return 0;
        engine.registerObject(static_cast<QObject *>(n), "TTreeNode");
        return objects.handleOf(n);
    }
    uint32_t nodesHandle()
    {
        if (!nodes)
            return 0;
        engine.registerObject(static_cast<QObject *>(nodes), "TTreeNodes");
        return objects.handleOf(nodes);
    }

    static int levelOf(const QTreeWidgetItem *item)
    {
        int level = 0;
        for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            ++level;
        return level;
    }
    int indexOf(QTreeWidgetItem *item) const
    {
        return item->parent() ? item->parent()->indexOfChild(item) : indexOfTopLevelItem(item);
    }

    // A new node under `parent` (the top level when null) at `index` (-1: last).
    QTreeWidgetItem *add(QTreeWidgetItem *parent, int index, const QString &text)
    {
        if (parent && levelOf(parent) + 1 >= kMaxLevel)
            throw ScriptError("Tree nodes nest at most " + std::to_string(kMaxLevel) + " levels deep",
                              "EInvalidOperation");
        auto *item = new TreeItem(new TreeNode(this));
        item->setText(0, text);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (parent) {
            // A child makes a node that was said to have none show its mark again.
            if (parent->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicator)
                parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
            parent->insertChild(index < 0 ? parent->childCount() : index, item);
        } else {
            insertTopLevelItem(index < 0 ? topLevelItemCount() : index, item);
        }
        flatDirty = true;
        return item;
    }

    // Deleting and clearing move the selection without asking; OnChange follows once the
    // change is over, when the selected node is no longer the one before.
    template<typename F> void mutate(F change)
    {
        QPointer<TreeNode> before = nodeOf(currentItem());
        const bool hadCurrent = currentItem() != nullptr;
        ++mutating;
        change();
        --mutating;
        flatDirty = true;
        // Qt moves the current node off a deleted one without selecting it; the tree keeps
        // one selected node, as Selected reports it.
        if (currentItem() && selectedItems().isEmpty())
            currentItem()->setSelected(true);
        if (mutating == 0 && (nodeOf(currentItem()) != before.data() || hadCurrent != (currentItem() != nullptr)))
            fireChange(currentItem());
    }
    void remove(QTreeWidgetItem *item)
    {
        mutate([this, item] {
            QTreeWidgetItem *p = item->parent() ? item->parent() : invisibleRootItem();
            discard(p->takeChild(p->indexOfChild(item)));
        });
    }
    void removeChildren(QTreeWidgetItem *item)
    {
        mutate([this, item] {
            for (QTreeWidgetItem *child : item->takeChildren())
                discard(child);
        });
    }
    void removeAll()
    {
        mutate([this] {
            for (QTreeWidgetItem *item : invisibleRootItem()->takeChildren())
                discard(item);
        });
    }
    // A node taken out of the tree: its subtree's handles die now, the items only once the
    // current event is over. A procedure may delete the very node Qt is handling (pressing
    // Right on it, clicking it), and Qt reads the item behind its index after the procedure.
    void discard(QTreeWidgetItem *item)
    {
        if (!item)
            return;
        std::vector<QTreeWidgetItem *> stack{item};
        while (!stack.empty()) {
            QTreeWidgetItem *i = stack.back();
            stack.pop_back();
            if (auto *t = dynamic_cast<TreeItem *>(i))
                t->dropNode();
            for (int c = 0; c < i->childCount(); ++c)
                stack.push_back(i->child(c));
        }
        detached.emplace_back(item);
        if (!flushQueued) {
            flushQueued = true;
            QTimer::singleShot(0, this, [this] {
                flushQueued = false;
                forgetDetached();
                detached.clear();
            });
        }
    }
    // Qt may have made a taken-out node current after the procedure ran (the Right key sets
    // the index it started from); the selection lets go of it before the item is deleted.
    void forgetDetached()
    {
        auto gone = [this](const QModelIndex &i) {
            QTreeWidgetItem *item = i.isValid() ? itemFromIndex(i) : nullptr;
            return item && item->treeWidget() != this;
        };
        bool stale = gone(currentIndex());
        for (const QModelIndex &i : selectionModel()->selectedIndexes())
            stale = stale || gone(i);
        if (!stale)
            return;
        ++mutating;
        selectionModel()->clear();
        --mutating;
    }

    // All nodes in display order, depth first, expanded or not.
    const std::vector<QTreeWidgetItem *> &flat()
    {
        if (!flatDirty)
            return flat_;
        flat_.clear();
        std::vector<QTreeWidgetItem *> stack;
        for (int i = topLevelItemCount() - 1; i >= 0; --i)
            stack.push_back(topLevelItem(i));
        while (!stack.empty()) {
            QTreeWidgetItem *item = stack.back();
            stack.pop_back();
            flat_.push_back(item);
            for (int i = item->childCount() - 1; i >= 0; --i)
                stack.push_back(item->child(i));
        }
        flatDirty = false;
        return flat_;
    }

    bool hasChildren(const QTreeWidgetItem *item) const
    {
        return item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    }
    // While OnExpanding runs for the user's own click, Qt has opened the node already; the
    // procedure still sees it as it was.
    bool isExpanded(const QTreeWidgetItem *item) const { return item == pending ? pendingWas : item->isExpanded(); }

    // Expand, Collapse, Expanded := ..., FullExpand: each node asks its event first, and a
    // node that refuses keeps its subtree as it is.
    void setExpanded(QTreeWidgetItem *root, bool expand, bool recurse)
    {
        std::vector<QPointer<TreeNode>> stack{nodeOf(root)};
        while (!stack.empty()) {
            QPointer<TreeNode> node = stack.back();
            stack.pop_back();
            if (!node || !node->item || released)
                continue;
            QTreeWidgetItem *item = node->item;
            if (hasChildren(item) && item->isExpanded() != expand && item != pending) {
                if (!allow(item, expand) || !node || !node->item)
                    continue;
                item = node->item;
                QTreeWidgetItem *outer = approved;
                approved = item;
                item->setExpanded(expand);
                approved = outer;
            }
            if (!recurse || !node || !node->item)
                continue;
            item = node->item;
            for (int i = item->childCount() - 1; i >= 0; --i)
                stack.push_back(nodeOf(item->child(i)));
        }
    }
    void setAllExpanded(bool expand)
    {
        std::vector<QPointer<TreeNode>> tops;
        for (int i = 0; i < topLevelItemCount(); ++i)
            tops.push_back(nodeOf(topLevelItem(i)));
        for (const auto &n : tops)
            if (n && n->item)
                setExpanded(n->item, expand, true);
    }

    bool editing() const { return state() == QAbstractItemView::EditingState; }
    QTreeWidgetItem *selected() const
    {
        const QList<QTreeWidgetItem *> s = selectedItems();
        return s.isEmpty() ? nullptr : s.first();
    }

    // ---- events

    // Runs the event's procedure with the sender in front of `args` and hands back the final
    // values; false when there is none or it failed.
    bool fire(const char *name, std::vector<Value> &args)
    {
        auto it = handlers.find(name);
        if (it == handlers.end() || released || alive.expired() || property("_orvReleased").toBool())
            return false;
        const std::string handler = it->second; // the procedure may reassign its own event
        std::vector<Value> all{Value::object(objects.handleOf(this))};
        all.insert(all.end(), args.begin(), args.end());
        if (!RunScriptEvent(engine, handler, all))
            return false;
        for (size_t i = 0; i < args.size() && i + 1 < all.size(); ++i)
            args[i] = all[i + 1];
        return true;
    }
    // OnExpanding / OnCollapsing: whether the node may open (close). Without a procedure, or
    // when it fails, the answer is yes.
    bool allow(QTreeWidgetItem *item, bool expand)
    {
        const char *name = expand ? "ONEXPANDING" : "ONCOLLAPSING";
        if (!handlers.count(name))
            return true;
        std::vector<Value> args{Value::object(handleOf(item)), Value::boolean(true)};
        if (!fire(name, args))
            return true;
        try {
            return args[1].toBool();
        } catch (const ScriptError &) {
            return true;
        }
    }
    // Qt opened or closed a node for the user (mark, keys, double click); the event decides
    // after the fact and a refusal puts the node back before anything is painted.
    void changedByUser(QTreeWidgetItem *item, bool expanded)
    {
        if (silent || item == approved || released)
            return;
        QPointer<TreeNode> node = nodeOf(item);
        if (!node)
            return;
        QTreeWidgetItem *outer = pending;
        const bool outerWas = pendingWas;
        pending = item;
        pendingWas = !expanded;
        const bool ok = allow(item, expanded);
        pending = outer;
        pendingWas = outerWas;
        if (ok || !node || node->item != item || item->isExpanded() != expanded)
            return;
        ++silent;
        item->setExpanded(!expanded);
        --silent;
    }
    void fireChange(QTreeWidgetItem *current)
    {
        if (!handlers.count("ONCHANGE"))
            return;
        std::vector<Value> args{Value::object(handleOf(current))};
        fire("ONCHANGE", args);
    }

    Engine &engine;
    HostObjects &objects;
    std::weak_ptr<int> alive;
    std::map<std::string, std::string> handlers; // upper-case event name -> procedure
    TreeNodes *nodes = nullptr;
    bool released = false;
    int updating = 0;

private:
    QTreeWidgetItem *approved = nullptr; // a change the script asked for and the event allowed
    QTreeWidgetItem *pending = nullptr;  // the node whose user change is being asked about
    bool pendingWas = false;
    int silent = 0;
    int mutating = 0;
    bool flatDirty = true;
    std::vector<QTreeWidgetItem *> flat_;
    std::vector<std::unique_ptr<QTreeWidgetItem>> detached; // taken out, deleted after the event
    bool flushQueued = false;
};

// Clicks and double clicks anywhere in the tree, as the other controls report them.
class TreeClicks : public ControlEventFilter {
public:
    explicit TreeClicks(TreeView *tree)
        : ControlEventFilter(tree, ControlEvent::Click | ControlEvent::DblClick), tree(tree)
    {
        watch(tree->viewport(), true);
    }

protected:
    void raiseClick() override { fire("ONCLICK"); }
    void raiseDblClick() override { fire("ONDBLCLICK"); }
    void raiseEnter() override { }
    void raiseExit() override { }
    void raiseKeyDown(int &, int) override { }
    void raiseKeyPress(QChar &) override { }
    void raiseKeyUp(int &, int) override { }
    void raiseMouseDown(int, int, int, int) override { }
    void raiseMouseUp(int, int, int, int) override { }
    void raiseMouseMove(int, int, int) override { }
    void raiseMouseEnter() override { }
    void raiseMouseLeave() override { }
    void raiseResize() override { }

private:
    void fire(const char *name)
    {
        std::vector<Value> none;
        if (tree)
            tree->fire(name, none);
    }
    QPointer<TreeView> tree;
};

// Freeing a tree from a script: as for the other script-made widgets, plus its nodes at once.
void releaseTree(void *p)
{
    auto *o = static_cast<QObject *>(p);
    if (auto *t = dynamic_cast<TreeView *>(o))
        t->release();
    SilenceEventAdapters(o);
    o->setProperty("_orvReleased", true);
    if (auto *w = qobject_cast<QWidget *>(o))
        w->hide();
    o->deleteLater();
}

bool isNil(const Value &v)
{
    return v.isNull() || v.isUnassigned() || (v.isObject() && v.toHandle() == 0) || (v.isInt() && v.rawInt() == 0);
}

ScriptError goneError() { return ScriptError("The object no longer exists", "EAccessViolation"); }
ScriptError outOfBounds(int64_t i)
{
    return ScriptError("Tree node index out of bounds (" + std::to_string(i) + ")", "EListError");
}

TreeView &treeSelf(HostCall &c)
{
    auto *t = dynamic_cast<TreeView *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!t || t->released)
        throw goneError();
    return *t;
}
// The tree of a TTreeNodes.
TreeView &nodesSelf(HostCall &c)
{
    auto *n = dynamic_cast<TreeNodes *>(HostObjects::of(c.engine).objectOf(c.self));
    auto *t = n ? dynamic_cast<TreeView *>(n->parent()) : nullptr;
    if (!t || t->released)
        throw goneError();
    return *t;
}
TreeNode &nodeSelf(HostCall &c)
{
    auto *n = dynamic_cast<TreeNode *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!n || !n->item || n->tree->released)
        throw ScriptError("The tree node no longer exists", "EAccessViolation");
    return *n;
}
// A node a script passes: null for nil when that is allowed. A freed node, another kind of
// object or a node of another tree is a script error.
QTreeWidgetItem *nodeArg(HostCall &c, size_t i, TreeView &tree, bool nilAllowed)
{
    const Value &v = c.args.at(i);
    if (isNil(v)) {
        if (nilAllowed)
            return nullptr;
        throw ScriptError("A tree node is required", "EInvalidOperation");
    }
    if (!v.isObject())
        throw ScriptError("A TTreeNode is required", "EInvalidCast");
    auto *n = dynamic_cast<TreeNode *>(HostObjects::of(c.engine).objectOf(v.toHandle()));
    if (!n) {
        if (c.engine.isValid(v.toHandle()))
            throw ScriptError("A TTreeNode is required", "EInvalidCast");
        throw ScriptError("The tree node no longer exists", "EAccessViolation");
    }
    if (!n->item)
        throw ScriptError("The tree node no longer exists", "EAccessViolation");
    if (n->tree != &tree)
        throw ScriptError("The node belongs to another tree view", "EInvalidOperation");
    return n->item;
}

// ---- TTreeView

void createTree(HostCall &c)
{
    HostObjects &objects = HostObjects::of(c.engine);
    QObject *owner = nullptr;
    if (!c.args.empty() && c.args[0].isObject() && c.args[0].toHandle() != 0) {
        owner = objects.objectOf(c.args[0].toHandle());
        if (!owner)
            throw ScriptError("The owner no longer exists", "EAccessViolation");
    }
    QWidget *parent = qobject_cast<QWidget *>(owner);
    if (auto *f = qobject_cast<TAForm *>(parent))
        parent = f->clientArea();
    auto *t = new TreeView(parent, c.engine, objects, objects.alive());
    t->hide();
    new TreeClicks(t);
    t->setProperty("_orvScript", true);
    c.engine.registerObject(static_cast<QObject *>(t), "TTreeView", releaseTree);
    c.result = Value::object(objects.handleOf(t));
}
// Parent and Owner as on the other script-made controls: a form's controls sit on its client
// area, which scripts see as the form.
void getTreeParent(HostCall &c)
{
    TreeView &t = treeSelf(c);
    QWidget *p = t.isWindow() ? nullptr : t.parentWidget();
    if (p && !qobject_cast<TAForm *>(p))
        if (auto *f = qobject_cast<TAForm *>(p->parentWidget()); f && f->clientArea() == p)
            p = f;
    c.result = Value::object(HostObjects::of(c.engine).handleOf(p));
}
void setTreeParent(HostCall &c)
{
    TreeView &t = treeSelf(c);
    QWidget *target = nullptr;
    if (!isNil(c.args[0])) {
        target = c.args[0].isObject()
            ? qobject_cast<QWidget *>(HostObjects::of(c.engine).objectOf(c.args[0].toHandle()))
            : nullptr;
        if (!target)
            throw ScriptError("The parent must be an existing control", "EInvalidOperation");
        if (auto *f = qobject_cast<TAForm *>(target))
            target = f->clientArea();
        for (QWidget *p = target; p; p = p->parentWidget())
            if (p == &t)
                throw ScriptError("A control cannot be its own parent", "EInvalidOperation");
    }
    const bool keptHidden =
        t.testAttribute(Qt::WA_WState_ExplicitShowHide) && t.isHidden() && t.property("_orvPlaced").toBool();
    const QPoint pos = t.pos();
    t.setParent(target);
    t.move(pos);
    t.setProperty("_orvPlaced", true);
    if (target && !keptHidden)
        t.show();
}
void getTreeOwner(HostCall &c)
{
    QObject *p = treeSelf(c).parent();
    if (p && !qobject_cast<TAForm *>(p))
        if (auto *f = qobject_cast<TAForm *>(p->parent()); f && f->clientArea() == p)
            p = f;
    c.result = Value::object(HostObjects::of(c.engine).handleOf(p));
}
void getTreeItems(HostCall &c) { c.result = Value::object(treeSelf(c).nodesHandle()); }
void getSelected(HostCall &c)
{
    TreeView &t = treeSelf(c);
    c.result = Value::object(t.handleOf(t.selected()));
}
void setSelected(HostCall &c)
{
    TreeView &t = treeSelf(c);
    QTreeWidgetItem *item = nodeArg(c, 0, t, true);
    t.setCurrentItem(item);
    if (!item)
        t.clearSelection();
}
void getTopItem(HostCall &c)
{
    TreeView &t = treeSelf(c);
    QTreeWidgetItem *top = t.itemAt(QPoint(1, 1));
    c.result = Value::object(t.handleOf(top ? top : t.topLevelItem(0)));
}
void setTopItem(HostCall &c)
{
    TreeView &t = treeSelf(c);
    if (QTreeWidgetItem *item = nodeArg(c, 0, t, true))
        t.scrollToItem(item, QAbstractItemView::PositionAtTop);
}
void getReadOnly(HostCall &c)
{
    c.result = Value::boolean(treeSelf(c).editTriggers() == QAbstractItemView::NoEditTriggers);
}
void setReadOnly(HostCall &c)
{
    treeSelf(c).setEditTriggers(c.args[0].toBool()
                                    ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}
void fullExpand(HostCall &c) { treeSelf(c).setAllExpanded(true); }
void fullCollapse(HostCall &c) { treeSelf(c).setAllExpanded(false); }

const ScriptMember kTreeViewMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createTree),
    ScriptMember::property("Parent", "TComponent", getTreeParent, setTreeParent),
    ScriptMember::property("Owner", "TComponent", getTreeOwner),
    ScriptMember::property("Items", "TTreeNodes", getTreeItems),
    ScriptMember::property("Selected", "TTreeNode", getSelected, setSelected),
    ScriptMember::property("TopItem", "TTreeNode", getTopItem, setTopItem),
    ScriptMember::property("ReadOnly", "Boolean", getReadOnly, setReadOnly),
    ScriptMember::method("procedure FullExpand", fullExpand),
    ScriptMember::method("procedure FullCollapse", fullCollapse),
};

// The tree's events go to the tree itself, which asks them when it needs an answer.
void setTreeEvent(EventSet &ev)
{
    auto *t = dynamic_cast<TreeView *>(HostObjects::of(ev.engine).objectOf(ev.self));
    if (!t || t->released)
        throw goneError();
    const std::string name(ev.eventName);
    if (ev.handler.empty())
        t->handlers.erase(name);
    else
        t->handlers[name] = ev.handler;
}

// ---- TTreeNodes

void createNodes(HostCall &)
{
    throw ScriptError("TTreeNodes belongs to its tree view and cannot be created by scripts", "EInvalidOperation");
}
void getNodeCount(HostCall &c) { c.result = Value::integer(int64_t(nodesSelf(c).flat().size())); }
void getNodeItem(HostCall &c)
{
    TreeView &t = nodesSelf(c);
    const auto &all = t.flat();
    const int64_t i = c.args[0].toInt();
    if (i < 0 || i >= int64_t(all.size()))
        throw outOfBounds(i);
    c.result = Value::object(t.handleOf(all[size_t(i)]));
}
void getFirstNode(HostCall &c)
{
    TreeView &t = nodesSelf(c);
    c.result = Value::object(t.handleOf(t.topLevelItem(0)));
}
void beginUpdate(HostCall &c)
{
    TreeView &t = nodesSelf(c);
    if (t.updating++ == 0)
        t.setUpdatesEnabled(false);
}
void endUpdate(HostCall &c)
{
    TreeView &t = nodesSelf(c);
    if (t.updating > 0 && --t.updating == 0)
        t.setUpdatesEnabled(true);
}
void clearNodes(HostCall &c) { nodesSelf(c).removeAll(); }
void deleteNode(HostCall &c)
{
    TreeView &t = nodesSelf(c);
    t.remove(nodeArg(c, 0, t, false));
}
// The ways of adding: a sibling of Node (at the top level when Node is nil) or a child of
// Node, first or last, optionally with its Data.
template<bool child, bool first, bool withData> void addNode(HostCall &c)
{
    TreeView &t = nodesSelf(c);
    QTreeWidgetItem *node = nodeArg(c, 0, t, true);
    QTreeWidgetItem *parent = child ? node : node ? node->parent() : nullptr;
    QTreeWidgetItem *item = t.add(parent, first ? 0 : -1, qstr(c.args[1]));
    if (withData)
        nodeOf(item)->data = c.args[2];
    c.result = Value::object(t.handleOf(item));
}
// Insert puts the new node before Node.
void insertNode(HostCall &c)
{
    TreeView &t = nodesSelf(c);
    QTreeWidgetItem *node = nodeArg(c, 0, t, true);
    QTreeWidgetItem *item = t.add(node ? node->parent() : nullptr, node ? t.indexOf(node) : -1, qstr(c.args[1]));
    c.result = Value::object(t.handleOf(item));
}

const ScriptMember kTreeNodesMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createNodes),
    ScriptMember::property("Count", "Integer", getNodeCount),
    ScriptMember::indexed("Item", "Integer", "TTreeNode", getNodeItem, true),
    ScriptMember::method("function GetFirstNode: TTreeNode", getFirstNode),
    ScriptMember::method("procedure BeginUpdate", beginUpdate),
    ScriptMember::method("procedure EndUpdate", endUpdate),
    ScriptMember::method("procedure Clear", clearNodes),
    ScriptMember::method("procedure Delete(Node: TTreeNode)", deleteNode),
    ScriptMember::method("function Add(Node: TTreeNode; const S: string): TTreeNode", addNode<false, false, false>),
    ScriptMember::method("function AddFirst(Node: TTreeNode; const S: string): TTreeNode", addNode<false, true, false>),
    ScriptMember::method("function AddChild(Node: TTreeNode; const S: string): TTreeNode", addNode<true, false, false>),
    ScriptMember::method("function AddChildFirst(Node: TTreeNode; const S: string): TTreeNode",
                         addNode<true, true, false>),
    ScriptMember::method("function AddObject(Node: TTreeNode; const S: string; Ptr: Variant): TTreeNode",
                         addNode<false, false, true>),
    ScriptMember::method("function AddChildObject(Node: TTreeNode; const S: string; Ptr: Variant): TTreeNode",
                         addNode<true, false, true>),
    ScriptMember::method("function Insert(Node: TTreeNode; const S: string): TTreeNode", insertNode),
};

// ---- TTreeNode

void createNode(HostCall &)
{
    throw ScriptError("Tree nodes are made by their tree view's Items (Add, AddChild)", "EInvalidOperation");
}
// Free on a node deletes it, as Delete does.
void freeNode(void *p)
{
    auto *n = dynamic_cast<TreeNode *>(static_cast<QObject *>(p));
    if (n && n->item && !n->tree->released)
        n->tree->remove(n->item);
}
void getText(HostCall &c) { c.result = str(nodeSelf(c).item->text(0)); }
void setText(HostCall &c) { nodeSelf(c).item->setText(0, qstr(c.args[0])); }
void getData(HostCall &c) { c.result = nodeSelf(c).data; }
void setData(HostCall &c) { nodeSelf(c).data = c.args[0]; }
void getChildCount(HostCall &c) { c.result = Value::integer(nodeSelf(c).item->childCount()); }
void getChild(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    const int64_t i = c.args[0].toInt();
    if (i < 0 || i >= n.item->childCount())
        throw outOfBounds(i);
    c.result = Value::object(n.tree->handleOf(n.item->child(int(i))));
}
void getParentNode(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    c.result = Value::object(n.tree->handleOf(n.item->parent()));
}
void getLevel(HostCall &c) { c.result = Value::integer(TreeView::levelOf(nodeSelf(c).item)); }
void getIndex(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    c.result = Value::integer(n.tree->indexOf(n.item));
}
void getAbsoluteIndex(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    const auto &all = n.tree->flat();
    c.result = Value::integer(int64_t(std::find(all.begin(), all.end(), n.item) - all.begin()));
}
void getTreeView(HostCall &c) { c.result = Value::object(HostObjects::of(c.engine).handleOf(nodeSelf(c).tree)); }
void getHasChildren(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    c.result = Value::boolean(n.tree->hasChildren(n.item));
}
void setHasChildren(HostCall &c)
{
    nodeSelf(c).item->setChildIndicatorPolicy(c.args[0].toBool() ? QTreeWidgetItem::ShowIndicator
                                                                 : QTreeWidgetItem::DontShowIndicator);
}
void getExpanded(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    c.result = Value::boolean(n.tree->isExpanded(n.item));
}
void setExpanded(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    n.tree->setExpanded(n.item, c.args[0].toBool(), false);
}
void getNodeSelected(HostCall &c) { c.result = Value::boolean(nodeSelf(c).item->isSelected()); }
void setNodeSelected(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    if (c.args[0].toBool()) {
        n.tree->setCurrentItem(n.item);
    } else if (n.tree->currentItem() == n.item) {
        n.tree->setCurrentItem(nullptr);
        n.tree->clearSelection();
    } else {
        n.item->setSelected(false);
    }
}
void expand(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    n.tree->setExpanded(n.item, true, c.args[0].toBool());
}
void collapse(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    n.tree->setExpanded(n.item, false, c.args[0].toBool());
}
void deleteSelf(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    n.tree->remove(n.item);
}
void deleteChildren(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    n.tree->removeChildren(n.item);
}
void editText(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    n.tree->setCurrentItem(n.item);
    n.tree->editItem(n.item, 0);
    c.result = Value::boolean(n.tree->editing());
}
void getFirstChild(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    c.result = Value::object(n.tree->handleOf(n.item->child(0)));
}
void getLastChild(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    c.result = Value::object(n.tree->handleOf(n.item->child(n.item->childCount() - 1)));
}
void getNextSibling(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    const int i = n.tree->indexOf(n.item) + 1;
    QTreeWidgetItem *p = n.item->parent();
    c.result = Value::object(n.tree->handleOf(p ? p->child(i) : n.tree->topLevelItem(i)));
}
void getPrevSibling(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    const int i = n.tree->indexOf(n.item) - 1;
    QTreeWidgetItem *p = n.item->parent();
    c.result = Value::object(i < 0 ? 0 : n.tree->handleOf(p ? p->child(i) : n.tree->topLevelItem(i)));
}
void getNext(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    const auto &all = n.tree->flat();
    auto it = std::find(all.begin(), all.end(), n.item);
    c.result = Value::object(it != all.end() && it + 1 != all.end() ? n.tree->handleOf(*(it + 1)) : 0);
}
void getPrev(HostCall &c)
{
    TreeNode &n = nodeSelf(c);
    const auto &all = n.tree->flat();
    auto it = std::find(all.begin(), all.end(), n.item);
    c.result = Value::object(it != all.end() && it != all.begin() ? n.tree->handleOf(*(it - 1)) : 0);
}
// Image indexes the script stores on the node.
template<int64_t TreeNode::*field> void getStored(HostCall &c) { c.result = Value::integer(nodeSelf(c).*field); }
template<int64_t TreeNode::*field> void setStored(HostCall &c) { nodeSelf(c).*field = c.args[0].toInt(); }

const ScriptMember kTreeNodeMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TTreeNodes)", createNode),
    ScriptMember::property("Text", "String", getText, setText),
    ScriptMember::property("Data", "Variant", getData, setData),
    ScriptMember::property("Count", "Integer", getChildCount),
    ScriptMember::indexed("Item", "Integer", "TTreeNode", getChild, true),
    ScriptMember::property("Parent", "TTreeNode", getParentNode),
    ScriptMember::property("Level", "Integer", getLevel),
    ScriptMember::property("Index", "Integer", getIndex),
    ScriptMember::property("AbsoluteIndex", "Integer", getAbsoluteIndex),
    ScriptMember::property("TreeView", "TTreeView", getTreeView),
    ScriptMember::property("HasChildren", "Boolean", getHasChildren, setHasChildren),
    ScriptMember::property("Expanded", "Boolean", getExpanded, setExpanded),
    ScriptMember::property("Selected", "Boolean", getNodeSelected, setNodeSelected),
    ScriptMember::method("procedure Expand(Recurse: Boolean)", expand),
    ScriptMember::method("procedure Collapse(Recurse: Boolean)", collapse),
    ScriptMember::method("procedure Delete", deleteSelf),
    ScriptMember::method("procedure DeleteChildren", deleteChildren),
    ScriptMember::method("function EditText: Boolean", editText),
    ScriptMember::method("function getFirstChild: TTreeNode", getFirstChild),
    ScriptMember::method("function GetLastChild: TTreeNode", getLastChild),
    ScriptMember::method("function GetNextSibling: TTreeNode", getNextSibling),
    ScriptMember::method("function GetPrevSibling: TTreeNode", getPrevSibling),
    ScriptMember::method("function GetNext: TTreeNode", getNext),
    ScriptMember::method("function GetPrev: TTreeNode", getPrev),
    ScriptMember::property("ImageIndex", "Integer", getStored<&TreeNode::imageIndex>, setStored<&TreeNode::imageIndex>),
    ScriptMember::property("SelectedIndex", "Integer", getStored<&TreeNode::selectedIndex>,
                           setStored<&TreeNode::selectedIndex>),
    ScriptMember::property("StateIndex", "Integer", getStored<&TreeNode::stateIndex>, setStored<&TreeNode::stateIndex>),
};

} // namespace

void RegisterScriptTreeView(Engine &e, HostObjects &objects)
{
    // The node classes first: the tree's members name them.
    e.addClass("TTreeNode", "TPersistent");
    e.addClass("TTreeNodes", "TPersistent");

    objects.bindClass(&QTreeWidget::staticMetaObject, "TTreeView", "TWinControl");
    auto view = AddMembers(e.addClass("TTreeView", "TWinControl"), kTreeViewMembers);
    for (const char *ev : {"OnChange", "OnExpanding", "OnCollapsing", "OnClick", "OnDblClick"})
        view.event(ev, setTreeEvent);

    AddMembers(e.addClass("TTreeNodes", "TPersistent"), kTreeNodesMembers);
    AddMembers(e.addClass("TTreeNode", "TPersistent"), kTreeNodeMembers).destroyer(freeNode);
}
