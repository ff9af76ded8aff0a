#pragma once
// The report's prepared pages written as other people's file formats: spreadsheets that keep
// cells, numbers and dates typed (XLSX, ODS), documents that keep the page layout (ODT, RTF,
// HTML) and page images (JPEG, TIFF). Every writer works from the prepared pages, so the file
// holds what the preview showed.
#include "reports/PreparedReport.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace reports {

enum class ExportFormat { Xlsx, Ods, Odt, Rtf, Html, Jpeg, Tiff };

struct ExportOptions {
    int imageDpi = 150;                 // JPEG and TIFF
    int jpegQuality = 90;               // 0..100
    QLocale locale = QLocale::system(); // date formats written into spreadsheets
};

// The file name extension of a format, without the dot ("xlsx").
QString ExportExtension(ExportFormat format);

// Writes the report to `path`. JPEG writes one file per page: `path` itself for a one-page
// report, else the name with "_1", "_2"… before the extension. The files written are added
// to `written` when given. False with the reason in *error (naming the file).
bool ExportReport(const PreparedReport &report, ExportFormat format, const QString &path, QString *error,
                  const ExportOptions &options = {}, QStringList *written = nullptr);

} // namespace reports
