#include "util/FormatFloat.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// One section of a mask, taken apart.
struct Section {
    QString text;
    int intPlaceholders = 0; // '0' and '#' before the decimal point
    int minIntDigits = 0;    // placeholders from the first '0' up to the decimal point
    int maxDecimals = 0;     // placeholders after the decimal point
    int minDecimals = 0;     // up to and including the last '0' after the decimal point
    bool grouping = false;
    bool scientific = false;
};

// Calls f(kind, index, char) for every character of the section outside quotes; quoted
// text is reported as kind 'q' character by character.
template<typename F> void walk(const QString &s, F f)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != c)
                f('q', j, s[j]), ++j;
            i = j;
            continue;
        }
        f('c', i, c);
    }
}

QStringList splitSections(const QString &mask)
{
    QStringList r;
    QString cur;
    QChar quote;
    for (const QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            r.append(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    r.append(cur);
    return r;
}

bool isExponentAt(const QString &s, qsizetype i)
{
    return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size()
        && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

Section analyse(const QString &text)
{
    Section sec;
    sec.text = text;
    bool afterPoint = false;
    bool seenZero = false;
    bool inExponent = false;
    int decimalsSeen = 0;
    walk(text, [&](char kind, qsizetype i, QChar c) {
        if (kind != 'c' || inExponent)
            return;
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++decimalsSeen;
                sec.maxDecimals = decimalsSeen;
                if (c == QLatin1Char('0'))
                    sec.minDecimals = decimalsSeen;
            } else {
                ++sec.intPlaceholders;
                if (c == QLatin1Char('0'))
                    seenZero = true;
                if (seenZero)
                    ++sec.minIntDigits;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            sec.grouping = true;
        } else if (isExponentAt(text, i)) {
            sec.scientific = true;
            inExponent = true;
        }
    });
    return sec;
}

// |value| as decimal digits: value = 0.d1d2d3... * 10^pointPos, 15 significant digits.
struct Digits {
    std::string digits; // without leading zeros; empty for zero
    int pointPos = 0;   // digits before the decimal point
};

Digits decimalDigits(double value)
{
    Digits d;
    if (value == 0)
        return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // "d.dddddddddddddde+XX"
    const std::string s(buf);
    const auto e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.pointPos = std::stoi(s.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds half away from zero keeping `keep` digits (keep may be <= 0).
void roundDigits(Digits &d, int keep)
{
    if (keep < 0) {
        d = Digits();
        return;
    }
    if (int(d.digits.size()) <= keep)
        return;
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.pointPos += 1;
        } else {
            d.digits[size_t(i)] += 1;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.pointPos = 0;
}

QString groupDigits(const QString &intPart, bool grouping, const QString &sep, qsizetype from, qsizetype to)
{
    QString r;
    for (qsizetype i = from; i < to; ++i) {
        r += intPart[i];
        if (grouping && i != intPart.size() - 1 && (intPart.size() - 1 - i) % 3 == 0)
            r += sep;
    }
    return r;
}

// Applies a fixed-point section to the digits already rounded to its decimals.
QString applyFixed(const Section &sec, const Digits &d, const QString &decSep, const QString &groupSep)
{
    QString intPart;
    QString frac;
    for (int i = 0; i < int(d.digits.size()); ++i) {
        if (i < d.pointPos)
            intPart += QLatin1Char(d.digits[size_t(i)]);
        else
            frac += QLatin1Char(d.digits[size_t(i)]);
    }
    if (d.pointPos > int(d.digits.size()))
        intPart += QString(d.pointPos - int(d.digits.size()), QLatin1Char('0'));
    if (d.pointPos < 0)
        frac.prepend(QString(-d.pointPos, QLatin1Char('0')));
    if (intPart.size() < sec.minIntDigits)
        intPart.prepend(QString(sec.minIntDigits - intPart.size(), QLatin1Char('0')));
    while (frac.size() < sec.minDecimals)
        frac += QLatin1Char('0');

    QString out;
    int intSeen = 0;
    qsizetype emitted = 0; // digits of intPart written so far
    int fracSeen = 0;
    bool afterPoint = false;
    const qsizetype offset = intPart.size() - sec.intPlaceholders;
    auto flushInt = [&]() {
        out += groupDigits(intPart, sec.grouping, groupSep, emitted, intPart.size());
        emitted = intPart.size();
    };
    walk(sec.text, [&](char kind, qsizetype, QChar c) {
        if (kind == 'q') {
            out += c;
            return;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                if (fracSeen < frac.size())
                    out += frac[fracSeen];
                ++fracSeen;
            } else {
                const qsizetype upTo = offset + intSeen + 1; // digits up to this placeholder
                if (upTo > emitted) {
                    out += groupDigits(intPart, sec.grouping, groupSep, emitted, upTo);
                    emitted = upTo;
                }
                ++intSeen;
            }
        } else if (c == QLatin1Char('.')) {
            if (afterPoint)
                return;
            flushInt();
            afterPoint = true;
            if (!frac.isEmpty())
                out += decSep;
        } else if (c == QLatin1Char(',')) {
            // Only turns grouping on.
        } else {
            out += c;
        }
    });
    if (!afterPoint)
        flushInt();
    return out;
}

QString applyScientific(const Section &sec, double value, const QString &decSep)
{
    Digits d = decimalDigits(value);
    const int lead = std::max(sec.intPlaceholders, 1);
    int exponent = 0;
    if (!d.digits.empty()) {
        exponent = d.pointPos - lead;
        d.pointPos = lead;
        roundDigits(d, lead + sec.maxDecimals);
        if (d.pointPos > lead) { // 9.99 rounded up to 10.0
            ++exponent;
            d.pointPos = lead;
        }
    }
    QString mantissa;
    for (int i = 0; i < lead; ++i)
        mantissa += i < int(d.digits.size()) ? QLatin1Char(d.digits[size_t(i)]) : QLatin1Char('0');
    QString frac;
    for (int i = lead; i < int(d.digits.size()); ++i)
        frac += QLatin1Char(d.digits[size_t(i)]);
    while (frac.size() < sec.minDecimals)
        frac += QLatin1Char('0');

    QString out;
    bool mantissaDone = false;
    bool afterPoint = false;
    int fracSeen = 0;
    bool inExponent = false;
    QChar expSign;
    int expDigits = 0;
    const QString &s = sec.text;
    auto finishExponent = [&]() {
        if (!inExponent)
            return;
        QString e = QString::number(std::abs(exponent));
        if (e.size() < expDigits)
            e.prepend(QString(expDigits - e.size(), QLatin1Char('0')));
        if (exponent < 0)
            e.prepend(QLatin1Char('-'));
        else if (expSign == QLatin1Char('+'))
            e.prepend(QLatin1Char('+'));
        out += e;
        inExponent = false;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inExponent) {
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                ++expDigits;
                continue;
            }
            finishExponent();
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != c)
                out += s[j++];
            i = j;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                if (fracSeen < frac.size())
                    out += frac[fracSeen];
                ++fracSeen;
            } else if (!mantissaDone) {
                out += mantissa;
                mantissaDone = true;
            }
        } else if (c == QLatin1Char('.') && !afterPoint) {
            if (!mantissaDone) {
                out += mantissa;
                mantissaDone = true;
            }
            afterPoint = true;
            if (!frac.isEmpty())
                out += decSep;
        } else if (isExponentAt(s, i)) {
            if (!mantissaDone) {
                out += mantissa;
                mantissaDone = true;
            }
            out += c;
            expSign = s[i + 1];
            ++i;
            inExponent = true;
            expDigits = 0;
        } else if (c != QLatin1Char(',')) {
            out += c;
        }
    }
    finishExponent();
    return out;
}

QString generalFormat(double value, const QString &decSep)
{
    QString s = QString::number(value, 'g', 15).toUpper();
    s.replace(QLatin1Char('.'), decSep);
    return s;
}

} // namespace

QString FormatFloat(const QString &mask, double value, const QString &decimalSeparator,
                    const QString &thousandSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (mask.isEmpty())
        return generalFormat(value, decimalSeparator);

    const QStringList sections = splitSections(mask);
    const Section first = analyse(sections[0]);

    // Which section: decided on the value as the first section would show it.
    Digits rounded = decimalDigits(value);
    if (!first.scientific)
        roundDigits(rounded, rounded.pointPos + first.maxDecimals);
    const bool isZero = rounded.digits.empty();
    const bool negative = value < 0 && !isZero;

    Section sec = first;
    bool minus = false;
    if (isZero && sections.size() > 2 && !sections[2].isEmpty())
        sec = analyse(sections[2]);
    else if (negative && sections.size() > 1 && !sections[1].isEmpty())
        sec = analyse(sections[1]);
    else
        minus = negative;

    QString out;
    if (sec.scientific) {
        out = applyScientific(sec, value, decimalSeparator);
    } else {
        Digits d = decimalDigits(value);
        roundDigits(d, d.pointPos + sec.maxDecimals);
        out = applyFixed(sec, d, decimalSeparator, thousandSeparator);
    }
    return minus ? QLatin1Char('-') + out : out;
}

QString FormatFloat(const QString &mask, double value, const QLocale &locale)
{
    return FormatFloat(mask, value, locale.decimalPoint(), locale.groupSeparator());
}

QString FormatFloat(const QString &mask, double value) { return FormatFloat(mask, value, QLocale::system()); }

bool ReadLocaleNumber(QString text, double *value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    *value = locale.toDouble(text, &ok);
    if (ok)
        return true;
    const QChar dec = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    text.replace(dec == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','), dec);
    *value = locale.toDouble(text, &ok);
    if (!ok)
        *value = 0;
    return ok;
}
