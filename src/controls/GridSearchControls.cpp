#include "controls/GridSearchControls.h"

#include "app/Dialogs.h"
#include "app/TAForm.h"
#include "controls/GridSearchSql.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbStringGridEx.h"
#include "db/Schema.h"
#include "db/SqlLiterals.h"
#include "settings/Lang.h"

namespace {

QString kindOf(const QWidget *w) { return w->property("_orvKind").toString(); }

struct Column {
    QString text;
    QString type;
    bool calculated = false;
};

Column columnOf(const QString &table, const QString &field, bool isMySQL)
{
    Column c;
    const QString q = SqlQuoteChar(isMySQL);
    c.calculated = IsCalculatedField(table + QLatin1Char('.') + field);
    c.text = c.calculated ? QLatin1Char('(') + CalculatedFieldExpr(table, field) + QLatin1Char(')')
                          : q + table + q + QLatin1Char('.') + q + field + q;
    c.type = SchemaFieldType(table, field);
    return c;
}

// The record ids a combo box searches for: the chosen entry, or the checked ones of a
// check list (not the empty first entry).
QList<qint64> comboIds(const TdbComboBox *c)
{
    QList<qint64> ids;
    if (!c->MultiSelect()) {
        if (c->dbItemID() != -1)
            ids << c->dbItemID();
        return ids;
    }
    if (c->SelectedCount() <= 0)
        return ids;
    // The empty first entry has the id -1 and is skipped by it; a list without one (a child
    // combo's) starts with a real entry that counts.
    for (int i = 0; i < c->count(); ++i)
        if (c->isChecked(i)) {
            const qint64 id = c->dbIndexToID(i);
            if (id != -1)
                ids << id;
        }
    return ids;
}

} // namespace

SearchControls ReadSearchControls(TAForm *form, const QString &listControls, const QString &gridTable, bool isMySQL,
                                  QWidget *messageOwner)
{
    SearchControls out;
    if (!form || listControls.isEmpty())
        return out;
    const QString q = SqlQuoteChar(isMySQL);
    for (const QString &name : listControls.split(QLatin1Char(','))) {
        QWidget *w = form->findComponent(name.trimmed());
        if (!w)
            continue;
        const QString kind = kindOf(w);
        if (auto *e = qobject_cast<TdbEdit *>(w)) {
            if (e->isEmpty())
                continue;
            out.entries << e->dbTable + QLatin1Char('.') + e->dbField;
            const Column col = columnOf(e->dbTable, e->dbField, isMySQL);
            EditSearch s;
            s.column = col.text;
            s.text = e->editMask().isEmpty() ? e->text() : e->text().trimmed();
            s.filter = e->dbFilter;
            s.fieldType = col.type;
            s.calculated = col.calculated;
            s.numberMode = e->NumbersOnly || e->currency();
            s.value = e->value();
            bool notANumber = false;
            const QString cond = EditSearchCondition(s, isMySQL, &notANumber);
            if (notANumber) {
                Dialogs::instance().messageBox(messageOwner,
                                               QLatin1Char('"') + s.text + QStringLiteral("\" ") + Lang().Not_a_number,
                                               Lang().Error, Dialogs::Information, Dialogs::Ok);
                e->clear();
                continue;
            }
            if (!cond.isEmpty())
                out.conditions << cond;
        } else if (auto *m = qobject_cast<TdbMemo *>(w)) {
            if (m->toPlainText().isEmpty())
                continue;
            out.entries << m->dbTable + QLatin1Char('.') + m->dbField;
            out.conditions << MemoSearchCondition(columnOf(m->dbTable, m->dbField, isMySQL).text, m->toPlainText(),
                                                  isMySQL);
        } else if (auto *n = qobject_cast<TdbEditCount *>(w)) {
            if (n->text().isEmpty())
                continue;
            out.entries << n->dbTable + QStringLiteral(".null");
            const QString cond = CounterSearchCondition(n->dbTable, n->text(), isMySQL);
            if (!cond.isEmpty())
                out.conditions << cond;
        } else if (auto *b = qobject_cast<TdbCheckBox *>(w)) {
            if (b->checkState() == Qt::PartiallyChecked)
                continue;
            out.entries << b->dbTable + QLatin1Char('.') + b->dbField;
            out.conditions << CheckBoxSearchCondition(columnOf(b->dbTable, b->dbField, isMySQL).text,
                                                      b->checkState() == Qt::Checked);
        } else if (auto *c = qobject_cast<TdbComboBox *>(w)) {
            const QList<qint64> ids = comboIds(c);
            if (ids.isEmpty())
                continue; // also a stale check count: never an empty group
            out.entries << c->dbGetTableName() + QLatin1Char('.') + c->dbField << c->dbForeignKey;
            out.conditions << LookupSearchCondition(c->dbForeignKey, ids, isMySQL);
        } else if (auto *g = qobject_cast<TdbStringGridEx *>(w)) {
            if (kind != QLatin1String("TdbStringGrid") && !kind.isEmpty())
                continue; // the exact class only (a tree view shares the grid's base)
            if (g->itemId() == -1)
                continue;
            out.entries << g->dbGeneralTable + QStringLiteral(".id");
            out.conditions << GridSelectionCondition(gridTable, g->dbGeneralTable, g->selectedIds(), isMySQL);
        } else if (auto *p = qobject_cast<TdbDateTimePicker *>(w)) {
            if (!p->hasValue())
                continue;
            out.entries << p->dbTable + QLatin1Char('.') + p->dbField;
            const Column col = columnOf(p->dbTable, p->dbField, isMySQL);
            PickerSearch s;
            s.column = col.text;
            s.fieldType = col.type;
            s.calculated = col.calculated;
            s.timeKind = p->kind() == QLatin1String("dtkTime");
            s.monthYear = p->kind() == QLatin1String("dtkMonthYear");
            s.filter = p->dbFilter;
            s.value = p->dateTime();
            s.hasCalendar = CalendarControlDate(p, &s.calendarDate);
            const PickerConditions pc = PickerSearchConditions(s, isMySQL);
            if (pc.shownValue != p->dateTime())
                p->setDateTime(pc.shownValue);
            out.conditions << pc.conditions;
        } else if (auto *cal = qobject_cast<TdbMonthCalendar *>(w)) {
            out.entries << cal->dbTable + QLatin1Char('.') + cal->dbField;
            const Column col = columnOf(cal->dbTable, cal->dbField, isMySQL);
            const QString cond =
                CalendarSearchCondition(col.text, col.type, col.calculated, cal->dbFilter, cal->selectedDate());
            if (!cond.isEmpty())
                out.conditions << cond;
        }
    }
    return out;
}
