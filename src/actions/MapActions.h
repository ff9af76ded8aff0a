#pragma once
// What the map control asks of the actions: a marker form prepared as for a new record, the
// lists refreshed after its markers were saved, and the child markers saved with their
// parent record.
#include <QString>

class TAForm;
class TdbButton;

void InstallMapActions();
// Saves the child markers of every listed map of the form that collects them (ManyMarkers),
// linked by "id_" + table to the record `id`. False (after the error was reported) when one
// of them failed; the maps keep what the user did.
bool SaveListedMapMarkers(TAForm *form, TdbButton *button, const QString &table, qint64 id);
