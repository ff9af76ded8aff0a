#pragma once
// The date or time picker bound to one column. Like the platform's picker it carries a check
// box: checked means the picker holds a value, unchecked means no value (NULL). The check box
// sits inside the edit field, left of the text; an unchecked picker shows its text greyed and
// becomes checked as soon as the user changes the value.
//
// Visible effects: Kind/dbKind ("dtkDate", "dtkTime", "dtkMonthYear"), Format (a picker
// format such as "dd.MM.yyyy", translated for Qt), DateFormat (0 short, 1 long), DateMode
// (0 drop-down calendar, 1 up-down), ShowCheckbox, Checked, dbDefaultChecked.
// Stored without effect: CalAlignment (the drop-down calendar opens where the style puts it).
#include "controls/ControlEvents.h"
#include "controls/DataField.h"

#include <QDateTimeEdit>

class QCheckBox;

enum TDTDateFormat : int { dfShort = 0, dfLong = 1 };
enum TDTDateMode : int { dmComboBox = 0, dmUpDown = 1 };
enum TDTCalAlignment : int { dtaLeft = 0, dtaRight = 1 };

class TdbDateTimePicker : public QDateTimeEdit, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbCalendarControl MEMBER dbCalendarControl)
    Q_PROPERTY(QString dbSQLDateTime READ dbSQLDateTime WRITE setDbSQLDateTime)
    Q_PROPERTY(QString dbStringDateTime READ dbStringDateTime WRITE setDbStringDateTime)
    Q_PROPERTY(QString dbFilter MEMBER dbFilter)
    Q_PROPERTY(bool dbDefaultChecked READ defaultChecked WRITE setDefaultChecked)
    Q_PROPERTY(QString dbIncremSearch MEMBER dbIncremSearch)
    Q_PROPERTY(QString dbKind READ kind WRITE setKind)
    Q_PROPERTY(QString Kind READ kind WRITE setKind)
    Q_PROPERTY(QString sqlDateTime READ sqlDateTime)
    Q_PROPERTY(QString sqlDate READ sqlDate)
    Q_PROPERTY(QString sqlTime READ sqlTime)
    Q_PROPERTY(QString Format READ format WRITE setFormat)
    Q_PROPERTY(int DateFormat READ dateFormat WRITE setDateFormat)
    Q_PROPERTY(int DateMode READ dateMode WRITE setDateMode)
    Q_PROPERTY(int CalAlignment MEMBER CalAlignment)
    Q_PROPERTY(bool ShowCheckbox READ showCheckbox WRITE setShowCheckbox)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(QDateTime DateTime READ dateTime WRITE setDateTime)
    Q_PROPERTY(int BevelInner MEMBER BevelInner)
    Q_PROPERTY(int BevelOuter MEMBER BevelOuter)
    Q_PROPERTY(int BevelKind MEMBER BevelKind)

    Q_PROPERTY(QString dbOnChange MEMBER dbOnChange)
    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnCloseUp MEMBER dbOnCloseUp)
    Q_PROPERTY(QString dbOnDropDown MEMBER dbOnDropDown)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnKeyDown MEMBER dbOnKeyDown)
    Q_PROPERTY(QString dbOnKeyPress MEMBER dbOnKeyPress)
    Q_PROPERTY(QString dbOnKeyUp MEMBER dbOnKeyUp)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)

    ORVANTA_CONTROL_EVENTS

Q_SIGNALS:
    void OnChange();
    void OnCloseUp();
    void OnDropDown();

public:
    explicit TdbDateTimePicker(QWidget *parent = nullptr);

    // What record forms, button SQL and live searches ask of the control.
    bool boundColumn(QString *table, QString *field) const override;
    void clearValue() override;
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &scope) override;
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    bool sqlPlaceholder(QString *out, const FieldScope &scope) override;
    Required checkRequired(const FieldScope &scope) override;
    void addSearch(SearchControls &out, const SearchScope &scope) override;
    bool reportValue(QString *value, const SearchScope &scope) const override;
    int liveSearchOn() const override;

    QString dbTable, dbField, dbCalendarControl, dbFilter, dbIncremSearch;
    int CalAlignment = dtaLeft;
    int BevelInner = 2, BevelOuter = 1, BevelKind = 0;
    QString dbOnChange, dbOnClick, dbOnCloseUp, dbOnDropDown, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp,
        dbOnMouseEnter, dbOnMouseLeave;

    // With a value (no check box shown, or checked): the literal in the dialect's quote;
    // otherwise "NULL".
    QString sqlDateTime() const;
    QString sqlDate() const;
    QString sqlTime() const;
    Q_INVOKABLE QString dbGetDateTime() const { return sqlDateTime(); }
    Q_INVOKABLE QString dbGetDate() const { return sqlDate(); }
    Q_INVOKABLE QString dbGetTime() const { return sqlTime(); }
    // Always the value, 'yyyy-mm-dd hh:nn:ss.000' in single quotes / without quotes.
    QString dbSQLDateTime() const;
    QString dbStringDateTime() const;
    // A text that reads sets the value and checks the picker; otherwise it is unchecked
    // and keeps its value.
    void setDbSQLDateTime(const QString &text);
    void setDbStringDateTime(const QString &text);
    // The present moment; the first day of this month at 00:00 for "dtkMonthYear".
    Q_INVOKABLE void Now();

    bool hasValue() const { return !m_showCheckbox || m_checked; }
    bool isChecked() const { return m_checked; }
    void setChecked(bool on);
    bool showCheckbox() const { return m_showCheckbox; }
    void setShowCheckbox(bool on);
    bool defaultChecked() const { return m_defaultChecked; }
    void setDefaultChecked(bool on);
    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QString format() const { return m_format; }
    void setFormat(const QString &format);
    int dateFormat() const { return m_dateFormat; }
    void setDateFormat(int format);
    int dateMode() const { return m_dateMode; }
    void setDateMode(int mode);

    QCheckBox *checkBox() const { return m_box; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void stepBy(int steps) override;

private:
    void applyDisplayFormat();
    void placeCheckBox();
    void updateLook();
    void setValueQuietly(const QDateTime &value);

    QCheckBox *m_box = nullptr;
    QWidget *m_popup = nullptr;
    bool m_checked = false;
    bool m_showCheckbox = true;
    bool m_defaultChecked = false;
    bool m_settingValue = false;
    bool m_userEdit = false; // inside a key press or a step: changes come from the user
    QString m_kind = QStringLiteral("dtkDate");
    QString m_format;
    int m_dateFormat = dfShort;
    int m_dateMode = dmComboBox;
};

// The date of the control a time picker's dbCalendarControl names on its form (a month
// calendar or another picker); false when it names none.
bool CalendarControlDate(const TdbDateTimePicker *picker, QDate *date);
