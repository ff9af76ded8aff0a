// Tree views that scripts create: TTreeView over a QTreeWidget, its TTreeNodes list and the
// TTreeNode objects standing for its items.
#include "script/host/ScriptTreeView.h"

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

using orvanta::script::ClassBuilder;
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
    for (QObject *child : o->findChildren<QObject *>())
        if (child->objectName().startsWith(QLatin1String("__orvEvent_"))) {
            QObject::disconnect(child->parent(), nullptr, child, nullptr);
            child->setObjectName(QString());
        }
    o->setProperty("_orvReleased", true);
    if (auto *w = qobject_cast<QWidget *>(o))
        w->hide();
    o->deleteLater();
}

bool isNil(const Value &v)
{
    return v.isNull() || v.isUnassigned() || (v.isObject() && v.toHandle() == 0) || (v.isInt() && v.rawInt() == 0);
}

} // namespace

void RegisterScriptTreeView(Engine &e, HostObjects &objects, std::weak_ptr<int> alive)
{
    // The node classes first: the tree's members name them.
    e.addClass("TTreeNode", "TPersistent");
    e.addClass("TTreeNodes", "TPersistent");
    auto gone = [] { return ScriptError("The object no longer exists", "EAccessViolation"); };
    auto treeOf = [&objects, gone](HostCall &c) -> TreeView & {
        auto *t = dynamic_cast<TreeView *>(objects.objectOf(c.self));
        if (!t || t->released)
            throw gone();
        return *t;
    };
    auto nodesOf = [&objects, gone](HostCall &c) -> TreeView & {
        auto *n = dynamic_cast<TreeNodes *>(objects.objectOf(c.self));
        auto *t = n ? dynamic_cast<TreeView *>(n->parent()) : nullptr;
        if (!t || t->released)
            throw gone();
        return *t;
    };
    auto nodeSelf = [&objects](HostCall &c) -> TreeNode & {
        auto *n = dynamic_cast<TreeNode *>(objects.objectOf(c.self));
        if (!n || !n->item || n->tree->released)
            throw ScriptError("The tree node no longer exists", "EAccessViolation");
        return *n;
    };
    // A node a script passes: null for nil when that is allowed. A freed node, another kind of
    // object or a node of another tree is a script error.
    auto nodeArg = [&objects](HostCall &c, size_t i, TreeView &tree, bool nilAllowed) -> QTreeWidgetItem * {
        const Value &v = c.args.at(i);
        if (isNil(v)) {
            if (nilAllowed)
                return nullptr;
            throw ScriptError("A tree node is required", "EInvalidOperation");
        }
        if (!v.isObject())
            throw ScriptError("A TTreeNode is required", "EInvalidCast");
        auto *n = dynamic_cast<TreeNode *>(objects.objectOf(v.toHandle()));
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
    };
    auto outOfBounds = [](int64_t i) {
        return ScriptError("Tree node index out of bounds (" + std::to_string(i) + ")", "EListError");
    };

    objects.bindClass(&QTreeWidget::staticMetaObject, "TTreeView", "TWinControl");
    auto view = e.addClass("TTreeView", "TWinControl");
    view.constructor("constructor Create(AOwner: TComponent)", [&objects, alive](HostCall &c) {
        QObject *owner = nullptr;
        if (!c.args.empty() && c.args[0].isObject() && c.args[0].toHandle() != 0) {
            owner = objects.objectOf(c.args[0].toHandle());
            if (!owner)
                throw ScriptError("The owner no longer exists", "EAccessViolation");
        }
        QWidget *parent = qobject_cast<QWidget *>(owner);
        if (auto *f = qobject_cast<TAForm *>(parent))
            parent = f->clientArea();
        auto *t = new TreeView(parent, c.engine, objects, alive);
        t->hide();
        new TreeClicks(t);
        t->setProperty("_orvScript", true);
        c.engine.registerObject(static_cast<QObject *>(t), "TTreeView", releaseTree);
        c.result = Value::object(objects.handleOf(t));
    });
    // Parent and Owner as on the other script-made controls: a form's controls sit on its
    // client area, which scripts see as the form.
    view.property(
        "Parent", "TComponent",
        [treeOf, &objects](HostCall &c) {
            TreeView &t = treeOf(c);
            QWidget *p = t.isWindow() ? nullptr : t.parentWidget();
            if (p && !qobject_cast<TAForm *>(p))
                if (auto *f = qobject_cast<TAForm *>(p->parentWidget()); f && f->clientArea() == p)
                    p = f;
            c.result = Value::object(objects.handleOf(p));
        },
        [treeOf, &objects](HostCall &c) {
            TreeView &t = treeOf(c);
            QWidget *target = nullptr;
            if (!isNil(c.args[0])) {
                target =
                    c.args[0].isObject() ? qobject_cast<QWidget *>(objects.objectOf(c.args[0].toHandle())) : nullptr;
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
        });
    view.property("Owner", "TComponent", [treeOf, &objects](HostCall &c) {
        QObject *p = treeOf(c).parent();
        if (p && !qobject_cast<TAForm *>(p))
            if (auto *f = qobject_cast<TAForm *>(p->parent()); f && f->clientArea() == p)
                p = f;
        c.result = Value::object(objects.handleOf(p));
    });
    view.property("Items", "TTreeNodes", [treeOf](HostCall &c) { c.result = Value::object(treeOf(c).nodesHandle()); })
        .property(
            "Selected", "TTreeNode",
            [treeOf](HostCall &c) {
                TreeView &t = treeOf(c);
                c.result = Value::object(t.handleOf(t.selected()));
            },
            [treeOf, nodeArg](HostCall &c) {
                TreeView &t = treeOf(c);
                QTreeWidgetItem *item = nodeArg(c, 0, t, true);
                t.setCurrentItem(item);
                if (!item)
                    t.clearSelection();
            })
        .property(
            "TopItem", "TTreeNode",
            [treeOf](HostCall &c) {
                TreeView &t = treeOf(c);
                QTreeWidgetItem *top = t.itemAt(QPoint(1, 1));
                c.result = Value::object(t.handleOf(top ? top : t.topLevelItem(0)));
            },
            [treeOf, nodeArg](HostCall &c) {
                TreeView &t = treeOf(c);
                if (QTreeWidgetItem *item = nodeArg(c, 0, t, true))
                    t.scrollToItem(item, QAbstractItemView::PositionAtTop);
            })
        .property(
            "ReadOnly", "Boolean",
            [treeOf](HostCall &c) {
                c.result = Value::boolean(treeOf(c).editTriggers() == QAbstractItemView::NoEditTriggers);
            },
            [treeOf](HostCall &c) {
                treeOf(c).setEditTriggers(c.args[0].toBool()
                                              ? QAbstractItemView::NoEditTriggers
                                              : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
            })
        .method("procedure FullExpand", [treeOf](HostCall &c) { treeOf(c).setAllExpanded(true); })
        .method("procedure FullCollapse", [treeOf](HostCall &c) { treeOf(c).setAllExpanded(false); });
    auto treeEvent = [&objects, gone](EventSet &ev) {
        auto *t = dynamic_cast<TreeView *>(objects.objectOf(ev.self));
        if (!t || t->released)
            throw gone();
        const std::string name(ev.eventName);
        if (ev.handler.empty())
            t->handlers.erase(name);
        else
            t->handlers[name] = ev.handler;
    };
    for (const char *ev : {"OnChange", "OnExpanding", "OnCollapsing", "OnClick", "OnDblClick"})
        view.event(ev, treeEvent);

    e.addClass("TTreeNodes", "TPersistent")
        .constructor("constructor Create(AOwner: TComponent)",
                     [](HostCall &) {
                         throw ScriptError("TTreeNodes belongs to its tree view and cannot be created by scripts",
                                           "EInvalidOperation");
                     })
        .property("Count", "Integer",
                  [nodesOf](HostCall &c) { c.result = Value::integer(int64_t(nodesOf(c).flat().size())); })
        .indexedProperty(
            "Item", "Integer", "TTreeNode",
            [nodesOf, outOfBounds](HostCall &c) {
                TreeView &t = nodesOf(c);
                const auto &all = t.flat();
                const int64_t i = c.args[0].toInt();
                if (i < 0 || i >= int64_t(all.size()))
                    throw outOfBounds(i);
                c.result = Value::object(t.handleOf(all[size_t(i)]));
            },
            true, true)
        .method("function GetFirstNode: TTreeNode",
                [nodesOf](HostCall &c) {
                    TreeView &t = nodesOf(c);
                    c.result = Value::object(t.handleOf(t.topLevelItem(0)));
                })
        .method("procedure BeginUpdate",
                [nodesOf](HostCall &c) {
                    TreeView &t = nodesOf(c);
                    if (t.updating++ == 0)
                        t.setUpdatesEnabled(false);
                })
        .method("procedure EndUpdate",
                [nodesOf](HostCall &c) {
                    TreeView &t = nodesOf(c);
                    if (t.updating > 0 && --t.updating == 0)
                        t.setUpdatesEnabled(true);
                })
        .method("procedure Clear", [nodesOf](HostCall &c) { nodesOf(c).removeAll(); })
        .method("procedure Delete(Node: TTreeNode)", [nodesOf, nodeArg](HostCall &c) {
            TreeView &t = nodesOf(c);
            t.remove(nodeArg(c, 0, t, false));
        });
    // The ways of adding: a sibling of Node (at the top level when Node is nil) or a child of
    // Node, first or last, optionally with its Data; Insert puts the new node before Node.
    struct Adder {
        const char *decl;
        bool child, first, withData;
    };
    for (const Adder &a :
         {Adder{"function Add(Node: TTreeNode; const S: string): TTreeNode", false, false, false},
          Adder{"function AddFirst(Node: TTreeNode; const S: string): TTreeNode", false, true, false},
          Adder{"function AddChild(Node: TTreeNode; const S: string): TTreeNode", true, false, false},
          Adder{"function AddChildFirst(Node: TTreeNode; const S: string): TTreeNode", true, true, false},
          Adder{"function AddObject(Node: TTreeNode; const S: string; Ptr: Variant): TTreeNode", false, false, true},
          Adder{"function AddChildObject(Node: TTreeNode; const S: string; Ptr: Variant): TTreeNode", true, false,
                true}})
        e.addClass("TTreeNodes", "").method(a.decl, [nodesOf, nodeArg, a](HostCall &c) {
            TreeView &t = nodesOf(c);
            QTreeWidgetItem *node = nodeArg(c, 0, t, true);
            QTreeWidgetItem *parent = a.child ? node : node ? node->parent() : nullptr;
            QTreeWidgetItem *item = t.add(parent, a.first ? 0 : -1, qstr(c.args[1]));
            if (a.withData)
                nodeOf(item)->data = c.args[2];
            c.result = Value::object(t.handleOf(item));
        });
    e.addClass("TTreeNodes", "")
        .method("function Insert(Node: TTreeNode; const S: string): TTreeNode", [nodesOf, nodeArg](HostCall &c) {
            TreeView &t = nodesOf(c);
            QTreeWidgetItem *node = nodeArg(c, 0, t, true);
            QTreeWidgetItem *item =
                t.add(node ? node->parent() : nullptr, node ? t.indexOf(node) : -1, qstr(c.args[1]));
            c.result = Value::object(t.handleOf(item));
        });

    auto stored = [nodeSelf](int64_t TreeNode::*field) {
        return std::pair<std::function<void(HostCall &)>, std::function<void(HostCall &)>>(
            [nodeSelf, field](HostCall &c) { c.result = Value::integer(nodeSelf(c).*field); },
            [nodeSelf, field](HostCall &c) { nodeSelf(c).*field = c.args[0].toInt(); });
    };
    auto node = e.addClass("TTreeNode", "TPersistent");
    node.constructor("constructor Create(AOwner: TTreeNodes)",
                     [](HostCall &) {
                         throw ScriptError("Tree nodes are made by their tree view's Items (Add, AddChild)",
                                           "EInvalidOperation");
                     })
        // Free on a node deletes it, as Delete does.
        .destroyer([](void *p) {
            auto *n = dynamic_cast<TreeNode *>(static_cast<QObject *>(p));
            if (n && n->item && !n->tree->released)
                n->tree->remove(n->item);
        })
        .property(
            "Text", "String", [nodeSelf](HostCall &c) { c.result = str(nodeSelf(c).item->text(0)); },
            [nodeSelf](HostCall &c) { nodeSelf(c).item->setText(0, qstr(c.args[0])); })
        .property(
            "Data", "Variant", [nodeSelf](HostCall &c) { c.result = nodeSelf(c).data; },
            [nodeSelf](HostCall &c) { nodeSelf(c).data = c.args[0]; })
        .property("Count", "Integer",
                  [nodeSelf](HostCall &c) { c.result = Value::integer(nodeSelf(c).item->childCount()); })
        .indexedProperty(
            "Item", "Integer", "TTreeNode",
            [nodeSelf, outOfBounds](HostCall &c) {
                TreeNode &n = nodeSelf(c);
                const int64_t i = c.args[0].toInt();
                if (i < 0 || i >= n.item->childCount())
                    throw outOfBounds(i);
                c.result = Value::object(n.tree->handleOf(n.item->child(int(i))));
            },
            true, true)
        .property("Parent", "TTreeNode",
                  [nodeSelf](HostCall &c) {
                      TreeNode &n = nodeSelf(c);
                      c.result = Value::object(n.tree->handleOf(n.item->parent()));
                  })
        .property("Level", "Integer",
                  [nodeSelf](HostCall &c) { c.result = Value::integer(TreeView::levelOf(nodeSelf(c).item)); })
        .property("Index", "Integer",
                  [nodeSelf](HostCall &c) {
                      TreeNode &n = nodeSelf(c);
                      c.result = Value::integer(n.tree->indexOf(n.item));
                  })
        .property("AbsoluteIndex", "Integer",
                  [nodeSelf](HostCall &c) {
                      TreeNode &n = nodeSelf(c);
                      const auto &all = n.tree->flat();
                      c.result = Value::integer(int64_t(std::find(all.begin(), all.end(), n.item) - all.begin()));
                  })
        .property("TreeView", "TTreeView",
                  [nodeSelf, &objects](HostCall &c) { c.result = Value::object(objects.handleOf(nodeSelf(c).tree)); })
        .property(
            "HasChildren", "Boolean",
            [nodeSelf](HostCall &c) {
                TreeNode &n = nodeSelf(c);
                c.result = Value::boolean(n.tree->hasChildren(n.item));
            },
            [nodeSelf](HostCall &c) {
                nodeSelf(c).item->setChildIndicatorPolicy(c.args[0].toBool() ? QTreeWidgetItem::ShowIndicator
                                                                             : QTreeWidgetItem::DontShowIndicator);
            })
        .property(
            "Expanded", "Boolean",
            [nodeSelf](HostCall &c) {
                TreeNode &n = nodeSelf(c);
                c.result = Value::boolean(n.tree->isExpanded(n.item));
            },
            [nodeSelf](HostCall &c) {
                TreeNode &n = nodeSelf(c);
                n.tree->setExpanded(n.item, c.args[0].toBool(), false);
            })
        .property(
            "Selected", "Boolean",
            [nodeSelf](HostCall &c) { c.result = Value::boolean(nodeSelf(c).item->isSelected()); },
            [nodeSelf](HostCall &c) {
                TreeNode &n = nodeSelf(c);
                if (c.args[0].toBool()) {
                    n.tree->setCurrentItem(n.item);
                } else if (n.tree->currentItem() == n.item) {
                    n.tree->setCurrentItem(nullptr);
                    n.tree->clearSelection();
                } else {
                    n.item->setSelected(false);
                }
            })
        .method("procedure Expand(Recurse: Boolean)",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    n.tree->setExpanded(n.item, true, c.args[0].toBool());
                })
        .method("procedure Collapse(Recurse: Boolean)",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    n.tree->setExpanded(n.item, false, c.args[0].toBool());
                })
        .method("procedure Delete",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    n.tree->remove(n.item);
                })
        .method("procedure DeleteChildren",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    n.tree->removeChildren(n.item);
                })
        .method("function EditText: Boolean",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    n.tree->setCurrentItem(n.item);
                    n.tree->editItem(n.item, 0);
                    c.result = Value::boolean(n.tree->editing());
                })
        .method("function getFirstChild: TTreeNode",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    c.result = Value::object(n.tree->handleOf(n.item->child(0)));
                })
        .method("function GetLastChild: TTreeNode",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    c.result = Value::object(n.tree->handleOf(n.item->child(n.item->childCount() - 1)));
                })
        .method("function GetNextSibling: TTreeNode",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    const int i = n.tree->indexOf(n.item) + 1;
                    QTreeWidgetItem *p = n.item->parent();
                    c.result = Value::object(n.tree->handleOf(p ? p->child(i) : n.tree->topLevelItem(i)));
                })
        .method("function GetPrevSibling: TTreeNode",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    const int i = n.tree->indexOf(n.item) - 1;
                    QTreeWidgetItem *p = n.item->parent();
                    c.result = Value::object(i < 0 ? 0 : n.tree->handleOf(p ? p->child(i) : n.tree->topLevelItem(i)));
                })
        .method("function GetNext: TTreeNode",
                [nodeSelf](HostCall &c) {
                    TreeNode &n = nodeSelf(c);
                    const auto &all = n.tree->flat();
                    auto it = std::find(all.begin(), all.end(), n.item);
                    c.result = Value::object(it != all.end() && it + 1 != all.end() ? n.tree->handleOf(*(it + 1)) : 0);
                })
        .method("function GetPrev: TTreeNode", [nodeSelf](HostCall &c) {
            TreeNode &n = nodeSelf(c);
            const auto &all = n.tree->flat();
            auto it = std::find(all.begin(), all.end(), n.item);
            c.result = Value::object(it != all.end() && it != all.begin() ? n.tree->handleOf(*(it - 1)) : 0);
        });
    for (auto [name, field] : std::initializer_list<std::pair<const char *, int64_t TreeNode::*>>{
             {"ImageIndex", &TreeNode::imageIndex},
             {"SelectedIndex", &TreeNode::selectedIndex},
             {"StateIndex", &TreeNode::stateIndex}}) {
        auto [get, set] = stored(field);
        node.property(name, "Integer", get, set);
    }
}
