#pragma once
#include <QByteArray>
#include <QString>

class TAForm;
class TfrmMainVorn;

// Builds the main form and every further form from forms.xml. A file that cannot be read or
// parsed, or a component name a form rejects, stops the loading (forms already built stay)
// and gives false with the message.
bool LoadForms(TfrmMainVorn *mainForm, const QString &path, QString *error);
// The same from the file's bytes; `path` names the file in messages.
bool LoadFormsFromData(TfrmMainVorn *mainForm, const QByteArray &data, const QString &path, QString *error);

// Selects the page of every page control of the form that its dbTabIndex asks for.
void ApplyTabIndexes(TAForm *form);
// Scales a form and its controls by factor, once (screens above 96 dots per inch).
void ScaleForm(TAForm *form, double factor);
