#pragma once
#include <QString>

class TfrmMainVorn;

// Builds the main form and every further form from forms.xml. A file that cannot be read or
// parsed stops the loading (forms already built stay) and gives false with a message.
bool LoadForms(TfrmMainVorn *mainForm, const QString &path, QString *error);

// Attribute conversions shared by the loader: every text falls back to the key's default.
namespace FormValue {
int toInteger(const QString &text, int def);
bool toBoolean(const QString &text, bool def);
bool exactTrue(const QString &text);
} // namespace FormValue
