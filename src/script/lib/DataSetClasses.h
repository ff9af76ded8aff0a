#pragma once
// Query results held in memory for scripts: TDataSet with its cursor, its fields (TField,
// TFields). A data set belongs to the script that received it
// (Free deletes it; the engine deletes what is left when it is done); its fields belong to it.
// TParams and TParam are bound by the script host (they reach the main form's connection).
#include "script/engine/engine.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class ResultSet;

class ScriptDataSet {
public:
    explicit ScriptDataSet(orvanta::script::Engine &engine) : m_engine(engine) { }
    ~ScriptDataSet();
    ScriptDataSet(const ScriptDataSet &) = delete;
    ScriptDataSet &operator=(const ScriptDataSet &) = delete;

    // Reads every row of a result; the cursor is on the first row afterwards.
    void load(ResultSet &rs);

    QStringList names;
    std::vector<std::vector<QVariant>> rows;
    bool active = true;

    int recordNo() const { return m_pos; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void next();
    void prior();
    void last();
    // The current record's value of a column; null without records.
    QVariant value(int column) const;
    int fieldIndex(const QString &name) const; // -1 when there is none

    // Handles of the data set's field objects, made on first use.
    uint32_t fieldHandle(int column);
    uint32_t fieldsHandle();

private:
    orvanta::script::Engine &m_engine;
    int m_pos = 0;
    bool m_eof = true, m_bof = true;
    struct Field {
        ScriptDataSet *set;
        int column;
    };
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<uint32_t> m_fieldHandles;
    uint32_t m_fieldsHandle = 0;
    friend struct DataSetAccess;
};

// A new data set owned by the engine (Free or the engine's end deletes it), and its handle.
uint32_t NewScriptDataSet(orvanta::script::Engine &e, std::unique_ptr<ScriptDataSet> set);
// The data set behind a script value, or nullptr when the value is not a live TDataSet.
ScriptDataSet *ScriptDataSetOf(orvanta::script::Engine &e, const orvanta::script::Value &v);
// The data packet XML of a data set (all rows, UTF-8).
QByteArray DataSetXml(const ScriptDataSet &set);

// TDataSet, TFields and TField.
void RegisterDataSetClasses(orvanta::script::Engine &e);
