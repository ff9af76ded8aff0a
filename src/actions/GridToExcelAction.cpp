#include "actions/GridToExcelAction.h"

#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbStringGridEx.h"
#include "core/BusyCursor.h"
#include "core/Dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <xlsxwriter.h>

namespace {

// A sheet's own limits: what lies past them cannot be stored, only reported.
constexpr int MaxSheetRows = LXW_ROW_MAX;
constexpr int MaxSheetColumns = LXW_COL_MAX;
constexpr qsizetype MaxCellChars = 32767;

// The grey of the caption row: red, green and blue 200.
constexpr lxw_color_t CaptionFill = 0xC8C8C8;

// Column widths come from the grid; a column the user squeezed to nothing still gets room
// for a few characters, and a very wide one does not push the rest off the screen.
constexpr int MinColumnPixels = 24;
constexpr int MaxColumnPixels = 1200;

// The grid's visible columns in the order the user sees them (columns may have been moved).
QList<int> visibleColumns(const TdbStringGridEx &grid)
{
    QList<int> columns;
    const QHeaderView *header = grid.horizontalHeader();
    const int total = grid.model().columnCountTotal();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (c >= 0 && c < total && !grid.isColumnHidden(c))
            columns << c;
    }
    return columns;
}

// A cell's text as the library takes it: UTF-8 without NUL (which would end the C string early),
// cut to what a cell may hold without splitting a surrogate pair.
QByteArray cellText(QString text, int *shortened)
{
    text.remove(QChar(u'\0'));
    if (text.size() > MaxCellChars) {
        qsizetype keep = MaxCellChars;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        ++*shortened;
    }
    return text.toUtf8();
}

QString libraryError(lxw_error error, int savedErrno)
{
    QString reason = QString::fromUtf8(lxw_strerror(error));
    // Only opening files leaves a meaningful system reason behind.
    if (savedErrno != 0 && (error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE))
        reason += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(savedErrno)) + QLatin1Char(')');
    return reason;
}

// A component name as part of a file name: letters, digits, '_' and '-' only.
QString fileNamePart(const QString &name)
{
    QString part;
    for (const QChar ch : name.left(60))
        part += (ch.isLetterOrNumber() || ch == u'_' || ch == u'-') ? ch : QChar(u'_');
    return part.isEmpty() ? QStringLiteral("unnamed") : part;
}

// Creates a new, empty file for the export so that two exports in the same second, or another
// player writing the same folder, never share a file.
bool reserveExportFile(const QString &formName, const QString &gridName, QString *path, QString *error)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/orvanta-export/");
    if (!QDir().mkpath(folder)) {
        *path = folder;
        *error = QStringLiteral("the folder could not be created");
        return false;
    }
    const QString stem = folder + fileNamePart(formName) + QLatin1Char('-') + fileNamePart(gridName) + QLatin1Char('-')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; n <= 1000; ++n) {
        *path = stem + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + QStringLiteral(".xlsx");
        QFile file(*path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!QFileInfo::exists(*path)) {
            *error = file.errorString();
            return false;
        }
    }
    *error = QStringLiteral("too many exports of this grid within one second");
    return false;
}

QString cutsNotice(const GridSheetCuts &cuts)
{
    QStringList lines;
    if (cuts.rowsLeftOut > 0)
        lines << QStringLiteral("A sheet holds %1 rows: the last %2 rows of the grid were left out.")
                     .arg(MaxSheetRows)
                     .arg(cuts.rowsLeftOut);
    if (cuts.columnsLeftOut > 0)
        lines << QStringLiteral("A sheet holds %1 columns: the last %2 columns of the grid were left out.")
                     .arg(MaxSheetColumns)
                     .arg(cuts.columnsLeftOut);
    if (cuts.cellsShortened > 0)
        lines << QStringLiteral("A cell holds %1 characters: %2 longer texts were shortened.")
                     .arg(MaxCellChars)
                     .arg(cuts.cellsShortened);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool WriteGridToXlsx(const TdbStringGridEx &grid, const QString &path, QString *error, GridSheetCuts *cuts)
{
    GridSheetCuts local;
    GridSheetCuts &cut = cuts ? *cuts : local;
    cut = GridSheetCuts();

    QList<int> columns = visibleColumns(grid);
    if (columns.size() > MaxSheetColumns) {
        cut.columnsLeftOut = int(columns.size()) - MaxSheetColumns;
        columns.resize(MaxSheetColumns);
    }
    const GridModel &model = grid.model();
    const int rows = model.rowCount();
    const int rowsWritten = qMin(rows, MaxSheetRows - 1); // the first sheet row holds the captions
    cut.rowsLeftOut = rows - rowsWritten;

    // Rows go out one after the other, so the workbook streams them to a scratch file instead
    // of holding every cell in memory: a grid of a million rows exports in little memory.
    const QByteArray fileName = QFile::encodeName(path);
    const QByteArray scratch = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(scratch.constData());
    lxw_workbook *workbook = workbook_new_opt(fileName.constData(), &options);
    if (!workbook) {
        *error = libraryError(LXW_ERROR_MEMORY_MALLOC_FAILED, 0);
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    if (!sheet) {
        workbook_close(workbook);
        *error = libraryError(LXW_ERROR_CREATING_TMPFILE, 0);
        return false;
    }

    lxw_format *captionFormat = workbook_add_format(workbook);
    format_set_border(captionFormat, LXW_BORDER_THIN);
    format_set_shrink(captionFormat);
    format_set_pattern(captionFormat, LXW_PATTERN_SOLID);
    format_set_bg_color(captionFormat, CaptionFill);
    lxw_format *cellFormat = workbook_add_format(workbook);
    format_set_border(cellFormat, LXW_BORDER_THIN);
    format_set_shrink(cellFormat);

    for (qsizetype k = 0; k < columns.size(); ++k) {
        const auto pixels = uint32_t(qBound(MinColumnPixels, grid.columnWidth(columns[k]), MaxColumnPixels));
        worksheet_set_column_pixels(sheet, lxw_col_t(k), lxw_col_t(k), pixels, nullptr);
    }

    // Every cell is written as a string: the grid shows text, and a text such as "=SUM(A1)"
    // must stay text rather than become a formula. An empty text becomes a blank cell that
    // still carries the borders.
    lxw_error failed = LXW_NO_ERROR;
    for (qsizetype k = 0; k < columns.size() && !failed; ++k) {
        const QByteArray text = cellText(model.column(columns[k]).caption, &cut.cellsShortened);
        failed = worksheet_write_string(sheet, 0, lxw_col_t(k), text.constData(), captionFormat);
    }
    for (int row = 0; row < rowsWritten && !failed; ++row) {
        for (qsizetype k = 0; k < columns.size() && !failed; ++k) {
            const QByteArray text = cellText(model.text(row, columns[k]), &cut.cellsShortened);
            failed = worksheet_write_string(sheet, lxw_row_t(row + 1), lxw_col_t(k), text.constData(), cellFormat);
        }
    }
    if (!failed)
        worksheet_set_selection(sheet, 0, 0, 0, 0);

    errno = 0;
    const lxw_error closed = workbook_close(workbook); // frees the workbook in every case
    const int closeErrno = errno;
    if (failed || closed) {
        *error = failed ? libraryError(failed, 0) : libraryError(closed, closeErrno);
        return false;
    }
    return true;
}

bool GridToExcelAction(TdbButton *button)
{
    TAForm *form = TAForm::ownerForm(button);
    QWidget *target = form ? form->findComponent(button->dbResultControl) : nullptr;
    if (!target)
        return false;
    auto *grid = qobject_cast<TdbStringGridEx *>(target);
    if (!grid) {
        Dialogs::instance().messageBox(
            form,
            QStringLiteral("The button \"%1\" exports \"%2\", which is not a record grid on the form \"%3\".")
                .arg(button->objectName(), button->dbResultControl, form->objectName()),
            QStringLiteral("Error"), Dialogs::Error, Dialogs::Ok);
        return false;
    }
    if (grid->rowCount() + 1 < 1 || visibleColumns(*grid).isEmpty())
        return false;

    QString path, error;
    GridSheetCuts cuts;
    bool reserved = false, written = false;
    {
        BusyCursor busy(true, Qt::WaitCursor);
        reserved = reserveExportFile(form->objectName(), grid->objectName(), &path, &error);
        written = reserved && WriteGridToXlsx(*grid, path, &error, &cuts);
    }
    if (!written) {
        if (reserved)
            QFile::remove(path); // a half-written file would only confuse whoever finds it
        Dialogs::instance().messageBox(
            form,
            QStringLiteral("The grid \"%1\" could not be written to the spreadsheet file\n%2\n\n%3")
                .arg(grid->objectName(), QDir::toNativeSeparators(path), error),
            QStringLiteral("Error"), Dialogs::Error, Dialogs::Ok);
        return false;
    }
    const QString notice = cutsNotice(cuts);
    if (!notice.isEmpty())
        Dialogs::instance().messageBox(form, notice, QStringLiteral("Warning"), Dialogs::Warning, Dialogs::Ok);

    // In batch mode the dialog service names the file for the job instead ("written: ...").
    if (!Dialogs::instance().openWithDesktop(path))
        Dialogs::instance().messageBox(
            form,
            QStringLiteral(
                "The grid was saved as the spreadsheet file\n%1\n\nNo application on this computer is set up "
                "to open .xlsx files.")
                .arg(QDir::toNativeSeparators(path)),
            QStringLiteral("Information"), Dialogs::Information, Dialogs::Ok);
    return true;
}
