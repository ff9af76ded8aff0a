/*
 * A calendar whose single selected date is the value of a bound date column. The date goes out as
 * the literal from SqlCalendarDateLiteral for saving, placeholders and searches. It comes in as
 * stored text parsed by setDbSQLDateTime. The constructor routes key and click events of the
 * calendar's internal day table to the control events, and clicked raises OnClick.
 */
#include "controls/TdbMonthCalendar.h"

#include "controls/GridSearchControls.h"
#include "controls/GridSearchSql.h"
#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include "controls/DateTimeText.h"
#include "db/SqlLiterals.h"

#include <QTableView>
#include <QTextCharFormat>

TdbMonthCalendar::TdbMonthCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    using namespace ControlEvent;
    setMinimumDate(QDate(100, 1, 1));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setShowTodayCircle(true);
    ControlEventFilter *f = InstallControlEvents(this, DblClick | Focus | Keys | MouseHover);
    // The day table receives the keys and the clicks.
    if (auto *view = findChild<QTableView *>()) {
        f->setControlKeys(false);
        f->watch(view, false, true);
        f->watch(view->viewport(), true);
    }
    connect(this, &QCalendarWidget::clicked, this, [this] { emit OnClick(); });
}

QString TdbMonthCalendar::sqlValue() const { return SqlCalendarDateLiteral(selectedDate()); }

QString TdbMonthCalendar::dbSQLDateTime() const { return SqlCalendarDateLiteral(selectedDate()); }

QString TdbMonthCalendar::dbStringDateTime() const
{
    const QString quoted = dbSQLDateTime();
    // Drops the first and last characters, the single quotes around the literal.
    return quoted.mid(1, quoted.size() - 2);
}

void TdbMonthCalendar::setDbSQLDateTime(const QString &text)
{
    QDateTime value;
    // Unparsable text selects the zero date rather than keeping the current one.
    setSelectedDate(ParseVclDateTime(text, &value) ? value.date() : QDate(1899, 12, 30));
}

void TdbMonthCalendar::setBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    // Uses the same margin on all four sides; negative widths become 0.
    setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
}

void TdbMonthCalendar::setShowTodayCircle(bool on)
{
    m_showTodayCircle = on;
    QTextCharFormat format;
    if (on)
        format.setFontWeight(QFont::Bold);
    // The format is set for the date that is current at this call. An empty format removes the
    // bold again.
    setDateTextFormat(QDate::currentDate(), format);
}

void TdbMonthCalendar::setWeekNumbers(bool on)
{
    setVerticalHeaderFormat(on ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
}

// ---- Data field

bool TdbMonthCalendar::boundColumn(QString *table, QString *field) const
{
    *table = dbTable, *field = dbField;
    return !dbTable.isEmpty() && !dbField.isEmpty();
}

// There is no empty date, so clearing selects today.
void TdbMonthCalendar::clearValue() { setSelectedDate(QDate::currentDate()); }

void TdbMonthCalendar::showValue(const ShownRecord &record, const FieldScope &)
{
    // A NULL column leaves the selected date unchanged.
    if (const int c = boundColumnIn(record); c >= 0 && !record.rs.isNull(c))
        setDbSQLDateTime(StoredDateText(record.rs.value(c)));
}

void TdbMonthCalendar::setDefault(const FieldScope &) { setSelectedDate(QDate::currentDate()); }

bool TdbMonthCalendar::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    if (dbTable.isEmpty() || dbField.isEmpty())
        return false;
    ctx.add(scope.app.dialect().quote(dbField), sqlValue());
    return true;
}

bool TdbMonthCalendar::sqlPlaceholder(QString *out, const FieldScope &)
{
    *out = sqlValue();
    return true;
}

bool TdbMonthCalendar::reportValue(QString *value, const SearchScope &) const
{
    *value = ShortDateText(selectedDate());
    return true;
}

void TdbMonthCalendar::addSearch(SearchControls &out, const SearchScope &scope)
{
    // The entry is added even when no condition results below.
    out.entries << dbTable + QLatin1Char('.') + dbField;
    const SearchColumn col = SearchColumnOf(dbTable, dbField, scope);
    // For reports, only a stored DATE column that is not calculated gets a condition, with
    // dbFilter as the operator; other columns get none.
    if (scope.forReport) {
        // A report compares the stored date with the day at midnight, as it is.
        if (col.type == QLatin1String("DATE") && !col.calculated)
            out.conditions << col.text + QLatin1Char(' ') + dbFilter + QLatin1Char(' ')
                    + SqlCalendarDateLiteral(selectedDate());
        return;
    }
    const QString cond = CalendarSearchCondition(col.text, col.type, col.calculated, dbFilter, selectedDate());
    // CalendarSearchCondition may give an empty text; nothing is added then.
    if (!cond.isEmpty())
        out.conditions << cond;
}

// A live search runs when a day is clicked.
int TdbMonthCalendar::liveSearchOn() const { return SearchOnClick; }
