#include "script/lib/DataSetClasses.h"

#include "db/Connection.h"
#include "db/SqlLiterals.h"
#include "script/lib/LibCommon.h"

#include <QDateTime>
#include <QXmlStreamWriter>
#include <cmath>

using orvanta::lib::qstr;
using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

[[noreturn]] void fail(const QString &message, const char *cls = "EDatabaseError")
{
    throw ScriptError(message.toStdString(), cls);
}

} // namespace

struct DataSetAccess {
    using Field = ScriptDataSet::Field;
};

ScriptDataSet::~ScriptDataSet()
{
    // The fields die with the data set; a script that kept one gets an error, not a crash.
    for (uint32_t h : m_fieldHandles)
        if (h)
            m_engine.invalidate(h);
    if (m_fieldsHandle)
        m_engine.invalidate(m_fieldsHandle);
}

void ScriptDataSet::load(ResultSet &rs)
{
    const int n = rs.columnCount();
    names.clear();
    for (int c = 0; c < n; ++c)
        names << rs.columnName(c);
    rows.clear();
    for (; !rs.eof(); rs.next()) {
        std::vector<QVariant> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c)
            row[size_t(c)] = rs.isNull(c) ? QVariant() : rs.value(c);
        rows.push_back(std::move(row));
    }
    active = true;
    first();
}

void ScriptDataSet::first()
{
    m_pos = 0;
    m_bof = true;
    m_eof = rows.empty();
}

void ScriptDataSet::next()
{
    if (m_pos + 1 < int(rows.size())) {
        ++m_pos;
        m_eof = false;
    } else {
        m_eof = true;
    }
    m_bof = false;
}

void ScriptDataSet::prior()
{
    if (m_pos > 0) {
        --m_pos;
        m_bof = false;
    } else {
        m_bof = true;
    }
    m_eof = rows.empty();
}

void ScriptDataSet::last()
{
    m_pos = rows.empty() ? 0 : int(rows.size()) - 1;
    m_eof = true;
    m_bof = rows.empty();
}

QVariant ScriptDataSet::value(int column) const
{
    if (rows.empty() || column < 0 || column >= names.size())
        return QVariant();
    return rows[size_t(m_pos)][size_t(column)];
}

int ScriptDataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

uint32_t ScriptDataSet::fieldHandle(int column)
{
    if (m_fields.size() < size_t(names.size())) {
        m_fields.resize(size_t(names.size()));
        m_fieldHandles.resize(size_t(names.size()), 0);
    }
    uint32_t &h = m_fieldHandles[size_t(column)];
    if (!h || !m_engine.isValid(h)) {
        auto &f = m_fields[size_t(column)];
        if (!f)
            f = std::make_unique<Field>(Field{this, column});
        h = m_engine.registerObject(f.get(), "TField");
    }
    return h;
}

uint32_t ScriptDataSet::fieldsHandle()
{
    if (!m_fieldsHandle || !m_engine.isValid(m_fieldsHandle))
        m_fieldsHandle = m_engine.registerObject(reinterpret_cast<char *>(this) + 1, "TFields");
    return m_fieldsHandle;
}

uint32_t NewScriptDataSet(Engine &e, std::unique_ptr<ScriptDataSet> set)
{
    ScriptDataSet *p = set.release();
    return e.registerObject(p, "TDataSet", [](void *o) { delete static_cast<ScriptDataSet *>(o); });
}

ScriptDataSet *ScriptDataSetOf(Engine &e, const Value &v)
{
    if (!v.isObject() || !e.isValid(v.rawHandle()) || !e.inherits(e.classOf(v.rawHandle()), "TDataSet"))
        return nullptr;
    return static_cast<ScriptDataSet *>(e.resolve(v.rawHandle()));
}

namespace {

ScriptDataSet *setOf(HostCall &c)
{
    auto *s = static_cast<ScriptDataSet *>(c.instance);
    if (!s)
        fail(QStringLiteral("The data set no longer exists"), "EAccessViolation");
    return s;
}

ScriptDataSet *openSetOf(HostCall &c)
{
    ScriptDataSet *s = setOf(c);
    if (!s->active)
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return s;
}

// TFields is registered at the data set's address plus one, so the two handles differ.
ScriptDataSet *fieldsSetOf(HostCall &c)
{
    if (!c.instance)
        fail(QStringLiteral("The data set no longer exists"), "EAccessViolation");
    return reinterpret_cast<ScriptDataSet *>(static_cast<char *>(c.instance) - 1);
}

struct FieldRef {
    ScriptDataSet *set;
    int column;
};

FieldRef fieldOf(HostCall &c)
{
    auto *f = static_cast<DataSetAccess::Field *>(c.instance);
    if (!f)
        fail(QStringLiteral("The field no longer exists"), "EAccessViolation");
    if (!f->set->active)
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return {f->set, f->column};
}

QString textOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray());
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

double floatOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0.0;
    switch (v.metaType().id()) {
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime: return orvanta::lib::fromVariant(v).toFloat();
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()), "EConvertError");
        return d;
    }
    default: return v.toDouble();
    }
}

double dateOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid())
            return ToTDateTime(dt);
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return ToTDateTime(d, QTime(0, 0));
        const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
        if (t.isValid())
            return ToTDateTime(ZeroDateTime().date(), t);
        if (!s.isEmpty()) {
            bool ok = false;
            const double n = s.toDouble(&ok);
            if (ok)
                return n;
            fail(QStringLiteral("'%1' is not a valid date and time").arg(s), "EConvertError");
        }
        return 0.0;
    }
    return floatOf(v);
}

void registerField(Engine &e)
{
    auto b = e.addClass("TField", "TComponent");
    b.property("FieldName", "string", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        c.result = orvanta::lib::sval(f.set->names.value(f.column));
    });
    b.property("IsNull", "Boolean", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        c.result = Value::boolean(f.set->value(f.column).isNull());
    });
    b.property("AsString", "string", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        c.result = orvanta::lib::sval(textOf(f.set->value(f.column)));
    });
    b.property("AsFloat", "Double", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        c.result = Value::number(floatOf(f.set->value(f.column)));
    });
    b.property("AsInteger", "Integer", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        const QVariant v = f.set->value(f.column);
        if (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Int) {
            c.result = Value::integer(v.toLongLong());
            return;
        }
        const double d = floatOf(v);
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            fail(QStringLiteral("'%1' is not a valid integer value").arg(textOf(v)), "EConvertError");
        c.result = Value::integer(int64_t(std::llround(d)));
    });
    b.property("AsBoolean", "Boolean", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        const QVariant v = f.set->value(f.column);
        if (v.metaType().id() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toUpper();
            c.result = Value::boolean(s == QLatin1String("TRUE") || s == QLatin1String("T") || s == QLatin1String("Y")
                                      || s == QLatin1String("YES") || (s.toDouble() != 0.0));
        } else {
            c.result = Value::boolean(floatOf(v) != 0.0);
        }
    });
    b.property("AsDateTime", "TDateTime", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        c.result = Value::number(dateOf(f.set->value(f.column)));
    });
    auto variant = [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        c.result = orvanta::lib::fromVariant(f.set->value(f.column));
    };
    b.property("AsVariant", "Variant", variant);
    b.property("Value", "Variant", variant);
    b.property("Index", "Integer", [](HostCall &c) { c.result = Value::integer(fieldOf(c).column); });
    b.method("function IsBlob: Boolean", [](HostCall &c) {
        const FieldRef f = fieldOf(c);
        bool blob = false;
        for (const auto &row : f.set->rows)
            if (row[size_t(f.column)].metaType().id() == QMetaType::QByteArray) {
                blob = true;
                break;
            }
        c.result = Value::boolean(blob);
    });
}

uint32_t fieldByName(HostCall &c, ScriptDataSet *s, bool must)
{
    const QString name = qstr(c.args.at(0));
    const int i = s->fieldIndex(name);
    if (i < 0) {
        if (must)
            fail(QStringLiteral("Field '%1' not found").arg(name));
        return 0;
    }
    return s->fieldHandle(i);
}

uint32_t fieldByNumber(ScriptDataSet *s, int64_t i)
{
    if (i < 0 || i >= s->names.size())
        fail(QStringLiteral("List index out of bounds (%1)").arg(i), "EListError");
    return s->fieldHandle(int(i));
}

void registerFields(Engine &e)
{
    auto b = e.addClass("TFields", "TObject");
    b.property("Count", "Integer", [](HostCall &c) { c.result = Value::integer(fieldsSetOf(c)->names.size()); });
    b.indexedProperty(
        "Fields", "Integer", "TField",
        [](HostCall &c) { c.result = Value::object(fieldByNumber(fieldsSetOf(c), c.args.at(0).toInt())); }, true, true);
    b.method("function FieldByNumber(FieldNo: Integer): TField", [](HostCall &c) {
        // Field numbers count from 1.
        c.result = Value::object(fieldByNumber(fieldsSetOf(c), c.args.at(0).toInt() - 1));
    });
    b.method("function FieldByName(const FieldName: string): TField",
             [](HostCall &c) { c.result = Value::object(fieldByName(c, fieldsSetOf(c), true)); });
    b.method("function FindField(const FieldName: string): TField",
             [](HostCall &c) { c.result = Value::object(fieldByName(c, fieldsSetOf(c), false)); });
}

void registerDataSet(Engine &e)
{
    auto b = e.addClass("TDataSet", "TComponent");
    b.method("procedure Open", [](HostCall &c) {
        ScriptDataSet *s = setOf(c);
        s->active = true;
        s->first();
    });
    b.method("procedure Close", [](HostCall &c) { setOf(c)->active = false; });
    b.property(
        "Active", "Boolean", [](HostCall &c) { c.result = Value::boolean(setOf(c)->active); },
        [](HostCall &c) {
            ScriptDataSet *s = setOf(c);
            const bool on = c.args.at(0).toBool();
            if (on && !s->active)
                s->first();
            s->active = on;
        });
    b.method("procedure First", [](HostCall &c) { openSetOf(c)->first(); });
    b.method("procedure Next", [](HostCall &c) { openSetOf(c)->next(); });
    b.method("procedure Prior", [](HostCall &c) { openSetOf(c)->prior(); });
    b.method("procedure Last", [](HostCall &c) { openSetOf(c)->last(); });
    b.property("Eof", "Boolean", [](HostCall &c) { c.result = Value::boolean(openSetOf(c)->eof()); });
    b.property("Bof", "Boolean", [](HostCall &c) { c.result = Value::boolean(openSetOf(c)->bof()); });
    b.property("RecordCount", "Integer",
               [](HostCall &c) { c.result = Value::integer(int64_t(openSetOf(c)->rows.size())); });
    b.property("RecNo", "Integer", [](HostCall &c) {
        ScriptDataSet *s = openSetOf(c);
        c.result = Value::integer(s->rows.empty() ? 0 : s->recordNo() + 1);
    });
    b.property("IsEmpty", "Boolean", [](HostCall &c) { c.result = Value::boolean(openSetOf(c)->rows.empty()); });
    b.property("FieldCount", "Integer", [](HostCall &c) { c.result = Value::integer(setOf(c)->names.size()); });
    b.property("Fields", "TFields", [](HostCall &c) { c.result = Value::object(setOf(c)->fieldsHandle()); });
    b.method("function FieldByName(const FieldName: string): TField",
             [](HostCall &c) { c.result = Value::object(fieldByName(c, setOf(c), true)); });
    b.method("function FindField(const FieldName: string): TField",
             [](HostCall &c) { c.result = Value::object(fieldByName(c, setOf(c), false)); });
}

// Field types of the data packet, chosen from the values a column holds.
struct PacketField {
    const char *type = "string";
    int width = 1;
    bool binary = false;
};

PacketField packetField(const ScriptDataSet &set, int c)
{
    PacketField f;
    bool any = false, allInt = true, allNumber = true, allDate = true, allDateTime = true, allTime = true;
    for (const auto &row : set.rows) {
        const QVariant &v = row[size_t(c)];
        if (!v.isValid() || v.isNull())
            continue;
        any = true;
        const int t = v.metaType().id();
        const bool isInt = t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong
            || t == QMetaType::UInt || t == QMetaType::Bool;
        allInt = allInt && isInt;
        allNumber = allNumber && (isInt || t == QMetaType::Double || t == QMetaType::Float);
        allDate = allDate && t == QMetaType::QDate;
        allDateTime = allDateTime && t == QMetaType::QDateTime;
        allTime = allTime && t == QMetaType::QTime;
        if (t == QMetaType::QByteArray)
            f.binary = true;
        f.width = qMax(f.width, int(textOf(v).toUtf8().size()));
    }
    if (f.binary)
        f.type = "bin.hex";
    else if (!any)
        f.type = "string";
    else if (allInt)
        f.type = "i8";
    else if (allNumber)
        f.type = "r8";
    else if (allDate)
        f.type = "date";
    else if (allDateTime)
        f.type = "dateTime";
    else if (allTime)
        f.type = "time";
    return f;
}

QString packetValue(const QVariant &v, const PacketField &f)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:sszzz"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyyMMddTHH:mm:sszzz"));
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toBase64());
    default: break;
    }
    if (f.binary)
        return QString::fromLatin1(textOf(v).toUtf8().toBase64());
    return textOf(v);
}

// Column names become attribute names of ROW, so anything XML does not allow in a name
// (an expression such as count(*)) is replaced.
QString xmlName(const QString &name)
{
    QString out;
    for (QChar ch : name)
        out += (ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('-') || ch == QLatin1Char('.'))
            ? ch
            : QLatin1Char('_');
    if (out.isEmpty() || !(out[0].isLetter() || out[0] == QLatin1Char('_')))
        out.prepend(QLatin1Char('_'));
    return out;
}

} // namespace

QByteArray DataSetXml(const ScriptDataSet &set)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    std::vector<PacketField> fields;
    for (int c = 0; c < set.names.size(); ++c) {
        fields.push_back(packetField(set, c));
        const PacketField &f = fields.back();
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), xmlName(set.names[c]));
        w.writeAttribute(QStringLiteral("fieldtype"), QString::fromLatin1(f.type));
        if (f.binary)
            w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Binary"));
        else if (qstrcmp(f.type, "string") == 0)
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.width));
    }
    w.writeEndElement(); // FIELDS
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement(); // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const auto &row : set.rows) {
        w.writeEmptyElement(QStringLiteral("ROW"));
        for (int c = 0; c < set.names.size(); ++c) {
            const QVariant &v = row[size_t(c)];
            if (v.isValid() && !v.isNull())
                w.writeAttribute(xmlName(set.names[c]), packetValue(v, fields[size_t(c)]));
        }
    }
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    w.writeEndDocument();
    return out;
}

void RegisterDataSetClasses(Engine &e)
{
    registerDataSet(e);
    registerFields(e);
    registerField(e);
}
