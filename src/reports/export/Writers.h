#pragma once
// One function per file format; ExportReport picks among them. Each returns false with the
// reason in *error.
#include "reports/export/ReportExport.h"

namespace reports::exporting {

bool WriteXlsx(const PreparedReport &report, const QString &path, const ExportOptions &options, QString *error);
bool WriteOds(const PreparedReport &report, const QString &path, const ExportOptions &options, QString *error);
bool WriteOdt(const PreparedReport &report, const QString &path, QString *error);
bool WriteRtf(const PreparedReport &report, const QString &path, QString *error);
bool WriteHtml(const PreparedReport &report, const QString &path, QString *error);
bool WriteJpegs(const PreparedReport &report, const QString &path, const ExportOptions &options, QStringList *written,
                QString *error);
bool WriteTiff(const PreparedReport &report, const QString &path, const ExportOptions &options, QString *error);

// A page painted into an image at `dpi`, on white.
QImage PageImage(const PreparedReport &report, int page, int dpi);

} // namespace reports::exporting
