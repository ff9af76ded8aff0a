/*
 * Gives the map control its two operations, preparing a form as for a new record and refreshing a
 * table's dictionaries, and saves the child markers of the maps a button lists.
 */
#include "actions/MapActions.h"

#include "actions/FillDictionaries.h"
#include "actions/NewRecord.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbMap.h"

#include <QPointer>

void InstallMapActions()
{
    TdbMap::setOperations({[](TAForm *form) { NewRecordPrepare(form, QString(), -1); },
                           [](const QString &table) { FillDictionaries(table); }});
}

bool SaveListedMapMarkers(TAForm *form, TdbButton *button, const QString &table, qint64 id)
{
    // No form, or an unsaved record (id < 0), counts as success with nothing saved.
    if (!form || id < 0)
        return true;
    // The maps are held by QPointer so one destroyed during an earlier save is skipped.
    QList<QPointer<TdbMap>> maps;
    for (const QString &name : button->dbListControls.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (auto *map = qobject_cast<TdbMap *>(form->findComponent(name.trimmed())); map && map->ManyMarkers)
            maps << map;
    for (const QPointer<TdbMap> &map : maps)
        if (map && map->MarkerCount() > 0 && !map->SaveChildMarkers(QStringLiteral("id_") + table, id))
            return false;
    return true;
}
