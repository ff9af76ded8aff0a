#pragma once
// Statement text of the lookup combo box: which table a combo lists, the statement that fills
// it, the statement of a child combo that follows its parent's choice, and the lookup of a
// parent's id when a record form shows a linked value. Plain inputs in, text out.
//
// Table and field names come from the project's own settings (forms.xml) and are quoted with
// the dialect's identifier quote; ids are integers; dbFilter is an SQL condition written by the
// project's author and is put in unchanged.
#include <QList>
#include <QString>
#include <QStringList>

class Schema;
class SqlDialect;

namespace ComboSql {

// The listed table of a dbForeignKey: empty for empty; a name without a point is the table;
// "table.id" (any case) is the table; otherwise "owner.id_table" with up to two digits of
// suffix dropped, so orders.id_clients2 lists clients.
QString TableName(const QString &foreignKey);
// dbForeignKey without the part up to and including its first point.
QString ForeignKeyShort(const QString &foreignKey);

// Whether dbField is a template (it has a brace).
bool IsTemplate(const QString &dbField);
// The fields a dbField shows: the names between braces in order of appearance, or dbField
// itself when it has no braces.
QStringList FieldList(const QString &dbField);

// Q(table).Q(field) for every field, comma-joined, with calculated fields expanded to their
// expression (aliased to the field's name).
QString SelectList(const QString &table, const QStringList &fields, const SqlDialect &dialect, const Schema &schema);
// The ORDER BY list: Q(field) for a calculated field (its alias), else Q(table).Q(field).
// Without `withCalculated` calculated fields are left out.
QString SortList(const QString &table, const QStringList &fields, const SqlDialect &dialect, const Schema &schema,
                 bool withCalculated);

// The statement that fills a combo (dbUpdate).
QString UpdateStatement(const QString &table, const QString &dbField, const QString &filter, bool sort,
                        const SqlDialect &dialect, const Schema &schema);

// The column of a child's table that points to its parent: the parent's dbForeignKeyShort with
// "id_" in front unless it already starts with it.
QString ChildKeyColumn(const QString &parentForeignKey);
// The statement that fills a child combo with the records of the parent's choice. The key
// column is a column name and is written as it stands.
QString ChildStatement(const QString &table, const QString &dbField, const QString &filter, bool sort,
                       const QString &keyColumn, qint64 parentId, const SqlDialect &dialect, const Schema &schema);

// The column of a child's table read to find the parent's id of a linked value: the parent's
// dbForeignKeyShort. A parent whose dbForeignKey names no field (a bare table name, or
// "table.id") would give a name that is no column of the child's table, so the column is then
// "id_" + the parent's table, the name a link to that table has everywhere else.
QString LinkedParentColumn(const QString &parentForeignKey);
QString LinkedLookupStatement(const QString &keyColumn, const QString &table, qint64 childId,
                              const SqlDialect &dialect);

// The display text of one record: a template with every "{field}" (any case) replaced by the
// field's value, or the value itself when dbField is no template. Values are put in once: a
// value that looks like a placeholder is shown as it is.
class EntryText {
public:
    EntryText(const QString &dbField, const QStringList &fields);
    // `values` in the order of `fields`.
    QString operator()(const QStringList &values) const;
    bool isTemplate() const { return m_template; }

private:
    struct Piece {
        QString literal;
        int field = -1; // -1: literal text
    };
    QList<Piece> m_pieces;
    bool m_template = false;
};

} // namespace ComboSql
