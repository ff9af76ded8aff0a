/*
 * Date and time picker built on QDateTimeEdit, with a check box drawn inside its edit; when the
 * box is shown and cleared, the text is greyed. Values leave as dialect literals (sqlDate,
 * sqlTime, sqlDateTime), as compare literals (dbSQLDateTime) and through the DataField overrides,
 * and come in through setDbSQLDateTime and setValueQuietly. m_userEdit is set around key presses
 * and steps, so the dateTimeChanged handler can check the box for user edits only. The kind
 * ("dtkDate", "dtkTime", "dtkMonthYear"), the format and the date mode all feed
 * applyDisplayFormat, while the calendar popup's showing and hiding become OnDropDown and
 * OnCloseUp. A time picker can take its day from a component named by dbCalendarControl.
 */
#include "controls/TdbDateTimePicker.h"

#include "controls/GridSearchControls.h"
#include "controls/GridSearchSql.h"
#include "core/Dialogs.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/Lang.h"

#include "controls/TAForm.h"
#include "controls/TdbMonthCalendar.h"

#include "controls/DateTimeText.h"
#include "db/SqlLiterals.h"
#include "settings/AppContext.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>

TdbDateTimePicker::TdbDateTimePicker(QWidget *parent) : QDateTimeEdit(QDateTime::currentDateTime(), parent)
{
    using namespace ControlEvent;
    // Lowers the earliest accepted date to the year 100.
    setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    setCalendarPopup(true);
    // The drop-down calendar is a window of its own; its showing and hiding are the
    // drop-down and close-up events.
    if (QCalendarWidget *cal = calendarWidget()) {
        m_popup = cal->window();
        // The filter goes on only when the popup is a separate window; otherwise it would see the
        // picker's own window show and hide.
        if (m_popup && m_popup != window())
            m_popup->installEventFilter(this);
        // Picking a day in the calendar checks a shown box.
        connect(cal, &QCalendarWidget::clicked, this, [this] {
            if (m_showCheckbox)
                setChecked(true);
        });
    }

    // The box is a child of the edit, so it sits inside the text margin that placeCheckBox
    // reserves.
    m_box = new QCheckBox(lineEdit());
    // NoFocus keeps keyboard focus in the edit when the box is clicked.
    m_box->setFocusPolicy(Qt::NoFocus);
    m_box->setCursor(Qt::ArrowCursor);
    connect(m_box, &QCheckBox::toggled, this, [this](bool on) {
        // setChecked has already set m_checked before it moves the box, so its echo stops here and
        // OnChange is raised only once.
        if (on == m_checked)
            return;
        m_checked = on;
        updateLook();
        emit OnChange();
    });
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // Only an edit made by the user checks the box; every value change, programmatic ones
        // included, raises OnChange.
        if (m_userEdit && !m_checked && m_showCheckbox)
            setChecked(true); // the user gave a value
        emit OnChange();
    });

    ControlEventFilter *f = InstallControlEvents(this, Click | Focus | Keys | MouseHover);
    // The edit takes keys and focus, so its events are watched too.
    f->watch(lineEdit(), true);
    applyDisplayFormat();
    placeCheckBox();
    updateLook();
}

// --- Values --------------------------------------------------------------------------------

QString TdbDateTimePicker::sqlDateTime() const
{
    return hasValue() ? TAForm::contextOf(this).dialect().dateTimeLiteral(dateTime()) : SqlNull();
}

QString TdbDateTimePicker::sqlDate() const
{
    return hasValue() ? TAForm::contextOf(this).dialect().dateLiteral(date()) : SqlNull();
}

QString TdbDateTimePicker::sqlTime() const
{
    return hasValue() ? TAForm::contextOf(this).dialect().timeLiteral(time()) : SqlNull();
}

QString TdbDateTimePicker::dbSQLDateTime() const { return SqlCompareDateTimeLiteral(dateTime()); }

QString TdbDateTimePicker::dbStringDateTime() const
{
    const QString quoted = dbSQLDateTime();
    // Drops the first and the last character, the enclosing quotes of the literal.
    return quoted.mid(1, quoted.size() - 2);
}

void TdbDateTimePicker::setDbSQLDateTime(const QString &text)
{
    QDateTime value;
    // Text that does not parse clears the box and leaves the shown value as it was.
    if (ParseVclDateTime(text, &value)) {
        setValueQuietly(value);
        setChecked(true);
    } else {
        setChecked(false);
    }
}

void TdbDateTimePicker::setDbStringDateTime(const QString &text) { setDbSQLDateTime(text); }

void TdbDateTimePicker::Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Month-year pickers show the first of the current month at midnight.
    if (m_kind == QLatin1String("dtkMonthYear"))
        setValueQuietly(QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0)));
    else
        setValueQuietly(now);
}

void TdbDateTimePicker::setValueQuietly(const QDateTime &value)
{
    m_settingValue = true;
    setDateTime(value);
    m_settingValue = false;
}

// --- Check box -----------------------------------------------------------------------------

void TdbDateTimePicker::setChecked(bool on)
{
    // Setting the same state again raises nothing.
    if (on == m_checked)
        return;
    m_checked = on;
    // This triggers the box's toggled handler, which returns early because m_checked already
    // matches.
    m_box->setChecked(on);
    updateLook();
    emit OnChange();
}

void TdbDateTimePicker::setShowCheckbox(bool on)
{
    m_showCheckbox = on;
    placeCheckBox();
    updateLook();
}

void TdbDateTimePicker::setDefaultChecked(bool on)
{
    m_defaultChecked = on;
    // The default is applied to the current state at once, too.
    setChecked(on);
}

void TdbDateTimePicker::placeCheckBox()
{
    m_box->setVisible(m_showCheckbox);
    const QSize hint = m_box->sizeHint();
    if (m_showCheckbox) {
        // The text is moved right by the box width plus 2 pixels; the box sits 2 pixels from the
        // left, centred vertically: an edit 24 high with a box 16 high gives y = 4.
        lineEdit()->setTextMargins(hint.width() + 2, 0, 0, 0);
        m_box->setGeometry(2, qMax(0, (lineEdit()->height() - hint.height()) / 2), hint.width(), hint.height());
    } else {
        lineEdit()->setTextMargins(0, 0, 0, 0);
    }
}

void TdbDateTimePicker::updateLook()
{
    // An unchecked picker shows its value greyed, as the platform's does.
    QPalette p = lineEdit()->palette();
    const QPalette base = palette();
    // The text is grey only while a shown box is cleared; both the active and the inactive text
    // colours come from the disabled palette.
    const bool grey = m_showCheckbox && !m_checked;
    p.setColor(QPalette::Active, QPalette::Text,
               base.color(grey ? QPalette::Disabled : QPalette::Active, QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Text,
               base.color(grey ? QPalette::Disabled : QPalette::Inactive, QPalette::Text));
    lineEdit()->setPalette(p);
}

void TdbDateTimePicker::resizeEvent(QResizeEvent *event)
{
    QDateTimeEdit::resizeEvent(event);
    // The edit height may have changed, so the box is centred again.
    placeCheckBox();
}

// --- Kind and format -----------------------------------------------------------------------

void TdbDateTimePicker::setKind(const QString &kind)
{
    m_kind = kind;
    if (kind == QLatin1String("dtkMonthYear")) {
        // Month-year forces up-down mode and jumps to the current month.
        setDateMode(dmUpDown);
        Now(); // shows this month at once
    }
    applyDisplayFormat();
}

void TdbDateTimePicker::setFormat(const QString &format)
{
    m_format = format;
    applyDisplayFormat();
}

void TdbDateTimePicker::setDateFormat(int format)
{
    // Any value other than dfLong becomes dfShort; setDateMode likewise maps anything but dmUpDown
    // to dmComboBox.
    m_dateFormat = format == dfLong ? dfLong : dfShort;
    applyDisplayFormat();
}

void TdbDateTimePicker::setDateMode(int mode)
{
    m_dateMode = mode == dmUpDown ? dmUpDown : dmComboBox;
    // Time pickers never get the calendar popup.
    setCalendarPopup(m_dateMode == dmComboBox && m_kind != QLatin1String("dtkTime"));
}

void TdbDateTimePicker::applyDisplayFormat()
{
    const QLocale locale;
    QString qtFormat;
    // An explicit format wins. Otherwise a time picker uses the locale's long time format with the
    // time zone ('t') removed, so "HH:mm:ss t" becomes "HH:mm:ss".
    if (!m_format.isEmpty())
        qtFormat = QtDisplayFormatFromPicker(m_format);
    else if (m_kind == QLatin1String("dtkTime"))
        qtFormat =
            locale.timeFormat(QLocale::LongFormat).remove(QLatin1String(" t")).remove(QLatin1Char('t')).trimmed();
    else if (m_kind == QLatin1String("dtkMonthYear"))
        qtFormat = QStringLiteral("MMMM yyyy");
    else
        qtFormat = locale.dateFormat(m_dateFormat == dfLong ? QLocale::LongFormat : QLocale::ShortFormat);
    // A short format with a two-digit year would lose the century.
    if (m_format.isEmpty() && m_kind == QLatin1String("dtkDate") && !qtFormat.contains(QLatin1String("yyyy")))
        qtFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    // The flag is held across the format change just as in setValueQuietly.
    m_settingValue = true;
    setDisplayFormat(qtFormat);
    m_settingValue = false;
    // The popup is re-evaluated because the kind may have changed since setDateMode.
    setCalendarPopup(m_dateMode == dmComboBox && m_kind != QLatin1String("dtkTime"));
}

bool TdbDateTimePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup) {
        // The popup's show and hide are reported, and the event still goes on to the base class.
        if (event->type() == QEvent::Show)
            emit OnDropDown();
        else if (event->type() == QEvent::Hide)
            emit OnCloseUp();
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

void TdbDateTimePicker::keyPressEvent(QKeyEvent *event)
{
    // Set only while the base class handles the key, so value changes caused by it count as user
    // edits.
    m_userEdit = true;
    QDateTimeEdit::keyPressEvent(event);
    m_userEdit = false;
}

void TdbDateTimePicker::stepBy(int steps)
{
    // Arrow steps count as user edits in the same way.
    m_userEdit = true;
    QDateTimeEdit::stepBy(steps);
    m_userEdit = false;
}

bool CalendarControlDate(const TdbDateTimePicker *picker, QDate *date)
{
    // The component is looked up on the owning form; a month calendar gives its selected date, and
    // another picker gives its date. Any other component gives false and leaves *date untouched.
    TAForm *form = TAForm::ownerForm(picker);
    QWidget *cal = form ? form->findComponent(picker->dbCalendarControl) : nullptr;
    if (auto *cm = qobject_cast<TdbMonthCalendar *>(cal)) {
        *date = cm->selectedDate();
        return true;
    }
    if (auto *cp = qobject_cast<TdbDateTimePicker *>(cal)) {
        *date = cp->dateTime().date();
        return true;
    }
    return false;
}

// ---- Data field

bool TdbDateTimePicker::boundColumn(QString *table, QString *field) const
{
    *table = dbTable, *field = dbField;
    // The column is bound only when both names are set.
    return !dbTable.isEmpty() && !dbField.isEmpty();
}

void TdbDateTimePicker::clearValue()
{
    // The picker ends cleared, showing the current time; each change of the check state raises
    // OnChange.
    setChecked(true);
    Now();
    setChecked(false);
}

void TdbDateTimePicker::showValue(const ShownRecord &record, const FieldScope &scope)
{
    const int c = boundColumnIn(record);
    // A null value or an unbound column leaves the picker as it was.
    if (c < 0 || record.rs.isNull(c))
        return;
    // A parsed value also checks the box.
    setDbSQLDateTime(StoredDateText(record.rs.value(c)));
    // The calendar that holds the date of a time picker shows the same day.
    if (QWidget *cal = scope.form ? scope.form->findComponent(dbCalendarControl) : nullptr) {
        // A month calendar takes the day; a picker takes the day but keeps its own time.
        if (auto *cm = qobject_cast<TdbMonthCalendar *>(cal))
            cm->setSelectedDate(dateTime().date());
        else if (auto *cp = qobject_cast<TdbDateTimePicker *>(cal))
            cp->setDateTime(QDateTime(dateTime().date(), cp->dateTime().time()));
    }
}

void TdbDateTimePicker::setDefault(const FieldScope &)
{
    Now();
    setChecked(defaultChecked());
}

bool TdbDateTimePicker::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    // An unbound picker saves nothing and returns false.
    if (dbTable.isEmpty() || dbField.isEmpty())
        return false;
    QString value = QStringLiteral("NULL");
    if (hasValue()) {
        // The picker is first brought to what the field stores, so that the user then sees
        // the saved value.
        QDateTime v = dateTime();
        // A time picker takes its day from the calendar component when there is one.
        if (QDate d; kind() == QLatin1String("dtkTime") && CalendarControlDate(this, &d))
            v.setDate(d);
        const QString type = scope.app.schema.SchemaFieldType(dbTable, dbField);
        // DATE columns drop the time, and month-year pickers also move to the first of the month:
        // the 14th at 15:30 becomes the 1st at 00:00. TIME columns take the zero date.
        if (type == QLatin1String("DATE")) {
            v.setTime(QTime(0, 0));
            if (kind() == QLatin1String("dtkMonthYear"))
                v.setDate(QDate(v.date().year(), v.date().month(), 1));
        } else if (type == QLatin1String("TIME")) {
            v.setDate(ZeroDateTime().date());
        }
        // The picker is updated only when the value changed; that update raises OnChange.
        if (v != dateTime())
            setDateTime(v);
        value = dbSQLDateTime();
    }
    // The column name is quoted for both INSERT and UPDATE.
    ctx.add(scope.app.dialect().quote(dbField), value);
    return true;
}

bool TdbDateTimePicker::sqlPlaceholder(QString *out, const FieldScope &)
{
    // No value gives NULL, a date or month-year picker gives a date literal, and a time picker
    // with a calendar component is moved to that day and gives a full date-time literal; otherwise
    // a time literal.
    if (!hasValue()) {
        *out = QStringLiteral("NULL");
    } else if (kind() != QLatin1String("dtkTime")) {
        *out = sqlDate();
    } else if (QDate d; CalendarControlDate(this, &d)) {
        setDateTime(QDateTime(d, dateTime().time()));
        *out = sqlDateTime();
    } else {
        *out = sqlTime();
    }
    return true;
}

DataField::Required TdbDateTimePicker::checkRequired(const FieldScope &scope)
{
    // Missing only when there is no value and the schema marks the column as required.
    return !hasValue() && scope.app.schema.IsRequiredField(dbTable, dbField) ? Required::Missing : Required::Given;
}

void TdbDateTimePicker::addSearch(SearchControls &out, const SearchScope &scope)
{
    // A picker without a value adds no condition and no entry.
    if (!hasValue())
        return;
    out.entries << dbTable + QLatin1Char('.') + dbField;
    const SearchColumn col = SearchColumnOf(dbTable, dbField, scope);
    PickerSearch s;
    s.column = col.text;
    s.fieldType = col.type;
    s.calculated = col.calculated;
    s.timeKind = kind() == QLatin1String("dtkTime");
    s.monthYear = kind() == QLatin1String("dtkMonthYear");
    s.filter = dbFilter;
    s.value = dateTime();
    s.hasCalendar = CalendarControlDate(this, &s.calendarDate);
    // Reports compare the exact day.
    s.strictDay = scope.forReport;
    const PickerConditions pc = PickerSearchConditions(s, scope.dialect);
    // The picker then shows the value the conditions were built from.
    if (pc.shownValue != dateTime())
        setDateTime(pc.shownValue);
    out.conditions << pc.conditions;
}

bool TdbDateTimePicker::reportValue(QString *value, const SearchScope &) const
{
    // No value gives an empty text; otherwise the text follows the kind: long time, "MMMM, yyyy",
    // or short date.
    if (!hasValue())
        value->clear();
    else if (kind() == QLatin1String("dtkTime"))
        *value = LongTimeText(dateTime().time());
    else if (kind() == QLatin1String("dtkMonthYear"))
        *value = QLocale().toString(dateTime().date(), QStringLiteral("MMMM, yyyy"));
    else
        *value = ShortDateText(dateTime().date());
    return true;
}

// A live search runs after each change and after each close of the calendar.
int TdbDateTimePicker::liveSearchOn() const { return SearchOnChange | SearchOnCloseUp; }
