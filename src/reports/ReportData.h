#pragma once
// Datasets a report reads: random access over buffered rows, so that groups can look back
// at the previous record and details can be walked twice. The caller's query result is
// forward-only; it is read once into a BufferedDataSet.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class ResultSet;

namespace reports {

class ReportDataSet {
public:
    virtual ~ReportDataSet() = default;
    virtual int recordCount() const = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual QVariant value(int record, int field) const = 0;
    // What a null reads as when the template converts nulls: 0 for numeric columns, '' else.
    virtual bool numericField(int field) const { return false; }
    // Field names compare without regard to case; -1 when there is none.
    int fieldIndex(const QString &name) const;
};

class BufferedDataSet : public ReportDataSet {
public:
    BufferedDataSet(QStringList fields, std::vector<bool> numeric = {});
    void appendRow(std::vector<QVariant> row);
    int recordCount() const override { return m_fields.isEmpty() ? 0 : int(m_cells.size() / size_t(m_fields.size())); }
    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.value(field); }
    QVariant value(int record, int field) const override;
    bool numericField(int field) const override;

private:
    QStringList m_fields;
    std::vector<bool> m_numeric;
    std::vector<QVariant> m_cells; // row-major
};

// Reads a forward-only result to its end.
std::shared_ptr<BufferedDataSet> BufferResultSet(ResultSet &result);

} // namespace reports
