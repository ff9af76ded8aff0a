#include "script/host/MyConnectionClasses.h"

#include "core/Dialogs.h"
#include "db/mysql/MysqlConnection.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptObjects.h"
#include "script/lib/DataSetClasses.h"
#include "script/lib/FunctionLibrary.h"

#include <QPointer>

#include <memory>

using namespace scriptobj;
using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

class ScriptMyOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Charset MEMBER charset)
    Q_PROPERTY(int ConnectionTimeout MEMBER connectionTimeout)
    Q_PROPERTY(bool UseUnicode MEMBER useUnicode)

public:
    using QObject::QObject;
    QString charset = QStringLiteral("utf8mb4");
    int connectionTimeout = 15;
    bool useUnicode = true;
};

class ScriptMySslOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString CACert MEMBER caCert)
    Q_PROPERTY(QString Cert MEMBER cert)
    Q_PROPERTY(QString Key MEMBER key)
    Q_PROPERTY(QString ChipherList MEMBER cipherList)

public:
    using QObject::QObject;
    QString caCert, cert, key, cipherList;
};

class ScriptMyConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Server MEMBER server)
    Q_PROPERTY(int Port MEMBER port)
    Q_PROPERTY(QString Username MEMBER username)
    Q_PROPERTY(QString Password MEMBER password)
    Q_PROPERTY(QString Database MEMBER database)
    Q_PROPERTY(QObject *Options READ options)
    Q_PROPERTY(QObject *SSLOptions READ sslOptions)

public:
    explicit ScriptMyConnection(QObject *parent = nullptr)
        : QObject(parent), m_options(new ScriptMyOptions(this)), m_ssl(new ScriptMySslOptions(this))
    { }
    QObject *options() const { return m_options; }
    QObject *sslOptions() const { return m_ssl; }

    void connectNow()
    {
        if (db.isOpen())
            return;
        if (loginPrompt && password.isEmpty()) {
            QString typed;
            if (!Dialogs::instance().inputQuery(nullptr, QStringLiteral("Connect to %1").arg(server),
                                                QStringLiteral("Password for %1:").arg(username), typed))
                throw ScriptError("Connecting was cancelled", "EDatabaseError");
            password = typed;
        }
        MysqlLogin login;
        login.host = server;
        login.port = port;
        login.user = username;
        login.password = password;
        login.database = database;
        login.sslCa = m_ssl->caCert;
        login.sslCert = m_ssl->cert;
        login.sslKey = m_ssl->key;
        login.sslCipher = m_ssl->cipherList;
        try {
            db.connect(login);
        } catch (const SqlError &e) {
            // The server's own words; the password is never part of them.
            throw ScriptError(e.message().toStdString(), "EMySqlException");
        }
    }

    QString server = QStringLiteral("localhost"), username, password, database;
    int port = 3306;
    bool loginPrompt = false;
    MysqlConnection db;

private:
    ScriptMyOptions *m_options;
    ScriptMySslOptions *m_ssl;
};

class ScriptMyQuery : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *Connection READ connection WRITE setConnection)

public:
    using QObject::QObject;
    QObject *connection() const { return m_connection.data(); }
    void setConnection(QObject *c) { m_connection = qobject_cast<ScriptMyConnection *>(c); }
    ScriptMyConnection *conn() const { return m_connection.data(); }

    uint32_t sqlList = 0; // the TStringList that SQL shows
    std::unique_ptr<ScriptDataSet> data;

private:
    QPointer<ScriptMyConnection> m_connection;
};

namespace {

QString qstr(const Value &v) { return QString::fromStdU16String(v.toStr()); }

ScriptMyConnection *myConn(HostCall &c) { return objectAs<ScriptMyConnection>(c); }
ScriptMyQuery *myQuery(HostCall &c) { return objectAs<ScriptMyQuery>(c); }

ScriptMyConnection *openConnection(ScriptMyQuery *q)
{
    ScriptMyConnection *conn = q->conn();
    if (!conn)
        throw ScriptError("The query has no connection", "EDatabaseError");
    conn->connectNow();
    return conn;
}

QString queryText(HostCall &c, ScriptMyQuery *q)
{
    std::vector<std::u16string> lines;
    if (!q->sqlList || !c.engine.readStrings(Value::object(q->sqlList), lines))
        return {};
    QStringList parts;
    for (const auto &l : lines)
        parts << QString::fromStdU16String(l);
    return parts.join(QLatin1Char('\n')).trimmed();
}

void execute(HostCall &c)
{
    ScriptMyQuery *q = myQuery(c);
    ScriptMyConnection *conn = openConnection(q);
    const QString sql = queryText(c, q);
    if (sql.isEmpty())
        throw ScriptError("The query's SQL is empty", "EDatabaseError");
    try {
        std::unique_ptr<ResultSet> rs = conn->db.query(sql);
        auto set = std::make_unique<ScriptDataSet>(c.engine);
        if (rs && rs->columnCount() > 0)
            set->load(*rs);
        q->data = std::move(set);
    } catch (const SqlError &e) {
        throw ScriptError(e.message().toStdString(), "EMySqlException");
    }
}

ScriptDataSet &openData(HostCall &c)
{
    ScriptMyQuery *q = myQuery(c);
    if (!q->data)
        throw ScriptError("The query is not open", "EDatabaseError");
    return *q->data;
}

uint32_t newSqlList(HostCall &c)
{
    const Value list = c.engine.evaluate("TStringList.Create");
    return list.isObject() ? list.rawHandle() : 0;
}

const ScriptMember kConnectionMembers[] = {
    ScriptMember::constructor(
        "constructor Create(AOwner: TComponent)",
        [](HostCall &c) { c.result = Value::object(adopt(c, new ScriptMyConnection(ownerArg(c)), "TMyConnection")); }),
    ScriptMember::method("procedure Connect", [](HostCall &c) { myConn(c)->connectNow(); }),
    ScriptMember::method("procedure Disconnect", [](HostCall &c) { myConn(c)->db.close(); }),
    ScriptMember::method("procedure ExecSQL(const SQL: string)",
                         [](HostCall &c) {
                             ScriptMyConnection *conn = myConn(c);
                             conn->connectNow();
                             try {
                                 conn->db.exec(qstr(c.args.at(0)));
                             } catch (const SqlError &e) {
                                 throw ScriptError(e.message().toStdString(), "EMySqlException");
                             }
                         }),
    ScriptMember::property(
        "Connected", "Boolean", [](HostCall &c) { c.result = Value::boolean(myConn(c)->db.isOpen()); },
        [](HostCall &c) {
            if (c.args.back().toBool())
                myConn(c)->connectNow();
            else
                myConn(c)->db.close();
        }),
    ScriptMember::property(
        "LoginPromt", "Boolean", [](HostCall &c) { c.result = Value::boolean(myConn(c)->loginPrompt); },
        [](HostCall &c) { myConn(c)->loginPrompt = c.args.back().toBool(); }),
};

const ScriptMember kQueryMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)",
                              [](HostCall &c) {
                                  auto *q = new ScriptMyQuery(ownerArg(c));
                                  q->sqlList = newSqlList(c);
                                  const uint32_t list = q->sqlList;
                                  Engine *engine = &c.engine;
                                  // The SQL list is the query's own and goes with it.
                                  QObject::connect(q, &QObject::destroyed, [engine, list] {
                                      if (list && engine->isValid(list))
                                          engine->freeObject(list);
                                  });
                                  c.result = Value::object(adopt(c, q, "TMyQuery"));
                              }),
    ScriptMember::method("procedure Execute", execute),
    ScriptMember::method("procedure Open", execute),
    ScriptMember::method("procedure Close", [](HostCall &c) { myQuery(c)->data.reset(); }),
    ScriptMember::method("procedure Next", [](HostCall &c) { openData(c).next(); }),
    ScriptMember::method("procedure First", [](HostCall &c) { openData(c).first(); }),
    ScriptMember::method("procedure Last", [](HostCall &c) { openData(c).last(); }),
    ScriptMember::method("function FieldByName(const FielName: string): TField",
                         [](HostCall &c) {
                             ScriptDataSet &d = openData(c);
                             const QString name = qstr(c.args.at(0));
                             const int i = d.fieldIndex(name);
                             if (i < 0)
                                 throw ScriptError(QStringLiteral("Field '%1' not found").arg(name).toStdString(),
                                                   "EDatabaseError");
                             c.result = Value::object(d.fieldHandle(i));
                         }),
    ScriptMember::property("Fields", "TFields",
                           [](HostCall &c) { c.result = Value::object(openData(c).fieldsHandle()); }),
    ScriptMember::property("Eof", "Boolean",
                           [](HostCall &c) {
                               ScriptMyQuery *q = myQuery(c);
                               c.result = Value::boolean(!q->data || q->data->eof());
                           }),
    ScriptMember::property("RecordCount", "Integer",
                           [](HostCall &c) {
                               ScriptMyQuery *q = myQuery(c);
                               c.result = Value::integer(q->data ? qint64(q->data->rows.size()) : 0);
                           }),
    ScriptMember::property("SQL", "TStrings", [](HostCall &c) { c.result = Value::object(myQuery(c)->sqlList); }),
};

} // namespace

void RegisterMyConnectionClasses(Engine &e, HostObjects &objects)
{
    objects.bindClass(&ScriptMyOptions::staticMetaObject, "TMyConnectionOptions", "TPersistent");
    e.addClass("TMyConnectionOptions", "TPersistent");
    objects.bindClass(&ScriptMySslOptions::staticMetaObject, "TMyConnectionSSLOptions", "TPersistent");
    e.addClass("TMyConnectionSSLOptions", "TPersistent");
    e.addClass("TCustomDAConnection", "TComponent");
    e.addClass("TCustomMyConnection", "TCustomDAConnection");
    objects.bindClass(&ScriptMyConnection::staticMetaObject, "TMyConnection", "TCustomMyConnection");
    AddMembers(e.addClass("TMyConnection", "TCustomMyConnection"), kConnectionMembers);
    e.addClass("TCustomMyDataSet", "TComponent");
    objects.bindClass(&ScriptMyQuery::staticMetaObject, "TMyQuery", "TCustomMyDataSet");
    AddMembers(e.addClass("TMyQuery", "TCustomMyDataSet"), kQueryMembers);
    if (!e.hasClass("TClientDataSet"))
        e.addClass("TClientDataSet", e.hasClass("TDataSet") ? "TDataSet" : "TObject");

    SetScriptConnectionResolver([](Engine &engine, const Value &v) -> Connection * {
        if (!v.isObject())
            return nullptr;
        auto *conn = qobject_cast<ScriptMyConnection *>(HostObjects::of(engine).objectOf(v.rawHandle()));
        return conn ? &conn->db : nullptr;
    });
}

#include "MyConnectionClasses.moc"
