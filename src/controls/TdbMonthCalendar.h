#pragma once
// The month calendar bound to a date column; its value is the selected date.
//
// Visible effects: WeekNumbers, ShowTodayCircle (today's date is drawn bold and framed by the
// style's selection when shown), BorderWidth (space around the calendar).
// Stored without effect: AutoSize, MaxSelectRange and MultiSelect (one date is selected at a
// time), ShowToday (there is no "today" footer line).
#include "controls/ControlEvents.h"
#include "controls/DataField.h"

#include <QCalendarWidget>

class TdbMonthCalendar : public QCalendarWidget, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbSQLDateTime READ dbSQLDateTime WRITE setDbSQLDateTime)
    Q_PROPERTY(QString dbStringDateTime READ dbStringDateTime WRITE setDbStringDateTime)
    Q_PROPERTY(QString dbFilter MEMBER dbFilter)
    Q_PROPERTY(QString dbIncremSearch MEMBER dbIncremSearch)
    Q_PROPERTY(QString sqlValue READ sqlValue)
    Q_PROPERTY(QDate Date READ selectedDate WRITE setSelectedDate)
    Q_PROPERTY(bool AutoSize MEMBER AutoSize)
    Q_PROPERTY(int BorderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(int MaxSelectRange MEMBER MaxSelectRange)
    Q_PROPERTY(bool MultiSelect MEMBER MultiSelect)
    Q_PROPERTY(bool ShowToday MEMBER ShowToday)
    Q_PROPERTY(bool ShowTodayCircle READ showTodayCircle WRITE setShowTodayCircle)
    Q_PROPERTY(bool WeekNumbers READ weekNumbers WRITE setWeekNumbers)

    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnKeyDown MEMBER dbOnKeyDown)
    Q_PROPERTY(QString dbOnKeyPress MEMBER dbOnKeyPress)
    Q_PROPERTY(QString dbOnKeyUp MEMBER dbOnKeyUp)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbMonthCalendar(QWidget *parent = nullptr);

    // What record forms, button SQL and live searches ask of the control.
    bool boundColumn(QString *table, QString *field) const override;
    void clearValue() override;
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    bool reportValue(QString *value, const SearchScope &scope) const override;
    int liveSearchOn() const override;

    QString dbTable, dbField, dbFilter, dbIncremSearch;
    bool AutoSize = false;
    int MaxSelectRange = 31;
    bool MultiSelect = false;
    bool ShowToday = true;
    QString dbOnClick, dbOnDoubleClick, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp, dbOnMouseEnter,
        dbOnMouseLeave;

    // 'yyyy-mm-dd 00:00:00.000' in single quotes, whatever the dialect.
    QString sqlValue() const;
    QString dbSQLDateTime() const;
    QString dbStringDateTime() const;
    // A text that does not read sets the zero date, 30 December 1899.
    void setDbSQLDateTime(const QString &text);
    void setDbStringDateTime(const QString &text) { setDbSQLDateTime(text); }

    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    bool showTodayCircle() const { return m_showTodayCircle; }
    void setShowTodayCircle(bool on);
    bool weekNumbers() const { return verticalHeaderFormat() == QCalendarWidget::ISOWeekNumbers; }
    void setWeekNumbers(bool on);

private:
    int m_borderWidth = 0;
    bool m_showTodayCircle = true;
};
