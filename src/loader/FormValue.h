#pragma once
// How attribute texts of forms.xml become values. Every rule falls back to the key's
// default; no text ever raises an error.
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace FormValue {

using EnumNames = std::initializer_list<std::pair<const char *, int>>;

// Decimal with optional sign, or "$" hexadecimal.
int toInteger(const QString &text, int def);
// A number (true when non-zero), or "True"/"False" in any letter case.
bool toBoolean(const QString &text, bool def);
// Only the exact text "True".
bool exactTrue(const QString &text);
// One of the names, exact letters and case.
int toEnum(const QString &text, EnumNames names, int def);
// "[a, b c]": names separated by commas and/or blanks, compared without regard to case;
// one unknown name gives the empty set. Bits follow the order of `elements`.
unsigned toSet(const QString &text, const QStringList &elements, const QString &defaultText);

} // namespace FormValue
