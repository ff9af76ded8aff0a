#pragma once
// Reads the live search controls named in a grid's dbListControls: which tables they bring
// into the query and the condition each adds. Controls that are not active add neither.
#include <QString>
#include <QStringList>

class TAForm;
class QWidget;

struct SearchControls {
    QStringList entries;    // "table.field" of every active control, in order
    QStringList conditions; // one condition per active control that yields one
};

// `gridTable` is the searching grid's table T. An edit whose value is not a number under a
// comparison is told to the user (owned by `messageOwner`), emptied and skipped; pickers and
// calendars show the value that was searched for.
SearchControls ReadSearchControls(TAForm *form, const QString &listControls, const QString &gridTable, bool isMySQL,
                                  QWidget *messageOwner);
