#pragma once
// Numbers formatted with the masks of the VCL's FormatFloat, which tables.ini, grid columns
// and report templates use: "0", "0.00", "#,##0.00", "#.##", "0.00E+00", "$#,##0.00;(#,##0.00);zero".
//
// Mask rules: up to three sections separated by ';' for positive, negative and zero values
// (a negative value shown with the first section gets a leading '-'; an empty section falls
// back to the first); '0' is a digit that is always shown, '#' a digit shown when significant;
// the first '.' places the decimal separator (shown only when fraction digits follow); a ','
// anywhere turns on thousands grouping; "E+" / "E-" followed by '0's is scientific notation;
// text in single or double quotes and any other character are copied. An empty mask gives the
// general format with 15 significant digits.
//
// Rounding is half away from zero on the value's 15 significant digits, so 1.005 with "0.00"
// gives 1.01 as the user expects.
#include <QLocale>
#include <QString>

QString FormatFloat(const QString &mask, double value, const QString &decimalSeparator,
                    const QString &thousandSeparator);
// With the separators of `locale`.
QString FormatFloat(const QString &mask, double value, const QLocale &locale);
// With the separators of the user's locale.
QString FormatFloat(const QString &mask, double value);

// A number typed or stored as text, read in the user's locale; when that fails, read again
// with the other decimal separator put in place of the locale's (so "1.5" still reads under a
// decimal comma, and "1,5" under a decimal point). Group separators are not accepted.
bool ReadLocaleNumber(QString text, double *value);
