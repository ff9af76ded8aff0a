#pragma once
// The tree view: a record grid over a self-referencing table whose first column is the tree.
// Every record names its parent in dbFieldParentID; records without one are top-level nodes.
// The rows are the grid's rows in tree order (each node followed by its subtree) with their
// levels, and the hidden last column holds each node's record id, as in the grid.
//
// Loading is one pass over the result with a map from record id to row, and every walk over
// the tree (expanding, collapsing, the navigation members, deletes) is a loop, never a
// recursion, so a chain as deep as the table is long costs no stack.
//
// Rows whose parent id is NULL, 0, the row's own id, or names no loaded record are top-level
// nodes in their result order. Rows caught in a cycle of parent ids (each its own ancestor)
// follow as top-level nodes after all others: the first of the loop in result order is the
// top, the rest of the loop under it. No row is dropped.
//
// Visible effects: the tree column with its fold marks, FirstEmptyItem, ExpandLock (no
// folding by the user), the further columns and footers, the context menu. ShowLines is
// stored (the fold marks and the indent show the structure).
#include "controls/TdbStringGridEx.h"

class TdbTreeView : public TdbStringGridEx {
    Q_OBJECT
    Q_PROPERTY(QString dbForeignKey MEMBER dbForeignKey)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbFieldParentID MEMBER dbFieldParentID)
    Q_PROPERTY(bool FirstEmptyItem MEMBER FirstEmptyItem)
    Q_PROPERTY(bool ShowLines MEMBER ShowLines)
    Q_PROPERTY(bool ExpandLock MEMBER ExpandLock)
    Q_PROPERTY(QString Form MEMBER Form)
    Q_PROPERTY(QString dbOnExpand MEMBER dbOnExpand)
    // The tree's own switches: they enable menu entries and show no input row.
    Q_PROPERTY(bool AllowCreate MEMBER AllowCreate)
    Q_PROPERTY(QString dbGetTableName READ dbGetTableName)
    Q_PROPERTY(QString dbForeignKeyShort READ dbForeignKeyShort)

public:
    explicit TdbTreeView(QWidget *parent = nullptr);

    QString dbGetTableName() const;
    QString dbForeignKeyShort() const;

    // Reloads the tree (does nothing without dbForeignKey and dbListFields).
    Q_INVOKABLE void dbExecute() override;
    // A tree always reloads through its own load (which runs dbSQL in place of its statement).
    void refresh() override { dbExecute(); }
    // The menu's operations.
    void addChild();
    void addTop();
    Q_INVOKABLE void EditRecord();
    // Asks, deletes the selected node with its subtree, reloads and selects its parent.
    void deleteSelected() override;
    // Deletes the node `id` and everything below it, in one transaction.
    Q_INVOKABLE void DeleteRecord(int id);

    Q_INVOKABLE void ExpandAll();
    Q_INVOKABLE void CollapseAll();
    // Unfolds every ancestor of the row so that it shows.
    Q_INVOKABLE void ExpandNode(int index);

    // Navigation by row index; -1 where there is no such row.
    Q_INVOKABLE int GetLevel(int index) const;
    Q_INVOKABLE int GetParent(int index) const;
    Q_INVOKABLE int GetFirstChild(int index) const;
    Q_INVOKABLE int GetLastChild(int index) const;
    Q_INVOKABLE int GetNextSibling(int index) const;
    Q_INVOKABLE int GetPrevSibling(int index) const;
    // Scripts pass both arguments: the meta-object binding would otherwise take the
    // one-argument form of a default, and lose the second.
    Q_INVOKABLE int GetChildCount(int index, bool recurse) const;
    Q_INVOKABLE bool HasChildren(int index) const;
    Q_INVOKABLE void MoveRow(int fromPos, int toPos) { moveRow(fromPos, toPos); }

    // Lays the filled rows out as a tree: `parents` holds each row's parent id (kNoParent-like
    // values and ids of no row make top-level nodes). One pass; returns the new order.
    void arrangeTree(const std::vector<qint64> &parents);
    // Widens the tree column to its texts with their indents, measured on the first rows, on
    // every load: a tree first loaded empty, or while its page is hidden, has nothing in view
    // to fit to, and a node's name cut short hides where it sits. It never narrows a column.
    void fitTreeColumn();

    // What the tree's operations run; installed by the actions layer.
    struct Operations {
        void (*load)(TdbTreeView &tree) = nullptr;
        void (*add)(TdbTreeView &tree, int parentId) = nullptr; // -1: a top-level record
        void (*edit)(TdbTreeView &tree) = nullptr;
        void (*deleteSubtree)(TdbTreeView &tree, int id) = nullptr;
    };
    static void setOperations(const Operations &ops);

    // What record forms and searches ask of the control: as a lookup combo box.
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    Required checkRequired(const FieldScope &scope) override;
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    // A report's variable: the selected node's text.
    bool reportValue(QString *value, const SearchScope &scope) const override;
    int liveSearchOn() const override;

    QString dbForeignKey, dbField, dbFieldParentID, Form, dbOnExpand;
    bool FirstEmptyItem = false, ShowLines = false, ExpandLock = false;

    void updateMenu() override;
    void setRowExpanded(int row, bool expanded) override;

protected:
    void buildMenu() override;

private:
    // Shows and hides the rows in [from, to) by their folded ancestors, in one pass.
    void applyFolding(int from, int to);
};
