#include "util/AmountInWords.h"

#include <algorithm>
#include <cmath>

namespace {

struct Words {
    const char *units[10];
    const char *zero, *conjunction, *capitalFrom, *capitalTo;
};

const Words kEn = {
    {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}, "null", " and ", "otfsen", "OTFSEN"};
const Words kRu = {{"", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"},
                   "ноль",
                   " и ",
                   "одтчпшсвн",
                   "ОДТЧПШСВН"};

QString u(const char *s) { return QString::fromUtf8(s); }

QString hundredsEn(int h) { return h ? u(kEn.units[h]) + QStringLiteral(" hundred ") : QString(); }

QString tensEn(int r)
{
    if (r >= 10 && r <= 19) {
        switch (r) {
        case 10: return QStringLiteral("ten ");
        case 11: return QStringLiteral("eleven ");
        case 12: return QStringLiteral("twelve ");
        case 13: return QStringLiteral("thirteen ");
        case 15: return QStringLiteral("fifteen ");
        case 18: return QStringLiteral("eighteen ");
        default: return u(kEn.units[r - 10]) + QStringLiteral("teen ");
        }
    }
    switch (r / 10) {
    case 0:
    case 1: return QString();
    case 2: return QStringLiteral("twenty ");
    case 3: return QStringLiteral("thirty ");
    case 4: return QStringLiteral("forty ");
    case 5: return QStringLiteral("fifty ");
    case 8: return QStringLiteral("eighty ");
    default: return u(kEn.units[r / 10]) + QStringLiteral("ty ");
    }
}

QString hundredsRu(int h)
{
    switch (h) {
    case 0: return QString();
    case 1: return u("сто ");
    case 2: return u("двести ");
    case 3:
    case 4: return u(kRu.units[h]) + u("ста ");
    default: return u(kRu.units[h]) + u("сот ");
    }
}

QString tensRu(int r)
{
    if (r >= 10 && r <= 19) {
        if (r == 10)
            return u("десять ");
        if (r == 12)
            return u("двенадцать ");
        const QString unit = u(kRu.units[r - 10]);
        return (r == 11 || r == 13 ? unit : unit.chopped(1)) + u("надцать ");
    }
    const int t = r / 10;
    if (t < 2)
        return QString();
    if (t <= 3)
        return u(kRu.units[t]) + u("дцать ");
    if (t == 4)
        return u("сорок ");
    if (t == 9)
        return u("девяносто ");
    return u(kRu.units[t]) + u("десят ");
}

// 0 = the "many" form, 1 = "one", 2 = "two" (2 to 4), by the last two digits.
int form(int lastTwo)
{
    const int last = lastTwo % 10;
    if ((lastTwo / 10) % 10 == 1 || last == 0 || last >= 5)
        return 0;
    return last == 1 ? 1 : 2;
}

QString groupWords(int g, int scale, bool ru)
{
    // scale: 3 milliards, 2 millions, 1 thousands, 0 units
    const int r = g % 100, unit = (r >= 10 && r <= 19) ? 0 : r % 10;
    QString s = ru ? hundredsRu(g / 100) + tensRu(r) : hundredsEn(g / 100) + tensEn(r);
    if (ru && scale == 1) {
        static const char *const thousandOne = "одна тысяча", *thousandTwo = "две тысячи";
        if (unit == 1)
            return s + u(thousandOne) + QLatin1Char(' ');
        if (unit == 2)
            return s + u(thousandTwo) + QLatin1Char(' ');
        if (unit)
            s += u(kRu.units[unit]) + QLatin1Char(' ');
        return s + (unit == 3 || unit == 4 ? u("тысячи") : u("тысяч")) + QLatin1Char(' ');
    }
    if (unit)
        s += u((ru ? kRu : kEn).units[unit]) + QLatin1Char(' ');
    if (scale == 1)
        s += QStringLiteral("thousand");
    else if (scale >= 2) {
        s += ru ? (scale == 2 ? u("миллион") : u("миллиард"))
                : (scale == 2 ? QStringLiteral("million") : QStringLiteral("milliard"));
        if (ru) {
            const int f = form(r);
            s += f == 0 ? u("ов") : f == 2 ? u("а") : QString();
        }
    }
    return s + QLatin1Char(' ');
}

} // namespace

QString AmountInWords(double value, const QString &currencyName, int qDec, bool fraction, const QString &language)
{
    const bool ru = language == QLatin1String("ru");
    const Words &w = ru ? kRu : kEn;
    if (!std::isfinite(value) || std::trunc(value) >= 1e12 || std::trunc(value) < 0) {
        // The digit groups of a negative or too long number do not read as numbers.
        const QString digits = QString::number(std::trunc(std::isfinite(value) ? value : 0), 'f', 0);
        throw AmountInWordsError(u("Ошибка преобразования строки в число:\r") + digits + u("в позиции ")
                                 + QLatin1Char('1') + QLatin1Char('.'));
    }
    const QString F = QString::number(value, 'f', std::clamp(qDec, 0, 15));
    const qint64 whole = qint64(std::trunc(value));

    QString text;
    if (whole == 0) {
        text = u(w.zero);
    } else {
        const int groups[4] = {int(whole / 1000000000 % 1000), int(whole / 1000000 % 1000), int(whole / 1000 % 1000),
                               int(whole % 1000)};
        for (int i = 0; i < 4; ++i)
            if (groups[i])
                text += groupWords(groups[i], 3 - i, ru);
    }
    const QString from = u(w.capitalFrom), to = u(w.capitalTo);
    if (!text.isEmpty()) {
        const qsizetype k = from.indexOf(text.at(0));
        if (k >= 0)
            text[0] = to.at(k);
    }
    text = text.trimmed();

    const QString cur = currencyName.toLower();
    const bool usd = cur == QLatin1String("usd"), rub = cur == QLatin1String("rub");
    // The currency form follows the rounded value, the words the truncated one.
    const qsizetype point = F.indexOf(QLatin1Char('.'));
    const QString intDigits = point < 0 ? F : F.left(point);
    const int lastTwo = intDigits.right(2).toInt();
    static const char *const en[2][5] = {{" dollars", " dollar", " dollars", " cents", " cent"},
                                         {" rubles", " ruble", " rubles", " kopek", " kopek"}};
    static const char *const rus[2][5] = {{" долларов", " доллар", " доллара", " центов", " цент"},
                                          {" рублей", " рубль", " рубля", " коп.", " коп."}};
    const char *const(*table)[5] = ru ? rus : en;
    const int c = usd ? 0 : 1;
    if (usd || rub)
        text += u(table[c][form(lastTwo)]);
    if (qDec >= 2 && qDec <= 6) {
        const QString decimals = F.right(qDec);
        text += u(w.conjunction) + decimals;
        if (fraction)
            text += QStringLiteral("/1") + QString(qDec, QLatin1Char('0'));
        if (usd || rub)
            text += u(table[c][decimals.toInt() == 1 ? 4 : 3]);
    }
    return text;
}
