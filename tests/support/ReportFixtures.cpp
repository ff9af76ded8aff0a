#include "support/ReportFixtures.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <sqlite3.h>

SqliteScript::SqliteScript() { sqlite3_open(":memory:", &m_db); }
SqliteScript::~SqliteScript() { sqlite3_close(m_db); }

bool SqliteScript::run(const QString &sql, QString *error)
{
    char *msg = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(msg ? msg : "error");
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool SqliteScript::runFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return run(QString::fromUtf8(f.readAll()), error);
}

QStringList SqliteScript::tables() const
{
    QStringList out;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

std::shared_ptr<reports::BufferedDataSet> SqliteScript::dataSet(const QString &tableOrSelect) const
{
    QString sql = tableOrSelect.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive)
        ? tableOrSelect
        : QStringLiteral("SELECT * FROM \"%1\"").arg(tableOrSelect);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return nullptr;
    const int n = sqlite3_column_count(st);
    QStringList names;
    std::vector<bool> numeric;
    for (int c = 0; c < n; ++c) {
        names << QString::fromUtf8(sqlite3_column_name(st, c));
        const char *decl = sqlite3_column_decltype(st, c);
        const QString d = QString::fromLatin1(decl ? decl : "").toUpper();
        numeric.push_back(d.contains(u"INT") || d.contains(u"REAL") || d.contains(u"NUM") || d.contains(u"DOUB"));
    }
    auto ds = std::make_shared<reports::BufferedDataSet>(names, numeric);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<QVariant> row;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: row.emplace_back(qlonglong(sqlite3_column_int64(st, c))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, c)); break;
            case SQLITE_BLOB:
                row.emplace_back(
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
                break;
            case SQLITE_NULL: row.emplace_back(); break;
            default:
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                   sqlite3_column_bytes(st, c)));
            }
        }
        ds->appendRow(std::move(row));
    }
    sqlite3_finalize(st);
    return ds;
}

QStringList PdfPages(const QString &pdfPath)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    QStringList pages = text.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList PdfLines(const QString &pageText)
{
    QStringList out;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (QString line : pageText.split(u'\n')) {
        line = line.replace(spaces, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

bool ContainsInOrder(const QString &text, const QStringList &needles, QString *missing)
{
    qsizetype at = 0;
    for (const QString &n : needles) {
        qsizetype found = text.indexOf(n, at);
        if (found < 0) {
            if (missing)
                *missing = n;
            return false;
        }
        at = found + n.size();
    }
    return true;
}
