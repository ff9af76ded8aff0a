/*
 * Turns a query result into grid model columns and rows. FillSearchResult builds one column per
 * "table.field" entry plus a hidden KEY column, choosing for each a reading rule from the field
 * type and the schema, then reads every result row through those rules; a tree caller also
 * collects one parent id per row. FillFreeSqlResult does the same for arbitrary SQL, judging each
 * column only by the result's own column names and classes, and then drops columns captioned
 * delete_col. Both wrap the row loop in beginFill and endFill.
 */
#include "actions/GridFill.h"

#include "actions/LookupList.h"
#include "controls/GridFooters.h"
#include "controls/GridModel.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/SqlLiterals.h"
#include "settings/Lang.h"
#include "util/FormatFloat.h"

#include <QDateTime>
#include <QHash>
#include <QImage>

namespace {

using Kind = GridModel::Kind;

// How a result column becomes cells.
enum class Rule { AutoInc, Lookup, Boolean, Integer, Real, Currency, Date, Image, CalcNumber, Text };

// Each column's reading plan is decided once, before the row loop, so rows do not repeat the type
// checks. itemOf maps a foreign-key id to the index of its entry in the column's item list.
struct ColumnPlan {
    Rule rule = Rule::Text;
    int source = 0;      // result column of the value
    int joinColumn = -1; // lookup columns: the result column with the foreign key
    QHash<qint64, int> itemOf;
};

// A NULL value becomes empty text.
QString text(ResultSet &rs, int c) { return rs.isNull(c) ? QString() : rs.text(c); }

void setTextCell(GridModel &m, ResultSet &rs, int row, int col, int source)
{
    const char *p = nullptr;
    qsizetype n = 0;
    // When the result set hands out the value's UTF-8 bytes directly, the cell takes them without
    // building a QString, and an empty value leaves the cell untouched. Otherwise only non-NULL
    // text is copied.
    if (rs.utf8(source, &p, &n)) {
        if (n > 0)
            m.setTextUtf8(row, col, p, n);
    } else if (!rs.isNull(source)) {
        m.setText(row, col, rs.text(source));
    }
}

// A number column cell from a result value: numeric storage directly, text through the
// user's locale and then with the other decimal separator.
void setNumberCell(GridModel &m, ResultSet &rs, int row, int col, int source)
{
    const QVariant v = rs.value(source);
    // Values already held as double or integer types skip text parsing entirely.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong: m.setNumber(row, col, v.toDouble()); return;
    default: break;
    }
    const QString t = v.toString();
    double d = 0;
    // Empty text, and text that ReadLocaleNumber rejects, leave the cell empty.
    if (!t.isEmpty() && ReadLocaleNumber(t, &d))
        m.setNumber(row, col, d);
}

void setDateCell(GridModel &m, ResultSet &rs, int row, int col, int source, const SqlDialect &dialect)
{
    double value = 0;
    // The dialect decides how a stored date or time becomes the cell's number; when it reports
    // failure the cell stays empty.
    if (dialect.cellTDateTime(rs, source, &value))
        m.setNumber(row, col, value);
}

// Pictures are told by their first bytes; anything else leaves the cell empty.
void setPictureCell(GridModel &m, ResultSet &rs, int row, int col, int source)
{
    if (rs.isNull(source))
        return;
    const QByteArray bytes = rs.value(source).toByteArray();
    const char *format = nullptr;
    // The format is chosen from the leading signature bytes rather than left to QImage. Data that
    // matches a signature but fails to load also leaves the cell empty.
    if (bytes.startsWith("BM"))
        format = "BMP";
    else if (bytes.startsWith("\xFF\xD8\xFF"))
        format = "JPEG";
    else if (bytes.startsWith("GIF8"))
        format = "GIF";
    else if (bytes.startsWith("\x89PNG\r\n"))
        format = "PNG";
    if (!format)
        return;
    QImage image;
    if (image.loadFromData(bytes, format) && !image.isNull())
        m.setPicture(row, col, image);
}

// Caption i: from the names list, else the name of result column `column`.
QString captionSource(const QString &names, int i, ResultSet &rs, bool *has, int column = -1)
{
    // Without an explicit result column, caption i comes from result column i.
    if (column < 0)
        column = i;
    // A non-empty comma-separated names list takes precedence over result column names. Indexes
    // past its end give no caption: with names "A,B", i = 2 sets has to false.
    if (!names.isEmpty()) {
        const QStringList list = names.split(QLatin1Char(','));
        *has = i < list.size();
        return *has ? list[i] : QString();
    }
    *has = column < rs.columnCount();
    return rs.columnName(column);
}

bool isFloatingOr64(ResultSet &rs, int c)
{
    // Only these two column classes count as numeric here.
    const auto k = rs.columnClass(c);
    return k == ResultSet::ColumnClass::Float || k == ResultSet::ColumnClass::Integer64;
}

// The hidden KEY column holds each row's record id as text.
GridModel::Column keyColumn()
{
    GridModel::Column key;
    key.kind = Kind::Text;
    key.visible = false;
    key.FieldName = QStringLiteral("KEY");
    return key;
}

} // namespace

void FillSearchResult(GridModel &model, ResultSet &rs, const SearchFillInput &in, Connection &db, const Schema &schema)
{
    const SqlDialect &dialect = db.dialect();
    const TLang &lang = Lang();
    std::vector<ColumnPlan> plans;
    const int n = int(in.entries.size());
    // A tree's result leads with the record id and the parent id; a grid's ends with the id.
    const int lead = in.parentIds ? 2 : 0;
    for (int i = 0; i < n; ++i) {
        const QString entry = in.entries[i];
        // Entry "customers.name" splits into table "customers" and field "name"; an entry without
        // a dot is all table and has no field.
        const qsizetype dot = entry.indexOf(QLatin1Char('.'));
        const QString t = dot < 0 ? entry : entry.left(dot);
        const QString f = dot < 0 ? QString() : entry.mid(dot + 1);
        const QString type = i < in.fieldTypes.size() ? in.fieldTypes[i] : QString();
        GridModel::Column col;
        ColumnPlan plan;
        plan.source = i + lead;
        col.TableName = t;
        col.FieldName = f;
        const bool present = plan.source < rs.columnCount();
        // An auto-increment result column, or the entry "#", becomes an increment column with no
        // table or field, and the fill loop writes nothing into it.
        if ((present && dialect.isAutoIncColumnName(rs.columnName(plan.source))) || entry == QLatin1String("#")) {
            col.kind = Kind::Increment;
            col.FieldType = QStringLiteral("AUTOINC");
            col.TableName.clear();
            col.FieldName.clear();
            plan.rule = Rule::AutoInc;
        } else if (t.compare(in.table, Qt::CaseInsensitive) != 0
                   && schema.FieldExists(in.table, QStringLiteral("id_") + t)
                   && !(type == QLatin1String("CALC")
                        && schema.CalculatedFieldExpr(t, f).contains(QLatin1String("select "), Qt::CaseInsensitive))) {
            // A field of another table becomes a lookup list when the main table holds an
            // id_<table> key to it. A calculated field whose expression contains a sub-select
            // stays a calculated column. Lookup cells later store an item index found through the
            // key column.
            col.kind = Kind::List;
            const LookupItems items = FillLookupList(db, schema, t, f, true, type);
            col.items = items.texts;
            col.itemIds = items.ids;
            col.ForeignKey = QStringLiteral("id_") + t;
            col.ForeignKeyFull = in.table + QStringLiteral(".id_") + t;
            col.FieldType = QStringLiteral("FK");
            col.editable = in.allowEdit;
            plan.rule = Rule::Lookup;
            // This is -1 when the result has no "<table>.id_<t>" column, and the lookup cells then
            // stay empty.
            plan.joinColumn = rs.columnIndex(in.table + QStringLiteral(".id_") + t);
            // With ids [5, 7, 5], walking backwards maps 5 to index 0 and 7 to index 1.
            for (int k = int(items.ids.size()) - 1; k >= 0; --k)
                plan.itemOf.insert(items.ids[k], k); // the first item of an id wins
        } else if (type == QLatin1String("BOOLEAN")) {
            col.kind = Kind::List;
            // Index 0 is the blank entry for NULL, 1 is Yes and 2 is No, matching the indexes the
            // fill loop sets.
            col.items = {QString(), lang.Yes, lang.No};
            col.FieldType = type;
            col.editable = in.allowEdit;
            plan.rule = Rule::Boolean;
        } else if (type == QLatin1String("CURRENCY")) {
            col.kind = Kind::Number;
            // The prefix text, suffix text and number mask come from the field's schema entry.
            col.textBefore = schema.FieldAffix(t, f, 1);
            col.textAfter = schema.FieldAffix(t, f, 2);
            col.formatMask = schema.NumberFormatOf(t, f);
            col.FieldType = type;
            col.editable = in.allowEdit;
            plan.rule = Rule::Currency;
        } else if (type == QLatin1String("DATETIME") || type == QLatin1String("DATE")) {
            col.kind = Kind::Date;
            col.FieldType = type;
            col.editable = in.allowEdit;
            plan.rule = Rule::Date;
        } else if (type == QLatin1String("TIME")) {
            col.kind = Kind::Time;
            col.FieldType = type;
            col.editable = in.allowEdit;
            plan.rule = Rule::Date;
        } else if (type == QLatin1String("INTEGER")) {
            col.kind = Kind::Number;
            col.FieldType = type;
            col.editable = in.allowEdit;
            plan.rule = Rule::Integer;
        } else if (type == QLatin1String("REAL")) {
            col.kind = Kind::Number;
            col.FieldType = type;
            col.editable = in.allowEdit;
            plan.rule = Rule::Real;
        } else if (type == QLatin1String("CALC")) {
            // A calculated column shows as a number only when its result column is floating point
            // or 64-bit integer; otherwise its text is shown.
            const bool number = present && isFloatingOr64(rs, plan.source);
            col.kind = number ? Kind::Number : Kind::Text;
            col.FieldType = type;
            col.noInput = true;
            col.inputCaption = lang.Calculated_field;
            plan.rule = number ? Rule::CalcNumber : Rule::Text;
        } else if (type == QLatin1String("COUNTER")) {
            col.kind = Kind::Text;
            col.FieldType = type;
            col.noInput = true;
            col.inputCaption = lang.Counter_field;
            // Counter values must read as integers but are kept in a Text column, so the Integer
            // rule writes them as decimal text.
            plan.rule = Rule::Integer;
        } else if (type == QLatin1String("IMAGE")) {
            col.kind = Kind::Graphic;
            col.FieldType = type;
            plan.rule = Rule::Image;
        } else {
            // Any other type, including a missing one when fieldTypes is shorter than the entries,
            // falls back to an editable text column.
            col.kind = Kind::Text;
            col.FieldType = QStringLiteral("TEXT");
            col.editable = in.allowEdit;
            plan.rule = Rule::Text;
        }
        if (in.rightToLeft)
            col.alignment = int(Qt::AlignRight | Qt::AlignVCenter);
        bool has = false;
        // The names list is indexed by entry, while result column names are taken from
        // plan.source, which skips a tree's two leading id columns.
        const QString name = captionSource(in.listFieldsNames, i, rs, &has, plan.source);
        if (has)
            col.caption = GridCaption(name, true);
        model.addColumn(col);
        plans.push_back(std::move(plan));
    }
    const int keyCol = model.addColumn(keyColumn());
    const int keySource = lead ? 0 : n; // the record id of T
    // A tree's own SQL may bring fewer columns than it lists: the missing ones stay empty.
    const int parentSource = lead && rs.columnCount() > 1 ? 1 : -1;
    // Entries beyond the result's width get the rule that writes nothing, so the row loop never
    // reads a column the result lacks.
    for (ColumnPlan &p : plans)
        if (p.source >= rs.columnCount())
            p.rule = Rule::AutoInc;

    model.beginFill();
    for (; !rs.eof(); rs.next()) {
        const int r = model.appendRow();
        for (int c = 0; c < n; ++c) {
            const ColumnPlan &p = plans[size_t(c)];
            switch (p.rule) {
            case Rule::AutoInc: break;
            case Rule::Lookup:
                // A NULL value or a missing key column leaves the cell unset; a key that matches
                // no item sets index -1.
                if (!rs.isNull(p.source) && p.joinColumn >= 0)
                    model.setIndex(r, c, p.itemOf.value(rs.integer(p.joinColumn), -1));
                break;
            case Rule::Boolean: {
                const QString t = text(rs, p.source);
                // NULL selects the blank item, "1" or "True" selects Yes, and "0" or "False"
                // selects No. Any other text leaves the cell unset.
                if (rs.isNull(p.source))
                    model.setIndex(r, c, 0);
                else if (t == QLatin1String("1") || t == QLatin1String("True"))
                    model.setIndex(r, c, 1);
                else if (t == QLatin1String("0") || t == QLatin1String("False"))
                    model.setIndex(r, c, 2);
                break;
            }
            case Rule::Integer: {
                if (rs.isNull(p.source))
                    break;
                // Integers stored as integers need no text; anything else must read as one.
                const QVariant v = rs.value(p.source);
                bool ok = false;
                qint64 n = 0;
                if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                    n = v.toLongLong();
                    ok = true;
                } else {
                    // Text " 42 " reads as 42 after trimming; "4.2" fails to read and leaves the
                    // cell empty.
                    n = v.toString().trimmed().toLongLong(&ok);
                }
                if (ok) {
                    // Counter columns are Text kind and get decimal text; the other integer
                    // columns store a number.
                    if (model.column(c).kind == Kind::Text)
                        model.setText(r, c, QString::number(n));
                    else
                        model.setNumber(r, c, double(n));
                }
                break;
            }
            case Rule::Real:
            case Rule::Currency:
            case Rule::CalcNumber:
                if (!rs.isNull(p.source))
                    setNumberCell(model, rs, r, c, p.source);
                break;
            case Rule::Date: setDateCell(model, rs, r, c, p.source, dialect); break;
            case Rule::Image: setPictureCell(model, rs, r, c, p.source); break;
            case Rule::Text: setTextCell(model, rs, r, c, p.source); break;
            }
        }
        // The key cell is filled only when the result actually has the id column.
        if (keySource < rs.columnCount())
            setTextCell(model, rs, r, keyCol, keySource);
        if (parentSource >= 0) {
            // Text that is no number reads as 0: no parent either.
            in.parentIds->push_back(rs.isNull(parentSource) ? kNoParent : rs.integer(parentSource));
        } else if (in.parentIds) {
            // A tree whose result has no parent column still gets kNoParent for every row, so
            // parentIds keeps one entry per row.
            in.parentIds->push_back(kNoParent);
        }
    }
    model.endFill();
}

void FillFreeSqlResult(GridModel &model, ResultSet &rs, const QString &listFieldsNames, const SqlDialect &dialect,
                       bool rightToLeft)
{
    const int n = rs.columnCount();
    std::vector<Rule> rules;
    int idColumn = -1;
    for (int i = 0; i < n; ++i) {
        GridModel::Column col;
        Rule rule = Rule::Text;
        const QString name = rs.columnName(i);
        // An auto-increment name wins over the class. A blob column becomes a picture, a floating
        // or 64-bit integer column a number, and anything else text.
        if (dialect.isAutoIncColumnName(name)) {
            col.kind = Kind::Increment;
            rule = Rule::AutoInc;
        } else if (rs.columnClass(i) == ResultSet::ColumnClass::Blob) {
            col.kind = Kind::Graphic;
            rule = Rule::Image;
        } else if (isFloatingOr64(rs, i)) {
            col.kind = Kind::Number;
            rule = Rule::CalcNumber;
        }
        if (rightToLeft)
            col.alignment = int(Qt::AlignRight | Qt::AlignVCenter);
        bool has = false;
        const QString caption = captionSource(listFieldsNames, i, rs, &has);
        if (has)
            col.caption = GridCaption(caption, false);
        // The first column named exactly "id" (compared case-sensitively) supplies the hidden key;
        // without such a column the key cells stay empty.
        if (name == QLatin1String("id") && idColumn < 0)
            idColumn = i;
        model.addColumn(col);
        rules.push_back(rule);
    }
    GridModel::Column key = keyColumn();
    key.FieldName.clear(); // free SQL columns carry no metadata
    const int keyCol = model.addColumn(key);

    model.beginFill();
    for (; !rs.eof(); rs.next()) {
        const int r = model.appendRow();
        for (int c = 0; c < n; ++c) {
            switch (rules[size_t(c)]) {
            case Rule::AutoInc: break;
            case Rule::Image: setPictureCell(model, rs, r, c, c); break;
            case Rule::CalcNumber:
                if (!rs.isNull(c))
                    setNumberCell(model, rs, r, c, c);
                break;
            default: setTextCell(model, rs, r, c, c); break;
            }
        }
        if (idColumn >= 0)
            setTextCell(model, rs, r, keyCol, idColumn);
    }
    model.endFill();
    // Removing from the last column backwards keeps the indexes still to be visited valid.
    for (int c = model.columnCountTotal() - 1; c >= 0; --c)
        if (model.column(c).caption.contains(QLatin1String("delete_col")))
            model.removeColumnAt(c);
}
