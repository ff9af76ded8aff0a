/*
 * Implements the tree view's load, add, edit and delete operations and installs them as
 * TdbTreeView's operations. Loading builds a SELECT from the tree's properties, or uses dbSQL, and
 * fills the grid model through the search fill, which also collects parent ids. It then turns
 * column 0 into a text tree column and arranges the rows by those parent ids. Adding and editing
 * use the record form named in Form when it is open, and otherwise an input box that writes the
 * first listed field; each write ends in refreshAfterWrite and reselect.
 */
#include "actions/TreeViewActions.h"

#include "actions/FillDictionaries.h"
#include "actions/GridFill.h"
#include "actions/NewRecord.h"
#include "actions/ShowRecord.h"
#include "actions/SqlRun.h"
#include "controls/GridSearchSql.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbTreeView.h"
#include "core/BusyCursor.h"
#include "core/Dialogs.h"
#include "core/SqlErrorPolicy.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlExec.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <algorithm>
#include <optional>

namespace {

const QString CR = QStringLiteral("\r");

// The tree reloads with everything that lists its table; a tree on a form not shown yet
// reloads here too.
void refreshAfterWrite(TdbTreeView &tree, const QString &table)
{
    // If FillDictionaries destroys the tree, the guard becomes null and the tree is not reloaded.
    const QPointer<TdbTreeView> guard(&tree);
    FillDictionaries(table);
    if (guard && !TAForm::ownerForm(&tree))
        tree.dbExecute();
}

// Selects a record again after a reload and puts the scroll position back.
void reselect(TdbTreeView &tree, qint64 id, int scroll)
{
    // An id of -1 means no record is known, for example when the insert id could not be read; then
    // only the scroll position is restored.
    if (id != -1) {
        tree.setItemId(int(id));
        tree.ExpandNode(tree.selectedRow());
    }
    // The scroll value is set last, so it overrides any scrolling done by selecting and expanding
    // the node.
    tree.verticalScrollBar()->setValue(scroll);
}

// Takes the first entry of dbListFields and drops any table prefix: "t.name,t.code" gives "name"
// and "name" gives "name".
QString firstField(const TdbTreeView &tree)
{
    const QString first = tree.dbListFields.section(QLatin1Char(','), 0, 0);
    const qsizetype dot = first.indexOf(QLatin1Char('.'));
    return dot < 0 ? first : first.mid(dot + 1);
}

// The record form of `Form` for the tree's node: found among the open forms.
TAForm *treeForm(TdbTreeView &tree) { return tree.Form.isEmpty() ? nullptr : TAForm::findForm(tree.Form); }

} // namespace

void LoadTreeView(TdbTreeView &tree)
{
    TAForm *form = TAForm::ownerForm(&tree);
    const AppContext &ctx = TAForm::contextOf(&tree);
    const SqlDialect &dialect = ctx.dialect();
    TreeViewSqlInput in;
    in.table = tree.dbGetTableName();
    in.parentField = tree.dbFieldParentID;
    in.listFields = tree.dbListFields;
    in.filter = tree.dbFilter;
    in.customOrderBy = tree.dbCustomOrderBy;
    in.limit = tree.dbLimit;
    const GridSearchSql q = BuildTreeViewSql(in, dialect, ctx.schema);
    // A custom dbSQL replaces the built statement, but q's table and field types still drive the
    // fill below.
    const QString sql = tree.dbSQL.isEmpty() ? q.sql : tree.dbSQL;

    // The view and the selected id are saved before dbClear() wipes them, and they are restored
    // after the fill.
    const TdbStringGridEx::View view = tree.rememberView();
    const int keepId = tree.itemId();
    tree.dbClear();
    // Filled by FillSearchResult through fill.parentIds and then consumed by arrangeTree.
    std::vector<qint64> parents;
    // The cursor is held in an optional so it can be ended both before the error box and right
    // after a successful query.
    std::optional<BusyCursor> busy;
    busy.emplace(dialect.showsWaitWhileQuerying(), Qt::WaitCursor);
    try {
        std::unique_ptr<ResultSet> rs = ctx.db().query(sql);
        SearchFillInput fill;
        fill.table = q.table;
        fill.entries = tree.dbListFields.split(QLatin1Char(','));
        fill.fieldTypes = q.fieldTypes;
        fill.listFieldsNames = tree.dbListFieldsNames;
        fill.rightToLeft = tree.layoutDirection() == Qt::RightToLeft;
        fill.parentIds = &parents;
        FillSearchResult(tree.model(), *rs, fill, ctx.db(), ctx.schema);
    } catch (const SqlError &e) {
        busy.reset();
        // Clearing again removes any rows the fill added before it failed.
        tree.dbClear();
        // The tree's own box: no script function is asked first.
        ShowSQLErrorBox(e.message(), q.sql, ComponentLocation(form, &tree), form);
        return;
    }
    busy.reset();
    // The statement is recorded only after a successful load.
    tree.dbGetSqlStatement = sql;

    GridModel &m = tree.model();
    // Column 0 is the tree: text, indented by level, with the fold marks.
    if (m.columnCountTotal() > 1) {
        GridModel::Column &c0 = m.column(0);
        // A non-text column 0 is replaced by a new text column with the same caption, table and
        // field. Its displayed texts are copied across first, so only the kind changes.
        if (c0.kind != GridModel::Kind::Text) {
            QStringList texts;
            for (int r = 0; r < m.rowCount(); ++r)
                texts << m.text(r, 0);
            GridModel::Column text;
            text.caption = c0.caption;
            text.TableName = c0.TableName;
            text.FieldName = c0.FieldName;
            m.removeColumnAt(0);
            m.insertColumnAt(0, text);
            for (int r = 0; r < m.rowCount(); ++r)
                m.setText(r, 0, texts[r]);
        }
        m.column(0).tree = true;
        m.column(0).FieldType = QStringLiteral("TEXT");
    }
    tree.arrangeTree(parents);
    if (tree.FirstEmptyItem && m.columnCountTotal() > 1) {
        std::vector<int> order;
        order.reserve(size_t(m.rowCount()) + 1);
        // Putting -1 at the front makes row 0 the added row. The lines below give it the text
        // Lang().None and the id -1, so selecting it means no record.
        order.push_back(-1);
        for (int r = 0; r < m.rowCount(); ++r)
            order.push_back(r);
        tree.rebuildRows(order);
        m.setText(0, 0, Lang().None);
        m.setText(0, m.columnCountTotal() - 1, QStringLiteral("-1"));
        GridModel::CellStyle gray;
        gray.textColor = -16777199; // clGrayText
        m.setCellStyle(0, 0, gray);
    }
    tree.finishFill(view, true);
    tree.fitTreeColumn();
    // The id saved before the clear is selected again. The -1 of the empty row and "no selection"
    // are both skipped.
    if (keepId != -1)
        tree.setItemId(keepId);
}

void AddTreeRecord(TdbTreeView &tree, int parentId)
{
    TAForm *form = TAForm::ownerForm(&tree);
    const AppContext &ctx = TAForm::contextOf(&tree);
    const QString table = tree.dbGetTableName();
    const int scroll = tree.verticalScrollBar()->value();
    // With an open record form, the form is prepared as a new record and given the parent id and
    // parent field so it can link the new node. It is then shown modally. IsTreeViewForm is set
    // only while it is shown, and the guard covers a form closed and destroyed during the show.
    if (TAForm *record = treeForm(tree)) {
        record->setToolTip(QString());
        NewRecordPrepare(record, QString(), -1);
        record->ParentIDTreeView = parentId;
        record->ParentIDFieldTreeView = tree.dbFieldParentID;
        record->dbAction = QStringLiteral("NewRecord");
        record->setCalledForm(form);
        record->IsTreeViewForm = true;
        const QPointer<TAForm> guard(record);
        ShowModalForm(record);
        if (guard)
            guard->IsTreeViewForm = false;
        return;
    }
    QString answer;
    // A parentId of -1 adds a top-level node with a NULL parent.
    const bool top = parentId == -1;
    if (!Dialogs::instance().inputQuery(form,
                                        top ? QStringLiteral("Add top record") : QStringLiteral("Add child record"),
                                        QStringLiteral("Enter value:"), answer)
        || answer.isEmpty())
        return;
    // A child needs a positive parent id. With a parentId of 0, the question is asked but nothing
    // is inserted.
    if (!top && parentId <= 0)
        return;
    const SqlDialect &d = ctx.dialect();
    const QString sql = QStringLiteral("INSERT INTO ") + d.quote(table) + QStringLiteral(" (")
        + d.quote(tree.dbFieldParentID) + QStringLiteral(", ") + d.quote(firstField(tree))
        + QStringLiteral(") VALUES (:parent, :text)");
    const QPointer<TdbTreeView> guard(&tree);
    if (!ExecSQL(ctx.db(), sql, form, &tree,
                 {{QStringLiteral("parent"), top ? QVariant() : QVariant(qint64(parentId))},
                  {QStringLiteral("text"), answer}}))
        return;
    // If the new id cannot be read, the tree still reloads but no node is selected again.
    qint64 id = -1;
    try {
        id = LastInsertId(ctx.db());
    } catch (const SqlError &) {
        id = -1;
    }
    // If the tree was destroyed during the insert or its error handling, nothing more is touched.
    if (!guard)
        return;
    refreshAfterWrite(tree, table);
    if (guard)
        reselect(tree, id, scroll);
}

void EditTreeRecord(TdbTreeView &tree)
{
    TAForm *form = TAForm::ownerForm(&tree);
    const AppContext &ctx = TAForm::contextOf(&tree);
    const QString table = tree.dbGetTableName();
    const int id = tree.itemId();
    const int scroll = tree.verticalScrollBar()->value();
    const QPointer<TdbTreeView> guard(&tree);
    // With a record form, ShowRecord shows the node's record and refreshes the table's lookup
    // lists when the form saved. The node is then selected again at its old scroll position.
    if (TAForm *record = treeForm(tree)) {
        record->setToolTip(QString());
        record->dbAction = QStringLiteral("ShowRecord");
        record->setCalledForm(form);
        ShowRecord(record, table, id);
        if (guard)
            reselect(tree, id, scroll);
        return;
    }
    // The input box starts with the selected row's column 0 text, which is the field written back
    // by the UPDATE.
    QString answer = tree.model().text(tree.selectedRow(), 0);
    if (!Dialogs::instance().inputQuery(form, QStringLiteral("Edit record"), QStringLiteral("Enter value:"), answer)
        || answer.isEmpty())
        return;
    const SqlDialect &d = ctx.dialect();
    const QString sql = QStringLiteral("UPDATE ") + d.quote(table) + QStringLiteral(" SET ") + d.quote(firstField(tree))
        + QStringLiteral("=:text WHERE id=:id");
    if (!ExecSQL(ctx.db(), sql, form, &tree, {{QStringLiteral("text"), answer}, {QStringLiteral("id"), qint64(id)}}))
        return;
    if (!guard)
        return;
    refreshAfterWrite(tree, table);
    if (guard)
        reselect(tree, id, scroll);
}

// Example: for the pairs (2,1), (3,2), (4,1) and id 1, the walk gives 1,2,4,3 and the result is
// 3,4,2,1, so children are always deleted before their parents. An id with no children gives just
// [id], and a self-parent pair such as (5,5) is ignored.
QList<qint64> TreeSubtreeDeepestFirst(const QList<QPair<qint64, qint64>> &rows, qint64 id)
{
    // Children by parent id, then a breadth-first walk (each id once, so a cycle ends);
    // reversed, the deepest come first and the node itself last.
    QHash<qint64, QList<qint64>> children;
    for (const auto &[child, parent] : rows)
        if (child != parent)
            children[parent] << child;
    QList<qint64> order{id};
    QSet<qint64> seen{id};
    for (qsizetype i = 0; i < order.size(); ++i)
        for (qint64 c : children.value(order[i]))
            if (!seen.contains(c)) {
                seen.insert(c);
                order << c;
            }
    std::reverse(order.begin(), order.end());
    return order;
}

void DeleteTreeSubtree(TdbTreeView &tree, int id)
{
    TAForm *form = TAForm::ownerForm(&tree);
    const AppContext &ctx = TAForm::contextOf(&tree);
    Connection &db = ctx.db();
    const SqlDialect &d = ctx.dialect();
    const QString table = tree.dbGetTableName();
    const QString parentField = tree.dbFieldParentID;
    // Without a table or a parent field, nothing is deleted and nothing is reported.
    if (table.isEmpty() || parentField.isEmpty())
        return;
    QString sql;
    // One transaction: the whole subtree goes, or nothing does.
    try {
        // If the transaction cannot begin, the failure is reported with the begin statement and no
        // rows are touched.
        db.exec(d.beginTransaction());
    } catch (const SqlError &e) {
        ReportSQLError(&tree, e.message(), d.beginTransaction(), ComponentLocation(form, &tree), form);
        return;
    }
    try {
        // Only rows that have a parent are read, because a root is never a child and can only be
        // the starting id.
        sql = QStringLiteral("SELECT id, ") + d.quote(parentField) + QStringLiteral(" FROM ") + d.quote(table)
            + QStringLiteral(" WHERE ") + d.quote(parentField) + QStringLiteral(" IS NOT NULL");
        QList<QPair<qint64, qint64>> rows;
        for (auto rs = db.query(sql); !rs->eof(); rs->next())
            rows.append({rs->integer(0), rs->integer(1)});
        const QList<qint64> order = TreeSubtreeDeepestFirst(rows, id);
        // In chunks of bound ids, deepest first: a subtree of any size in few statements.
        constexpr qsizetype chunk = 500;
        for (qsizetype at = 0; at < order.size(); at += chunk) {
            QStringList holders;
            SqlParams params;
            for (qsizetype i = at; i < order.size() && i < at + chunk; ++i) {
                const QString name = QStringLiteral("i%1").arg(i - at);
                holders << QLatin1Char(':') + name;
                params.append({name, order[i]});
            }
            sql = QStringLiteral("DELETE FROM ") + d.quote(table) + QStringLiteral(" WHERE id IN (")
                + holders.join(QLatin1Char(',')) + QLatin1Char(')');
            db.exec(sql, params);
        }
        // `sql` is set before the COMMIT runs, so a failed commit is reported with the COMMIT text
        // rather than the last DELETE.
        sql = QStringLiteral("COMMIT");
        db.exec(sql);
    } catch (const SqlError &e) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const SqlError &) {
            // The failed statement may have ended the transaction already.
        }
        // `sql` holds the statement that failed, so the report names it.
        ReportSQLError(&tree, e.message(), sql, ComponentLocation(form, &tree), form);
        return;
    }
    // The tree is refreshed only after a commit. No node is selected again, since the deleted node
    // is gone.
    refreshAfterWrite(tree, table);
}

void InstallTreeViewActions()
{
    TdbTreeView::setOperations({LoadTreeView, AddTreeRecord, EditTreeRecord, DeleteTreeSubtree});
}
