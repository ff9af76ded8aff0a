#pragma once
// Reads the live search controls named in a grid's dbListControls: which tables they bring
// into the query and the condition each adds. Controls that are not active add neither.
#include "controls/DataField.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Schema;
class SqlDialect;
class TAForm;
class QWidget;

// `gridTable` is the searching grid's table T. An edit whose value is not a number under a
// comparison is told to the user (owned by `messageOwner`), emptied and skipped; pickers and
// calendars show the value that was searched for.
SearchControls ReadSearchControls(TAForm *form, const QString &listControls, const QString &gridTable,
                                  const SqlDialect &dialect, const Schema &schema, QWidget *messageOwner);

// The same for a report without SQL of its own, which also takes what each listed control
// shows as a report variable named after the control.
struct ReportSearchControls {
    SearchControls search;
    QList<QPair<QString, QString>> variables; // control name, shown value
};
ReportSearchControls ReadReportSearchControls(TAForm *form, const QString &listControls, const SqlDialect &dialect,
                                              const Schema &schema, QWidget *messageOwner);

// The column a search control compares: Q(table).Q(field), or the expression of a calculated
// field in brackets, with the field's schema type.
struct SearchColumn {
    QString text;
    QString type;
    bool calculated = false;
};
SearchColumn SearchColumnOf(const QString &table, const QString &field, const SearchScope &scope);
