// Statement parameters for scripts (TParams, TParam) and the main form's SQLite connection
// (TSQLConnection), whose Execute runs a statement with them:
//
//   P := TParams.Create(nil);
//   P.CreateParam(ftString, 'name', ptInput).AsString := 'Ann';
//   frmMain.SQLConnection.Execute('INSERT INTO people (name) VALUES (:name)', P);
//
// Values are bound, never pasted into the statement text, so any text is safe to pass.
#include "script/host/ParamClasses.h"
#include "script/host/MemberTable.h"

#include "controls/TAForm.h"
#include "db/Connection.h"
#include "db/SqlLiterals.h"
#include "db/sqlite/SqliteConnection.h"

#include <QDateTime>
#include <QVariant>
#include <memory>
#include <unordered_set>
#include <vector>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

struct ParamList;

struct Param {
    ParamList *owner = nullptr;
    QString name;
    int dataType = 0;  // TFieldType
    int paramType = 1; // TParamType, ptInput
    QVariant value;    // invalid = NULL; QByteArray = blob
    uint32_t handle = 0;
};

struct ParamList {
    std::vector<std::unique_ptr<Param>> items;
};

// Handles reach any object a script passes, so a pointer is only taken for one of ours when
// it is known to be one.
std::unordered_set<const void *> &liveParams()
{
    static std::unordered_set<const void *> live;
    return live;
}

ParamList *listOf(HostCall &c)
{
    if (!c.instance || !liveParams().count(c.instance))
        throw ScriptError("A TParams object is required", "EInvalidCast");
    return static_cast<ParamList *>(c.instance);
}

Param *paramOf(HostCall &c)
{
    if (!c.instance || !liveParams().count(c.instance))
        throw ScriptError("A TParam object is required", "EInvalidCast");
    return static_cast<Param *>(c.instance);
}

void freeList(Engine &e, ParamList *list)
{
    for (auto &p : list->items) {
        liveParams().erase(p.get());
        if (p->handle)
            e.invalidate(p->handle);
    }
    liveParams().erase(list);
    delete list;
}

uint32_t paramHandle(Engine &e, Param *p)
{
    if (!p->handle || !e.isValid(p->handle))
        p->handle = e.registerObject(p, "TParam");
    return p->handle;
}

Param *addParam(Engine &e, ParamList *list, const QString &name, int dataType, int paramType)
{
    auto p = std::make_unique<Param>();
    p->owner = list;
    p->name = name;
    p->dataType = dataType;
    p->paramType = paramType;
    liveParams().insert(p.get());
    list->items.push_back(std::move(p));
    return list->items.back().get();
}

Param *find(ParamList *list, const QString &name)
{
    for (auto &p : list->items)
        if (p->name.compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

QString text(const Value &v) { return QString::fromStdU16String(v.toStr()); }

// The parameter's value as a script reads it.
Value scriptValue(const Param &p)
{
    const QVariant &v = p.value;
    if (!v.isValid() || v.isNull())
        return Value::null();
    switch (v.typeId()) {
    case QMetaType::Bool: return Value::boolean(v.toBool());
    case QMetaType::LongLong: return Value::integer(v.toLongLong());
    case QMetaType::Double: return Value::number(v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        std::u16string s;
        for (char ch : b)
            s.push_back(char16_t(uchar(ch)));
        return Value::string(s);
    }
    default: return Value::string(v.toString().toStdU16String());
    }
}

// The parameter's value as the database receives it: dates and times as the text the
// player stores them in.
QVariant boundValue(const Param &p)
{
    const QVariant &v = p.value;
    if (!v.isValid() || v.isNull())
        return QVariant();
    // ftDate 9, ftTime 10, ftDateTime 11, ftTimeStamp 36
    if (v.typeId() == QMetaType::Double
        && (p.dataType == 9 || p.dataType == 10 || p.dataType == 11 || p.dataType == 36)) {
        const QDateTime dt = FromTDateTime(v.toDouble());
        if (p.dataType == 9)
            return dt.date().toString(Qt::ISODate);
        if (p.dataType == 10)
            return dt.time().toString(QStringLiteral("HH:mm:ss"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return v;
}

// ---- TParam

void getName(HostCall &c) { c.result = Value::string(paramOf(c)->name.toStdU16String()); }
void setName(HostCall &c) { paramOf(c)->name = text(c.args[0]); }
void getDataType(HostCall &c) { c.result = Value::integer(paramOf(c)->dataType); }
void setDataType(HostCall &c) { paramOf(c)->dataType = int(c.args[0].toInt()); }
void getParamType(HostCall &c) { c.result = Value::integer(paramOf(c)->paramType); }
void setParamType(HostCall &c) { paramOf(c)->paramType = int(c.args[0].toInt()); }
void getIsNull(HostCall &c) { c.result = Value::boolean(paramOf(c)->value.isNull()); }
void getBound(HostCall &c) { c.result = Value::boolean(paramOf(c)->value.isValid()); }
void getValue(HostCall &c) { c.result = scriptValue(*paramOf(c)); }
void setValue(HostCall &c)
{
    Param *p = paramOf(c);
    const Value &v = c.args[0];
    if (v.isNull() || v.isUnassigned())
        p->value = QVariant();
    else if (v.isBool())
        p->value = v.rawBool();
    else if (v.isInt())
        p->value = qlonglong(v.rawInt());
    else if (v.isFloat())
        p->value = v.rawFloat();
    else
        p->value = text(v);
}
void clearParam(HostCall &c) { paramOf(c)->value = QVariant(); }
void loadFromStream(HostCall &c)
{
    Param *p = paramOf(c);
    auto bytes = c.engine.streamBytes(c.args.at(0));
    if (!bytes)
        throw ScriptError("A TStream object is required", "EInvalidCast");
    // The whole stream, as the blob field would hold it.
    p->value = QByteArray(bytes->data->data(), qsizetype(bytes->data->size()));
    p->dataType = int(c.args.at(1).toInt());
}

// The typed accessors read the value in their type (NULL as the type's empty value); each but
// Text sets the matching field type when written.
void getAsString(HostCall &c)
{
    const Value v = scriptValue(*paramOf(c));
    c.result = v.isNull() ? Value::string(u"") : Value::string(v.toStr());
}
void getAsInteger(HostCall &c)
{
    const Value v = scriptValue(*paramOf(c));
    c.result = v.isNull() ? Value::integer(0) : Value::integer(v.toInt());
}
void getAsBoolean(HostCall &c)
{
    const Value v = scriptValue(*paramOf(c));
    c.result = Value::boolean(!v.isNull() && v.toBool());
}
void getAsFloat(HostCall &c)
{
    const Value v = scriptValue(*paramOf(c));
    c.result = v.isNull() ? Value::number(0) : Value::number(v.toFloat());
}
QVariant asText(const Value &v) { return QVariant(text(v)); }
QVariant asInteger(const Value &v) { return QVariant(qlonglong(v.toInt())); }
QVariant asBoolean(const Value &v) { return QVariant(v.toBool()); }
QVariant asFloat(const Value &v) { return QVariant(v.toFloat()); }
// `dataType` -1 keeps the field type.
template<int dataType, QVariant (*convert)(const Value &)> void setTyped(HostCall &c)
{
    Param *p = paramOf(c);
    p->value = convert(c.args[0]);
    if (dataType >= 0)
        p->dataType = dataType;
}

const ScriptMember kParamMembers[] = {
    ScriptMember::property("Name", "String", getName, setName),
    ScriptMember::property("DataType", "TFieldType", getDataType, setDataType),
    ScriptMember::property("ParamType", "TParamType", getParamType, setParamType),
    ScriptMember::property("IsNull", "Boolean", getIsNull),
    ScriptMember::property("Bound", "Boolean", getBound),
    ScriptMember::property("Value", "Variant", getValue, setValue),
    ScriptMember::method("procedure Clear", clearParam),
    ScriptMember::method("procedure LoadFromStream(Stream: TStream; BlobType: integer)", loadFromStream),
    ScriptMember::property("AsString", "String", getAsString, setTyped<1, asText>),
    ScriptMember::property("AsInteger", "Integer", getAsInteger, setTyped<3, asInteger>),
    ScriptMember::property("AsBoolean", "Boolean", getAsBoolean, setTyped<5, asBoolean>),
    ScriptMember::property("AsFloat", "Double", getAsFloat, setTyped<6, asFloat>),
    ScriptMember::property("AsCurrency", "Currency", getAsFloat, setTyped<7, asFloat>),
    ScriptMember::property("AsDate", "TDateTime", getAsFloat, setTyped<9, asFloat>),
    ScriptMember::property("AsTime", "TDateTime", getAsFloat, setTyped<10, asFloat>),
    ScriptMember::property("AsDateTime", "TDateTime", getAsFloat, setTyped<11, asFloat>),
    ScriptMember::property("Text", "String", getAsString, setTyped<-1, asText>),
};

// ---- TParams

void createParams(HostCall &c)
{
    auto *list = new ParamList;
    liveParams().insert(list);
    Engine *engine = &c.engine;
    c.result = Value::object(c.engine.registerObject(
        list, "TParams", [engine](void *p) { freeList(*engine, static_cast<ParamList *>(p)); }));
}
void createParam(HostCall &c)
{
    Param *p = addParam(c.engine, listOf(c), text(c.args.at(1)), int(c.args.at(0).toInt()), int(c.args.at(2).toInt()));
    c.result = Value::object(paramHandle(c.engine, p));
}
void paramByName(HostCall &c)
{
    Param *p = find(listOf(c), text(c.args.at(0)));
    if (!p)
        throw ScriptError(("Parameter '" + text(c.args.at(0)) + "' not found").toStdString(), "EDatabaseError");
    c.result = Value::object(paramHandle(c.engine, p));
}
void findParam(HostCall &c)
{
    Param *p = find(listOf(c), text(c.args.at(0)));
    c.result = Value::object(p ? paramHandle(c.engine, p) : 0);
}
void clearParams(HostCall &c)
{
    ParamList *list = listOf(c);
    for (auto &p : list->items) {
        liveParams().erase(p.get());
        if (p->handle)
            c.engine.invalidate(p->handle);
    }
    list->items.clear();
}
void getCount(HostCall &c) { c.result = Value::integer(qint64(listOf(c)->items.size())); }
void getItem(HostCall &c)
{
    ParamList *list = listOf(c);
    const int64_t i = c.args.at(0).toInt();
    if (i < 0 || i >= int64_t(list->items.size()))
        throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EListError");
    c.result = Value::object(paramHandle(c.engine, list->items[size_t(i)].get()));
}

const ScriptMember kParamsMembers[] = {
    ScriptMember::constructor("constructor Create(Owner: TPersistent)", createParams),
    ScriptMember::method("function CreateParam(FldType: TFieldType; const ParamName: string; ParamType: TParamType): "
                         "TParam",
                         createParam),
    ScriptMember::method("function ParamByName(const Value: string): TParam", paramByName),
    ScriptMember::method("function FindParam(const Value: string): TParam", findParam),
    ScriptMember::method("procedure Clear", clearParams),
    ScriptMember::property("Count", "Integer", getCount),
    ScriptMember::indexed("Items", "Integer", "TParam", getItem, true),
};

void registerConnection(Engine &e, HostObjects &objects)
{
    objects.bindClass(&SqlConnectionObject::staticMetaObject, "TSQLConnection", "TComponent");
    e.addClass("TSQLConnection", "")
        .method("function Execute(const SQL: string; Params: TParams): Integer", [](HostCall &c) {
            if (!SQLConnection().isOpen())
                throw ScriptError("The SQLite database is not open", "EDatabaseError");
            SqlParams params;
            const Value &pv = c.args.at(1);
            if (pv.isObject() && pv.toHandle()) {
                void *p = c.engine.resolve(pv.toHandle());
                if (!p || !liveParams().count(p))
                    throw ScriptError("A TParams object is required", "EInvalidCast");
                for (const auto &param : static_cast<ParamList *>(p)->items)
                    params.append({param->name, boundValue(*param)});
            }
            try {
                SQLConnection().exec(text(c.args.at(0)), params);
            } catch (const SqlError &err) {
                throw ScriptError(err.what(), "EDatabaseError");
            }
            c.result = Value::integer(SQLConnection().changes());
        });
    e.addClass("TfrmMainVorn", "").property("SQLConnection", "TSQLConnection", [&objects](HostCall &c) {
        auto *main = qobject_cast<TAForm *>(objects.objectOf(c.self));
        if (!main || main != TAForm::mainForm())
            throw ScriptError("The object no longer exists", "EAccessViolation");
        auto *conn =
            main->findChild<SqlConnectionObject *>(QStringLiteral("SQLConnection"), Qt::FindDirectChildrenOnly);
        if (!conn)
            conn = new SqlConnectionObject(main);
        c.result = Value::object(objects.handleOf(conn));
    });
}

} // namespace

void RegisterParamClasses(Engine &e, HostObjects &objects)
{
    AddMembers(e.addClass("TParam", "TPersistent"), kParamMembers);
    AddMembers(e.addClass("TParams", "TPersistent"), kParamsMembers);
    // The parameter list of the MySQL components is the same list under its own name.
    e.addClass("TDAParams", "TParams");
    registerConnection(e, objects);
}
