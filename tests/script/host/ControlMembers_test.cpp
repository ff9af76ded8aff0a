// What scripts use on the project's own controls beyond their published properties: text
// selection and length, the memo's caret and file, focus queries, Parent, the check-list
// combo box's marks, the calendar's bold days, tab indexes, and the events scripts assign
// at run time, with the values they hand back (the key, the wheel's handled flag).
#include "app/TfrmMainVorn.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbEdit.h"
#include "controls/TdbMemo.h"
#include "controls/TdbMonthCalendar.h"
#include "core/ScriptSeam.h"
#include "db/sqlite/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "script/host/TScript.h"
#include "settings/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

const QByteArray Forms = "<main><frmMain Caption='Main' Width='400' Height='300' ScriptEnabled='True'>"
                         "<TdbEdit Name='edName' Left='0' Top='0' Width='100' Height='22'/>"
                         "<TdbEdit Name='edOut' Left='0' Top='30' Width='100' Height='22'/>"
                         "<TdbMemo Name='meNote' Left='120' Top='0' Width='150' Height='80'/>"
                         "<TdbComboBox Name='cbTags' Left='0' Top='60' Width='100' Height='22' MultiSelect='True'/>"
                         "<TdbMonthCalendar Name='calDue' Left='0' Top='100' Width='220' Height='160'/>"
                         "<TdbGroupBox Name='gbBox' Left='280' Top='100' Width='100' Height='100'>"
                         "<TdbCheckBox Name='chkInner' Left='8' Top='20' Width='80' Height='20'/></TdbGroupBox>"
                         "<TdbPageControl Name='pcPages' Left='0' Top='270' Width='200' Height='20'>"
                         "<TdbTabSheet Name='tsOne' Caption='One'/><TdbTabSheet Name='tsTwo' Caption='Two'/>"
                         "<TdbTabSheet Name='tsThree' Caption='Three'/></TdbPageControl>"
                         "</frmMain></main>";

const char *Script = R"(
var Log: string;
    WheelHandled: Boolean;

procedure KeyDown(Sender: TObject; var Key: Word; Shift: TShiftState);
begin
  Log := Log + 'down:' + TComponent(Sender).Name + ':' + IntToStr(Key);
  if ssCtrl in Shift then Log := Log + '+ctrl';
  Log := Log + ';';
  if Key = VK_F2 then Key := 0;
end;

procedure KeyPress(Sender: TObject; var Key: Char);
begin
  if Key = 'a' then Key := 'z';
  if Key = 'q' then Key := #0;
end;

procedure Changed(Sender: TObject);
begin
  Log := Log + 'change;';
end;

procedure Wheel(Sender: TObject; Shift, Alt, Ctrl: Boolean; Delta, X, Y: Integer; var Handled: Boolean);
begin
  Log := Log + 'wheel:' + IntToStr(Delta);
  if Ctrl then Log := Log + '+ctrl';
  Log := Log + ';';
  Handled := WheelHandled;
end;

procedure MonthInfo(Sender: TObject; Month: Integer; var MonthBoldInfo: Integer);
var Mask: Cardinal;
begin
  Log := Log + 'month:' + IntToStr(Month) + ';';
  calDue.BoldDays([1, 15, 31], Mask);
  MonthBoldInfo := Mask;
end;

procedure Attach;
begin
  edName.OnKeyDown := @KeyDown;
  edName.OnKeyPress := @KeyPress;
  edName.OnChange := @Changed;
  frmMain.OnMouseWheel := @Wheel;
end;

procedure Detach;
begin
  edName.OnKeyDown := nil;
end;

function TextMembers: string;
begin
  edName.Text := 'Hello world';
  edName.SelStart := 6;
  edName.SelLength := 5;
  Result := edName.SelText + '|' + IntToStr(edName.GetTextLen);
  edName.SelText := 'there';
  Result := Result + '|' + edName.Text;
  meNote.Text := 'one' + #13#10 + 'two';
  meNote.SelStart := 6;
  Result := Result + '|' + IntToStr(meNote.CaretPosX) + ',' + IntToStr(meNote.CaretPosY);
  meNote.SelStart := 0;
  meNote.SelLength := 3;
  Result := Result + '|' + meNote.SelText;
end;

function ComboMarks: string;
begin
  cbTags.dbAddRecord(1, 'red');
  cbTags.dbAddRecord(2, 'green');
  cbTags.dbAddRecord(3, 'blue');
  cbTags.ItemsChecked[1] := True;
  Result := IntToStr(cbTags.GetCount) + ':' + BoolToStr(cbTags.ItemsChecked[0], True) + BoolToStr(cbTags.ItemsChecked[1], True);
  cbTags.SetAllCheckBoxes(True);
  Result := Result + ':' + IntToStr(cbTags.SelectedCount);
end;

function Structure: string;
var Found: TComponent;
begin
  Found := gbBox.FindComponent('CHKINNER');
  Result := Found.Name + ',' + TComponent(chkInner.Parent).Name;
  if gbBox.FindComponent('nothing') = nil then Result := Result + ',nil';
  tsTwo.TabVisible := False;
  Result := Result + ',' + IntToStr(tsOne.TabIndex) + IntToStr(tsTwo.TabIndex) + IntToStr(tsThree.TabIndex);
  frmMain.OnWheel := 5;
  Result := Result + ',' + IntToStr(frmMain.OnWheel);
  edOut.Parent := gbBox;
  Result := Result + ',' + TComponent(edOut.Parent).Name;
  edOut.Parent := frmMain;
  Result := Result + ',' + TComponent(edOut.Parent).Name;
end;

function FocusState: string;
begin
  Result := BoolToStr(edName.CanFocus, True) + BoolToStr(edName.Focused, True);
end;

procedure FocusName;
begin
  edName.SetFocus;
end;

function LinesAndItems: string;
var SL: TStringList;
begin
  meNote.Lines.Clear;
  meNote.Lines.Add('first');
  meNote.Lines.Add('second');
  SL := TStringList.Create;
  SL.Assign(meNote.Lines);
  SL.Add('third');
  meNote.Lines.Assign(SL);
  cbTags.Items.Clear;
  cbTags.Items.AddStrings(SL);
  Result := IntToStr(meNote.Lines.Count) + ':' + meNote.Lines[2] + ':' + IntToStr(cbTags.Items.Count) + ':'
    + cbTags.Items[0];
  SL.Free;
end;

function Misuse(Which: Integer): string;
var SL: TStringList;
    P: TParams;
begin
  SL := TStringList.Create;
  P := TParams.Create(nil);
  try
    case Which of
      0: SL.Assign(frmMain);
      1: edOut.Parent := TWinControl(P);
      2: meNote.Lines.Assign(P);
      3: SL.AddStrings(TStrings(edOut));
      4: TDataSet(frmMain).Next;
      5: TRegistry(edOut).ReadString('x');
      6: Result := IntToStr(TdbStringGridEx(SL).RowCount);
      7: TParams(frmMain).CreateParam(ftString, 'x', ptInput);
    end;
    Result := 'no error';
  except
    Result := ExceptionClassName;
  end;
  SL.Free;
  P.Free;
end;

// A hard cast to a kindred class reaches the member of that name on the object itself.
function LooseCast: string;
begin
  edOut.Text := 'loose';
  Result := TEdit(edOut).Text + ',' + TComponent(meNote).Name;
end;

procedure WatchMonths;
begin
  calDue.OnGetMonthInfo := @MonthInfo;
end;

begin
end.
)";

class ControlMembers : public ScriptedProjectTest {
protected:
    void SetUp() override { openProject(Forms, Script); }
    QString call(const char *name) { return script->CallFunction(QString::fromLatin1(name), {}).toString(); }
    QString log() { return QString::fromStdU16String(script->engine().variable("Log").toStr()); }
    template<class T> T *find(const char *name) { return main->findChild<T *>(QString::fromLatin1(name)); }
};

TEST_F(ControlMembers, TextSelectionAndCaretMembers)
{
    EXPECT_EQ(call("TextMembers"), QStringLiteral("world|11|Hello there|2,1|one"));

    auto *memo = find<TdbMemo>("meNote");
    const QString file = project.path() + QStringLiteral("memo.txt");
    memo->setPlainText(QStringLiteral("Zoë\nΩmega"));
    script->engine().compile(std::string("begin meNote.SaveToFileUTF8('") + file.toStdString() + "'); end.");
    ASSERT_TRUE(script->engine().execute());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("Zoë\nΩmega\n"));
}

TEST_F(ControlMembers, LinesAndItemsAreLiveStringLists)
{
    EXPECT_EQ(call("LinesAndItems"), QStringLiteral("3:third:3:first"));
    EXPECT_EQ(find<TdbMemo>("meNote")->toPlainText(), QStringLiteral("first\nsecond\nthird"));

    // Objects that are no string lists, and controls where a list is wanted: script errors.
    for (int which = 0; which < 8; ++which) {
        const QString r = script->CallFunction(QStringLiteral("Misuse"), {which}).toString();
        EXPECT_NE(r, QStringLiteral("no error")) << which;
        EXPECT_FALSE(r.isEmpty()) << which;
    }
}

TEST_F(ControlMembers, EveryControlClassIsATControl)
{
    // What every control shares (Parent, Cursor, focus queries, the widget slots) lives on
    // TControl, so a control class outside it would lose them all.
    for (const char *cls :
         {"TAForm",           "TForm",       "TButton",         "TLabel",   "TEdit",       "TMemo",
          "TCheckBox",        "TComboBox",   "TListBox",        "TPanel",   "TImage",      "TTreeView",
          "TdbButton",        "TdbEdit",     "TdbEditCount",    "TdbMemo",  "TdbCheckBox", "TdbDateTimePicker",
          "TdbMonthCalendar", "TdbComboBox", "TdbStringGridEx", "TdbLabel", "TdbPanel",    "TdbGroupBox",
          "TdbPageControl",   "TdbTabSheet", "TdbImage"})
        EXPECT_TRUE(script->engine().inherits(cls, "TControl")) << cls;
    for (const char *cls : {"TTimer", "TDataSet", "TCell", "TStringList"})
        EXPECT_FALSE(script->engine().inherits(cls, "TControl")) << cls;
}

TEST_F(ControlMembers, HardCastsNeverReachAnotherKindOfObject)
{
    EXPECT_EQ(call("LooseCast"), QStringLiteral("loose,meNote"));
    // Casts to classes the object has nothing in common with are script errors (see Misuse).
    for (int which = 4; which < 8; ++which)
        EXPECT_EQ(script->CallFunction(QStringLiteral("Misuse"), {which}).toString(), QStringLiteral("EInvalidCast"))
            << which;
}

TEST_F(ControlMembers, StructureMembersOfGroupBoxesPagesAndForms)
{
    EXPECT_EQ(call("Structure"), QStringLiteral("chkInner,gbBox,nil,0-11,0,gbBox,frmMain"));
    EXPECT_TRUE(find<TdbEdit>("edOut")->isVisibleTo(main.get()));
}

TEST_F(ControlMembers, CheckListComboMarks)
{
    EXPECT_EQ(call("ComboMarks"), QStringLiteral("3:FalseTrue:3"));
    EXPECT_TRUE(find<TdbComboBox>("cbTags")->Checked(0));
}

TEST_F(ControlMembers, FocusQueriesFollowTheWindow)
{
    EXPECT_EQ(call("FocusState"), QStringLiteral("FalseFalse")); // the form is not shown yet
    main->show();
    QApplication::setActiveWindow(main.get());
    call("FocusName");
    QApplication::processEvents();
    EXPECT_EQ(call("FocusState"), QStringLiteral("TrueTrue"));
    find<TdbEdit>("edName")->setEnabled(false);
    EXPECT_EQ(call("FocusState"), QStringLiteral("FalseFalse"));
}

TEST_F(ControlMembers, KeyEventsAssignedAtRunTimeHandBackTheKey)
{
    call("Attach");
    auto *edit = find<TdbEdit>("edName");
    edit->setText(QString());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString expectLog;
        QString expectText; // after the key
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), QStringLiteral("down:edName:65;change;"), QStringLiteral("z")},
        {Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"), QStringLiteral("down:edName:81;"), QStringLiteral("z")},
        {Qt::Key_B, Qt::ControlModifier, QString(), QStringLiteral("down:edName:66+ctrl;"), QStringLiteral("z")},
        {Qt::Key_F2, Qt::NoModifier, QString(), QStringLiteral("down:edName:113;"), QStringLiteral("z")},
    };
    for (const Case &c : cases) {
        script->engine().setVariable("Log", orvanta::script::Value::string(u""));
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
        QApplication::sendEvent(edit, &press);
        EXPECT_EQ(log(), c.expectLog) << c.text.toStdString();
        EXPECT_EQ(edit->text(), c.expectText) << c.text.toStdString();
    }

    // nil removes the procedure; the others stay.
    call("Detach");
    script->engine().setVariable("Log", orvanta::script::Value::string(u""));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(log(), QStringLiteral("change;"));
    EXPECT_EQ(edit->text(), QStringLiteral("zc"));
}

TEST_F(ControlMembers, MouseWheelOverTheFormAsksTheScriptOnce)
{
    call("Attach");
    auto *memo = find<TdbMemo>("meNote");
    memo->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20"));
    main->show();
    QApplication::processEvents();
    for (const bool handled : {false, true}) {
        script->engine().setVariable("Log", orvanta::script::Value::string(u""));
        script->engine().setVariable("WheelHandled", orvanta::script::Value::boolean(handled));
        QWidget *target = memo->viewport();
        const int before = memo->verticalScrollBar()->value();
        const QPointF at(10, 10);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        wheel.setTimestamp(handled ? 2000 : 1000);
        QApplication::sendEvent(target, &wheel);
        EXPECT_EQ(log(), QStringLiteral("wheel:-120+ctrl;"))
            << handled << dialogs->texts().join(QLatin1Char(10)).toStdString();
        if (handled)
            EXPECT_EQ(memo->verticalScrollBar()->value(), before); // the memo did not scroll
    }
}

TEST_F(ControlMembers, CalendarShowsTheBoldDaysTheScriptGives)
{
    auto *cal = find<TdbMonthCalendar>("calDue");
    cal->setCurrentPage(2026, 2);
    call("WatchMonths");
    EXPECT_EQ(log(), QStringLiteral("month:2;"));
    EXPECT_EQ(cal->dateTextFormat(QDate(2026, 2, 1)).fontWeight(), QFont::Bold);
    EXPECT_EQ(cal->dateTextFormat(QDate(2026, 2, 15)).fontWeight(), QFont::Bold);
    EXPECT_NE(cal->dateTextFormat(QDate(2026, 2, 2)).fontWeight(), QFont::Bold);

    // The next month is asked for in turn; the marks of the last one go.
    cal->setCurrentPage(2026, 3);
    EXPECT_EQ(log(), QStringLiteral("month:2;month:3;"));
    EXPECT_NE(cal->dateTextFormat(QDate(2026, 2, 15)).fontWeight(), QFont::Bold);
    EXPECT_EQ(cal->dateTextFormat(QDate(2026, 3, 31)).fontWeight(), QFont::Bold);
}

} // namespace
