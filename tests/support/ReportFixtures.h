#pragma once
// Helpers for report tests: datasets from an in-memory SQLite database filled by a SQL
// script, and the text of a PDF read back with poppler's pdftotext.
#include "reports/ReportData.h"

#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

class SqliteScript {
public:
    SqliteScript();
    ~SqliteScript();
    SqliteScript(const SqliteScript &) = delete;
    SqliteScript &operator=(const SqliteScript &) = delete;
    // Runs a whole script; false with the message in *error.
    bool run(const QString &sql, QString *error = nullptr);
    bool runFile(const QString &path, QString *error = nullptr);
    QStringList tables() const;
    // All rows of a table (or any SELECT) as a dataset.
    std::shared_ptr<reports::BufferedDataSet> dataSet(const QString &tableOrSelect) const;

private:
    sqlite3 *m_db = nullptr;
};

// The pages of a PDF as pdftotext reads them (layout mode); empty when the tool fails.
QStringList PdfPages(const QString &pdfPath);
// Lines of text with runs of spaces collapsed, for order checks.
QStringList PdfLines(const QString &pageText);
// True when every needle occurs in `text` in the given order.
bool ContainsInOrder(const QString &text, const QStringList &needles, QString *missing = nullptr);
