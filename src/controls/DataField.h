#pragma once
// The common face of the controls that show and edit a record's values. Record forms (show,
// new, save, delete, the required-field check), a button's SQL and a grid's live search
// talk to every bound control through it, so that a new kind of field control takes part in
// all of them by implementing it.
#include "db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

struct AppContext;
class Schema;
class SqlDialect;
class TAForm;

// What one control adds to an INSERT or UPDATE.
struct SaveColumn {
    QString column; // as written in the statement
    QString value;  // SQL text: a literal, NULL, or ":" + parameter name
};
struct SaveContext {
    bool insert = true;
    QList<SaveColumn> columns;
    SqlParams params;
    // What bound values point into (a mapped file) or what must last as long as the
    // statement runs (a progress window); released with the context.
    QList<std::shared_ptr<void>> keep;
    // A control stopped the save and has told the user why (a file that cannot be read or is
    // too big for the database): nothing is written.
    bool refused = false;
    void add(const QString &column, const QString &value) { columns.append({column, value}); }
    // Adds a blob: the column takes ":" + name and the bytes are bound to it, never pasted
    // into the statement.
    void addBlob(const QString &column, const QString &name, const QByteArray &bytes);
};

// Where a control is used: its form and the project it belongs to.
struct FieldScope {
    TAForm *form = nullptr;
    const AppContext &app;
};

// A record read for a form: the row, the form's table, and what its grids list.
struct ShownRecord {
    ResultSet &rs;
    QString table;          // the table whose record is shown
    qint64 id = -1;         // its id
    QString parentTable;    // the record the calling button points at: a grid that is not
    int parentTableId = -1; // run by itself lists that record's children
    // The column of the row that holds table.field: a field of the shown table, or the alias
    // "table.field" of a joined or calculated column; -1 when the row has none.
    int column(const QString &table, const QString &field) const;
};

// The search a grid (or a report without SQL) runs with its dbListControls.
struct SearchControls {
    QStringList entries;    // "table.field" of every active control, in order
    QStringList conditions; // one condition per active control that yields one
};
struct SearchScope {
    QString gridTable; // the searching grid's table
    const SqlDialect &dialect;
    const Schema &schema;
    QWidget *messageOwner = nullptr; // owns the message about a value that is not a number
    // A report's query: edits compare their text as typed, a combo box brings only its own
    // table, and a date on a date-time field is a strict day range.
    bool forReport = false;
};

class DataField {
public:
    virtual ~DataField() = default;

    // The table and field of a control that shows one stored column; false for the controls
    // that stand for a link (lists, grids) or a counter. A record form joins the tables of
    // such columns that are not its own.
    virtual bool boundColumn(QString *table, QString *field) const { return false; }
    // The column of a shown record that holds the bound column; -1 when the control is bound
    // to none or the record has no such column.
    int boundColumnIn(const ShownRecord &record) const
    {
        QString table, field;
        return boundColumn(&table, &field) ? record.column(table, field) : -1;
    }

    // Empties the control before a record is shown.
    virtual void clearValue() { }
    // Shows the record's value.
    virtual void showValue(const ShownRecord &record, const FieldScope &scope) = 0;
    // Puts the field's default for a new record.
    virtual void setDefault(const FieldScope &scope) = 0;
    // Adds its column and value; false when it adds nothing. An error it cannot get past
    // (a counter that cannot be read) goes into `error`.
    virtual bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) { return false; }
    // The text that stands for the control in a button's SQL: values escaped for a string
    // literal whose quotes the SQL supplies. False when the control has none.
    virtual bool sqlPlaceholder(QString *out, const FieldScope &scope) { return false; }

    enum class Required { Given, Missing, Refused };
    // Whether a required field is left empty; Refused when the control cannot be used for
    // saving at all (and has said so).
    virtual Required checkRequired(const FieldScope &scope) { return Required::Given; }

    // Adds the control's search entry and condition to a grid's search; nothing when the
    // control is empty.
    virtual void addSearch(SearchControls &out, const SearchScope &scope) { }
    // What the control shows, as a report variable of the search; false for controls that
    // give none.
    virtual bool reportValue(QString *value, const SearchScope &scope) const { return false; }

    // Which of the control's events run the live search of the grids that list it.
    enum LiveSearchOn { NoLiveSearch = 0, SearchOnClick = 1, SearchOnChange = 2, SearchOnCloseUp = 4 };
    virtual int liveSearchOn() const { return NoLiveSearch; }
};

// The text of a stored date, time or date-time value as the pickers and calendars read it:
// "yyyy-MM-dd HH:mm:ss.zzz", a time on 1899-12-30.
QString StoredDateText(const QVariant &value);
// A date and a time as the user reads them (short date, long time), for report variables.
QString ShortDateText(const QDate &date);
QString LongTimeText(const QTime &time);

#define OrvantaDataField_iid "org.orvanta.DataField"
Q_DECLARE_INTERFACE(DataField, OrvantaDataField_iid)

// The data-field face of a control (its class lists Q_INTERFACES(DataField)), or null for the
// controls that have none.
inline DataField *dataFieldOf(QWidget *w) { return qobject_cast<DataField *>(w); }
inline const DataField *dataFieldOf(const QWidget *w) { return qobject_cast<const DataField *>(w); }
