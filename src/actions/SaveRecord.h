#pragma once
// Save record: the values of a record form's controls written into the button's table, an
// INSERT for a new record (dbGeneralTableId -1) or an UPDATE of the record being edited.
#include <QString>
#include <QStringList>
#include <functional>

#include "db/Connection.h"

class QWidget;
class TAForm;
class TdbButton;

// The click of an adbSaveRecord button; false when the save did not happen (a failed or
// refused statement, a required field left empty, nothing to add).
bool SaveRecordAction(TdbButton *button);

// True when every listed control (names in any letter case) bound to a required field has a
// value; the first that has none is pointed at with a balloon and gets the focus.
bool CheckNotNull(TAForm *form, const QStringList &names);

// What one control adds to a save. Controls that store pictures or files register a
// contributor; it gives its columns, values (":" + name for a binary parameter) and the
// parameters themselves, for the statement being built.
struct SaveColumn {
    QString column; // as written in the statement
    QString value;  // SQL text: a literal, NULL, or ":" + parameter name
};
struct SaveContext {
    bool insert = true;
    QList<SaveColumn> columns;
    SqlParams mysqlParams;
    SqlParams sqliteParams;
    // Adds a blob: the column takes ":" + name, both dialects bind the bytes.
    void addBlob(const QString &column, const QString &name, const QByteArray &bytes);
};
// Returns true when it handled the control. A contributor is registered under a name; the
// same name replaces it, and a null function removes it.
using SaveContributor = std::function<bool(QWidget *control, SaveContext &context)>;
void RegisterSaveContributor(const QString &name, SaveContributor contributor);
