// Query results in a project script: SQLQuery with its data set walked row by row, fields by
// name and number, SQL errors through OnSQLException, misuse as script errors, and the data
// packet written by DataSetToXML.
#include "app/TfrmMainVorn.h"
#include "core/ScriptSeam.h"
#include "db/Schema.h"
#include "script/host/TScript.h"
#include "support/ScriptProjectFixture.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

using orvanta::script::Value;

const QByteArray Tables = "[items]\n-name=TEXT\n_qty=INTEGER\n_price=REAL\n";

const char *Script = R"(
var Calls: string;
    Kept: TDataSet;
    KeptField: TField;

function OnSQLException(Sender: TObject; Msg, SQL: string): Boolean;
begin
  Calls := Calls + 'sqlerror;';
  Result := True;
end;

function ListItems: string;
var ds: TDataSet;
begin
  SQLQuery('SELECT name, qty, price FROM items ORDER BY name', ds);
  Result := IntToStr(ds.RecordCount) + ':' + IntToStr(ds.FieldCount) + ':' + IntToStr(ds.Fields.Count) + ':';
  if ds.Bof then Result := Result + 'bof;';
  while not ds.Eof do
  begin
    Result := Result + ds.FieldByName('name').AsString + '/' + IntToStr(ds.FieldByName('QTY').AsInteger) + '/'
      + FloatToStr(ds.Fields[2].AsFloat);
    if ds.FieldByName('price').IsNull then Result := Result + '/null';
    Result := Result + ';';
    ds.Next;
  end;
  ds.Last;
  ds.Prior;
  Result := Result + ds.Fields[0].FieldName + '=' + ds.Fields[0].Value;
  ds.Free;
end;

function FailingQuery: string;
var ds: TDataSet;
    n: Integer;
begin
  n := SQLQuery('SELECT nothing FROM nowhere', ds);
  Result := IntToStr(n) + ';';
  if ds = nil then Result := Result + 'nil;';
  Result := Result + Calls;
end;

function EmptyQuery: string;
var ds: TDataSet;
begin
  SQLQuery('SELECT name FROM items WHERE name = ''none''', ds);
  Result := IntToStr(ds.RecordCount);
  if ds.Eof and ds.Bof then Result := Result + ';eof and bof';
  ds.Free;
end;

procedure KeepOne;
begin
  SQLQuery('SELECT name FROM items', Kept);
  KeptField := Kept.FieldByName('name');
end;

function FreeKept: string;
begin
  Kept.Free;
  Result := KeptField.AsString;
end;

function MissingField: string;
begin
  Result := Kept.FieldByName('missing').AsString;
end;

function FieldOutOfRange: string;
begin
  Result := Kept.Fields[5].AsString;
end;

function ClosedSet: Boolean;
begin
  Kept.Close;
  Result := Kept.Eof;
end;

function Export(FileName: string): Boolean;
var ds: TDataSet;
begin
  SQLQuery('SELECT name, qty, price FROM items ORDER BY name', ds);
  Result := DataSetToXML(ds, FileName);
  ds.Free;
end;

function ParamsInsert(Name: string): string;
var P: TParams;
    n: Integer;
begin
  P := TParams.Create(nil);
  P.CreateParam(ftString, 'name', ptInput).AsString := Name;
  P.CreateParam(ftInteger, 'qty', ptInput).AsInteger := 7;
  P.CreateParam(ftFloat, 'price', ptInput);
  Result := IntToStr(P.Count) + ':' + P.ParamByName('QTY').AsString + ':' + BoolToStr(P.Items[2].IsNull, True) + ':';
  if P.FindParam('none') = nil then Result := Result + 'nil:';
  n := frmMain.SQLConnection.Execute('INSERT INTO items (name, qty, price) VALUES (:name, :qty, :price)', P);
  Result := Result + IntToStr(n);
  P.Free;
end;

function ParamAfterFree: string;
var P: TParams;
    One: TParam;
begin
  P := TParams.Create(nil);
  One := P.CreateParam(ftString, 'x', ptInput);
  P.Free;
  Result := One.AsString;
end;

begin
end.
)";

class DataSetScript : public ScriptProjectFixture {
protected:
    void SetUp() override
    {
        ScriptProjectFixture::SetUp();
        if (IsSkipped())
            return;
        openProject(Tables, QStringLiteral("items"),
                    QStringLiteral("INSERT INTO %1 (name, qty, price) VALUES ('pear', 10, NULL), ('apple', 3, 1.5)"),
                    {}, Script);
    }
};

TEST_P(DataSetScript, SQLQueryWalksTheRows)
{
    EXPECT_EQ(call("ListItems"), QStringLiteral("2:3:3:bof;apple/3/1.5;pear/10/0/null;name=apple"));
    EXPECT_EQ(call("EmptyQuery"), QStringLiteral("0;eof and bof"));
}

TEST_P(DataSetScript, SQLErrorsGoToOnSQLExceptionAndLeaveNoDataSet)
{
    EXPECT_EQ(call("FailingQuery"), QStringLiteral("0;nil;sqlerror;"));
    EXPECT_TRUE(dialogs->shown.isEmpty()); // the script answered True
}

TEST_P(DataSetScript, MisuseIsAScriptError)
{
    call("KeepOne");
    struct Case {
        const char *routine;
        const char *errorClass;
    };
    // In order: the last frees the data set, and its field with it.
    const Case cases[] = {
        {"MissingField", "EDatabaseError"},
        {"FieldOutOfRange", "EListError"},
        {"ClosedSet", "EDatabaseError"},
        {"FreeKept", "EAccessViolation"},
    };
    for (const Case &c : cases) {
        run(c.routine);
        const auto &err = script->engine().lastError();
        EXPECT_FALSE(err.ok) << c.routine;
        EXPECT_EQ(err.className, c.errorClass) << c.routine << ": " << err.message;
    }
}

TEST_P(DataSetScript, ParametersAreBoundNotPasted)
{
    const QString hostile = QStringLiteral("O'Brien\\'); DROP TABLE items; --");
    const Value v = run("ParamsInsert", {Value::string(hostile.toStdU16String())});
    const auto &err = script->engine().lastError();
    if (GetParam()) {
        // The SQLite connection of the main form is not the one a MySQL project uses.
        EXPECT_EQ(err.className, "EDatabaseError");
        return;
    }
    ASSERT_TRUE(err.ok) << err.message;
    EXPECT_EQ(QString::fromStdU16String(v.toStr()), QStringLiteral("3:7:True:nil:1"));
    auto rs = db().query(QStringLiteral("SELECT qty, price IS NULL FROM items WHERE name = :n"),
                         {{QStringLiteral("n"), hostile}});
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toInt(), 7);
    EXPECT_EQ(rs->value(1).toInt(), 1);

    run("ParamAfterFree");
    EXPECT_EQ(script->engine().lastError().className, "EAccessViolation");
}

TEST_P(DataSetScript, DataSetToXMLWritesTheDataPacket)
{
    const QString path = dir.path() + QStringLiteral("/items.xml");
    EXPECT_TRUE(run("Export", {Value::string(path.toStdU16String())}).toBool()) << script->engine().lastError().message;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList fields, rows;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("FIELD"))
            fields << a.value(QLatin1String("attrname")).toString() + QLatin1Char(':')
                    + a.value(QLatin1String("fieldtype")).toString();
        else if (xml.name() == QLatin1String("ROW"))
            rows << a.value(QLatin1String("name")).toString() + QLatin1Char('/')
                    + a.value(QLatin1String("qty")).toString() + QLatin1Char('/')
                    + (a.hasAttribute(QLatin1String("price")) ? a.value(QLatin1String("price")).toString()
                                                              : QStringLiteral("absent"));
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(fields,
              QStringList({QStringLiteral("name:string"), QStringLiteral("qty:i8"), QStringLiteral("price:r8")}));
    EXPECT_EQ(rows, QStringList({QStringLiteral("apple/3/1.5"), QStringLiteral("pear/10/absent")}));
}

INSTANTIATE_TEST_SUITE_P(DataSetScript, DataSetScript, ::testing::Values(false, true), DialectName);

} // namespace
