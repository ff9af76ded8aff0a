// The spreadsheet: the grid of the prepared pages as one worksheet, texts as strings,
// numbers and dates as typed cells with their display formats, merged cells, fonts, fills,
// borders, pictures and codes as images, a page break where each page began.
#include "reports/export/ExportCommon.h"
#include "reports/export/GridLayout.h"
#include "reports/export/NumberFormats.h"
#include "reports/export/Writers.h"

#include <QDateTime>
#include <QHash>
#include <cmath>
#include <map>
#include <xlsxwriter.h>

namespace reports::exporting {

namespace {

// Styles 1 to 5 map to patterned borders. Any other style is solid, and its weight follows the
// line width: 1.0 gives thin, 2.0 gives medium, 3.0 gives thick.
uint8_t borderStyle(const FrameStyle &f)
{
    switch (f.style) {
    case 1: return LXW_BORDER_DASHED;
    case 2: return LXW_BORDER_DOTTED;
    case 3: return LXW_BORDER_DASH_DOT;
    case 4: return LXW_BORDER_DASH_DOT_DOT;
    case 5: return LXW_BORDER_DOUBLE;
    default: return f.width >= 2.5 ? LXW_BORDER_THICK : f.width >= 1.5 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
    }
}

// Packs the colour as `0xRRGGBB` and drops alpha; `QColor(255, 128, 0)` becomes `0xFF8000`.
lxw_color_t rgb(const QColor &c) { return lxw_color_t((c.red() << 16) | (c.green() << 8) | c.blue()); }

// Creates the workbook formats the cells need and reuses them. It holds only pointers to formats
// owned by the book, so it must not be used after `workbook_close`.
class Formats {
public:
    Formats(lxw_workbook *book, const PreparedReport &report, const QLocale &locale)
        : m_book(book), m_report(report), m_locale(locale)
    { }

    lxw_format *of(const PreparedItem &it, int valueKind /* 0 text, 1 number, 2 date */, quint32 formatIndex)
    {
        // Cells sharing style, value kind, display format and item kind share one format object,
        // which keeps the book's format count down.
        const auto key = std::make_tuple(it.style, valueKind, formatIndex, int(it.kind));
        auto found = m_cache.find(key);
        if (found != m_cache.end())
            return found->second;
        const ItemStyle &s = StyleOf(m_report, it);
        lxw_format *f = workbook_add_format(m_book);
        if (it.kind == PreparedItem::Text) {
            format_set_font_name(f, DocumentFontName(s.fontFamily).toUtf8().constData());
            // Converts the size to points, rounded to the nearest half point and never below 1.
            format_set_font_size(f, std::max(1.0, std::round(s.fontPixels * kPtPerPx * 2) / 2));
            // `fontStyle` is a bit set: 1 bold, 2 italic, 4 underline, 8 strikeout.
            if (s.fontStyle & 1)
                format_set_bold(f);
            if (s.fontStyle & 2)
                format_set_italic(f);
            if (s.fontStyle & 4)
                format_set_underline(f, LXW_UNDERLINE_SINGLE);
            if (s.fontStyle & 8)
                format_set_font_strikeout(f);
            format_set_font_color(f, rgb(s.textColor));
            format_set_align(f,
                             s.hAlign == HAlign::Right        ? LXW_ALIGN_RIGHT
                                 : s.hAlign == HAlign::Center ? LXW_ALIGN_CENTER
                                 : s.hAlign == HAlign::Block  ? LXW_ALIGN_JUSTIFY
                                                              : LXW_ALIGN_LEFT);
            format_set_align(f,
                             s.vAlign == VAlign::Bottom       ? LXW_ALIGN_VERTICAL_BOTTOM
                                 : s.vAlign == VAlign::Center ? LXW_ALIGN_VERTICAL_CENTER
                                                              : LXW_ALIGN_VERTICAL_TOP);
            if (s.wordWrap)
                format_set_text_wrap(f);
            // Normalises the angle into 0..359 first, so -90 becomes 270 and is written as -90.
            // Angles other than 90 and 270 are not rotated.
            const int rot = ((s.rotation % 360) + 360) % 360;
            if (rot == 90 || rot == 270)
                format_set_rotation(f, rot == 90 ? 90 : -90);
        }
        // A fully transparent fill is left out, so the cell stays unfilled.
        if (s.fill.isValid() && s.fill.alpha() > 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(s.fill));
        }
        // `frame.typ` is a bit set of sides: 1 left, 2 right, 4 top, 8 bottom. All sides share one
        // style and colour.
        if (s.frame.typ) {
            const uint8_t b = borderStyle(s.frame);
            const lxw_color_t c = rgb(s.frame.color);
            if (s.frame.typ & 1)
                format_set_left(f, b), format_set_left_color(f, c);
            if (s.frame.typ & 2)
                format_set_right(f, b), format_set_right_color(f, c);
            if (s.frame.typ & 4)
                format_set_top(f, b), format_set_top_color(f, c);
            if (s.frame.typ & 8)
                format_set_bottom(f, b), format_set_bottom_color(f, c);
        }
        if (valueKind) {
            // An out-of-range format index falls back to a default `DisplayFormat` instead of
            // reading past the list.
            const DisplayFormat &df =
                formatIndex < m_report.formats.size() ? m_report.formats[formatIndex] : DisplayFormat();
            format_set_num_format(f, SpreadsheetFormat(df, valueKind == 2, m_locale).toUtf8().constData());
        }
        m_cache.emplace(key, f);
        return f;
    }

private:
    lxw_workbook *m_book;
    const PreparedReport &m_report;
    QLocale m_locale;
    std::map<std::tuple<quint32, int, quint32, int>, lxw_format *> m_cache;
};

lxw_datetime toLxw(const QDateTime &dt)
{
    // Milliseconds go into fractional seconds, so 12:30:05.250 gives a second value of 5.25.
    return lxw_datetime{dt.date().year(), dt.date().month(),  dt.date().day(),
                        dt.time().hour(), dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
}

} // namespace

bool WriteXlsx(const PreparedReport &report, const QString &path, const ExportOptions &options, QString *error)
{
    const GridLayout grid = BuildGrid(report);
    lxw_workbook_options bookOptions{};
    // Constant-memory mode would force writing row by row; here the grid cells are written in
    // whatever order they come.
    bookOptions.constant_memory = LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &bookOptions);
    if (!book) {
        *error = path + QStringLiteral(": cannot create the spreadsheet");
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Report");
    if (!report.title.isEmpty()) {
        const QByteArray title = report.title.toUtf8();
        lxw_doc_properties props{};
        props.title = const_cast<char *>(title.constData());
        workbook_set_properties(book, &props);
    }
    // Column widths in characters of the default font (7 pixels each, 5 pixels of padding).
    for (size_t c = 0; c < grid.columnWidths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(0.1, (grid.columnWidths[c] - 5) / 7.0),
                             nullptr);
    // Row heights go from pixels to points, with a floor of 0.75.
    for (size_t r = 0; r < grid.rowHeights.size(); ++r)
        worksheet_set_row(sheet, lxw_row_t(r), std::max(0.75, grid.rowHeights[r] * kPtPerPx), nullptr);
    // A break goes before the first row of every page except the first. The list ends with 0 and
    // holds at most 1023 breaks before that: `pageFirstRow` {0, 40, 85} gives {40, 85, 0}.
    if (grid.pageFirstRow.size() > 1) {
        std::vector<lxw_row_t> breaks;
        for (size_t i = 1; i < grid.pageFirstRow.size() && breaks.size() < 1023; ++i)
            breaks.push_back(lxw_row_t(grid.pageFirstRow[i]));
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(sheet, breaks.data());
    }
    Formats formats(book, report, options.locale);
    for (const GridCell &cell : grid.cells) {
        const PreparedItem &it = *cell.item;
        // `kind` is 0 for text, 1 for a number and 2 for a date; only 1 and 2 look up a value by
        // `it.index`.
        const int kind = int(report.cellKind(it));
        const ItemValue *value = kind ? &report.values[it.index] : nullptr;
        const quint32 formatIndex = value ? value->format : 0;
        lxw_format *f = formats.of(it, kind, formatIndex);
        const lxw_row_t r = lxw_row_t(cell.row);
        const lxw_col_t c = lxw_col_t(cell.col);
        const QByteArray text = it.kind == PreparedItem::Text ? ShownText(it).toUtf8() : QByteArray();
        // A merge writes the shown text into its top-left cell. For numbers and dates, the typed
        // write below then replaces that text with the value. Merged text cells need nothing more,
        // which is why the last branch only handles single cells.
        if (cell.rowSpan > 1 || cell.colSpan > 1)
            worksheet_merge_range(sheet, r, c, lxw_row_t(cell.row + cell.rowSpan - 1),
                                  lxw_col_t(cell.col + cell.colSpan - 1), text.constData(), f);
        if (kind == 1) {
            worksheet_write_number(sheet, r, c, value->value.toDouble(), f);
        } else if (kind == 2) {
            QDateTime dt = value->value.toDateTime();
            // A date alone becomes midnight of that day. A time alone is placed on 1899-12-31, day
            // zero of the spreadsheet's 1900 date system, so only the fraction of the day is
            // stored.
            if (value->value.metaType().id() == QMetaType::QDate)
                dt = QDateTime(value->value.toDate(), QTime(0, 0));
            else if (value->value.metaType().id() == QMetaType::QTime)
                dt = QDateTime(QDate(1899, 12, 31), value->value.toTime());
            lxw_datetime when = toLxw(dt);
            worksheet_write_datetime(sheet, r, c, &when, f);
        } else if (cell.rowSpan == 1 && cell.colSpan == 1) {
            // An empty single cell is still written as blank so its fill and borders appear.
            if (text.isEmpty())
                worksheet_write_blank(sheet, r, c, f);
            else
                worksheet_write_string(sheet, r, c, text.constData(), f);
        }
    }
    // Pictures and codes as images over the cells, drawn at twice their size for sharpness.
    std::vector<QByteArray> images; // libxlsxwriter keeps pointers until the book is closed
    // Reserving up front stops the vector from reallocating while the book holds pointers into its
    // elements.
    images.reserve(grid.pictures.size());
    for (const GridPicture &p : grid.pictures) {
        // The image is rendered at twice its size and inserted at scale 0.5. It covers its
        // original area with double the pixel density.
        images.push_back(PngBytes(ItemImage(report, *p.item, 2.0)));
        lxw_image_options o{};
        // The offsets place the image inside its anchor cell, rounded to whole pixels.
        o.x_offset = int32_t(std::lround(p.dx));
        o.y_offset = int32_t(std::lround(p.dy));
        o.x_scale = 0.5;
        o.y_scale = 0.5;
        worksheet_insert_image_buffer_opt(sheet, lxw_row_t(p.row), lxw_col_t(p.col),
                                          reinterpret_cast<const unsigned char *>(images.back().constData()),
                                          size_t(images.back().size()), &o);
    }
    // Nothing is written to disk until `workbook_close`, which also frees the book and its
    // formats. Apart from failing to create the book, its failure is the only error this function
    // reports.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        *error = path + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}

} // namespace reports::exporting
