// The small property objects controls hand to scripts: Constraints limit the control's size
// on screen, Margins and a column's SlideBounds keep what the script sets, and the file
// control's two buttons hide, disable and click like the buttons they are.
#include "app/TfrmMainVorn.h"
#include "controls/TdbFileToDatabase.h"
#include "controls/TdbPanel.h"
#include "core/ScriptSeam.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/host/TScript.h"
#include "settings/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedProject.h"
#include "support/TestProject.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

const QByteArray Forms = "<main><frmMain Caption='Main' Width='400' Height='300' ScriptEnabled='True'>"
                         "<TdbPanel Name='pnl' Left='0' Top='0' Width='100' Height='50'/>"
                         "<TdbFileToDatabase Name='fileDoc' Left='0' Top='60' Width='200' Height='22'/>"
                         "<TdbStringGrid Name='grid' Left='0' Top='100' Width='200' Height='100'/>"
                         "</frmMain></main>";

const char *Script = R"(
function Limits: string;
begin
  pnl.Constraints.MinWidth := 150;
  pnl.Constraints.MaxHeight := 40;
  pnl.Constraints.MaxWidth := -5;
  Result := IntToStr(pnl.Constraints.MinWidth) + ',' + IntToStr(pnl.Constraints.MaxWidth) + ',' +
    IntToStr(pnl.Constraints.MaxHeight) + ',' + IntToStr(pnl.Width) + 'x' + IntToStr(pnl.Height);
end;

function Kept: string;
var C: TNxCustomColumn;
begin
  pnl.Margins.Left := 10;
  pnl.Margins.Bottom := 7;
  grid.Columns.InsertCheckBoxColumn(0);
  C := grid.Columns[0];
  C.SlideBounds.Width := 120;
  C.SlideBounds.Top := 2;
  Result := IntToStr(pnl.Margins.Left) + ',' + IntToStr(pnl.Margins.Top) + ',' + IntToStr(pnl.Margins.Bottom) + ',' +
    IntToStr(grid.Columns[0].SlideBounds.Width) + ',' + IntToStr(grid.Columns[0].SlideBounds.Top);
end;

procedure Buttons;
begin
  fileDoc.RightButton.Visible := False;
  fileDoc.LeftButton.Enabled := False;
  fileDoc.LeftButton.Hint := 'Choose the contract';
end;

function ButtonStates: string;
begin
  Result := BoolToStr(fileDoc.RightButton.Visible, True) + ',' + BoolToStr(fileDoc.LeftButton.Enabled, True) + ',' +
    fileDoc.LeftButton.Hint;
end;

begin
end.
)";

class PropertyClasses : public ScriptedProjectTest {
protected:
    void SetUp() override { openProject(Forms, Script); }
    QString call(const char *name)
    {
        const QString r = script->CallFunction(QString::fromLatin1(name), {}).toString();
        EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
        return r;
    }
    template<class T> T *find(const char *name) { return main->findChild<T *>(QString::fromLatin1(name)); }
};

TEST_F(PropertyClasses, ConstraintsLimitTheControlOnScreen)
{
    // A maximum of 0 or less means no limit; the minimum width widens the panel at once.
    EXPECT_EQ(call("Limits"), QStringLiteral("150,0,40,150x40"));
    auto *panel = find<TdbPanel>("pnl");
    panel->resize(50, 400);
    EXPECT_EQ(panel->size(), QSize(150, 40));
}

TEST_F(PropertyClasses, MarginsAndSlideBoundsKeepWhatTheScriptSets)
{
    EXPECT_EQ(call("Kept"), QStringLiteral("10,3,7,120,2"));
}

TEST_F(PropertyClasses, FileButtonsHideDisableAndCarryTheirHints)
{
    call("Buttons");
    auto *file = find<TdbFileToDatabase>("fileDoc");
    EXPECT_FALSE(file->rightButton()->isVisible());
    EXPECT_FALSE(file->leftButton()->isEnabled());
    EXPECT_EQ(file->leftButton()->toolTip(), QStringLiteral("Choose the contract"));
    EXPECT_EQ(call("ButtonStates"), QStringLiteral("False,False,Choose the contract"));
}

} // namespace
