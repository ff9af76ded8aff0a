// SQL values of the field controls in both dialects, the picker's and calendar's date
// values, masks, and the event write-backs of the shared event filter.
#include "controls/ButtonIcons.h"
#include "controls/EditMask.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbDateTimePicker.h"
#include "controls/TdbEdit.h"
#include "controls/TdbImage.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "controls/TdbPageControl.h"
#include "controls/TdbTabSheet.h"
#include "controls/VclTypes.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "settings/AppContext.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test gets a form tied to an AppContext. Controls built on form take their dialect from
// app.connection, so setDialect has to come before reading any value that depends on it.
class FieldControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program-wide decimal separator is shared state, and DecimalSeparatorChange switches
        // it to ','. Resetting it to '.' here keeps expected texts such as 12.5 valid in every
        // test.
        SetProgramDecimalSeparator(QLatin1Char('.'));
        form.setContext(&app);
    }

    // The controls made on `form` write their SQL for this dialect.
    void setDialect(bool mysql)
    {
        // MySQLConnection() and SQLConnection() return references. The cast gives both branches of
        // the ?: the common type Connection *; only the pointer stored in app changes.
        app.connection = mysql ? static_cast<Connection *>(&MySQLConnection()) : &SQLConnection();
    }

    AppContext app;
    TAForm form;
};

// Sends a press and then a release straight to the widget, so the widget needs neither focus nor
// to be shown. text is what the key would type, and it is empty for keys that type nothing.
void typeKey(QWidget *w, int key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Each case builds a fresh control inside its lambda, so no state carries from one row to the
// next. The control is destroyed when the lambda returns its value.
TEST_F(FieldControls, SqlValuesOfBothDialects)
{
    struct Case {
        const char *what;
        std::function<QString()> value;
        QString sqlite, mysql;
    };
    const std::vector<Case> cases = {
        {"empty edit",
         [&] {
             TdbEdit e(&form);
             return e.sqlValue();
         },
         "NULL", "NULL"},
        {"text with a quote",
         [&] {
             TdbEdit e(&form);
             e.setText("O'Brien");
             return e.sqlValue();
         },
         "'O''Brien'", "'O''Brien'"},
        {"text with a backslash",
         [&] {
             // Both dialects double a quote, but only MySQL doubles the backslash as well: it
             // writes 'a\\b' where SQLite writes 'a\b'.
             TdbEdit e(&form);
             e.setText("a\\b");
             return e.sqlValue();
         },
         "'a\\b'", "'a\\\\b'"},
        {"number edit",
         [&] {
             TdbEdit e(&form);
             // NumbersOnly writes a bare number in its shortest form, so 12.50 gives 12.5. A text
             // that is not a number, such as a lone minus, gives 0 instead of NULL.
             e.NumbersOnly = true;
             e.setText("12.50");
             return e.sqlValue();
         },
         "12.5", "12.5"},
        {"number edit, not a number",
         [&] {
             TdbEdit e(&form);
             e.NumbersOnly = true;
             e.setText("-");
             return e.sqlValue();
         },
         "0", "0"},
        {"currency edit",
         [&] {
             TdbEdit e(&form);
             // The prefix and suffix belong only to the display; the value 1234.5 is written bare.
             e.setCurrency(true);
             e.setPrefix("$ ");
             e.setSuffix(" USD");
             e.setValue(1234.5);
             return e.sqlValue();
         },
         "1234.5", "1234.5"},
        {"memo",
         [&] {
             TdbMemo m(&form);
             // A newline stays inside the quoted text, and only the quotes are doubled.
             m.setText("two\nlines 'q'");
             return m.sqlValue();
         },
         "'two\nlines ''q'''", "'two\nlines ''q'''"},
        {"empty memo",
         [&] {
             TdbMemo m(&form);
             return m.sqlValue();
         },
         "NULL", "NULL"},
        {"checked box",
         [&] {
             TdbCheckBox c(&form);
             c.setChecked(true);
             return c.sqlValue();
         },
         "1", "1"},
        {"unchecked box",
         [&] {
             TdbCheckBox c(&form);
             return c.sqlValue();
         },
         "0", "0"},
        {"grey box",
         [&] {
             TdbCheckBox c(&form);
             // A box whose default state is grayed, and which is never clicked, writes NULL,
             // whereas checked and unchecked boxes write 1 and 0.
             c.setDefaultState(cbGrayed);
             return c.sqlValue();
         },
         "NULL", "NULL"},
        {"calendar",
         [&] {
             TdbMonthCalendar c(&form);
             // The calendar writes a full timestamp with the time at midnight and three-digit
             // milliseconds.
             c.setSelectedDate(QDate(2024, 3, 5));
             return c.sqlValue();
         },
         "'2024-03-05 00:00:00.000'", "'2024-03-05 00:00:00.000'"},
    };
    // The whole set runs for SQLite and then for MySQL. Each case builds its control inside the
    // loop, after setDialect has chosen the dialect it writes for.
    for (bool mysql : {false, true}) {
        setDialect(mysql);
        for (const Case &c : cases)
            EXPECT_EQ(c.value(), mysql ? c.mysql : c.sqlite) << c.what << (mysql ? " (MySQL)" : " (SQLite)");
    }
}

TEST_F(FieldControls, PickerValuesFollowTheCheckBoxAndTheDialect)
{
    TdbDateTimePicker p(&form);
    // The time carries 345 milliseconds, yet every expected text below shows .000. The picker also
    // starts unchecked, which stands for no value.
    p.setDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 345)));
    EXPECT_FALSE(p.isChecked()) << "created unchecked";
    for (bool mysql : {false, true}) {
        setDialect(mysql);
        // While the picker is unchecked, the sql getters give NULL in both dialects, but the db
        // getters below ignore the box.
        EXPECT_EQ(p.sqlDateTime(), "NULL");
        EXPECT_EQ(p.sqlDate(), "NULL");
        EXPECT_EQ(p.sqlTime(), "NULL");
        // Whatever the check box: the value, in single quotes.
        EXPECT_EQ(p.dbSQLDateTime(), "'2024-03-05 14:07:09.000'");
        EXPECT_EQ(p.dbStringDateTime(), "2024-03-05 14:07:09.000");
    }
    p.setChecked(true);
    setDialect(false);
    // Once checked, SQLite puts the date in double quotes and MySQL in single ones. sqlTime places
    // the time on the date 1899-12-30, so 14:07:09 becomes 1899-12-30 14:07:09.000.
    EXPECT_EQ(p.sqlDate(), "\"2024-03-05\"");
    EXPECT_EQ(p.sqlDateTime(), "\"2024-03-05 14:07:09.000\"");
    EXPECT_EQ(p.sqlTime(), "\"1899-12-30 14:07:09.000\"");
    // The sqlDate property and dbGetDate read back the same text.
    EXPECT_EQ(p.property("sqlDate").toString(), p.dbGetDate());
    setDialect(true);
    EXPECT_EQ(p.sqlDate(), "'2024-03-05'");
    EXPECT_EQ(p.dbGetTime(), "'1899-12-30 14:07:09.000'");

    // Without a check box the picker always holds a value.
    p.setChecked(false);
    p.setShowCheckbox(false);
    // isChecked is false here, yet with the box hidden sqlDate still gives the date.
    EXPECT_EQ(p.sqlDate(), "'2024-03-05'");
}

TEST_F(FieldControls, PickerWritesCheckOnlyWhatReads)
{
    TdbDateTimePicker p(&form);
    const QDateTime before(QDate(2020, 1, 2), QTime(3, 4, 5));
    p.setDateTime(before);
    struct Case {
        QString text;
        bool reads;
        QDateTime value;
    };
    // Accepted texts: a full timestamp; a date alone, read as midnight; the same text in single
    // quotes, as the db getters return it; and a time alone, placed on 1899-12-30. Refused texts:
    // impossible days such as 30 February and 29 February 2023, day-first order, and an empty
    // text.
    const Case cases[] = {
        {"2024-02-29 10:20:30.400", true, QDateTime(QDate(2024, 2, 29), QTime(10, 20, 30, 400))},
        {"2024-12-31", true, QDateTime(QDate(2024, 12, 31), QTime(0, 0))},
        {"'2024-06-01 08:00:00.000'", true, QDateTime(QDate(2024, 6, 1), QTime(8, 0))}, // as read back
        {"07:45", true, QDateTime(QDate(1899, 12, 30), QTime(7, 45))},
        {"2024-02-30 10:00:00.000", false, {}},
        {"2023-02-29", false, {}},
        {"31.12.2024", false, {}},
        {"", false, {}},
    };
    // Before each row, the value is reset and the box set to the opposite of the expected result.
    // A text that reads must therefore check the box and change the value; one that does not must
    // leave both as they were.
    for (const Case &c : cases) {
        p.setDateTime(before);
        p.setChecked(!c.reads);
        p.setProperty("dbSQLDateTime", c.text);
        EXPECT_EQ(p.isChecked(), c.reads) << c.text.toStdString();
        EXPECT_EQ(p.dateTime(), c.reads ? c.value : before) << c.text.toStdString();
    }
    // dbStringDateTime is the unquoted form. It checks the picker the same way and reads back
    // unchanged.
    p.setProperty("dbStringDateTime", QStringLiteral("2001-02-03 04:05:06.000"));
    EXPECT_TRUE(p.isChecked());
    EXPECT_EQ(p.dbStringDateTime(), "2001-02-03 04:05:06.000");
}

TEST_F(FieldControls, PickerKindsAndNow)
{
    TdbDateTimePicker p(&form);
    // dbKind is set by name, as a loaded form would. Month-year mode moves the value to the first
    // of the current month at midnight, shows up-down arrows and opens no popup.
    p.setProperty("dbKind", QStringLiteral("dtkMonthYear"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(p.date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(p.time(), QTime(0, 0));
    EXPECT_EQ(p.dateMode(), dmUpDown);
    EXPECT_FALSE(p.calendarPopup());

    TdbDateTimePicker t(&form);
    t.setProperty("Kind", QStringLiteral("dtkTime"));
    // The display format of a time picker carries no year.
    EXPECT_FALSE(t.displayFormat().contains(QLatin1String("yy")));
    t.Now();
    // Now sets the current date and time; the five-second margin allows for a slow run.
    EXPECT_LE(qAbs(t.dateTime().secsTo(QDateTime::currentDateTime())), 5);

    // A user's change of value gives the picker a value.
    TdbDateTimePicker u(&form);
    int changes = 0;
    QObject::connect(&u, &TdbDateTimePicker::OnChange, [&] { ++changes; });
    // setDate is a program's change and leaves the picker unchecked. The Up key is a user's
    // change, which checks the picker and emits OnChange at least once.
    u.setDate(QDate(2022, 5, 6));
    EXPECT_FALSE(u.isChecked()) << "a program's value does not check the picker";
    typeKey(&u, Qt::Key_Up, QString());
    EXPECT_TRUE(u.isChecked());
    EXPECT_GE(changes, 1);
}

TEST_F(FieldControls, CalendarValues)
{
    TdbMonthCalendar c(&form);
    // The calendar drops the time of any text it reads, so 13:00 is read back as midnight.
    c.setProperty("dbSQLDateTime", QStringLiteral("2024-07-08 13:00:00.000"));
    EXPECT_EQ(c.selectedDate(), QDate(2024, 7, 8));
    EXPECT_EQ(c.dbSQLDateTime(), "'2024-07-08 00:00:00.000'");
    EXPECT_EQ(c.dbStringDateTime(), "2024-07-08 00:00:00.000");
    // An unreadable text sets 1899-12-30 rather than an empty value, and sqlValue then writes that
    // date.
    c.setProperty("dbStringDateTime", QStringLiteral("not a date"));
    EXPECT_EQ(c.selectedDate(), QDate(1899, 12, 30));
    EXPECT_EQ(c.property("sqlValue").toString(), "'1899-12-30 00:00:00.000'");
}

// --- Number mode ---------------------------------------------------------------------------

class NumberEdit : public FieldControls {
protected:
    void SetUp() override
    {
        FieldControls::SetUp();
        // The default locale is fixed to US English so that texts such as 1,234.50 do not depend
        // on the machine running the tests. TearDown restores the system locale for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        FieldControls::TearDown();
    }
    // The focus events are sent straight to the widget. They drive the switch between the
    // formatted text and the bare digits without the edit ever being shown.
    static void focusIn(QWidget *w)
    {
        QFocusEvent e(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(w, &e);
    }
    static void focusOut(QWidget *w)
    {
        QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(NumberEdit, CurrencyShowsFormattedWithoutFocusAndBareWithIt)
{
    TdbEdit e;
    e.setCurrency(true);
    e.setPrefix(QStringLiteral("$ "));
    e.setSuffix(QStringLiteral(" USD"));
    e.setAccuracy(2);
    // Losing focus formats the text: accuracy 2 pads 1234.5 to 1234.50 between the prefix and the
    // suffix, while the SQL value stays 1234.5.
    e.setText(QStringLiteral("1234.5"));
    focusOut(&e);
    EXPECT_EQ(e.text(), "$ 1234.50 USD");
    EXPECT_EQ(e.sqlValue(), "1234.5");
    focusIn(&e);
    EXPECT_EQ(e.text(), "1234.50") << "prefix and suffix go; the digits stay as shown";
    e.setThousandSeparator(true); // re-formats at once
    focusOut(&e);
    // With the thousand separator on, the formatted text is 1,234.50 and the value is still
    // 1234.5. Currency text is right-aligned.
    EXPECT_EQ(e.text(), "$ 1,234.50 USD");
    EXPECT_DOUBLE_EQ(e.value(), 1234.5);
    EXPECT_EQ(e.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // An empty currency edit stays empty across focus changes and writes NULL, not 0.
    TdbEdit empty;
    empty.setCurrency(true);
    focusIn(&empty);
    focusOut(&empty);
    EXPECT_EQ(empty.text(), "");
    EXPECT_EQ(empty.sqlValue(), "NULL");
}

TEST_F(NumberEdit, ValueWriteAndRead)
{
    TdbEdit e;
    e.NumbersOnly = true;
    // 0.1 + 0.2 is not exactly 0.3 as a double, but the edit shows the shortest text that reads
    // back the same value.
    e.setValue(0.1 + 0.2);
    EXPECT_EQ(e.text(), "0.3") << "shortest general form";
    // A text that is not a number reads as 0.
    e.setText(QStringLiteral("abc"));
    EXPECT_EQ(e.value(), 0.0);
    // With currency on and accuracy 3, -2.5 is shown with three decimals.
    e.setCurrency(true);
    e.setAccuracy(3);
    e.setValue(-2.5);
    EXPECT_EQ(e.text(), "-2.500");
}

TEST_F(NumberEdit, StripNumberFormat)
{
    TdbEdit e;
    e.setPrefix(QStringLiteral("$ "));
    e.setSuffix(QStringLiteral(" USD"));
    // seen says a decimal separator is already present elsewhere in the text, and minusForbidden
    // drops any minus. out is the text that remains.
    struct Case {
        QString in;
        bool seen, minusForbidden;
        QString out;
    };
    // The rows show these rules: the prefix, suffix and thousands commas go; a leading separator
    // gets a 0; only the first separator counts, so 1.2.3 gives 1.23; a separator already seen
    // drops this one, so 1.5 gives 15; a minus after the start and any other character go; an
    // empty result becomes 0.
    const Case cases[] = {
        {"$ 1,234.50 USD", false, false, "1234.50"},
        {"$  USD", false, false, "0"},
        {"", false, false, "0"},
        {".5", false, false, "0.5"},
        {"1.2.3", false, false, "1.23"},
        {"1.5", true, false, "15"},
        {"-12", false, false, "-12"},
        {"-12", false, true, "12"},
        {"1-2", false, false, "12"},
        {"x9y", false, false, "9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(e.StripNumberFormat(c.in, c.seen, c.minusForbidden), c.out) << c.in.toStdString();
}

TEST_F(NumberEdit, KeyFiltering)
{
    TdbEdit e;
    e.NumbersOnly = true;
    e.setText(QStringLiteral("12.5"));
    // The caret decides where a minus may go: only at position 0, and only once. With the caret at
    // 2, neither a comma nor a period is typed, because 12.5 already has its separator.
    e.setCursorPosition(2);
    typeKey(&e, Qt::Key_Comma, ",");
    typeKey(&e, Qt::Key_Period, ".");
    EXPECT_EQ(e.text(), "12.5") << "a second separator";
    e.setCursorPosition(1);
    typeKey(&e, Qt::Key_Minus, "-");
    EXPECT_EQ(e.text(), "12.5") << "a minus after the first character";
    typeKey(&e, Qt::Key_A, "a");
    typeKey(&e, Qt::Key_Space, " ");
    EXPECT_EQ(e.text(), "12.5");
    e.setCursorPosition(0);
    typeKey(&e, Qt::Key_Minus, "-");
    EXPECT_EQ(e.text(), "-12.5");
    typeKey(&e, Qt::Key_Minus, "-");
    EXPECT_EQ(e.text(), "-12.5") << "a second minus";
    e.setCursorPosition(e.text().size());
    typeKey(&e, Qt::Key_7, "7");
    // The 7 is typed at the end, then two backspaces remove the 7 and the 5, leaving -12.
    typeKey(&e, Qt::Key_Backspace, "\b");
    typeKey(&e, Qt::Key_Backspace, "\b");
    EXPECT_EQ(e.text(), "-12.");

    // A comma types the separator when there is none yet.
    TdbEdit f;
    f.NumbersOnly = true;
    typeKey(&f, Qt::Key_1, "1");
    typeKey(&f, Qt::Key_Comma, ",");
    typeKey(&f, Qt::Key_2, "2");
    // The separator typed is the program's '.', set in SetUp, so the text is 1.2 and not 1,2.
    EXPECT_EQ(f.text(), "1.2");

    // Outside number mode every key reaches the edit.
    TdbEdit t;
    typeKey(&t, Qt::Key_A, "a");
    typeKey(&t, Qt::Key_Period, ".");
    EXPECT_EQ(t.text(), "a.");
}

TEST_F(NumberEdit, Paste)
{
    // Each row gives the existing text and caret, the clipboard text, and the text and caret after
    // pasteNumber. The caret ends right after whatever was inserted.
    struct Case {
        QString existing;
        int caret;
        QString clip;
        QString result;
        int caretAfter;
    };
    // In the first row, the comma counts as the separator and the later period is dropped, giving
    // 1.23456 with the caret after its seven characters. In the second row, the separator of 3.7
    // is dropped and 37 goes in at caret 4, so the caret ends at 6.
    const Case cases[] = {
        {"", 0, "1,234.56", "1.23456", 7},
        {"12.5", 4, "3.7", "12.537", 6}, // a separator is already there
        {"-5", 2, "-3", "-53", 3},       // a minus only at the start
        {"5", 0, "-3", "-35", 2},
        {"-5", 0, "7", "75", 1}, // pasting at the start drops the text's minus
        {"", 0, ".5", "0.5", 3},
        {"9", 1, "$ abc", "9", 1}, // nothing numeric is left
        {"9", 1, "", "90", 2},     // an empty clipboard pastes "0"
    };
    for (const Case &c : cases) {
        TdbEdit e;
        e.setCurrency(true);
        e.setText(c.existing);
        e.setCursorPosition(c.caret);
        e.pasteNumber(c.clip);
        EXPECT_EQ(e.text(), c.result) << c.existing.toStdString() << " + " << c.clip.toStdString();
        EXPECT_EQ(e.cursorPosition(), c.caretAfter) << c.existing.toStdString() << " + " << c.clip.toStdString();
    }
    // The selected part is replaced.
    TdbEdit e;
    e.setCurrency(true);
    e.setText(QStringLiteral("1999"));
    // setSelection(1, 2) selects the two 9s after the 1 of 1999. Pasting 00 over them gives 1009.
    e.setSelection(1, 2);
    e.pasteNumber(QStringLiteral("00"));
    EXPECT_EQ(e.text(), "1009");
}

TEST_F(NumberEdit, DecimalSeparatorChange)
{
    TdbEdit e;
    e.setCurrency(true);
    e.setAccuracy(2);
    e.setText(QStringLiteral("3.25"));
    // Changing the separator rewrites the text as 3,25 and sets the program-wide separator, which
    // SetUp resets. The value and the SQL value stay 3.25, written with '.'.
    e.setDecimalSeparatorText(QStringLiteral(","));
    EXPECT_EQ(e.text(), "3,25");
    EXPECT_EQ(ProgramDecimalSeparator(), QLatin1Char(','));
    EXPECT_DOUBLE_EQ(e.value(), 3.25);
    EXPECT_EQ(e.sqlValue(), "3.25");
    e.setDecimalSeparatorText(QStringLiteral(";")); // only "," or "."
    EXPECT_EQ(e.decimalSeparator(), QLatin1Char(','));
    TdbEdit plain; // without dbCurrency the separator stays
    plain.setDecimalSeparatorText(QStringLiteral("."));
    EXPECT_EQ(plain.decimalSeparator(), QLatin1Char(','));
}

// --- Masks ---------------------------------------------------------------------------------

TEST_F(FieldControls, EditMaskTranslation)
{
    // vcl is a mask in the form mask;keep-literals;blank. qt is the Qt input mask expected from
    // it, and saveLiterals is whether literals go into the value.
    struct Case {
        QString vcl;
        QString qt;
        bool saveLiterals;
    };
    // A middle field of 0 clears saveLiterals, while 1 or no field keeps it. The blank follows the
    // last semicolon, or is _ when none is given. Along the way, the digit codes 0 and 9 swap, L
    // and l become A and a, A a C c become N n X x, a leading ! goes, and escaped characters stay
    // escaped.
    const Case cases[] = {
        {"!99/99/0000;1;_", "00-00-9999;_", true},
        {"000-00;0;*", "999-99;*", false},
        {">LL<ll;1;_", ">AA<aa;_", true},
        {"AaCc#;1; ", "NnXx#; ", true},
        {"\\9\\A0", "\\9\\A9;_", true},
        {"99:99", "00.00;_", true},
        {"", "", true},
    };
    for (const Case &c : cases) {
        // The first character passed replaces / and the second replaces :, as 99/99 becoming 00-00
        // and 99:99 becoming 00.00 show.
        const QtEditMask m = TranslateEditMask(c.vcl, QLatin1Char('-'), QLatin1Char('.'));
        EXPECT_EQ(m.inputMask, c.qt) << c.vcl.toStdString();
        EXPECT_EQ(m.saveLiterals, c.saveLiterals) << c.vcl.toStdString();
    }
}

TEST_F(FieldControls, MaskedEditIsEmptyUntilTyped)
{
    // Three masks: literals kept, literals dropped, and no settings at all. In each, the mask's
    // literals and blanks alone do not count as content.
    for (const QString mask :
         {QStringLiteral("!99/99/0000;1;_"), QStringLiteral("000-000;0;_"), QStringLiteral("000")}) {
        TdbEdit e;
        e.setEditMask(mask);
        EXPECT_TRUE(e.isEmpty()) << mask.toStdString();
        e.setCursorPosition(0);
        typeKey(&e, Qt::Key_1, "1");
        EXPECT_FALSE(e.isEmpty()) << mask.toStdString();
    }
    TdbEdit plain;
    EXPECT_TRUE(plain.isEmpty());
    // Without a mask, a single space counts as content.
    plain.setText(QStringLiteral(" "));
    EXPECT_FALSE(plain.isEmpty());

    TdbEdit noLiterals;
    noLiterals.setEditMask(QStringLiteral("000-000;0;_"));
    noLiterals.setText(QStringLiteral("123456"));
    // With saveLiterals off, vclText and the SQL value carry the typed digits without the -
    // literal.
    EXPECT_EQ(noLiterals.vclText(), "123456");
    EXPECT_EQ(noLiterals.sqlValue(), "'123456'");
}

TEST_F(FieldControls, CharCaseAndMaxLength)
{
    TdbEdit e;
    // The properties are set by name, as a loaded form would set them. CharCase applies as keys
    // are typed, and MaxLength 2 then refuses the c.
    e.setProperty("CharCase", int(ecUpperCase));
    typeKey(&e, Qt::Key_A, "a");
    EXPECT_EQ(e.text(), "A");
    e.setProperty("MaxLength", 2);
    typeKey(&e, Qt::Key_B, "b");
    typeKey(&e, Qt::Key_C, "c");
    EXPECT_EQ(e.text(), "AB");

    TdbMemo m;
    m.setProperty("CharCase", int(ecLowerCase));
    m.setProperty("MaxLength", 3);
    // In the memo, CharCase also lowers text set by the program, while MaxLength does not cut that
    // text.
    m.setText(QStringLiteral("ABCDE"));
    EXPECT_EQ(m.toPlainText(), "abcde") << "the limit is for what the user types";
    m.setText(QStringLiteral("AB"));
    m.moveCursor(QTextCursor::End);
    typeKey(&m, Qt::Key_C, "C");
    typeKey(&m, Qt::Key_D, "D");
    // Starting from ab, C is lowered and accepted as the third character, and D is refused.
    EXPECT_EQ(m.toPlainText(), "abc");
}

// --- Events --------------------------------------------------------------------------------

TEST_F(FieldControls, KeyWriteBacksReachTheControl)
{
    TdbEdit e;
    // OnKeyPress receives the character by reference. A changed character is typed in its place,
    // and a null character is not typed at all.
    QObject::connect(&e, &TdbEdit::OnKeyPress, [](QChar &c) {
        if (c == QLatin1Char('a'))
            c = QLatin1Char('b'); // replaced
        else if (c == QLatin1Char('x'))
            c = QChar(); // swallowed
    });
    // OnKeyDown comes before the character. Setting key to 0 also stops the character, and a
    // replaced key types that key's character instead: W becomes a lower-case z, since Shift is
    // not held.
    QObject::connect(&e, &TdbEdit::OnKeyDown, [](int &key, int shift) {
        if (key == 'Q' && (shift & ssShift))
            key = 0; // swallowed before its character
        else if (key == 'W')
            key = 'Z'; // another key
    });
    typeKey(&e, Qt::Key_A, "a");
    typeKey(&e, Qt::Key_X, "x");
    typeKey(&e, Qt::Key_Q, "Q", Qt::ShiftModifier);
    typeKey(&e, Qt::Key_W, "w");
    typeKey(&e, Qt::Key_C, "c");
    EXPECT_EQ(e.text(), "bzc");

    // Key codes and shift states as the platform reports them.
    std::vector<std::pair<int, int>> downs;
    TdbMemo m;
    QObject::connect(&m, &TdbMemo::OnKeyDown, [&](int &key, int shift) { downs.emplace_back(key, shift); });
    typeKey(&m, Qt::Key_Return, "\r");
    typeKey(&m, Qt::Key_F5, "", Qt::ControlModifier);
    typeKey(&m, Qt::Key_5, "5", Qt::KeypadModifier);
    // Return arrives as 13 rather than Qt's key value, and F5 with Ctrl carries ssCtrl. The keypad
    // 5 arrives with a code different from the digit key's and with no shift bits, so handlers see
    // the platform's codes rather than Qt's.
    const std::vector<std::pair<int, int>> expected = {{13, 0}, {0x74, ssCtrl}, {0x65, 0}};
    EXPECT_EQ(downs, expected);
}

TEST_F(FieldControls, MemoCtrlASelectsAll)
{
    TdbMemo m;
    m.setText(QStringLiteral("one\ntwo"));
    // Ctrl+A, sent with its control character, selects all seven characters, newline included, and
    // types nothing.
    typeKey(&m, Qt::Key_A, "\x01", Qt::ControlModifier);
    EXPECT_EQ(m.textCursor().selectedText().size(), 7);
    EXPECT_EQ(m.toPlainText(), "one\ntwo");
}

TEST_F(FieldControls, MouseEventsAreRelativeToTheControl)
{
    TdbMemo m;
    m.resize(200, 100);
    int clicks = 0, x = -1, y = -1, button = -1;
    QObject::connect(&m, &TdbMemo::OnClick, [&] { ++clicks; });
    QObject::connect(&m, &TdbMemo::OnMouseDown, [&](int b, int, int px, int py) {
        button = b;
        x = px;
        y = py;
    });
    // Mouse events go to the viewport the memo draws into. The handler reports positions in the
    // memo's own coordinates, so the expected point is the local point mapped from the viewport to
    // the memo.
    QWidget *vp = m.viewport();
    const QPoint local(10, 12);
    QMouseEvent press(QEvent::MouseButtonPress, local, vp->mapToGlobal(local), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    // The right button is reported as button 1.
    EXPECT_EQ(button, 1);
    EXPECT_EQ(QPoint(x, y), vp->mapTo(&m, local));
    QMouseEvent lp(QEvent::MouseButtonPress, local, vp->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
    QApplication::sendEvent(vp, &lp);
    QMouseEvent lr(QEvent::MouseButtonRelease, local, vp->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(vp, &lr);
    // The right press did not count as a click; only the left press and release together make one.
    EXPECT_EQ(clicks, 1);
}

TEST_F(FieldControls, PageChangesAskFirst)
{
    TdbPageControl pc;
    TdbTabSheet *a = new TdbTabSheet, *b = new TdbTabSheet, *c = new TdbTabSheet;
    a->setCaption("A");
    b->setCaption("B");
    c->setCaption("C");
    for (TdbTabSheet *s : {a, b, c})
        pc.addPage(s);
    EXPECT_EQ(pc.pageCount(), 3);
    // Moving C to the front shifts A and B one place each, so B's PageIndex property becomes 2.
    pc.movePage(c, 0);
    EXPECT_EQ(pc.page(0), c);
    EXPECT_EQ(pc.tabText(0), "C");
    EXPECT_EQ(b->property("PageIndex").toInt(), 2);

    bool allow = false;
    int changes = 0;
    // OnChanging can veto a switch through its bool, and OnChange counts the switches that
    // actually happen.
    QObject::connect(&pc, &TdbPageControl::OnChanging, [&](bool &ok) { ok = allow; });
    QObject::connect(&pc, &TdbPageControl::OnChange, [&] { ++changes; });
    pc.setActivePage(c);
    // setActivePage is a program's switch. The counter is reset after it so that only changes made
    // through requestPage are counted.
    changes = 0;
    // While allow is false, requestPage(1) returns false and C stays active. Once allowed, it
    // switches to A, now at index 1, and OnChange fires exactly once.
    EXPECT_FALSE(pc.requestPage(1));
    EXPECT_EQ(pc.activePage(), c);
    allow = true;
    EXPECT_TRUE(pc.requestPage(1));
    EXPECT_EQ(pc.activePage(), a);
    EXPECT_EQ(changes, 1);

    // dbTabIndex takes effect only through applyTabIndex; index 2 is B after the move.
    pc.dbTabIndex = 2;
    pc.applyTabIndex();
    EXPECT_EQ(pc.activePage(), b);
    pc.dbTabIndex = 9; // out of range: stays
    pc.applyTabIndex();
    EXPECT_EQ(pc.activePage(), b);

    b->setEnabled(false);
    // Disabling a page disables its tab, and a hidden tab is reported by index.
    EXPECT_FALSE(pc.isTabEnabled(2));
    a->setTabVisible(false);
    EXPECT_FALSE(pc.isTabVisible(1));

    // A page moved by removing and inserting it keeps its tab's state.
    pc.removeTab(1);
    // After A is removed from index 1 and inserted at index 0, its tab is still hidden and the
    // page still reports pc as its control.
    pc.insertTab(0, a, QStringLiteral("A"));
    EXPECT_FALSE(pc.isTabVisible(0));
    EXPECT_EQ(a->pageControl(), &pc);
}

TEST_F(FieldControls, ButtonIcons)
{
    // Names are matched with case. none gives -1 and a known name gives its index, while the
    // lower-case new gives -2, a value separate from the -1 of none.
    EXPECT_EQ(ButtonIconIndex("none"), -1);
    EXPECT_EQ(ButtonIconIndex("New"), 0);
    EXPECT_EQ(ButtonIconIndex("Database"), 11);
    EXPECT_EQ(ButtonIconIndex("new"), -2);
    // Every index below ButtonIconCount has a picture.
    for (int i = 0; i < ButtonIconCount; ++i)
        EXPECT_FALSE(ButtonIcon(i).isNull()) << i;

    TdbButton b;
    // A new button has no icon, dbActionType adbSearch and no parent table id (-1).
    EXPECT_EQ(b.iconName(), "none");
    EXPECT_EQ(b.dbActionType, int(adbSearch));
    EXPECT_EQ(b.dbParentTableId, -1);
    b.setProperty("dbIconName", QStringLiteral("Save"));
    EXPECT_EQ(b.iconIndex(), 8);
    b.setProperty("dbIconName", QStringLiteral("Unknown"));
    EXPECT_EQ(b.iconName(), "Unknown");
    EXPECT_EQ(b.iconIndex(), 8) << "an unknown name keeps the picture";
    b.setProperty("dbIconName", QStringLiteral("none"));
    // Setting none clears the icon.
    EXPECT_TRUE(b.icon().isNull());
}

TEST_F(FieldControls, ImageLoadPictureByExtension)
{
    QTemporaryDir dir;
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    // p.JPG is a JPEG under an upper-case extension; p.dat is a PNG under an extension that names
    // no format.
    ASSERT_TRUE(img.save(dir.filePath("p.JPG"), "JPG"));
    ASSERT_TRUE(img.save(dir.filePath("p.dat"), "PNG"));
    TdbImage image;
    EXPECT_FALSE(image.LoadPicture(dir.filePath("missing.png")));
    // p.dat fails even though its bytes are a valid PNG, so the format follows the extension. A
    // failed load leaves the picture null.
    EXPECT_FALSE(image.LoadPicture(dir.filePath("p.dat")));
    EXPECT_TRUE(image.picture().isNull());
    // The extension is matched without regard to case.
    EXPECT_TRUE(image.LoadPicture(dir.filePath("p.JPG")));
    EXPECT_EQ(image.picture().size(), QSize(4, 3));
}

} // namespace
