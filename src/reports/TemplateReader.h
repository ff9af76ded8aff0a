#pragma once
// Reading and writing report template files (.fr3). The reader is tolerant where real
// templates are sloppy (a decimal comma, raw code-page bytes next to UTF-8, a bare '&',
// designer junk after the root) and strict where a file is damaged: truncated, not XML,
// nested beyond reason. It never expands entities and never waits on anything, so a
// hostile file costs no more than its size. Errors read "<file>: <problem>".
#include "reports/ReportModel.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace reports {

struct ReadOptions {
    // Windows code page for attribute bytes that are not UTF-8 (1251, 1252…); 0 picks it
    // from the fonts' character sets.
    int fallbackCodePage = 0;
    // Folder of the template, where inherited templates find their parent; empty: no parent
    // is loaded and an inherited template is an error.
    QString baseDir;
};

std::unique_ptr<ReportTemplate> ReadTemplate(const QByteArray &data, const QString &fileName, QString *error,
                                             const ReadOptions &options = {});
std::unique_ptr<ReportTemplate> ReadTemplateFile(const QString &path, QString *error, ReadOptions options = {});

// UTF-8 XML in the form the designer writes; every attribute and element the reader kept
// comes back, in its order.
QByteArray WriteTemplate(const ReportTemplate &report);

// Decodes bytes of a Windows single-byte code page.
QString DecodeCodePage(const QByteArray &bytes, int codePage);

} // namespace reports
