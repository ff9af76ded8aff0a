#include "controls/TdbMonthCalendar.h"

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

QString TdbMonthCalendar::sqlValue() const
{
    return SqlCalendarDateLiteral(selectedDate());
}

QString TdbMonthCalendar::dbSQLDateTime() const
{
    return SqlCalendarDateLiteral(selectedDate());
}

QString TdbMonthCalendar::dbStringDateTime() const
{
    const QString quoted = dbSQLDateTime();
    return quoted.mid(1, quoted.size() - 2);
}

void TdbMonthCalendar::setDbSQLDateTime(const QString &text)
{
    QDateTime value;
    setSelectedDate(ParseVclDateTime(text, &value) ? value.date() : QDate(1899, 12, 30));
}

void TdbMonthCalendar::setBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
}

void TdbMonthCalendar::setShowTodayCircle(bool on)
{
    m_showTodayCircle = on;
    QTextCharFormat format;
    if (on)
        format.setFontWeight(QFont::Bold);
    setDateTextFormat(QDate::currentDate(), format);
}

void TdbMonthCalendar::setWeekNumbers(bool on)
{
    setVerticalHeaderFormat(on ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
}
