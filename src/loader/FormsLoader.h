#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class TAForm;
class TdbButton;

// What the loader hands to the application above it: the click of every action button it
// creates (connected before anything else listens), and each form once it is built.
struct LoaderHooks {
    std::function<void(TdbButton *)> buttonClicked;
    std::function<void(TAForm *)> formBuilt;
};
void SetLoaderHooks(LoaderHooks hooks);
const LoaderHooks &CurrentLoaderHooks();

// Builds the main form and every further form from forms.xml. A file that cannot be read or
// parsed, or a component name a form rejects, stops the loading (forms already built stay)
// and gives false with the message. What the main form's entry says about the script goes
// into the main form's context.
bool LoadForms(TAForm *mainForm, const QString &path, QString *error);
// The same from the file's bytes; `path` names the file in messages.
bool LoadFormsFromData(TAForm *mainForm, const QByteArray &data, const QString &path, QString *error);

// Selects the page of every page control of the form that its dbTabIndex asks for.
void ApplyTabIndexes(TAForm *form);
// Scales a form and its controls by factor, once (screens above 96 dots per inch).
void ScaleForm(TAForm *form, double factor);
