/*
 * Turns the footer list text into per-column footer specs, computes a footer's shown text from one
 * pass over a column's non-empty cells, and offers two string helpers: unescaping a field caption
 * and picking the table name out of a free SQL text. ParseGridFooters gives the GridFooter values
 * that GridFooterText then evaluates against the model row by row; the other two functions stand
 * alone.
 */
#include "controls/GridFooters.h"

#include "controls/GridModel.h"
#include "util/FormatFloat.h"

#include <QLocale>
#include <QSet>
#include <cmath>

QList<GridFooter> ParseGridFooters(const QString &listFooters, int columnCount)
{
    QList<GridFooter> out;
    if (listFooters.isEmpty())
        return out;
    const QStringList items = listFooters.split(QLatin1Char(','));
    for (int j = 0; j < items.size(); ++j) {
        // Items past the last column end the loop rather than being skipped, so any later items
        // are dropped.
        if (j >= columnCount)
            break;
        const QString &item = items[j];
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        const qsizetype caret = item.indexOf(QLatin1Char('^'));
        // An item lacking either separator is skipped but still uses up index j, so the items
        // after it keep their own columns.
        if (colon < 0 || caret < 0)
            continue;
        GridFooter f;
        f.column = j;
        const QString kind = item.left(colon);
        // The kind is the text before the colon and the after-text follows the caret. For
        // "Sum:Total ^ kg", colon 3 and caret 10 give kind "Sum", before "Total " and after " kg".
        // With the caret first, the before-text is empty.
        f.textBefore = caret > colon ? item.mid(colon + 1, caret - colon - 1) : QString();
        f.textAfter = item.mid(caret + 1);
        // A kind that matches none of these names leaves formula None and clearMask false, but the
        // footer is still added and shows only its texts.
        if (kind == QLatin1String("None"))
            f.clearMask = true;
        else if (kind == QLatin1String("Sum"))
            f.formula = FooterFormula::Sum;
        else if (kind == QLatin1String("Count"))
            f.formula = FooterFormula::Count;
        else if (kind == QLatin1String("Average"))
            f.formula = FooterFormula::Average;
        else if (kind == QLatin1String("Maximum"))
            f.formula = FooterFormula::Maximum;
        else if (kind == QLatin1String("Minimum"))
            f.formula = FooterFormula::Minimum;
        else if (kind == QLatin1String("Distinct"))
            f.formula = FooterFormula::Distinct;
        out << f;
    }
    return out;
}

QString GridFooterText(const GridModel &model, const GridFooter &footer)
{
    if (footer.formula == FooterFormula::None || footer.column < 0 || footer.column >= model.columnCountTotal())
        return footer.textBefore + footer.textAfter;
    const GridModel::Column &col = model.column(footer.column);
    const bool numeric = col.kind == GridModel::Kind::Number;
    const int rows = model.rowCount();
    double sum = 0, min = 0, max = 0;
    int filled = 0;
    QSet<QString> distinct;
    for (int r = 0; r < rows; ++r) {
        // Empty cells take part in no formula, not even Count.
        if (model.isEmpty(r, footer.column))
            continue;
        ++filled;
        // Distinct compares shown texts exactly, so "a" and "A" count as two values.
        if (footer.formula == FooterFormula::Distinct) {
            distinct.insert(model.text(r, footer.column));
            continue;
        }
        const double v = numeric ? model.number(r, footer.column) : model.text(r, footer.column).toDouble();
        sum += v;
        // The first filled value seeds min and max, so a column of only negative numbers is not
        // capped by the starting 0.
        min = filled == 1 ? v : std::min(min, v);
        max = filled == 1 ? v : std::max(max, v);
    }
    double value = 0;
    bool isCount = false;
    switch (footer.formula) {
    case FooterFormula::Sum: value = sum; break;
    case FooterFormula::Count:
        value = filled;
        isCount = true;
        break;
    // With no filled cells the average is 0 instead of a division by zero.
    case FooterFormula::Average: value = filled ? sum / filled : 0; break;
    case FooterFormula::Maximum: value = max; break;
    case FooterFormula::Minimum: value = min; break;
    case FooterFormula::Distinct:
        value = distinct.size();
        isCount = true;
        break;
    case FooterFormula::None: break;
    }
    QString shown;
    if (isCount)
        shown = QString::number(qint64(value));
    else if (numeric && !col.formatMask.isEmpty())
        shown = FormatFloat(col.formatMask, value);
    else
        shown = GridModel::plainNumber(col, value);
    return footer.textBefore + shown + footer.textAfter;
}

QString GridCaption(const QString &name, bool replaceComma)
{
    QString c = name;
    // The match is on the four literal characters backslash, r, backslash, n, not on a real CR LF
    // pair.
    c.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    if (replaceComma)
        c.replace(QStringLiteral(";comma"), QStringLiteral(","));
    return c;
}

QString GeneralTableOfSql(const QString &sql)
{
    QString s = sql;
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.remove(QLatin1Char('\n'));
    s.remove(QLatin1Char('\t'));
    // These passes shorten runs of spaces so the search below can match " from " with single
    // spaces around it.
    s.replace(QStringLiteral("    "), QStringLiteral(" "));
    s.replace(QStringLiteral("   "), QStringLiteral(" "));
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    const qsizetype at = s.toLower().indexOf(QLatin1String(" from "));
    if (at < 0)
        return QString();
    // The added space lets indexOf find an end even when the table name is the last word.
    s += QLatin1Char(' ');
    // 6 is the length of " from ". For "select a from T1 where x": at is 8, start is 14 and end is
    // 16, which gives "T1".
    const qsizetype start = at + 6;
    const qsizetype end = s.indexOf(QLatin1Char(' '), start);
    QString table = s.mid(start, end - start);
    table.remove(QLatin1Char(' '));
    return table;
}
