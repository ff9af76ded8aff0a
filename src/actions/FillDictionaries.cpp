/*
 * Walks every open form's components and reloads the lookup sources tied to the given table name.
 * Tree views re-run their statement, string grids on visible forms refresh, and combos without a
 * parent update. Forms and widgets are held through guarded pointers and rechecked before each
 * use, because a reload can destroy them partway through the walk.
 */
#include "actions/FillDictionaries.h"

#include "controls/TAForm.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbStringGridEx.h"
#include "controls/TdbTreeView.h"

#include <QPointer>

void FillDictionaries(const QString &table)
{
    // Refreshing may run script procedures that open or close forms: walk guarded copies.
    for (const QPointer<TAForm> form : TAForm::allForms()) {
        if (!form)
            continue;
        const QList<QWidget *> components = form->components();
        for (const QPointer<QWidget> w : components) {
            if (!w || !form)
                continue;
            const QString kind = w->property("_orvKind").toString();
            if (auto *tree = qobject_cast<TdbTreeView *>(w.data())) {
                if (table.isEmpty() || tree->dbGetTableName().compare(table, Qt::CaseInsensitive) == 0)
                    tree->dbExecute();
                continue;
            }
            if (auto *grid = qobject_cast<TdbStringGridEx *>(w.data())) {
                // A grid matches only on its dbGeneralTable, so an empty table name refreshes just
                // grids whose dbGeneralTable is also empty.
                if (kind == QLatin1String("TdbStringGrid") && form->isVisible()
                    && grid->dbGeneralTable.compare(table, Qt::CaseInsensitive) == 0)
                    grid->refresh();
                continue;
            }
            if (auto *combo = qobject_cast<TdbComboBox *>(w.data())) {
                // A child combo's entries are filled from its parent's current id, so a plain
                // table reload passes it over.
                if (!combo->dbParentCombo.isEmpty())
                    continue;
                if (table.isEmpty() || combo->dbGetTableName().compare(table, Qt::CaseInsensitive) == 0)
                    combo->dbUpdate();
            }
        }
    }
}
