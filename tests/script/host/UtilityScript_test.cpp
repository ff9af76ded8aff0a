// TRegExp's match walk and TSearchObj's folder search, through scripts as users write them.
#include "script/host/QtBinding.h"
#include "script/host/UtilityClasses.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvanta::script::Engine;

namespace {

class UtilityScript : public ::testing::Test {
protected:
    void SetUp() override { RegisterUtilityClasses(engine, objects); }

    std::string run(const std::string &source)
    {
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    QString text(const char *variable) { return QString::fromStdU16String(engine.variable(variable).toStr()); }

    Engine engine;
    HostObjects objects{engine};
};

TEST_F(UtilityScript, RegExpWalksMatchesWithGroups)
{
    // Three matches and three ExecNext: True, True, True... and the last False keeps the
    // third match; an Exec that finds nothing afterwards keeps it too.
    ASSERT_EQ(run(R"(var R: TRegExp; S: string;
begin
  R := TRegExp.Create('(\w+)=(\d+)?');
  R.InputString := 'a=1, bb=, ccc=333';
  if R.Exec then S := R.Match[0] + '|' + R.Match[1] + '|' + R.Match[2];
  if R.ExecNext then S := S + ';' + R.Match[0] + '|' + R.Match[2] + '|' + IntToStr(R.Match.Count);
  if R.ExecNext then S := S + ';' + R.Match[1];
  if not R.ExecNext then S := S + ';end ' + R.Match[0];
  R.InputString := '---';
  if not R.Exec then S := S + ';kept ' + R.Match[0];
  R.Free;
end.)"),
              "");
    EXPECT_EQ(text("S"), QStringLiteral("a=1|a|1;bb=||3;ccc;end ccc=333;kept ccc=333"));
}

TEST_F(UtilityScript, RegExpOnUnicodeTextAndEmptyMatches)
{
    ASSERT_EQ(run(R"(var R: TRegExp; S: string; N: Integer;
begin
  R := TRegExp.Create('[а-я]+');
  R.InputString := 'Дом: кот и пёс 🙂 ёж';
  if R.Exec then repeat S := S + R.Match[0] + ','; until not R.ExecNext;
  R.Free;
  R := TRegExp.Create('x*');
  R.InputString := 'axxb';
  N := 0;
  if R.Exec then repeat N := N + 1; until not R.ExecNext;
  R.Free;
end.)"),
              "");
    EXPECT_EQ(text("S"), QStringLiteral("ом,кот,и,п,с,ж,")); // 'ё' lies outside а-я in code order
    // "" at 0, "xx" at 1, "" at 3, "" at 4: no endless loop on empty matches.
    EXPECT_EQ(engine.variable("N").toInt(), 4);
}

TEST_F(UtilityScript, RegExpPatternErrorIsAScriptErrorWithItsPlace)
{
    ASSERT_EQ(run(R"(var S: string;
begin
  try TRegExp.Create('ab(c'); except S := ExceptionMessage; end;
end.)"),
              "");
    EXPECT_TRUE(text("S").contains(QStringLiteral("offset 4"))) << text("S").toStdString();
    EXPECT_TRUE(text("S").contains(QStringLiteral("missing closing parenthesis"))) << text("S").toStdString();
}

TEST_F(UtilityScript, SearchObjListsWithTheAttributeFilter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir d(dir.path());
    d.mkdir(QStringLiteral("Sub"));
    auto write = [&](const char *name, qsizetype size) {
        QFile f(d.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    };
    write("a.TXT", 13);
    write("b.txt", 0);
    write(".hidden.txt", 1);
    write("c.dat", 5);
    QFile stamped(d.filePath(QStringLiteral("a.TXT")));
    ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stamped.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31)), QFileDevice::FileModificationTime));
    stamped.close();

    engine.addVariable("Dir", "string", orvanta::script::Value::string(dir.path().toStdU16String()));
    ASSERT_EQ(run(R"(var S, All, Big: string; T: Integer; D: TDateTime; Sr: TSearchObj; Rc: Integer;
begin
  Sr := TSearchObj.Create;
  Rc := Sr.FindFirst(Dir + '/*.txt', 0);
  while Rc = 0 do begin S := S + Sr.Name + ':' + IntToStr(Sr.Size) + ' '; Rc := Sr.FindNext; end;
  S := S + IntToStr(Rc);
  Sr.FindClose;
  Rc := Sr.FindFirst(Dir + '\*', 16 or 2 {faDirectory or faHidden});
  while Rc = 0 do begin All := All + Sr.Name + ' '; Rc := Sr.FindNext; end;
  if Sr.FindFirst(Dir + '/A.txt', 511 {faAnyFile}) = 0 then begin T := Sr.Time; D := Sr.DateTime; Sr.Size := 99; Big := IntToStr(Sr.Size); end;
  All := All + '|' + IntToStr(Sr.FindFirst(Dir + '/*.none', 0)) + ' ' + IntToStr(Sr.FindFirst(Dir + '/nowhere/*', 0));
  Sr.Free;
end.)"),
              "");
    EXPECT_EQ(text("S"), QStringLiteral("a.TXT:13 b.txt:0 18")); // the mask ignores case; no hidden file
    EXPECT_EQ(text("All"), QStringLiteral(". .. Sub .hidden.txt a.TXT b.txt c.dat |2 3"));
    EXPECT_EQ(text("Big"), QStringLiteral("13")); // assigning changes nothing
    // 2024-03-05 14:07:30 (two-second steps) packed the DOS way.
    EXPECT_EQ(engine.variable("T").toInt(), qint32((44u << 9 | 3u << 5 | 5u) << 16 | (14u << 11 | 7u << 5 | 15u)));
    EXPECT_DOUBLE_EQ(engine.variable("D").toFloat(), 45356.0 + (14 * 3600 + 7 * 60 + 30) / 86400.0);
}

TEST(DosDateTime, RangeEnds)
{
    const qint32 first = DosDateTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    EXPECT_EQ(DosDateTimeToLocal(first), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    EXPECT_EQ(DosDateTimeToLocal(DosDateTime(QDateTime(QDate(2200, 1, 1), QTime(0, 0)))),
              QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)));
}

} // namespace
