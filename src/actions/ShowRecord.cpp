#include "actions/ShowRecord.h"

#include "actions/FillDictionaries.h"
#include "actions/ModalForms.h"
#include "app/Dialogs.h"
#include "app/Globals.h"
#include "app/TAForm.h"
#include "app/TfrmMainVorn.h"
#include "controls/ComboChain.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbStringGridEx.h"
#include "controls/VclTypes.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlExec.h"
#include "db/SqlLiterals.h"
#include "settings/Lang.h"

#include <QPointer>
#include <QSet>

namespace {

const QString CR = QStringLiteral("\r");

// The table and field a simple field control is bound to.
bool boundField(QWidget *w, QString *table, QString *field)
{
    if (auto *e = qobject_cast<TdbEdit *>(w)) {
        *table = e->dbTable, *field = e->dbField;
    } else if (auto *m = qobject_cast<TdbMemo *>(w)) {
        *table = m->dbTable, *field = m->dbField;
    } else if (auto *b = qobject_cast<TdbCheckBox *>(w)) {
        *table = b->dbTable, *field = b->dbField;
    } else if (auto *p = qobject_cast<TdbDateTimePicker *>(w)) {
        *table = p->dbTable, *field = p->dbField;
    } else if (auto *c = qobject_cast<TdbMonthCalendar *>(w)) {
        *table = c->dbTable, *field = c->dbField;
    } else {
        return false;
    }
    return !table->isEmpty() && !field->isEmpty();
}

// The result column a control bound to table.field reads: a plain field of M, or an alias
// "table.field" of a joined or calculated column.
int columnFor(const ResultSet &rs, const QString &M, const QString &t, const QString &f)
{
    const QString full = t + QLatin1Char('.') + f;
    for (int c = 0; c < rs.columnCount(); ++c) {
        const QString n = rs.columnName(c);
        if ((t.compare(M, Qt::CaseInsensitive) == 0 && f.compare(n, Qt::CaseInsensitive) == 0)
            || full.compare(n, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void resetControls(TAForm *form)
{
    for (QWidget *w : form->components()) {
        if (auto *e = qobject_cast<TdbEdit *>(w))
            e->clear();
        else if (auto *n = qobject_cast<TdbEditCount *>(w))
            n->clear();
        else if (auto *m = qobject_cast<TdbMemo *>(w))
            m->clear();
        else if (auto *c = qobject_cast<TdbComboBox *>(w))
            c->setDbItemID(-1);
        else if (auto *p = qobject_cast<TdbDateTimePicker *>(w)) {
            p->setChecked(true);
            p->Now();
            p->setChecked(false);
        } else if (auto *cal = qobject_cast<TdbMonthCalendar *>(w))
            cal->setSelectedDate(QDate::currentDate());
    }
}

// The SQLite text of a date-time value the way pickers read stored text.
QString storedDateText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000");
    case QMetaType::QTime:
        return QStringLiteral("1899-12-30 ") + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default: return v.toString();
    }
}

// Puts the record's values into the form's controls, in component order.
void fillControls(TAForm *form, ResultSet &rs, const QString &M, qint64 id, TdbButton *caller, const QString &ownTable)
{
    for (QWidget *w : form->components()) {
        QString t, f;
        if (boundField(w, &t, &f)) {
            const int c = columnFor(rs, M, t, f);
            if (c < 0)
                continue;
            const QVariant v = rs.value(c);
            if (auto *e = qobject_cast<TdbEdit *>(w)) {
                e->setText(rs.isNull(c) ? QString() : rs.text(c));
                if (e->currency() && !rs.isNull(c))
                    e->setValue(rs.number(c)); // shows the currency display
            } else if (auto *m = qobject_cast<TdbMemo *>(w)) {
                m->setPlainText(rs.isNull(c) ? QString() : rs.text(c));
            } else if (auto *b = qobject_cast<TdbCheckBox *>(w)) {
                const QString s = rs.isNull(c) ? QString() : rs.text(c);
                if (rs.isNull(c))
                    b->setVclState(cbGrayed);
                else if (s == QLatin1String("1") || s == QLatin1String("True"))
                    b->setVclState(cbChecked);
                else if (s == QLatin1String("0") || s == QLatin1String("False"))
                    b->setVclState(cbUnchecked);
            } else if (auto *p = qobject_cast<TdbDateTimePicker *>(w)) {
                if (rs.isNull(c))
                    continue;
                p->setDbSQLDateTime(storedDateText(v));
                if (QWidget *cal = form->findComponent(p->dbCalendarControl)) {
                    if (auto *cm = qobject_cast<TdbMonthCalendar *>(cal))
                        cm->setSelectedDate(p->dateTime().date());
                    else if (auto *cp = qobject_cast<TdbDateTimePicker *>(cal))
                        cp->setDateTime(QDateTime(p->dateTime().date(), cp->dateTime().time()));
                }
            } else if (auto *cal = qobject_cast<TdbMonthCalendar *>(w)) {
                if (!rs.isNull(c))
                    cal->setDbSQLDateTime(storedDateText(v));
            }
            continue;
        }
        if (auto *n = qobject_cast<TdbEditCount *>(w)) {
            if (n->dbTable.compare(M, Qt::CaseInsensitive) != 0)
                continue;
            for (int c = 0; c < rs.columnCount(); ++c)
                if (rs.columnName(c) == QLatin1String("record_count"))
                    n->setText(rs.isNull(c) ? QString() : rs.text(c));
        } else if (auto *combo = qobject_cast<TdbComboBox *>(w)) {
            for (int c = 0; c < rs.columnCount(); ++c) {
                if (combo->dbForeignKey.compare(M + QLatin1Char('.') + rs.columnName(c), Qt::CaseInsensitive) != 0)
                    continue;
                qint64 value = -1;
                if (!rs.isNull(c)) {
                    bool ok = false;
                    value = rs.text(c).toLongLong(&ok);
                    if (!ok)
                        value = -1;
                }
                if (!rs.isNull(c) && !combo->dbParentCombo.isEmpty())
                    SetLinkedComboBoxValue(combo, value);
                else
                    combo->setDbItemID(value);
                break;
            }
        } else if (auto *b = qobject_cast<TdbButton *>(w)) {
            const int a = b->dbActionType;
            if (a == adbSaveRecord && b->dbGeneralTable.compare(ownTable, Qt::CaseInsensitive) == 0)
                b->dbGeneralTableId = int(id);
            else if (a == adbSQL || a == adbReport || a == adbReportNoSQL)
                b->dbGeneralTableId = int(id);
            else if (a == adbNewRecord) {
                b->dbParentTable = caller->dbParentTable;
                b->dbParentTableId = caller->dbParentTableId;
            }
        } else if (TdbStringGridEx::isRecordGrid(w)) {
            auto *g = static_cast<TdbStringGridEx *>(w);
            if (g->dbListFields.isEmpty() || g->dbGeneralTable.isEmpty())
                continue;
            if (g->dbAutoExecute) {
                g->dbFillColumnsName();
                g->dbExecute();
            } else {
                // The grid now lists the children of the shown record.
                g->dbParentTable = caller->dbParentTable;
                g->dbParentTableId = caller->dbParentTableId;
                g->dbListControls.clear();
                g->dbExecute();
            }
            const qsizetype dot = g->dbGeneralTable.indexOf(QLatin1Char('.'));
            const QString key = dot >= 0 ? g->dbGeneralTable.mid(dot + 1) : QStringLiteral("id_") + g->dbGeneralTable;
            for (int c = 0; c < rs.columnCount(); ++c)
                if (rs.columnName(c) == key && !rs.isNull(c))
                    g->setItemId(int(rs.integer(c)));
        }
    }
}

} // namespace

QString FillForm(qint64 id, TdbButton *button, const QString &ownTable)
{
    TAForm *F = TAForm::findForm(button->dbFormName);
    if (!F)
        return QString();
    const QString M = button->dbGeneralTable;
    const bool mysql = G().IsMySQL;
    const QString q = SqlQuoteChar(mysql);

    // Columns of other tables that the form's controls show, through M's links to them.
    QStringList linkedTables, linkedColumns;
    for (QWidget *w : F->components()) {
        QString t, f;
        if (!boundField(w, &t, &f) || t.compare(M, Qt::CaseInsensitive) == 0
            || !FieldExists(M, QStringLiteral("id_") + t))
            continue;
        if (!linkedTables.contains(t, Qt::CaseInsensitive))
            linkedTables << t;
        const QString col = q + t + q + QLatin1Char('.') + q + f + q;
        if (!linkedColumns.contains(col))
            linkedColumns << col;
    }
    QString extra, joins;
    if (!linkedTables.isEmpty() && !linkedColumns.isEmpty()) {
        for (const QString &c : linkedColumns)
            extra += QLatin1Char(',') + c + QStringLiteral(" AS '") + QString(c).remove(q) + QLatin1Char('\'');
        for (const QString &L : linkedTables)
            joins += QStringLiteral(" LEFT OUTER JOIN ") + q + L + q + QStringLiteral(" ON ") + q + M + q + QLatin1Char('.') + q
                + QStringLiteral("id_") + L + q + QStringLiteral(" = ") + q + L + q + QStringLiteral(".id");
    }
    const QString sql = QStringLiteral("SELECT ") + ExpandCalculatedFields(QualifiedFieldList(M, q), true, q) + extra
        + QStringLiteral(" FROM ") + q + M + q + joins + QStringLiteral(" WHERE ") + q + M + q + QStringLiteral(".id=")
        + QString::number(id);

    QPointer<TAForm> form(F);
    QPointer<TdbButton> caller(button);
    try {
        std::unique_ptr<ResultSet> rs = CurrentConnection().query(sql);
        resetControls(F);
        if (!rs->eof())
            fillControls(F, *rs, M, id, button, ownTable);
    } catch (const SqlError &e) {
        if (form)
            ReportSQLError(form, e.message(), sql, QStringLiteral("Action (Show Record): ") + CR + form->objectName(), form);
        return QString();
    }
    if (!form)
        return QString();
    form->SavedTable.clear();
    form->dbAction = QStringLiteral("ShowRecord");
    form->setCalledForm(caller ? TAForm::ownerForm(caller) : nullptr);
    if (!form->isVisible())
        ShowModalForm(form);
    return form ? form->SavedTable : QString();
}

bool ShowRecordAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    QWidget *target = form ? form->findComponent(button->dbResultControl) : nullptr;
    QPointer<TdbButton> guard(button);
    if (TdbStringGridEx::isRecordGrid(target)) {
        auto *grid = static_cast<TdbStringGridEx *>(target);
        const int id = grid->itemId();
        if (id == -1) {
            Dialogs::instance().messageBox(form, Lang().Entry_to_edit_is_no_selected, QStringLiteral("Error"),
                                           Dialogs::Information, Dialogs::Ok);
            return false;
        }
        button->dbGeneralTable = grid->dbGeneralTable;
        button->dbParentTable = grid->dbGeneralTable;
        button->dbParentTableId = id;
        const QString saved = FillForm(id, button, grid->dbGeneralTable);
        if (!guard || saved.isEmpty() || !form)
            return bool(guard);
        for (QWidget *w : form->components()) {
            if (!TdbStringGridEx::isRecordGrid(w))
                continue;
            auto *g = static_cast<TdbStringGridEx *>(w);
            if (g->dbGeneralTable != saved)
                continue;
            if (g->dbAutoExecute)
                g->dbExecute();
            else
                g->refresh();
        }
        return true;
    }
    if (auto *combo = qobject_cast<TdbComboBox *>(target)) {
        const qint64 id = combo->dbItemID();
        if (id == -1) {
            Dialogs::instance().messageBox(TAForm::ownerForm(combo), Lang().Entry_to_edit_is_no_selected,
                                           QStringLiteral("Error"), Dialogs::Information, Dialogs::Ok);
            return false;
        }
        const QString table = combo->dbGetTableName();
        button->dbGeneralTable = table;
        button->dbParentTable = table;
        button->dbParentTableId = int(id);
        QPointer<TdbComboBox> c(combo);
        const QString saved = FillForm(id, button, table);
        if (saved.isEmpty())
            return bool(guard);
        FillDictionaries(saved);
        if (c)
            c->setDbItemID(id);
        return bool(guard);
    }
    return true;
}

void ShowRecord(TAForm *form, const QString &table, qint64 id)
{
    if (!form)
        return;
    TdbButton button(TfrmMainVorn::instance());
    button.hide();
    button.dbFormName = form->objectName();
    button.dbGeneralTable = table;
    button.dbParentTable = table;
    button.dbParentTableId = int(id);
    const QString saved = FillForm(id, &button, table);
    if (!saved.isEmpty())
        FillDictionaries(saved);
}

void FillForm2(qint64 id, TAForm *form, const QString &table)
{
    if (!form)
        return;
    for (QWidget *w : form->components()) {
        auto *b = qobject_cast<TdbButton *>(w);
        if (!b)
            continue;
        switch (b->dbActionType) {
        case adbSaveRecord: b->dbGeneralTableId = int(id); break;
        case adbNewRecord:
            b->dbParentTable = table;
            b->dbParentTableId = int(id);
            b->dbGeneralTableId = int(id);
            break;
        case adbSQL:
        case adbReport:
        case adbReportNoSQL:
            b->dbParentTable = table;
            b->dbParentTableId = int(id);
            break;
        default: break;
        }
    }
}
