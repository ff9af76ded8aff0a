// A script's own MySQL connection and queries on the private MariaDB, apart from the
// player's connection: connect, change, read back; a wrong password, a CA for a server
// without TLS, and the password asked for when LoginPromt is on.
#include "controls/TAForm.h"
#include "script/host/MyConnectionClasses.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"
#include "script/lib/DataSetClasses.h"
#include "support/MariaDb.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

class MyConnectionScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MARIADB();
        dialogs = ScriptedDialogs::install();
        testdb::connectFresh(db, &dbName);
        db.exec(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY AUTO_INCREMENT, name VARCHAR(40))"));
        db.exec(QStringLiteral("INSERT INTO people (name) VALUES ('Anna'), ('Борис')"));
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterDataSetClasses(engine);
        RegisterStandardClasses(engine, objects);
        RegisterMyConnectionClasses(engine, objects);
        const MysqlLogin l = testdb::serverLogin(nullptr);
        auto str = [&](const char *name, const QString &v) {
            engine.addVariable(name, "string", Value::string(v.toStdU16String()));
        };
        str("Host", l.host);
        str("User", l.user);
        str("Pass", l.password);
        str("Db", dbName);
        engine.addVariable("PortNo", "Integer", Value::integer(l.port));
    }
    void TearDown() override
    {
        if (!dbName.isEmpty())
            testdb::dropDatabase(dbName);
    }
    std::string run(const std::string &source)
    {
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    QString text(const char *v) { return QString::fromStdU16String(engine.variable(v).toStr()); }

    MysqlConnection db;
    QString dbName;
    ScriptedDialogs *dialogs = nullptr;
    Engine engine;
    HostObjects objects{engine};
};

TEST_F(MyConnectionScript, QueryReadsAndExecSqlChanges)
{
    ASSERT_EQ(run(R"(var C: TMyConnection; Q: TMyQuery; S: string; N: Integer;
begin
  C := TMyConnection.Create(nil);
  C.Server := Host; C.Port := PortNo; C.Username := User; C.Password := Pass; C.Database := Db;
  C.Connect;
  C.ExecSQL('INSERT INTO people (name) VALUES (''Chen'')');
  Q := TMyQuery.Create(nil);
  Q.Connection := C;
  Q.SQL.Text := 'SELECT id, name FROM people ORDER BY id';
  Q.Execute;
  N := Q.RecordCount;
  while not Q.Eof do begin S := S + Q.FieldByName('name').AsString + ';'; Q.Next; end;
  Q.First;
  S := S + IntToStr(Q.FieldByName('id').AsInteger);
  try Q.FieldByName('nope'); except S := S + '|' + ExceptionMessage; end;
  Q.SQL.Text := 'SELECT * FROM missing_table';
  try Q.Execute; except S := S + '|' + ExceptionClassName; end;
  S := S + '|' + BoolToStr(C.Connected, True);
  C.Connected := False;
  S := S + BoolToStr(C.Connected, True);
  Q.Free; C.Free;
end.)"),
              "");
    EXPECT_EQ(engine.variable("N").toInt(), 3);
    EXPECT_EQ(text("S"), QStringLiteral("Anna;Борис;Chen;1|Field 'nope' not found|EMySqlException|TrueFalse"));
    // The row the script added is on the server, seen through the test's own connection.
    auto rs = db.query(QStringLiteral("SELECT COUNT(*) FROM people WHERE name = 'Chen'"));
    EXPECT_EQ(rs->value(0).toInt(), 1);
}

TEST_F(MyConnectionScript, RefusalsAndThePasswordPrompt)
{
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QFile f(ca);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN CERTIFICATE-----\nnot really\n-----END CERTIFICATE-----\n");
    f.close();
    engine.addVariable("CaFile", "string", Value::string(ca.toStdU16String()));
    dialogs->inputs = {QString::fromStdU16String(engine.variable("Pass").toStr())};
    ASSERT_EQ(run(R"(var C: TMyConnection; S: string;
begin
  C := TMyConnection.Create(nil);
  C.Server := Host; C.Port := PortNo; C.Username := User; C.Database := Db;
  C.Password := Pass + 'wrong';
  try C.Connect; except S := ExceptionClassName + ';'; end;
  C.Password := Pass;
  C.SSLOptions.CACert := CaFile;
  try C.Connect; except S := S + 'tls refused;'; end;
  C.SSLOptions.CACert := '';
  C.Password := '';
  C.LoginPromt := True;
  C.Connect;
  S := S + BoolToStr(C.Connected, True);
  C.Free;
end.)"),
              "");
    EXPECT_EQ(text("S"), QStringLiteral("EMySqlException;tls refused;True"));
}

} // namespace
