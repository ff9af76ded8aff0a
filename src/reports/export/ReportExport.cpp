/*
 * Maps export formats to file extensions and hands an export to the writer for its format, after
 * checking that the target folder exists. Every writer except the JPEG one reports into a local
 * reason, which is copied to *error only on failure. On success the absolute path is appended to
 * written when it is given.
 */
#include "reports/export/ReportExport.h"

#include "reports/export/Writers.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

// An out-of-range format value falls through to an empty string.
QString ExportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Ods: return QStringLiteral("ods");
    case ExportFormat::Odt: return QStringLiteral("odt");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Jpeg: return QStringLiteral("jpg");
    case ExportFormat::Tiff: return QStringLiteral("tif");
    }
    return QString();
}

bool ExportReport(const PreparedReport &report, ExportFormat format, const QString &path, QString *error,
                  const ExportOptions &options, QStringList *written)
{
    QString why;
    // Fails before any writer runs when the parent folder is missing.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        why = path + QStringLiteral(": the folder does not exist");
    } else {
        bool ok = false;
        switch (format) {
        case ExportFormat::Xlsx: ok = exporting::WriteXlsx(report, path, options, &why); break;
        case ExportFormat::Ods: ok = exporting::WriteOds(report, path, options, &why); break;
        case ExportFormat::Odt: ok = exporting::WriteOdt(report, path, &why); break;
        case ExportFormat::Rtf: ok = exporting::WriteRtf(report, path, &why); break;
        case ExportFormat::Html: ok = exporting::WriteHtml(report, path, &why); break;
        // The JPEG writer fills written and error itself and its result is returned directly,
        // since it may write several files.
        case ExportFormat::Jpeg: return exporting::WriteJpegs(report, path, options, written, error);
        case ExportFormat::Tiff: ok = exporting::WriteTiff(report, path, options, &why); break;
        }
        if (ok) {
            if (written)
                written->append(QFileInfo(path).absoluteFilePath());
            return true;
        }
    }
    // A format matching no case arrives here with ok false and an empty reason.
    if (error)
        *error = why;
    return false;
}

} // namespace reports
