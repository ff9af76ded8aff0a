#pragma once
// Pieces of SQL text shared by the statement builders: quoted identifiers, escaped text,
// the textual forms of numbers, Booleans, dates and times, reading SQLite date text back,
// date display formats translated for SQLite strftime and MySQL DATE_FORMAT, and the display
// text of CURRENCY values.
//
// Functions with an `isMySQL` argument serve either dialect; code above the database layer
// reaches them through its SqlDialect.
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

class IniFile;

// --- Identifiers ---------------------------------------------------------------------------

// The identifier quote of a dialect: backquote for MySQL, double quote for SQLite.
QString SqlQuoteChar(bool isMySQL);
// "name" -> Q(name); "table.field" -> Q(table).Q(field), split at the first point.
QString SqlIdentifier(const QString &name, const QString &quote);
// The text after the first point, or the whole name when it has none.
QString FieldPart(const QString &name);

// --- Values --------------------------------------------------------------------------------

// Text made safe inside single quotes (the caller adds them): ' is doubled; MySQL also
// doubles \ and puts \ before ".
QString SqlEscape(const QString &text, bool isMySQL);
// '…' around the escaped text.
QString SqlTextLiteral(const QString &text, bool isMySQL);

QString SqlNull();                // "NULL"
QString SqlInteger(qint64 value); // decimal digits
// Decimal point whatever the locale, up to 15 significant digits; NaN and infinities,
// which SQL cannot hold, give NULL.
QString SqlReal(double value);
QString SqlBool(bool value); // "1" / "0"

// Date and time values. The dialect's enclosing quote is ' for MySQL and " for SQLite.
// 'yyyy-mm-dd hh:nn:ss.000' (milliseconds are always written as .000).
QString SqlDateTimeLiteral(const QDateTime &value, bool isMySQL);
// A date in a date-time column: 'yyyy-mm-dd 00:00:00.000'.
QString SqlDateAsDateTimeLiteral(const QDate &value, bool isMySQL);
// A date picker's sqlDate: 'yyyy-mm-dd'.
QString SqlDateLiteral(const QDate &value, bool isMySQL);
// A time (picker's sqlTime, grid cell): the time of day on 1899-12-30,
// '1899-12-30 hh:nn:ss.000'.
QString SqlTimeLiteral(const QTime &value, bool isMySQL);
// Values for comparisons (a picker's dbSQLDateTime): single quotes in both dialects.
QString SqlCompareDateTimeLiteral(const QDateTime &value);
// A month calendar's dbSQLDateTime and sqlValue: 'yyyy-mm-dd 00:00:00.000', single quotes.
QString SqlCalendarDateLiteral(const QDate &value);

// --- TDateTime -----------------------------------------------------------------------------

// The day count of the scripts and reports: day 0 is 1899-12-30, the fraction is the time of
// day (before day 0 the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00).
double ToTDateTime(const QDate &date, const QTime &time);
double ToTDateTime(const QDateTime &value);
QDateTime FromTDateTime(double value);
// 1899-12-30 00:00, the date-time of the value 0.
QDateTime ZeroDateTime();

// --- Reading SQLite date text --------------------------------------------------------------

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]" (with optional AM/PM) or a time alone
// (which falls on 1899-12-30). Numbers may have fewer digits, a two-digit year is taken
// within 50 years of today, and "mm-dd" alone is in the current year. False when the text
// does not read; the outputs are then 1899-12-30 and 00:00.
bool ReadSQLiteDateText(const QString &text, QDate *date, QTime *time);
// As a local QDateTime; 1899-12-30 00:00 (the value 0) when the text does not read.
QDateTime ReadSQLiteDateTime(const QString &text, bool *ok = nullptr);
// As a TDateTime; 0 when the text does not read.
double ReadSQLiteTDateTime(const QString &text);

// --- Display formats -----------------------------------------------------------------------

// A display format (as the VCL writes it, with '/' for the date separator and ':' for the
// time separator, e.g. "dd/mm/yyyy", "h:mm:ss ampm") and the kind "DATE" or "TIME", turned
// into a strftime format for SQLite or a DATE_FORMAT format for MySQL. ds and ts are the
// locale's date and time separator characters. A format that matches nothing keeps the
// default of its kind.
QString SQLiteDisplayFormat(const QString &displayFormat, const QString &kind, QChar ds, QChar ts);
QString MySQLDisplayFormat(const QString &displayFormat, const QString &kind, QChar ds, QChar ts);
// With the separators of the user's locale.
QString SQLiteDisplayFormat(const QString &displayFormat, const QString &kind);
QString MySQLDisplayFormat(const QString &displayFormat, const QString &kind);

// The separators of a locale, read from its short date and short time formats
// ('/' and ':' when a format has none).
QChar LocaleDateSeparator(const QLocale &locale);
QChar LocaleTimeSeparator(const QLocale &locale);
// The locale's short date and long time formats written the VCL way, as the translators
// expect them: "dd.MM.yyyy" -> "dd/mm/yyyy", "h:mm:ss AP t" -> "h:mm:ss AMPM".
QString VclShortDateFormat(const QLocale &locale);
QString VclLongTimeFormat(const QLocale &locale);

// --- CURRENCY display ----------------------------------------------------------------------

// What a CURRENCY field is shown with: text before, FormatFloat mask, text after.
struct CurrencyFormat {
    QString prefix;
    QString mask = QStringLiteral("0.00");
    QString suffix;
};
// From tables.ini (FieldAffix 1, NumberFormatOf, FieldAffix 2). Read it once per column
// and format every value with it.
CurrencyFormat CurrencyFormatOf(const IniFile &schema, const QString &table, const QString &field);
// prefix + value with the mask and the locale's separators + suffix.
QString CurrencyDisplayText(double value, const CurrencyFormat &format, const QLocale &locale);
QString CurrencyDisplayText(double value, const CurrencyFormat &format); // user's locale
