#include "actions/SaveRecord.h"

#include "actions/FillDictionaries.h"
#include "app/Dialogs.h"
#include "app/Globals.h"
#include "app/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbEditCount.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbStringGridEx.h"
#include "db/Schema.h"
#include "db/SqlExec.h"
#include "db/SqlLiterals.h"
#include "settings/Lang.h"

#include <QPointer>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace {

const QString CR = QStringLiteral("\r");
const QString Null = QStringLiteral("NULL");

std::vector<std::pair<QString, SaveContributor>> &contributors()
{
    static std::vector<std::pair<QString, SaveContributor>> list;
    return list;
}

// The value a date picker saves, after the picker is brought to what the field stores (the
// user then sees the saved value).
QString pickerValue(TdbDateTimePicker *p)
{
    if (!p->hasValue())
        return Null;
    QDateTime v = p->dateTime();
    if (QDate d; p->kind() == QLatin1String("dtkTime") && CalendarControlDate(p, &d))
        v.setDate(d);
    const QString type = SchemaFieldType(p->dbTable, p->dbField);
    if (type == QLatin1String("DATE")) {
        v.setTime(QTime(0, 0));
        if (p->kind() == QLatin1String("dtkMonthYear"))
            v.setDate(QDate(v.date().year(), v.date().month(), 1));
    } else if (type == QLatin1String("TIME")) {
        v.setDate(ZeroDateTime().date());
    }
    if (v != p->dateTime())
        p->setDateTime(v);
    return p->dbSQLDateTime();
}

// The column and value of one listed control; false when the control adds nothing.
bool columnOf(TAForm *form, QWidget *w, SaveContext &ctx, QString *error)
{
    const bool mysql = G().IsMySQL;
    const QString q = SqlQuoteChar(mysql);
    auto add = [&](const QString &column, const QString &value) { ctx.columns.append({column, value}); };
    for (const auto &c : contributors())
        if (c.second(w, ctx))
            return true;
    if (auto *e = qobject_cast<TdbEdit *>(w)) {
        if (e->dbTable.isEmpty() || e->dbField.isEmpty())
            return false;
        QString value;
        if (e->isEmpty())
            value = Null;
        else if (const QString number = e->numberForField(SchemaFieldType(e->dbTable, e->dbField)); !number.isNull())
            value = number;
        else
            value = SqlTextLiteral(e->text(), mysql);
        add(q + e->dbField + q, value);
        return true;
    }
    if (auto *n = qobject_cast<TdbEditCount *>(w)) {
        if (n->dbTable.isEmpty())
            return false;
        if (ctx.insert && n->isReadOnly()) {
            try {
                n->setText(QString::number(NextCounterValue(n->dbTable, n->dbBeginValue)));
            } catch (const SqlError &e) {
                *error = e.message();
                return false;
            }
        }
        const QString text = n->text().trimmed();
        bool isNumber = false;
        const qint64 number = text.toLongLong(&isNumber);
        // Digits go in as a number; any other text a script put there is stored as text,
        // never as SQL.
        add(QStringLiteral("record_count"),
            text.isEmpty() ? Null : isNumber ? QString::number(number) : SqlTextLiteral(text, mysql));
        return true;
    }
    if (auto *m = qobject_cast<TdbMemo *>(w)) {
        if (m->dbTable.isEmpty() || m->dbField.isEmpty())
            return false;
        const QString text = m->toPlainText();
        add(q + m->dbField + q, text.isEmpty() ? Null : SqlTextLiteral(text, mysql));
        return true;
    }
    if (auto *b = qobject_cast<TdbCheckBox *>(w)) {
        if (b->dbTable.isEmpty() || b->dbField.isEmpty())
            return false;
        const Qt::CheckState s = b->checkState();
        add(q + b->dbField + q, s == Qt::PartiallyChecked ? Null : s == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
        return true;
    }
    if (auto *c = qobject_cast<TdbComboBox *>(w)) {
        const QString key = c->dbForeignKeyShort();
        if (key.isEmpty())
            return false;
        // The INSERT quotes the link column, the UPDATE writes it bare.
        add(ctx.insert ? q + key + q : key, c->dbItemID() == -1 ? Null : QString::number(c->dbItemID()));
        return true;
    }
    if (TdbStringGridEx::isRecordGrid(w)) {
        auto *g = static_cast<TdbStringGridEx *>(w);
        if (g->dbGeneralTable.isEmpty())
            return false;
        const qsizetype dot = g->dbGeneralTable.indexOf(QLatin1Char('.'));
        const QString key = dot >= 0 ? g->dbGeneralTable.mid(dot + 1) : QStringLiteral("id_") + g->dbGeneralTable;
        add(ctx.insert ? q + key + q : key, g->itemId() == -1 ? Null : QString::number(g->itemId()));
        return true;
    }
    if (auto *p = qobject_cast<TdbDateTimePicker *>(w)) {
        if (p->dbTable.isEmpty() || p->dbField.isEmpty())
            return false;
        add(q + p->dbField + q, pickerValue(p));
        return true;
    }
    if (auto *cal = qobject_cast<TdbMonthCalendar *>(w)) {
        if (cal->dbTable.isEmpty() || cal->dbField.isEmpty())
            return false;
        add(q + cal->dbField + q, cal->dbSQLDateTime());
        return true;
    }
    return false;
}

// The listed controls found on the form, in the order of the list.
QList<QWidget *> listedControls(TAForm *form, const QString &list)
{
    QList<QWidget *> out;
    for (const QString &name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (QWidget *w = form->findComponent(name.trimmed()))
            out << w;
    return out;
}

// The columns and values of the button's listed controls; false (after the error box) when
// one of them could not give its value.
bool collectColumns(TAForm *form, TdbButton *b, SaveContext &ctx)
{
    for (QWidget *w : listedControls(form, b->dbListControls)) {
        QString error;
        columnOf(form, w, ctx, &error);
        if (!error.isEmpty()) {
            ReportSQLError(b, error, QString(), ComponentLocation(form, w), form);
            return false;
        }
    }
    return true;
}

void closeAfterSave(TAForm *form)
{
    form->dbAction = QStringLiteral("SaveRecord");
    form->close();
}

bool insertRecord(TAForm *form, TdbButton *b)
{
    const bool mysql = G().IsMySQL;
    const QString q = SqlQuoteChar(mysql);
    const QString T = b->dbGeneralTable;
    SaveContext ctx;
    ctx.insert = true;
    if (!collectColumns(form, b, ctx))
        return false;
    if (form->IsTreeViewForm && !form->ParentIDFieldTreeView.isEmpty())
        ctx.columns.append({q + form->ParentIDFieldTreeView + q,
                            form->ParentIDTreeView == -1 ? Null : QString::number(form->ParentIDTreeView)});
    if (ctx.columns.isEmpty()) {
        Dialogs::instance().messageBox(form, Lang().No_data_to_add, QStringLiteral("Error"), Dialogs::Information,
                                       Dialogs::Ok);
        return false;
    }
    if (b->dbParentTableId > -1 && FieldExists(T, QStringLiteral("id_") + b->dbParentTable))
        ctx.columns.append({QStringLiteral("id_") + b->dbParentTable, QString::number(b->dbParentTableId)});
    QStringList cols, vals;
    for (const SaveColumn &c : ctx.columns) {
        cols << c.column;
        vals << c.value;
    }
    const QString sql = QStringLiteral("INSERT INTO ") + q + T + q + QStringLiteral(" (") + cols.join(QLatin1Char(','))
        + QStringLiteral(") VALUES (") + vals.join(QLatin1Char(',')) + QStringLiteral(");");
    QPointer<TAForm> f(form);
    QPointer<TdbButton> button(b);
    if (!ExecSQL(sql, form, b, ctx.mysqlParams, ctx.sqliteParams))
        return false;
    qint64 id = -1;
    try {
        id = LastInsertId();
    } catch (const SqlError &e) {
        ReportSQLError(b, e.message(), sql, ComponentLocation(form, b), form);
    }
    if (!button || !f)
        return false;
    b->dbGeneralTableId = int(id);
    b->dbGetSqlStatement = sql;
    G().LastSavedTable = T;
    G().LastSavedId = id;
    FillDictionaries(T);
    if (!button || !f)
        return false;
    form->SavedTable = T;
    if (b->dbDoCloseForm) {
        b->dbParentTable.clear();
        b->dbParentTableId = -1;
        if (b->dbCloseFormAfterSave)
            closeAfterSave(form);
    }
    if (button)
        b->dbDoCloseForm = true;
    return bool(button);
}

bool updateRecord(TAForm *form, TdbButton *b)
{
    const bool mysql = G().IsMySQL;
    const QString q = SqlQuoteChar(mysql);
    const QString T = b->dbGeneralTable;
    SaveContext ctx;
    ctx.insert = false;
    if (!collectColumns(form, b, ctx))
        return false;
    QPointer<TAForm> f(form);
    QPointer<TdbButton> button(b);
    if (!ctx.columns.isEmpty()) {
        QStringList sets;
        for (const SaveColumn &c : ctx.columns)
            sets << c.column + QLatin1Char('=') + c.value;
        const QString sql = QStringLiteral("UPDATE ") + q + T + q + QStringLiteral(" SET ") + sets.join(QLatin1Char(','))
            + QStringLiteral(" WHERE id = ") + QString::number(b->dbGeneralTableId);
        if (!ExecSQL(sql, form, b, ctx.mysqlParams, ctx.sqliteParams))
            return false;
        if (button)
            b->dbGetSqlStatement = sql;
    }
    if (!button || !f)
        return false;
    form->SavedTable = T;
    FillDictionaries(T);
    if (!button || !f)
        return false;
    if (b->dbDoCloseForm && b->dbCloseFormAfterSave)
        closeAfterSave(form);
    if (button)
        b->dbDoCloseForm = true;
    return bool(button);
}

// Brings the pages that hold the control to the front, so that the user sees it.
void revealControl(QWidget *w)
{
    // A page sits in its tab widget's stack, two levels below the tab widget.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr)) {
            const int i = tabs->indexOf(p);
            if (i >= 0)
                tabs->setCurrentIndex(i);
        }
}

} // namespace

void SaveContext::addBlob(const QString &column, const QString &name, const QByteArray &bytes)
{
    columns.append({column, QLatin1Char(':') + name});
    mysqlParams.append({name, bytes});
    sqliteParams.append({name, bytes});
}

void RegisterSaveContributor(const QString &name, SaveContributor contributor)
{
    auto &list = contributors();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto &c) { return c.first == name; }), list.end());
    if (contributor)
        list.emplace_back(name, std::move(contributor));
}

bool CheckNotNull(TAForm *form, const QStringList &names)
{
    if (!form)
        return true;
    auto listed = [&](const QWidget *w) {
        for (const QString &n : names)
            if (n.trimmed().compare(w->objectName(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (QWidget *w : form->components()) {
        if (!listed(w))
            continue;
        bool missing = false;
        if (auto *e = qobject_cast<TdbEdit *>(w))
            missing = e->isEmpty() && IsRequiredField(e->dbTable, e->dbField);
        else if (auto *m = qobject_cast<TdbMemo *>(w))
            missing = m->toPlainText().isEmpty() && IsRequiredField(m->dbTable, m->dbField);
        else if (auto *b = qobject_cast<TdbCheckBox *>(w))
            missing = b->checkState() == Qt::PartiallyChecked && IsRequiredField(b->dbTable, b->dbField);
        else if (auto *p = qobject_cast<TdbDateTimePicker *>(w))
            missing = !p->hasValue() && IsRequiredField(p->dbTable, p->dbField);
        else if (auto *c = qobject_cast<TdbComboBox *>(w)) {
            if (c->MultiSelect()) {
                Dialogs::instance().messageBox(form,
                                               Lang().Component + QStringLiteral(": ") + form->objectName()
                                                   + QLatin1Char('.') + c->objectName() + CR + CR
                                                   + Lang().Not_permitted_to_use_ComboBox_for_saving_record,
                                               QStringLiteral("Error"), Dialogs::Information, Dialogs::Ok);
                return false;
            }
            const qsizetype dot = c->dbForeignKey.indexOf(QLatin1Char('.'));
            missing = c->dbItemID() == -1 && dot >= 0
                && IsRequiredField(c->dbForeignKey.left(dot), c->dbForeignKeyShort());
        } else if (TdbStringGridEx::isRecordGrid(w)) {
            auto *g = static_cast<TdbStringGridEx *>(w);
            missing = g->itemId() == -1 && IsRequiredField(g->fkTable(), g->fkName());
        }
        if (missing) {
            revealControl(w);
            w->setFocus();
            Dialogs::instance().balloonHint(w, QString(), Lang().This_Field_is_required);
            return false;
        }
    }
    return true;
}

bool SaveRecordAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    if (!form)
        return false;
    if (button->dbCheckNotNull && !CheckNotNull(form, button->dbListControls.split(QLatin1Char(','))))
        return false;
    if (form->IsMarkerForm) {
        // The map reads the marker form's controls itself.
        form->IsMarkerForm = false;
        form->close();
        return false;
    }
    return button->dbGeneralTableId == -1 ? insertRecord(form, button) : updateRecord(form, button);
}
