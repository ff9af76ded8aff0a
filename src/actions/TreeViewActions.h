#pragma once
// The tree view's operations: its load (the grid's fill, then the rows arranged as a tree),
// adding and editing nodes through a record form or an input box, and deleting a node with
// its whole subtree in one transaction.
#include <QList>
#include <QPair>

class TdbTreeView;

void LoadTreeView(TdbTreeView &tree);
void AddTreeRecord(TdbTreeView &tree, int parentId);
void EditTreeRecord(TdbTreeView &tree);
void DeleteTreeSubtree(TdbTreeView &tree, int id);
// The ids to delete for node `id`, given every (id, parent id) pair: deepest first, the node
// last; each id once, whatever cycles the parent ids make.
QList<qint64> TreeSubtreeDeepestFirst(const QList<QPair<qint64, qint64>> &rows, qint64 id);

// Makes these the tree views' operations (done once at start-up, with the grid's).
void InstallTreeViewActions();
