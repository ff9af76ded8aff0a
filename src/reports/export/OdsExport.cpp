// An OpenDocument spreadsheet with the same grid as the XLSX file: texts, typed numbers and
// dates with their formats as data styles, merged cells, fonts, fills, borders, page breaks.
#include "reports/export/ExportCommon.h"
#include "reports/export/GridLayout.h"
#include "reports/export/NumberFormats.h"
#include "reports/export/OpenDocument.h"
#include "reports/export/Writers.h"
#include "reports/export/ZipWriter.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <map>

namespace reports::exporting {

namespace {

using namespace odf;

// A number code ("\"R$ \"#,##0.00") as a data style: literal text, grouping, decimals.
void numberStyle(QXmlStreamWriter &x, const QString &name, const QString &code)
{
    // The code must match whole: an optional quoted prefix, #, 0 and comma for the integer part,
    // optional decimals of zeros, an optional E+00 and an optional quoted suffix. "R$ " quoted
    // before #,##0.00 gives the text R$, two decimals and grouping. General, or anything else,
    // becomes a plain number with one integer digit.
    x.writeStartElement(kNumber, QStringLiteral("number-style"));
    x.writeAttribute(kStyle, QStringLiteral("name"), name);
    static const QRegularExpression re(
        QStringLiteral("^(?:\"([^\"]*)\")?([#0,]*)(?:\\.(0+))?(E\\+00)?(?:\"([^\"]*)\")?$"));
    const QRegularExpressionMatch m = re.match(code);
    if (code == u"General" || !m.hasMatch()) {
        x.writeEmptyElement(kNumber, QStringLiteral("number"));
        x.writeAttribute(kNumber, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
        x.writeEndElement();
        return;
    }
    if (!m.captured(1).isEmpty())
        x.writeTextElement(kNumber, QStringLiteral("text"), m.captured(1));
    x.writeEmptyElement(kNumber,
                        m.captured(4).isEmpty() ? QStringLiteral("number") : QStringLiteral("scientific-number"));
    // Decimal places are the count of zeros after the point.
    x.writeAttribute(kNumber, QStringLiteral("decimal-places"), QString::number(m.captured(3).size()));
    x.writeAttribute(kNumber, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
    if (m.captured(4).isEmpty() && m.captured(2).contains(u','))
        x.writeAttribute(kNumber, QStringLiteral("grouping"), QStringLiteral("true"));
    if (!m.captured(4).isEmpty())
        x.writeAttribute(kNumber, QStringLiteral("min-exponent-digits"), QStringLiteral("2"));
    if (!m.captured(5).isEmpty())
        x.writeTextElement(kNumber, QStringLiteral("text"), m.captured(5));
    x.writeEndElement();
}

// A date code ("dd.mm.yyyy hh:mm") as a date style, part by part.
void dateStyle(QXmlStreamWriter &x, const QString &name, const QString &code)
{
    // Reads the code in runs of one repeated letter. Characters that are no date part gather as
    // literal text, written before the next part. "dd.mm.yyyy hh:mm" gives long day, ".", long
    // month, ".", long year, " ", long hours, ":", long minutes.
    x.writeStartElement(kNumber, QStringLiteral("date-style"));
    x.writeAttribute(kStyle, QStringLiteral("name"), name);
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            x.writeTextElement(kNumber, QStringLiteral("text"), literal);
        literal.clear();
    };
    const auto part = [&](const char *element, bool longForm, bool textual = false) {
        flush();
        x.writeEmptyElement(kNumber, QString::fromLatin1(element));
        if (longForm)
            x.writeAttribute(kNumber, QStringLiteral("style"), QStringLiteral("long"));
        if (textual)
            x.writeAttribute(kNumber, QStringLiteral("textual"), QStringLiteral("true"));
    };
    bool afterHour = false;
    const QString c = code.toLower();
    for (qsizetype i = 0; i < c.size();) {
        qsizetype n = 1;
        while (i + n < c.size() && c[i + n] == c[i])
            ++n;
        const QChar ch = c[i];
        if (ch == u'y') {
            part("year", n >= 4);
        } else if (ch == u'm') {
            // m after an hour (or before seconds) is minutes.
            const bool minutes = afterHour || c.mid(i + n).trimmed().startsWith(u':');
            if (minutes)
                part("minutes", n >= 2);
            else
                part("month", n == 2 || n >= 4, n >= 3);
        } else if (ch == u'd') {
            // ddd is the short weekday, and dddd or more the long one.
            if (n >= 3)
                part("day-of-week", n >= 4);
            else
                part("day", n >= 2);
        } else if (ch == u'h') {
            part("hours", n >= 2);
            afterHour = true;
            // Skipping the update below keeps afterHour set for the run that follows.
            i += n;
            continue;
        } else if (ch == u's') {
            part("seconds", n >= 2);
        } else if (c.mid(i, 5) == u"am/pm") {
            part("am-pm", false);
            // am/pm is matched as one five-character run.
            n = 5;
        } else if (ch != u'"') {
            // Literal text is taken from the original code, so its case is kept.
            literal += code.mid(i, n);
        } else {
            // A quote mark is dropped.
            n = 1;
        }
        // Once set, afterHour survives only ':', ' ', h and m runs. Any other part or character
        // clears it, so seconds or a '.' end it.
        if (ch != u'h' && ch != u':' && ch != u' ')
            afterHour = afterHour && ch == u'm';
        i += n;
    }
    flush();
    x.writeEndElement();
}

// One automatic cell style per item style, value kind and format index; the ordering lets it serve
// as a std::map key.
struct CellStyleKey {
    quint32 style;
    int kind; // 0 text, 1 number, 2 date
    quint32 format;
    bool operator<(const CellStyleKey &o) const
    {
        return std::tie(style, kind, format) < std::tie(o.style, o.kind, o.format);
    }
};

} // namespace

bool WriteOds(const PreparedReport &report, const QString &path, const ExportOptions &options, QString *error)
{
    // The same grid serves both the style tables and the table itself.
    const GridLayout grid = BuildGrid(report);
    ZipWriter zip(path);
    // When the zip could not be opened, close reports the error.
    if (!zip.isOpen())
        return zip.close(error);

    std::map<CellStyleKey, int> cellStyles;
    for (const GridCell &cell : grid.cells) {
        const int kind = int(report.cellKind(*cell.item));
        const quint32 format = kind ? report.values[cell.item->index].format : 0;
        // emplace keeps the first index of a key, so indices run 0, 1, 2 in first-seen order and
        // name the ce and N styles.
        cellStyles.emplace(CellStyleKey{cell.item->style, kind, format}, int(cellStyles.size()));
    }
    // Equal widths or heights share one style.
    std::map<double, int> columnStyles, rowStyles;
    for (double w : grid.columnWidths)
        columnStyles.emplace(w, int(columnStyles.size()));
    for (double h : grid.rowHeights)
        rowStyles.emplace(h, int(rowStyles.size()));
    // Marks the first row of every page after the first, so that row gets a page break before it.
    std::vector<bool> pageStart(grid.rowHeights.size(), false);
    for (size_t i = 1; i < grid.pageFirstRow.size(); ++i)
        if (grid.pageFirstRow[i] < int(pageStart.size()))
            pageStart[size_t(grid.pageFirstRow[i])] = true;

    QByteArray content;
    QXmlStreamWriter x(&content);
    odf::StartDocument(x, QStringLiteral("document-content"));
    x.writeStartElement(kOffice, QStringLiteral("automatic-styles"));
    for (const auto &[w, i] : columnStyles) {
        x.writeStartElement(kStyle, QStringLiteral("style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("co%1").arg(i));
        x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-column"));
        x.writeEmptyElement(kStyle, QStringLiteral("table-column-properties"));
        x.writeAttribute(kStyle, QStringLiteral("column-width"), odf::Inches(w));
        x.writeEndElement();
    }
    // Each height gets two row styles, roN and roNb; the second breaks the page before the row.
    for (const auto &[h, i] : rowStyles)
        for (bool breakBefore : {false, true}) {
            x.writeStartElement(kStyle, QStringLiteral("style"));
            x.writeAttribute(kStyle, QStringLiteral("name"),
                             QStringLiteral("ro%1%2").arg(i).arg(breakBefore ? "b" : ""));
            x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-row"));
            x.writeEmptyElement(kStyle, QStringLiteral("table-row-properties"));
            x.writeAttribute(kStyle, QStringLiteral("row-height"), odf::Inches(h));
            x.writeAttribute(kStyle, QStringLiteral("use-optimal-row-height"), QStringLiteral("false"));
            if (breakBefore)
                x.writeAttribute(kFo, QStringLiteral("break-before"), QStringLiteral("page"));
            x.writeEndElement();
        }
    for (const auto &[key, i] : cellStyles) {
        if (key.kind) {
            // A format index out of range falls back to a default DisplayFormat, which
            // SpreadsheetFormat turns into General or the short date.
            const DisplayFormat &df = key.format < report.formats.size() ? report.formats[key.format] : DisplayFormat();
            const QString code = SpreadsheetFormat(df, key.kind == 2, options.locale);
            if (key.kind == 2)
                dateStyle(x, QStringLiteral("N%1").arg(i), code);
            else
                numberStyle(x, QStringLiteral("N%1").arg(i), code);
        }
        static const ItemStyle kDefault;
        const ItemStyle &s = key.style < report.styles.size() ? report.styles[key.style] : kDefault;
        x.writeStartElement(kStyle, QStringLiteral("style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("ce%1").arg(i));
        x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
        // Points to the data style written just above under the same index.
        if (key.kind)
            x.writeAttribute(kStyle, QStringLiteral("data-style-name"), QStringLiteral("N%1").arg(i));
        x.writeEmptyElement(kStyle, QStringLiteral("table-cell-properties"));
        x.writeAttribute(kStyle, QStringLiteral("vertical-align"),
                         s.vAlign == VAlign::Bottom       ? QStringLiteral("bottom")
                             : s.vAlign == VAlign::Center ? QStringLiteral("middle")
                                                          : QStringLiteral("top"));
        if (s.wordWrap)
            x.writeAttribute(kFo, QStringLiteral("wrap-option"), QStringLiteral("wrap"));
        if (s.fill.isValid())
            x.writeAttribute(kFo, QStringLiteral("background-color"), s.fill.name());
        WriteBorders(x, s.frame);
        x.writeEmptyElement(kStyle, QStringLiteral("paragraph-properties"));
        x.writeAttribute(kFo, QStringLiteral("text-align"), TextAlign(s.hAlign));
        x.writeEmptyElement(kStyle, QStringLiteral("text-properties"));
        WriteTextProperties(x, s);
        x.writeEndElement(); // style
    }
    x.writeEndElement(); // automatic-styles

    x.writeStartElement(kOffice, QStringLiteral("body"));
    x.writeStartElement(kOffice, QStringLiteral("spreadsheet"));
    x.writeStartElement(kTable, QStringLiteral("table"));
    x.writeAttribute(kTable, QStringLiteral("name"), QStringLiteral("Report"));
    for (double w : grid.columnWidths) {
        x.writeEmptyElement(kTable, QStringLiteral("table-column"));
        x.writeAttribute(kTable, QStringLiteral("style-name"), QStringLiteral("co%1").arg(columnStyles[w]));
    }
    // Cells by row; a merged cell's other cells are covered.
    const int columns = int(grid.columnWidths.size());
    // byRow holds each row's cells in column order, since grid.cells is sorted that way. covered
    // marks every cell of a merged block except its top-left one.
    std::vector<std::vector<const GridCell *>> byRow(grid.rowHeights.size());
    std::map<std::pair<int, int>, bool> covered;
    for (const GridCell &cell : grid.cells) {
        if (cell.row < int(byRow.size()))
            byRow[size_t(cell.row)].push_back(&cell);
        for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
            for (int c = cell.col; c < cell.col + cell.colSpan; ++c)
                if (r != cell.row || c != cell.col)
                    covered[{r, c}] = true;
    }
    for (size_t r = 0; r < grid.rowHeights.size(); ++r) {
        x.writeStartElement(kTable, QStringLiteral("table-row"));
        x.writeAttribute(kTable, QStringLiteral("style-name"),
                         QStringLiteral("ro%1%2").arg(rowStyles[grid.rowHeights[r]]).arg(pageStart[r] ? "b" : ""));
        size_t next = 0;
        const auto &cells = byRow[r];
        // Every column of every row gets an element: the cell that starts there, a covered cell
        // inside a merged block, or an empty cell.
        for (int c = 0; c < columns; ++c) {
            if (next < cells.size() && cells[next]->col == c) {
                const GridCell &cell = *cells[next++];
                const PreparedItem &it = *cell.item;
                const int kind = int(report.cellKind(it));
                const quint32 format = kind ? report.values[it.index].format : 0;
                x.writeStartElement(kTable, QStringLiteral("table-cell"));
                x.writeAttribute(kTable, QStringLiteral("style-name"),
                                 QStringLiteral("ce%1").arg(cellStyles[CellStyleKey{it.style, kind, format}]));
                if (cell.colSpan > 1)
                    x.writeAttribute(kTable, QStringLiteral("number-columns-spanned"), QString::number(cell.colSpan));
                if (cell.rowSpan > 1)
                    x.writeAttribute(kTable, QStringLiteral("number-rows-spanned"), QString::number(cell.rowSpan));
                if (kind == 1) {
                    x.writeAttribute(kOffice, QStringLiteral("value-type"), QStringLiteral("float"));
                    // 17 significant digits bring back the same double when the file is read.
                    x.writeAttribute(kOffice, QStringLiteral("value"),
                                     QString::number(report.values[it.index].value.toDouble(), 'g', 17));
                } else if (kind == 2) {
                    const QVariant &v = report.values[it.index].value;
                    // A plain date becomes midnight of that day.
                    const QDateTime dt =
                        v.metaType().id() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                    x.writeAttribute(kOffice, QStringLiteral("value-type"), QStringLiteral("date"));
                    x.writeAttribute(kOffice, QStringLiteral("date-value"),
                                     dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
                } else {
                    x.writeAttribute(kOffice, QStringLiteral("value-type"), QStringLiteral("string"));
                }
                // Boxes carry no text. Each line of a text becomes one paragraph with carriage
                // returns removed, and an empty text writes no paragraph.
                const QString text = it.kind == PreparedItem::Text ? ShownText(it) : QString();
                for (const QString &line : QString(text).remove(u'\r').split(u'\n'))
                    if (!text.isEmpty())
                        x.writeTextElement(kText, QStringLiteral("p"), line);
                x.writeEndElement();
            } else if (covered.count({int(r), c})) {
                x.writeEmptyElement(kTable, QStringLiteral("covered-table-cell"));
            } else {
                x.writeEmptyElement(kTable, QStringLiteral("table-cell"));
            }
        }
        x.writeEndElement(); // row
    }
    x.writeEndElement(); // table
    x.writeEndElement(); // spreadsheet
    x.writeEndElement(); // body
    x.writeEndElement(); // document-content
    x.writeEndDocument();

    // styles.xml holds only its root element; all styles live as automatic styles in content.xml.
    QByteArray styles;
    {
        QXmlStreamWriter s(&styles);
        odf::StartDocument(s, QStringLiteral("document-styles"));
        s.writeEndElement();
        s.writeEndDocument();
    }
    // The mimetype entry comes first, as OpenDocument packages require.
    zip.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", false);
    zip.add(QStringLiteral("content.xml"), content);
    zip.add(QStringLiteral("styles.xml"), styles);
    zip.add(QStringLiteral("meta.xml"), MetaXml(report.title));
    zip.add(QStringLiteral("META-INF/manifest.xml"),
            odf::Manifest(QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"), {}));
    return zip.close(error);
}

} // namespace reports::exporting
