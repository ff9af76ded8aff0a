/*
 * Writes a grid's rows to delimited text and HTML files, and reads delimited text back into rows
 * of fields. GridTextLine and ParseGridTextLine work as a pair for one line. Line breaks inside a
 * field become the multiLine character, and a field holding the separator or a quote is quoted,
 * with its quotes doubled. Both writers go through QSaveFile, so the target is replaced only when
 * commit succeeds. GridHtml builds a single page from the grid's visible columns in header order,
 * and cellCss adds each cell's colours and font style.
 */
#include "controls/GridFiles.h"

#include "controls/TdbStringGridEx.h"
#include "util/VclColor.h"

#include <QFile>
#include <QHeaderView>
#include <QSaveFile>

QString GridTextLine(const QStringList &fields, QChar separator, QChar multiLine)
{
    QStringList out;
    out.reserve(fields.size());
    for (QString f : fields) {
        // CR LF is replaced first so it becomes one multiLine character, not two.
        f.replace(QLatin1String("\r\n"), QString(multiLine));
        f.replace(QLatin1Char('\n'), multiLine);
        f.replace(QLatin1Char('\r'), multiLine);
        // For example, with separator ';' the field a;"b is written as "a;""b"; a field with
        // neither a separator nor a quote is written bare.
        if (f.contains(separator) || f.contains(QLatin1Char('"')))
            f = QLatin1Char('"') + f.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        out << f;
    }
    return out.join(separator);
}

QStringList ParseGridTextLine(const QString &line, QChar separator, QChar multiLine)
{
    QStringList fields;
    QString field;
    bool quoted = false; // inside a quoted field
    // wasQuoted stops a quote right after a closed, empty quoted field from opening a new one; it
    // is reset at each separator.
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Inside a quoted field, a doubled quote is one literal quote, and a single quote
                // closes the field.
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    field += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == separator) {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (ch == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else {
            field += ch; // a quote inside an unquoted field is an ordinary character
        }
    }
    fields << field; // an unterminated quote takes the rest of the line
    // The multiLine character turns back into a line break, except when it is the separator
    // itself.
    if (multiLine != separator)
        for (QString &f : fields)
            f.replace(multiLine, QLatin1Char('\n'));
    return fields;
}

bool SaveGridTextFile(const GridModel &model, const QString &path, QChar separator, QChar multiLine, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QStringList fields;
    // Every column is written, hidden ones included: one UTF-8 line per row ending in CR LF, with
    // no header line.
    for (int r = 0; r < model.rowCount(); ++r) {
        fields.clear();
        for (int c = 0; c < model.columnCountTotal(); ++c)
            fields << model.text(r, c);
        file.write(GridTextLine(fields, separator, multiLine).toUtf8());
        file.write("\r\n");
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ReadGridTextFile(const QString &path, QChar separator, QChar multiLine, int startRow, QList<QStringList> &rows,
                      QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A UTF-8 byte-order mark is dropped so that it does not end up in the first field.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    // Lines are split on LF and a trailing CR is chopped below, so both LF and CR LF files read;
    // the empty piece after a final line break is dropped.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // startRow skips that many leading lines, for example 1 for a header line; a negative value
    // counts as 0.
    for (qsizetype i = qMax(0, startRow); i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        rows << ParseGridTextLine(line, separator, multiLine);
    }
    return true;
}

namespace {

QString escaped(const QString &text)
{
    // Escapes the text for HTML and keeps its line breaks as <br>.
    QString s = text.toHtmlEscaped();
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return s;
}

// The inline style of a cell that has a colour or font style of its own.
QString cellCss(const GridModel &model, int row, int c)
{
    QStringList css;
    const GridModel::CellStyle *s = model.cellStyle(row, c);
    // The cell's own colour wins over the column's, and clNone in the cell falls back to the
    // column colour.
    const int back = s && s->color != VclColor::clNone ? s->color : model.column(c).color;
    const QColor bg = VclColor::toQColor(back);
    if (bg.isValid())
        css << QStringLiteral("background-color:%1").arg(bg.name());
    if (s) {
        const QColor fg = VclColor::toQColor(s->textColor);
        if (fg.isValid())
            css << QStringLiteral("color:%1").arg(fg.name());
        // fontStyle bits: 1 bold, 2 italic, 4 underline, 8 strike-through; 4 and 8 together give
        // "underline line-through".
        if (s->fontStyle & 1)
            css << QStringLiteral("font-weight:bold");
        if (s->fontStyle & 2)
            css << QStringLiteral("font-style:italic");
        if (s->fontStyle & (4 | 8))
            css << QStringLiteral("text-decoration:%1%2")
                       .arg((s->fontStyle & 4) ? QStringLiteral("underline ") : QString(),
                            (s->fontStyle & 8) ? QStringLiteral("line-through") : QString())
                       .trimmed();
    }
    return css.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(css.join(QLatin1Char(';')));
}

} // namespace

QString GridHtml(const TdbStringGridEx &grid, const GridHtmlOptions &options)
{
    const GridModel &model = grid.model();
    QList<int> columns;
    const QHeaderView *h = grid.horizontalHeader();
    // Columns follow the header's visual order, so moved columns export where the user sees them;
    // hidden and invisible ones are left out.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (c >= 0 && c < model.columnCountTotal() && !grid.isColumnHidden(c) && model.column(c).visible)
            columns << c;
    }
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
    if (options.caption && !grid.caption().isEmpty())
        out += QStringLiteral("<title>%1</title>\n").arg(escaped(grid.caption()));
    if (options.styleSheet)
        out += QStringLiteral("<style>\n"
                              "table { border-collapse: collapse; font-family: sans-serif; font-size: 10pt; }\n"
                              "th, td { border: 1px solid #c0c0c0; padding: 2px 4px; }\n"
                              "th { background-color: #f0f0f0; text-align: left; }\n"
                              "tfoot td { background-color: #f0f0f0; }\n"
                              "td.number { text-align: right; }\n"
                              "</style>\n");
    out += QStringLiteral("</head>\n<body>\n<table>\n");
    if (options.caption && !grid.caption().isEmpty())
        out += QStringLiteral("<caption>%1</caption>\n").arg(escaped(grid.caption()));
    if (options.headers) {
        out += QStringLiteral("<thead><tr>");
        for (int c : columns)
            out += QStringLiteral("<th>%1</th>").arg(escaped(model.column(c).caption));
        out += QStringLiteral("</tr></thead>\n");
    }
    out += QStringLiteral("<tbody>\n");
    for (int r = 0; r < model.rowCount(); ++r) {
        // Rows hidden in the grid are left out unless allRows is set.
        if (!options.allRows && grid.isRowHidden(r))
            continue;
        out += QStringLiteral("<tr>");
        for (int c : columns) {
            // Number cells get the number class for right alignment, which only the optional style
            // sheet defines; check-box columns are left without it.
            const bool number = model.column(c).kind == GridModel::Kind::Number && !model.column(c).checkBox;
            out += QStringLiteral("<td%1%2>%3</td>")
                       .arg(number ? QStringLiteral(" class=\"number\"") : QString(), cellCss(model, r, c),
                            escaped(model.text(r, c)));
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n");
    if (options.footer) {
        out += QStringLiteral("<tfoot><tr>");
        for (int c : columns)
            out += QStringLiteral("<td>%1</td>").arg(escaped(grid.footerText(c)));
        out += QStringLiteral("</tr></tfoot>\n");
    }
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    return out;
}

bool SaveGridHtml(const TdbStringGridEx &grid, const QString &path, const GridHtmlOptions &options, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The whole page is built in memory first and then written as UTF-8, matching the charset that
    // GridHtml declares.
    file.write(GridHtml(grid, options).toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
