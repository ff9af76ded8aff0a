/*
 * Implements the tree view's layout, folding, navigation, context menu and data-field behaviour on
 * top of the grid's model, where rows sit in tree order and each row carries a level. The
 * navigation members rely on that order: a node's subtree is the unbroken run of deeper rows right
 * after it, so each lookup is a scan up or down from the index. Database work (load, add, edit,
 * delete subtree) goes through one table of function pointers shared by every tree and set by
 * setOperations. Each pointer is checked for null before use, so until the table is installed
 * those calls do nothing.
 */
#include "controls/TdbTreeView.h"

#include "controls/ComboSql.h"
#include "controls/GridSearchSql.h"
#include "core/Dialogs.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QAction>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {
// A function-local static, built on first use and shared by every TdbTreeView in the process.
TdbTreeView::Operations &operations()
{
    static TdbTreeView::Operations ops;
    return ops;
}
} // namespace

// Replaces all four pointers at once, for every tree.
void TdbTreeView::setOperations(const Operations &ops) { operations() = ops; }

TdbTreeView::TdbTreeView(QWidget *parent) : TdbStringGridEx(parent)
{
    // The grid's constructor built the grid's menu; the tree has its own.
    delete m_menu;
    // The base constructor's menu is deleted first so that m_menu holds only the tree's entries.
    buildMenu();
    m_findMenuRow = 1;
}

QString TdbTreeView::dbGetTableName() const { return ComboSql::TableName(dbForeignKey); }

QString TdbTreeView::dbForeignKeyShort() const { return ComboSql::ForeignKeyShort(dbForeignKey); }

void TdbTreeView::dbExecute()
{
    // Without a foreign key, list fields or an installed load hook, the tree keeps its current
    // rows.
    if (dbForeignKey.isEmpty() || dbListFields.isEmpty() || !operations().load)
        return;
    operations().load(*this);
}

// ---- Building the tree

void TdbTreeView::arrangeTree(const std::vector<qint64> &parents)
{
    GridModel &m = model();
    const int n = m.rowCount();
    // A parents vector whose length does not match the row count leaves the rows as they are.
    if (n == 0 || int(parents.size()) != n)
        return;
    // Record id -> first row with that id.
    QHash<qint64, int> rowOf;
    rowOf.reserve(n);
    std::vector<qint64> ids(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        ids[size_t(r)] = dbIndexToID(r);
        // When two rows share an id, only the first becomes the parent target, so children attach
        // to the earliest one.
        if (!rowOf.contains(ids[size_t(r)]))
            rowOf.insert(ids[size_t(r)], r);
    }
    // Children as linked lists in result order: first child, last child, next sibling.
    std::vector<int> first(size_t(n), -1), last(size_t(n), -1), next(size_t(n), -1);
    std::vector<int> roots;
    for (int r = 0; r < n; ++r) {
        const qint64 p = parents[size_t(r)];
        // A parent id of 0 or less, the row's own id, or an id no row has makes the row a root.
        // Example: a row with id 5 and parent 0 is a root, and a row with id 7 and parent 5
        // becomes its child.
        const auto it = p > 0 && p != ids[size_t(r)] ? rowOf.constFind(p) : rowOf.constEnd();
        if (it == rowOf.constEnd()) {
            roots.push_back(r);
            continue;
        }
        const int pr = it.value();
        // Appends r to the parent's child list, using last to keep result order without a scan.
        if (last[size_t(pr)] < 0)
            first[size_t(pr)] = r;
        else
            next[size_t(last[size_t(pr)])] = r;
        last[size_t(pr)] = r;
    }
    // Depth first from each root with an explicit stack; a row is placed once, so a cycle
    // reached later cannot loop.
    std::vector<int> order, levels;
    order.reserve(size_t(n));
    levels.reserve(size_t(n));
    std::vector<char> placed(size_t(n), 0);
    std::vector<std::pair<int, int>> stack; // row, level
    auto walk = [&](int root) {
        stack.push_back({root, 0});
        while (!stack.empty()) {
            // The pair is copied out before pop_back, since a reference to back() would dangle.
            const auto [r, level] = stack.back();
            stack.pop_back();
            // The placed check keeps a row from being emitted twice, which is what stops a cycle
            // from looping.
            if (placed[size_t(r)])
                continue;
            placed[size_t(r)] = 1;
            order.push_back(r);
            levels.push_back(level);
            // Children go on the stack in reverse so that they come off in result order.
            const size_t mark = stack.size();
            for (int c = first[size_t(r)]; c >= 0; c = next[size_t(c)])
                if (!placed[size_t(c)])
                    stack.push_back({c, level + 1});
            // Example: children 3, 5 and 8 are pushed in that order and reversed to 8, 5, 3, so 3
            // is popped and placed first.
            std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
        }
    };
    for (int r : roots)
        walk(r);
    // What no root reaches hangs in a cycle: its first row in result order becomes a top.
    for (int r = 0; r < n; ++r)
        if (!placed[size_t(r)])
            walk(r);
    // The loop below pairs levels[k] with row k, so it relies on rebuildRows putting order[k] at
    // row k.
    rebuildRows(order);
    for (int r = 0; r < n; ++r)
        m.setLevel(r, levels[size_t(r)]);
}

void TdbTreeView::fitTreeColumn()
{
    const GridModel &m = model();
    if (m.columnCountTotal() < 2)
        return;
    const QFontMetrics fm(font());
    int width = horizontalHeader()->sectionSizeHint(0);
    // Only the first 500 rows are measured, which bounds the cost on large trees.
    const int rows = std::min(m.rowCount(), 500);
    for (int r = 0; r < rows; ++r)
        width = std::max(width, fm.horizontalAdvance(m.text(r, 0)) + (m.level(r) + 1) * 14 + 12);
    setColumnWidth(0, std::max(columnWidth(0), width + 15));
}

// ---- Folding

void TdbTreeView::applyFolding(int from, int to)
{
    const GridModel &m = model();
    beginRowHiding();
    // hideDeeper is the level of the nearest shown row that is collapsed; every deeper row under
    // it is hidden. Example: levels 0 (collapsed), 1, 2, 0 give shown, hidden, hidden, shown.
    int hideDeeper = INT_MAX;
    for (int r = from; r < to; ++r) {
        const int l = m.level(r);
        // A hidden row never resets hideDeeper, so an expanded node inside a collapsed one stays
        // hidden.
        if (l > hideDeeper) {
            setRowHidden(r, true);
            continue;
        }
        hideDeeper = m.isExpanded(r) ? INT_MAX : l;
        setRowHidden(r, false);
    }
    endRowHiding();
}

void TdbTreeView::ExpandAll()
{
    GridModel &m = model();
    // Every row is marked expanded, leaves included; CollapseAll below touches only rows that have
    // children.
    for (int r = 0; r < m.rowCount(); ++r)
        if (!m.isExpanded(r))
            m.setExpanded(r, true);
    applyFolding(0, m.rowCount());
}

void TdbTreeView::CollapseAll()
{
    GridModel &m = model();
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.rowHasChildren(r))
            m.setExpanded(r, false);
    applyFolding(0, m.rowCount());
}

void TdbTreeView::ExpandNode(int index)
{
    GridModel &m = model();
    // A top-level row has no ancestors to open, and an out-of-range index is ignored.
    if (index < 0 || index >= m.rowCount() || m.level(index) == 0)
        return;
    // Walk up through the ancestors, unfolding each; then fix the rows once.
    int need = m.level(index);
    // Scanning upward, the first row shallower than `need` is the next ancestor. Example: from a
    // level-3 row, the scan finds ancestors at levels 2, 1 and 0 and stops. The node itself is not
    // expanded here.
    for (int r = index - 1; r >= 0 && need > 0; --r) {
        const int l = m.level(r);
        if (l < need) {
            if (!m.isExpanded(r)) {
                m.setExpanded(r, true);
                // OnExpand fires only for ancestors that were folded.
                emit OnExpand(r);
            }
            need = l;
        }
    }
    applyFolding(0, m.rowCount());
}

// ---- Navigation (each a loop over the rows around the index)

int TdbTreeView::GetLevel(int index) const { return index >= 0 && index < rowCount() ? model().level(index) : -1; }

int TdbTreeView::GetParent(int index) const
{
    // Row 0 can have no parent; otherwise the parent is the nearest row above that is shallower.
    if (index <= 0 || index >= rowCount())
        return -1;
    const int l = model().level(index);
    for (int r = index - 1; r >= 0; --r)
        if (model().level(r) < l)
            return r;
    return -1;
}

// In tree order a node's first child is always the very next row.
int TdbTreeView::GetFirstChild(int index) const { return HasChildren(index) ? index + 1 : -1; }

int TdbTreeView::GetLastChild(int index) const
{
    int child = GetFirstChild(index);
    // Steps through the siblings from the first child; with no children the result stays -1.
    for (int next = child; next >= 0; next = GetNextSibling(next))
        child = next;
    return child;
}

int TdbTreeView::GetNextSibling(int index) const
{
    if (index < 0 || index >= rowCount())
        return -1;
    const int end = model().subtreeEnd(index);
    // If the row after the subtree is shallower, or past the end, the node was its parent's last
    // child.
    return end < rowCount() && model().level(end) == model().level(index) ? end : -1;
}

int TdbTreeView::GetPrevSibling(int index) const
{
    if (index <= 0 || index >= rowCount())
        return -1;
    const int l = model().level(index);
    for (int r = index - 1; r >= 0; --r) {
        const int lr = model().level(r);
        if (lr == l)
            return r;
        // Reaching a shallower row means the scan has hit the parent, so there is no earlier
        // sibling.
        if (lr < l)
            return -1;
    }
    return -1;
}

int TdbTreeView::GetChildCount(int index, bool recurse) const
{
    if (index < 0 || index >= rowCount())
        return 0;
    const int end = model().subtreeEnd(index);
    if (recurse)
        return end - index - 1;
    int count = 0;
    const int childLevel = model().level(index) + 1;
    for (int r = index + 1; r < end; ++r)
        if (model().level(r) == childLevel)
            ++count;
    return count;
}

bool TdbTreeView::HasChildren(int index) const { return model().rowHasChildren(index); }

// ---- Menu

void TdbTreeView::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("dbPopupMenu"));
    auto add = [this](const char *name, const QString &caption, auto slot) {
        QAction *a = m_menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // The object names set here are what updateMenu looks the entries up by, so the two lists
        // must match.
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_menu->setDefaultAction(add("mniAddChildRecordTree", QStringLiteral("Add child record"), [this] { addChild(); }));
    add("mniAddTopRecordTree", QStringLiteral("Add top record"), [this] { addTop(); });
    add("mniEditRecordTree", QStringLiteral("Edit record"), [this] { EditRecord(); });
    add("mniDeleteRecordTree", QStringLiteral("Delete record"), [this] {
        deleteSelected();
    })->setShortcut(QKeySequence(Qt::Key_Delete));
    m_menu->addSeparator()->setObjectName(QStringLiteral("mniSep25"));
    add("mniFindTree", QStringLiteral("Find"), [this] { openFind(true); });
    updateMenu();
}

void TdbTreeView::updateMenu()
{
    const bool flags[] = {AllowCreate, AllowCreate, AllowEdit, AllowDelete};
    const char *names[] = {"mniAddChildRecordTree", "mniAddTopRecordTree", "mniEditRecordTree", "mniDeleteRecordTree"};
    // Both add entries follow AllowCreate. Each entry is hidden and disabled together, so its
    // shortcut cannot trigger it either.
    for (int i = 0; i < 4; ++i)
        if (QAction *a = menuEntry(QString::fromLatin1(names[i]))) {
            a->setVisible(flags[i]);
            a->setEnabled(flags[i]);
        }
    if (QAction *sep = menuEntry(QStringLiteral("mniSep25")))
        sep->setVisible(AllowCreate || AllowEdit);
}

void TdbTreeView::setRowExpanded(int row, bool expanded)
{
    // ExpandLock keeps every node open.
    if (ExpandLock && !expanded)
        return;
    TdbStringGridEx::setRowExpanded(row, expanded);
}

void TdbTreeView::addChild()
{
    // A child needs a selected parent, and itemId() is -1 when nothing is selected.
    if (!AllowCreate || itemId() == -1 || !operations().add)
        return;
    operations().add(*this, itemId());
}

void TdbTreeView::addTop()
{
    if (!AllowCreate || !operations().add)
        return;
    // A parent id of -1 asks for a top-level record.
    operations().add(*this, -1);
}

void TdbTreeView::EditRecord()
{
    if (!AllowEdit)
        return;
    if (itemId() == -1) {
        Dialogs::instance().messageBox(window(), Lang().Entry_to_edit_is_no_selected, Lang().Info, Dialogs::Information,
                                       Dialogs::Ok);
        return;
    }
    if (operations().edit)
        operations().edit(*this);
}

void TdbTreeView::deleteSelected()
{
    if (!AllowDelete)
        return;
    QWidget *owner = window();
    if (itemId() == -1) {
        Dialogs::instance().messageBox(owner, Lang().Entry_to_be_deleted_is_not_selected, Lang().Info,
                                       Dialogs::Information, Dialogs::Ok);
        return;
    }
    if (Dialogs::instance().messageBox(owner, Lang().Are_you_sure_you_want_to_delete_the_record, Lang().Confirm,
                                       Dialogs::Question, Dialogs::Yes | Dialogs::No, Dialogs::Yes)
        != Dialogs::Yes)
        return;
    // The parent id and scroll position are taken before the delete, because the reload rebuilds
    // the rows.
    const int row = selectedRow();
    const int parentRow = GetParent(row);
    const int parentId = parentRow >= 0 ? dbIndexToID(parentRow) : -1;
    const int scroll = verticalScrollBar()->value();
    // The reload may run script procedures that close the form.
    const QPointer<TdbTreeView> self(this);
    DeleteRecord(itemId());
    // The QPointer turns null if the widget was destroyed during the delete, so no member is
    // touched afterwards.
    if (!self)
        return;
    if (parentId != -1)
        setItemId(parentId);
    else
        clearSelection();
    verticalScrollBar()->setValue(scroll);
}

void TdbTreeView::DeleteRecord(int id)
{
    if (id == -1 || !operations().deleteSubtree)
        return;
    operations().deleteSubtree(*this, id);
}

// ---- Data field: the tree stands for the link to its selected record, as a combo box.

void TdbTreeView::showValue(const ShownRecord &record, const FieldScope &)
{
    const ResultSet &rs = record.rs;
    for (int c = 0; c < rs.columnCount(); ++c) {
        // A column matches when "table.column" equals dbForeignKey, ignoring case; the first match
        // ends the method, and no match leaves the tree unchanged.
        if (dbForeignKey.compare(record.table + QLatin1Char('.') + rs.columnName(c), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        // A NULL or non-numeric value yields -1 or ok == false, and is shown as no selection.
        const int id = rs.isNull(c) ? -1 : rs.text(c).toInt(&ok);
        // Collapsing first leaves only the path to the selected record open.
        CollapseAll();
        if (ok && id != -1) {
            setItemId(id);
            const int row = selectedRow();
            // ExpandNode opens the ancestors; the node itself is opened separately.
            ExpandNode(row);
            if (row >= 0)
                setRowExpanded(row, true);
        } else {
            clearSelection();
            setCurrentIndex(QModelIndex());
        }
        return;
    }
}

void TdbTreeView::setDefault(const FieldScope &)
{
    ExpandAll();
    clearSelection();
    setCurrentIndex(QModelIndex());
}

bool TdbTreeView::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    const QString key = dbForeignKeyShort();
    // Nothing is saved without a key, and an insert also needs a table-qualified dbForeignKey.
    // Inserts quote the column name with the dialect; updates use it as it is.
    if (key.isEmpty() || (ctx.insert && !dbForeignKey.contains(QLatin1Char('.'))))
        return false;
    ctx.add(ctx.insert ? scope.app.dialect().quote(key) : key, sqlValue());
    return true;
}

bool TdbTreeView::sqlPlaceholder(QString *out, const FieldScope &)
{
    *out = QString::number(itemId());
    return true;
}

DataField::Required TdbTreeView::checkRequired(const FieldScope &scope)
{
    const qsizetype dot = dbForeignKey.indexOf(QLatin1Char('.'));
    // Reported missing only when nothing is selected, dbForeignKey names a table, and the schema
    // marks that field as required.
    return itemId() == -1 && dot >= 0 && scope.app.schema.IsRequiredField(dbForeignKey.left(dot), dbForeignKeyShort())
        ? Required::Missing
        : Required::Given;
}

void TdbTreeView::addSearch(SearchControls &out, const SearchScope &scope)
{
    if (itemId() == -1)
        return;
    QList<qint64> ids;
    for (qint64 id : selectedIds())
        if (id != -1)
            ids << id;
    if (ids.isEmpty())
        return;
    // A form search adds both the displayed field and the foreign key; a report search adds only
    // the displayed field.
    if (!scope.forReport)
        out.entries << dbGetTableName() + QLatin1Char('.') + dbField << dbForeignKey;
    else
        out.entries << dbGetTableName() + QLatin1Char('.') + dbField;
    out.conditions << LookupSearchCondition(dbForeignKey, ids, scope.dialect);
}

bool TdbTreeView::reportValue(QString *value, const SearchScope &) const
{
    *value = selectedRow() >= 0 ? model().text(selectedRow(), 0) : QString();
    return true;
}

int TdbTreeView::liveSearchOn() const { return SearchOnClick; }
