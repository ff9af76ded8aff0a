#include "actions/ComboChain.h"

#include "controls/ComboSql.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbComboBox.h"
#include "core/ScriptSeam.h"
#include "core/SqlErrorPolicy.h"
#include "db/Connection.h"
#include "settings/AppContext.h"

#include <QPointer>
#include <QSet>

namespace {

// The combos of a form in component order (creation order: the loader builds components in
// file order, containers before their contents).
QList<TdbComboBox *> combosOf(QWidget *form)
{
    return form ? form->findChildren<TdbComboBox *>() : QList<TdbComboBox *>();
}

TdbComboBox *comboNamed(const QList<TdbComboBox *> &combos, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (TdbComboBox *c : combos)
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QList<TdbComboBox *> childrenOf(const QList<TdbComboBox *> &combos, const TdbComboBox *parent)
{
    QList<TdbComboBox *> out;
    if (parent->objectName().isEmpty())
        return out;
    for (TdbComboBox *c : combos)
        if (c != parent && c->dbParentCombo.compare(parent->objectName(), Qt::CaseInsensitive) == 0)
            out << c;
    return out;
}

void reportError(TdbComboBox *c, const QString &message, const QString &sql)
{
    QWidget *form = c->ownerForm();
    ReportSQLError(c, message.isEmpty() ? QStringLiteral("Unknown error") : message, sql, ComponentLocation(form, c),
                   form ? form : c->window());
}

// Refills child C with the records whose key column holds the parent's id: no empty first
// entry, no currency formatting, nothing chosen. False (after the error box) when the
// statement fails.
bool fillChild(TdbComboBox *c, const QString &keyColumn, qint64 parentId)
{
    const QString table = c->dbGetTableName();
    const QStringList fields = ComboSql::FieldList(c->dbField);
    const ComboSql::EntryText entryText(c->dbField, fields);
    const AppContext &ctx = TAForm::contextOf(c);
    const QString sql = ComboSql::ChildStatement(table, c->dbField, c->dbFilter, c->dbSort, keyColumn, parentId,
                                                 ctx.dialect(), ctx.schema);
    QList<QString> texts;
    QList<qint64> ids;
    try {
        auto rs = ctx.db().query(sql);
        QList<int> columns;
        for (const QString &f : fields) {
            const int column = rs->columnIndex(f);
            if (column < 0)
                throw SqlError(QStringLiteral("Field '%1' not found").arg(f));
            columns << column;
        }
        QStringList values;
        values.resize(fields.size());
        for (; !rs->eof(); rs->next()) {
            for (int f = 0; f < fields.size(); ++f)
                values[f] = rs->text(columns.at(f));
            texts << entryText(values);
            ids << rs->integer(0);
        }
    } catch (const SqlError &e) {
        reportError(c, e.message(), sql);
        return false;
    }
    c->setStoredEntries(std::move(texts), std::move(ids));
    return true;
}

// A handler that changes its own combo again (a script calling DoOnChange) must not start
// the same handling inside itself.
QSet<const TdbComboBox *> &running()
{
    static QSet<const TdbComboBox *> set;
    return set;
}

struct Running {
    const TdbComboBox *combo;
    explicit Running(const TdbComboBox *c) : combo(c) { running().insert(c); }
    ~Running() { running().remove(combo); }
};

} // namespace

void OnComboChange(TdbComboBox *p)
{
    if (!p || running().contains(p))
        return;
    Running guard(p);
    QPointer<TdbComboBox> alive(p);

    if (!p->dbOnChange.isEmpty()) {
        ScriptHost().CallFunction(p->dbOnChange, {QVariant::fromValue<QObject *>(p)});
        if (!alive)
            return; // the script closed the form
    }

    QWidget *form = p->ownerForm();
    const QList<TdbComboBox *> combos = combosOf(form);
    bool walkEnded = false;
    for (TdbComboBox *child : childrenOf(combos, p)) {
        TdbComboBox *parent = p;
        TdbComboBox *c = child;
        QSet<TdbComboBox *> seen{p};
        while (c && !seen.contains(c)) { // a circle of parent names ends where it closes
            seen.insert(c);
            c->Clear();
            if (c->dbForeignKey.isEmpty() || c->dbField.isEmpty()) {
                // Such a child has no statement to run, and its own children would follow an
                // empty parent; the refill stops here, leaving it empty.
                walkEnded = true;
                break;
            }
            if (!fillChild(c, ComboSql::ChildKeyColumn(parent->dbForeignKey), parent->dbItemID()))
                return;
            const QList<TdbComboBox *> next = childrenOf(combos, c);
            parent = c;
            c = next.isEmpty() ? nullptr : next.first();
        }
        if (walkEnded)
            break;
    }

    if (p->Searchable() || p->dbIncremSearch.isEmpty() || !form)
        return;
    for (TdbButton *b : form->findChildren<TdbButton *>()) {
        if (b->objectName().compare(p->dbIncremSearch, Qt::CaseInsensitive) != 0)
            continue;
        if (b->dbActionType == adbSearch || b->dbActionType == adbSQL)
            b->click();
        break;
    }
}

void SetLinkedComboBoxValue(TdbComboBox *c, qint64 v)
{
    if (!c)
        return;
    const QList<TdbComboBox *> combos = combosOf(c->ownerForm());
    TdbComboBox *p = comboNamed(combos, c->dbParentCombo);
    QSet<TdbComboBox *> seen{c};
    while (p && !seen.contains(p) && !c->dbForeignKey.isEmpty() && !c->dbField.isEmpty()) {
        seen.insert(p);
        const QString k = ComboSql::LinkedParentColumn(p->dbForeignKey);
        const QString sql = ComboSql::LinkedLookupStatement(k, c->dbGetTableName(), v, TAForm::contextOf(c).dialect());
        // A child record that is not found (or has no parent) leaves the parent with no choice:
        // the parent shows nothing and its own parents are looked up for id -1.
        qint64 parentId = -1;
        try {
            auto rs = TAForm::contextOf(c).db().query(sql);
            if (!rs->eof() && rs->columnCount() > 0 && !rs->isNull(0)) {
                bool ok = false;
                const qint64 n = rs->value(0).toLongLong(&ok);
                if (ok)
                    parentId = n;
            }
        } catch (const SqlError &e) {
            reportError(c, e.message(), sql);
            return;
        }
        c->Clear();
        if (!fillChild(c, k, parentId))
            return;
        c->setDbItemID(v);
        v = parentId;
        c = p;
        p = comboNamed(combos, p->dbParentCombo);
    }
    c->setDbItemID(v);
}
