/*
 * Holds query results in memory for random access. BufferResultSet walks a forward-only ResultSet
 * once and marks 64-bit integer and float columns numeric. It turns text of the player's stored
 * date form into QDateTime and appends each row to a BufferedDataSet. That set keeps every cell in
 * one row-major vector indexed as record × field count + field.
 */
#include "reports/ReportData.h"

#include <QDateTime>

#include "db/Connection.h"

namespace reports {

// Linear search; with duplicate names the first match wins.
int ReportDataSet::fieldIndex(const QString &name) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

BufferedDataSet::BufferedDataSet(QStringList fields, std::vector<bool> numeric)
    : m_fields(std::move(fields)), m_numeric(std::move(numeric))
{
    // Pads the numeric flags with false, or cuts them, to one flag per field.
    m_numeric.resize(size_t(m_fields.size()), false);
}

void BufferedDataSet::appendRow(std::vector<QVariant> row)
{
    // Short rows get null cells and long rows lose their extras, so every row keeps the same
    // stride.
    row.resize(size_t(m_fields.size()));
    for (auto &v : row)
        m_cells.push_back(std::move(v));
}

QVariant BufferedDataSet::value(int record, int field) const
{
    if (record < 0 || field < 0 || field >= m_fields.size())
        return {};
    // With 3 fields, record 2 field 1 is cell 7; records past the end read as null.
    const size_t i = size_t(record) * size_t(m_fields.size()) + size_t(field);
    return i < m_cells.size() ? m_cells[i] : QVariant();
}

bool BufferedDataSet::numericField(int field) const
{
    return field >= 0 && size_t(field) < m_numeric.size() && m_numeric[size_t(field)];
}

namespace {

// The player keeps dates, times and date-times in SQLite as text of one exact form
// ("2026-11-02 00:00:00.000", a time on 1899-12-30); a report reads them as the dates they
// are, as it does MySQL's temporal columns.
QVariant storedValue(QVariant v)
{
    if (v.typeId() != QMetaType::QString)
        return v;
    const QString s = v.toString();
    // A cheap shape check before parsing; a string of the right shape that fails to parse stays
    // text.
    if (s.size() != 23 || s[4] != u'-' || s[7] != u'-' || s[10] != u' ' || s[13] != u':' || s[19] != u'.')
        return v;
    const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return dt.isValid() ? QVariant(dt) : v;
}

} // namespace

std::shared_ptr<BufferedDataSet> BufferResultSet(ResultSet &result)
{
    QStringList names;
    std::vector<bool> numeric;
    const int n = result.columnCount();
    for (int c = 0; c < n; ++c) {
        names << result.columnName(c);
        const auto cls = result.columnClass(c);
        numeric.push_back(cls == ResultSet::ColumnClass::Integer64 || cls == ResultSet::ColumnClass::Float);
    }
    auto ds = std::make_shared<BufferedDataSet>(names, numeric);
    for (; !result.eof(); result.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int c = 0; c < n; ++c)
            row.push_back(result.isNull(c) ? QVariant() : storedValue(result.value(c)));
        ds->appendRow(std::move(row));
    }
    return ds;
}

} // namespace reports
