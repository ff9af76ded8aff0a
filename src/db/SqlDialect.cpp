/*
 * Non-virtual helpers shared by both dialects: dotted names get the dialect's quote, display
 * formats take the default locale's separators, and a tables.ini path is read before building
 * statements.
 */
#include "db/SqlDialect.h"

#include "db/SqlLiterals.h"
#include "util/IniFile.h"

QString SqlDialect::qualified(const QString &name) const { return SqlIdentifier(name, quoteChar()); }

QString SqlDialect::displayFormat(const QString &format, const QString &kind) const
{
    const QLocale locale;
    return displayFormat(format, kind, LocaleDateSeparator(locale), LocaleTimeSeparator(locale));
}

QStringList SqlDialect::createTables(const QString &iniPath, const QString &table) const
{
    return createTables(IniFile(iniPath), table);
}
