// Drawing, pictures, menus, cursors and key and mouse events as scripts use them on the
// controls they create and on the player's own image and panel controls.
#include "controls/TAForm.h"
#include "controls/TdbImage.h"
#include "controls/TdbPanel.h"
#include "script/host/QtBinding.h"
#include "script/host/ScriptGraphics.h"
#include "script/host/StandardClasses.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

class CanvasScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        objects.bindClass(&TdbImage::staticMetaObject, "TdbImage", "TComponent");
        objects.bindClass(&TdbPanel::staticMetaObject, "TdbPanel", "TComponent");
        RegisterStandardClasses(engine, objects);
        // The player's own controls, as a loaded form would have them.
        hostImage = std::make_unique<TdbImage>();
        hostImage->resize(80, 50);
        hostPanel = std::make_unique<TdbPanel>();
        hostPanel->resize(80, 50);
        engine.addObject("HostImage", objects.handleOf(hostImage.get()));
        engine.addObject("HostPanel", objects.handleOf(hostPanel.get()));
    }
    void TearDown() override
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    std::string run(const std::string &source)
    {
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    // Runs a procedure of the compiled script; the error message, empty when it ran.
    std::string call(const char *routine)
    {
        engine.clearError();
        engine.call(routine, {});
        return engine.lastError().ok ? std::string() : engine.lastError().message;
    }
    QString text(const char *variable) { return QString::fromStdU16String(engine.variable(variable).toStr()); }
    int64_t number(const char *variable) { return engine.variable(variable).toInt(); }
    template<typename T> T *object(const char *variable)
    {
        return qobject_cast<T *>(objects.objectOf(engine.variable(variable).toHandle()));
    }
    // What a control shows of the script's drawing: an image control's picture, a panel's
    // backing image.
    static QImage drawn(QWidget *w)
    {
        QCoreApplication::processEvents(); // pictures take drawing once per turn of the event loop
        if (auto *image = qobject_cast<TdbImage *>(w))
            return image->picture();
        return SurfaceOf(w)->image();
    }

    Engine engine; // declared before objects: the object registry goes first
    HostObjects objects{engine};
    std::unique_ptr<TdbImage> hostImage;
    std::unique_ptr<TdbPanel> hostPanel;
};

TEST_F(CanvasScript, DrawingStaysInTheTargetAndShowsWhenPainted)
{
    struct Target {
        const char *name;
        const char *type;
        const char *make; // statements that leave the target in T
    };
    const Target targets[] = {
        {"script image", "TImage",
         "F := TForm.Create(nil); T := TImage.Create(F); T.Parent := F; T.Width := 80; T.Height := 50;"},
        {"script panel", "TPanel",
         "F := TForm.Create(nil); T := TPanel.Create(F); T.Parent := F; T.Width := 80; T.Height := 50;"},
        {"player image", "TdbImage", "T := HostImage;"},
        {"player panel", "TdbPanel", "T := HostPanel;"},
    };
    for (const Target &t : targets) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(
            run(std::string("var F: TForm; T: ") + t.type
                + "; C: TCanvas; P1, P2, P3, W, H: Integer;\n"
                  "begin\n  "
                + t.make
                + "\n  C := T.Canvas;\n"
                  "  C.Brush.Color := clRed; C.FillRect(0, 0, 20, 20);\n"
                  "  C.Pen.Color := clBlue; C.MoveTo(0, 30); C.LineTo(60, 30);\n"
                  "  C.Brush.Style := bsClear; C.Font.Color := clGreen; C.Font.Size := 12; C.TextOut(30, 2, 'Hi');\n"
                  "  C.Pixels[70, 45] := clLime;\n"
                  "  P1 := C.Pixels[5, 5]; P2 := C.Pixels[10, 30]; P3 := C.Pixels[70, 45];\n"
                  "  W := C.TextWidth('Hi'); H := C.TextHeight('Hi');\n"
                  "end."),
            "");
        EXPECT_EQ(number("P1"), 0x0000FF);
        EXPECT_EQ(number("P2"), 0xFF0000);
        EXPECT_EQ(number("P3"), 0x00FF00);
        ASSERT_GT(number("W"), 0);
        ASSERT_GT(number("H"), 0);

        auto *w = qobject_cast<QWidget *>(objects.objectOf(engine.variable("T").toHandle()));
        ASSERT_TRUE(w);
        const QImage img = drawn(w);
        ASSERT_GE(img.width(), 80);
        EXPECT_EQ(img.pixelColor(19, 19), QColor(Qt::red)) << "FillRect covers up to the right and bottom edge";
        EXPECT_NE(img.pixelColor(20, 20), QColor(Qt::red)) << "and leaves the edge itself";
        EXPECT_EQ(img.pixelColor(10, 30), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(70, 45), QColor(Qt::green));
        int textPixels = 0;
        for (int y = 2; y < 2 + number("H"); ++y)
            for (int x = 30; x < 30 + number("W"); ++x)
                if (img.pixelColor(x, y).green() > 60 && img.pixelColor(x, y).red() < 100)
                    ++textPixels;
        EXPECT_GT(textPixels, 3) << "the text is drawn in the font colour";

        // Repainting the control shows the drawing again.
        const QImage shot = w->grab().toImage();
        EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(10, 30), QColor(Qt::blue));
        if (qstrcmp(t.name, "script image") == 0)
            shot.save(QDir::tempPath() + QStringLiteral("/orvanta-canvas-image.png"));
    }
}

TEST_F(CanvasScript, PanelBackingGrowsWithThePanelAndKeepsItsDrawing)
{
    ASSERT_EQ(run("var P0, Outside: Integer;\n"
                  "begin\n"
                  "  HostPanel.Canvas.Brush.Color := clYellow; HostPanel.Canvas.FillRect(0, 0, 10, 10);\n"
                  "  HostPanel.Width := 200;\n"
                  "  HostPanel.Canvas.Pixels[150, 5] := clBlack;\n"
                  "  P0 := HostPanel.Canvas.Pixels[5, 5]; Outside := HostPanel.Canvas.Pixels[500, 5];\n"
                  "end."),
              "");
    const QImage img = drawn(hostPanel.get());
    EXPECT_GE(img.width(), 200);
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::yellow));
    EXPECT_EQ(img.pixelColor(150, 5), QColor(Qt::black));
    EXPECT_EQ(number("P0"), 0x00FFFF);
    EXPECT_EQ(number("Outside"), -1);
    // Where nothing was drawn the panel's own colour shows.
    EXPECT_EQ(engine.evaluate("HostPanel.Canvas.Pixels[60, 40]").toInt(), engine.evaluate("HostPanel.Color").toInt());
    // The handle is a stable number.
    EXPECT_EQ(engine.evaluate("HostPanel.Handle").toInt(), engine.evaluate("HostPanel.Handle").toInt());
    EXPECT_NE(engine.evaluate("HostPanel.Handle").toInt(), 0);
}

TEST_F(CanvasScript, PicturesAndBitmapsRoundTripThroughFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string png = dir.filePath(QStringLiteral("blue.png")).toStdString();
    const std::string bmp = dir.filePath(QStringLiteral("copy.bmp")).toStdString();
    ASSERT_EQ(
        run("var B, Pat: TBitmap; I: TImage; P: TPicture; W, H, Px, Bw, Pt0, Pt1, Drawn, SLeft, SRight: Integer; "
            "Empty: Boolean;\n"
            "begin\n"
            "  B := TBitmap.Create; B.SetSize(30, 20);\n"
            "  B.Canvas.Brush.Color := clBlue; B.Canvas.FillRect(0, 0, 30, 20);\n"
            "  B.Canvas.Pen.Color := clRed; B.Canvas.Rectangle(0, 0, 30, 20);\n"
            "  B.SaveToFile('"
            + png
            + "');\n"
              "  I := TImage.Create(nil);\n"
              "  I.Picture.LoadFromFile('"
            + png
            + "');\n"
              "  W := I.Picture.Width; H := I.Picture.Height; Px := I.Canvas.Pixels[5, 5];\n"
              "  I.Picture.SaveToFile('"
            + bmp
            + "');\n"
              "  P := TPicture.Create; P.LoadFromFile('"
            + bmp
            + "'); Bw := P.Bitmap.Width;\n"
              "  I.Picture.Assign(nil); Empty := I.Picture.Graphic = nil;\n"
              "  I.Picture.Bitmap := P.Bitmap;\n"
              // A brush of a two-pixel pattern.
              "  Pat := TBitmap.Create; Pat.Width := 2; Pat.Height := 1;\n"
              "  Pat.Canvas.Pixels[0, 0] := clBlack; Pat.Canvas.Pixels[1, 0] := clWhite;\n"
              "  B.Canvas.Brush.Bitmap := Pat; B.Canvas.FillRect(0, 0, 4, 1);\n"
              "  Pt0 := B.Canvas.Pixels[0, 0]; Pt1 := B.Canvas.Pixels[1, 0];\n"
              "  B.Canvas.Brush.Bitmap := nil; B.Canvas.Brush.Color := clWhite; B.Canvas.FillRect(0, 0, 30, 20);\n"
              "  B.Canvas.Draw(5, 5, P.Graphic); Drawn := B.Canvas.Pixels[6, 6];\n"
              "  B.Canvas.StretchDraw(0, 0, 30, 20, Pat); SLeft := B.Canvas.Pixels[2, 10]; SRight := "
              "B.Canvas.Pixels[27, 10];\n"
              "end."),
        "");
    EXPECT_EQ(number("W"), 30);
    EXPECT_EQ(number("H"), 20);
    EXPECT_EQ(number("Px"), 0xFF0000);
    EXPECT_EQ(number("Bw"), 30);
    EXPECT_TRUE(engine.variable("Empty").toBool());
    EXPECT_EQ(number("Pt0"), 0x000000);
    EXPECT_EQ(number("Pt1"), 0xFFFFFF);
    EXPECT_EQ(number("Drawn"), 0xFF0000) << "Draw copies the bitmap at its place";
    EXPECT_EQ(number("SLeft"), 0x000000) << "StretchDraw fills the rectangle with the stretched bitmap";
    EXPECT_EQ(number("SRight"), 0xFFFFFF);
    const QImage loaded = drawn(object<TdbImage>("I"));
    ASSERT_EQ(loaded.size(), QSize(30, 20));
    EXPECT_EQ(loaded.pixelColor(0, 0), QColor(Qt::red)) << "the outline drawn with the pen";
    EXPECT_EQ(loaded.pixelColor(29, 19), QColor(Qt::red));
    EXPECT_EQ(loaded.pixelColor(10, 10), QColor(Qt::blue));

    // Files that are not pictures are script errors naming the file; the picture stays.
    QFile corrupt(dir.filePath(QStringLiteral("corrupt.png")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("\x89PNG\r\n\x1a\nthis is not the rest of a picture");
    corrupt.close();
    QFile empty(dir.filePath(QStringLiteral("empty.bmp")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString bad[] = {dir.filePath(QStringLiteral("missing.png")), corrupt.fileName(), empty.fileName(),
                           dir.path()};
    for (const QString &file : bad) {
        for (const char *load : {"HostImage.Picture.LoadFromFile", "B.LoadFromFile"}) {
            const std::string error =
                run("var B: TBitmap; begin B := TBitmap.Create; B.SetSize(3, 3); HostImage.Picture.Bitmap := B;\n  "
                    + std::string(load) + "('" + file.toStdString() + "'); end.");
            EXPECT_NE(error.find("Cannot load picture " + file.toStdString()), std::string::npos)
                << load << ": " << error;
        }
        EXPECT_EQ(drawn(hostImage.get()).size(), QSize(3, 3)) << "a failed load leaves the picture as it was";
    }
    EXPECT_NE(run("var B: TBitmap; begin B := TBitmap.Create; B.SaveToFile('" + png + "'); end.").find("empty"),
              std::string::npos);
    EXPECT_NE(run("var B: TBitmap; begin B := TBitmap.Create; B.Canvas.Draw(0, 0, nil); end."), "");
}

TEST_F(CanvasScript, FreedGraphicsAndControlsAreScriptErrors)
{
    const char *cases[] = {
        "var B: TBitmap; C: TCanvas; begin B := TBitmap.Create; C := B.Canvas; B.Free; C.LineTo(3, 3); end.",
        "var B: TBitmap; P: TPen; begin B := TBitmap.Create; P := B.Canvas.Pen; B.Free; P.Color := clRed; end.",
        "var I: TImage; C: TCanvas; begin I := TImage.Create(nil); C := I.Canvas; I.Free; C.Pixels[1, 1] := 0; end.",
        "var I: TImage; P: TPicture; begin I := TImage.Create(nil); P := I.Picture; I.Free; P.LoadFromFile('x.png'); "
        "end.",
        "var P: TPanel; C: TCanvas; begin P := TPanel.Create(nil); C := P.Canvas; P.Free; C.TextOut(0, 0, 'x'); end.",
        "var B, Pat: TBitmap; begin B := TBitmap.Create; Pat := TBitmap.Create; Pat.Free; B.Canvas.Brush.Bitmap := "
        "Pat; end.",
        "var M: TMenuItem; begin M := TMenuItem.Create(nil); M.Free; M.Caption := 'x'; end.",
        "var M: TPopupMenu; begin M := TPopupMenu.Create(nil); M.Free; M.Popup(0, 0); end.",
        "var C: TCanvas; begin C := TCanvas.Create; end.",
        "var B: TBitmap; begin B := TBitmap.Create; B.Canvas.Draw(0, 0, B.Canvas); end.",
    };
    for (const char *script : cases)
        EXPECT_NE(run(script), "") << script;
    // A pattern bitmap freed after use leaves a plain brush behind, without harm.
    EXPECT_EQ(run("var B, Pat: TBitmap; begin B := TBitmap.Create; B.SetSize(4, 4); Pat := TBitmap.Create; "
                  "Pat.SetSize(2, 2);\n"
                  "  B.Canvas.Brush.Bitmap := Pat; Pat.Free; B.Canvas.FillRect(0, 0, 4, 4); end."),
              "");
}

TEST_F(CanvasScript, MainMenuOfAFormRunsItsItems)
{
    ASSERT_EQ(run("var F: TForm; M: TMainMenu; FileItem, OpenItem, QuitItem, Extra: TMenuItem; Log, Cap: string; N, "
                  "Idx: Integer;\n"
                  "procedure Chosen(Sender: TObject); begin Log := Log + TMenuItem(Sender).Caption + ';'; end;\n"
                  "procedure DeleteFar; begin FileItem.Delete(5); end;\n"
                  "procedure InsertFar; begin FileItem.Insert(9, QuitItem); end;\n"
                  "procedure AddItself; begin FileItem.Add(FileItem); end;\n"
                  "procedure FreeQuit; begin QuitItem.Free; end;\n"
                  "procedure DeleteFirst; begin FileItem.Delete(0); end;\n"
                  "begin\n"
                  "  F := TForm.Create(nil); F.Width := 300; F.Height := 200;\n"
                  "  M := TMainMenu.Create(F);\n"
                  "  FileItem := TMenuItem.Create(F); FileItem.Caption := '&File';\n"
                  "  OpenItem := TMenuItem.Create(F); OpenItem.Caption := 'Open'; OpenItem.OnClick := @Chosen;\n"
                  "  QuitItem := TMenuItem.Create(F); QuitItem.Caption := 'Quit'; QuitItem.OnClick := @Chosen;\n"
                  "  FileItem.Add(QuitItem); FileItem.Insert(0, OpenItem);\n"
                  "  M.Items.Add(FileItem);\n"
                  "  OpenItem.Checked := True; OpenItem.ShortCut := $4000 + Ord('O');\n"
                  "  OpenItem.Click;\n"
                  "  N := M.Items[0].Count; Cap := M.Items[0].Items[1].Caption; Idx := FileItem.IndexOf(QuitItem);\n"
                  "end."),
              "");
    EXPECT_EQ(text("Log"), QStringLiteral("Open;"));
    EXPECT_EQ(number("N"), 2);
    EXPECT_EQ(text("Cap"), QStringLiteral("Quit"));
    EXPECT_EQ(number("Idx"), 1);
    EXPECT_TRUE(engine.evaluate("OpenItem.Checked").toBool()) << "choosing an item does not toggle it";

    auto *form = object<TAForm>("F");
    ASSERT_TRUE(form);
    auto *bar = form->findChild<QMenuBar *>();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&File"));
    QMenu *fileMenu = bar->actions()[0]->menu();
    ASSERT_TRUE(fileMenu);
    ASSERT_EQ(fileMenu->actions().size(), 2);
    EXPECT_EQ(fileMenu->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    fileMenu->actions()[1]->trigger(); // as the user choosing it
    EXPECT_EQ(text("Log"), QStringLiteral("Open;Quit;"));

    // The bar sits above the client area, where the controls are.
    form->show();
    QCoreApplication::processEvents();
    EXPECT_GE(form->clientArea()->y(), bar->height());
    EXPECT_GT(bar->height(), 0);
    form->grab().save(QDir::tempPath() + QStringLiteral("/orvanta-canvas-menu.png"));
    form->hide();

    // Deleting, bad indexes, and a freed item that leaves its menu.
    EXPECT_NE(call("DeleteFar"), "");
    EXPECT_NE(call("InsertFar"), "");
    EXPECT_NE(call("AddItself"), "");
    ASSERT_EQ(call("FreeQuit"), "");
    EXPECT_EQ(fileMenu->actions().size(), 1);
    EXPECT_EQ(engine.evaluate("FileItem.Count").toInt(), 1);
    ASSERT_EQ(call("DeleteFirst"), "");
    EXPECT_EQ(engine.evaluate("FileItem.Count").toInt(), 0);
}

TEST_F(CanvasScript, MainMenuOfALoadedFormMovesItsControlsDown)
{
    // A loaded form keeps its controls directly on it: they make room for the bar.
    TAForm form;
    form.setObjectName(QStringLiteral("frmPlain"));
    form.resize(200, 100);
    auto *edit = new QLineEdit(&form);
    edit->move(10, 10);
    engine.addObject("frmPlain", objects.handleOf(&form));
    ASSERT_EQ(run("var M: TMainMenu; I: TMenuItem;\n"
                  "begin M := TMainMenu.Create(frmPlain); I := TMenuItem.Create(frmPlain); I.Caption := 'Go'; "
                  "M.Items.Add(I);\n"
                  "  frmPlain.Canvas.Brush.Color := clNavy; frmPlain.Canvas.FillRect(0, 0, 5, 5); end."),
              "");
    auto *bar = form.findChild<QMenuBar *>();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("Go"));
    const int h = bar->sizeHint().height();
    EXPECT_EQ(edit->y(), 10 + h);
    EXPECT_EQ(form.height(), 100 + h);
    EXPECT_EQ(drawn(&form).pixelColor(2, 2), QColor(0, 0, 0x80)) << "the form's canvas";
}

TEST_F(CanvasScript, PopupMenuShowsOnRightClick)
{
    ASSERT_EQ(run("var F: TForm; P: TPopupMenu; I: TMenuItem; E: TEdit; Same, Popped: Boolean; Log: string;\n"
                  "procedure Shown(Sender: TObject); begin Log := Log + 'shown;'; end;\n"
                  "procedure Chosen(Sender: TObject); begin Log := Log + 'chosen;'; end;\n"
                  "procedure NoPopup; begin E.PopupMenu := nil; end;\n"
                  "procedure MainAsPopup; var M: TMainMenu; begin M := TMainMenu.Create(nil); E.PopupMenu := M; end;\n"
                  "begin\n"
                  "  F := TForm.Create(nil);\n"
                  "  P := TPopupMenu.Create(F); P.OnPopup := @Shown;\n"
                  "  I := TMenuItem.Create(F); I.Caption := 'Copy'; I.OnClick := @Chosen; P.Items.Add(I);\n"
                  "  E := TEdit.Create(F); E.Parent := F;\n"
                  "  E.PopupMenu := P; Same := E.PopupMenu = P;\n"
                  "end."),
              "");
    EXPECT_TRUE(engine.variable("Same").toBool());
    auto *edit = object<QLineEdit>("E");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->contextMenuPolicy(), Qt::CustomContextMenu);
    object<TAForm>("F")->show();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(3, 3), edit->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(edit, &click);
    QMenu *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
            shown = m;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->actions().value(0)->text(), QStringLiteral("Copy"));
    EXPECT_TRUE(engine.evaluate("P.PopupComponent = E").toBool());
    shown->actions()[0]->trigger();
    shown->hide();
    EXPECT_EQ(text("Log"), QStringLiteral("shown;chosen;"));
    object<TAForm>("F")->hide();

    ASSERT_EQ(call("NoPopup"), "");
    EXPECT_TRUE(engine.evaluate("E.PopupMenu = nil").toBool());
    EXPECT_NE(call("MainAsPopup"), "");
}

TEST_F(CanvasScript, CursorNumbersMapToQtCursors)
{
    const struct {
        int vcl;
        Qt::CursorShape shape;
    } cases[] = {
        {-2, Qt::ArrowCursor},   {-3, Qt::CrossCursor},      {-4, Qt::IBeamCursor},         {-6, Qt::SizeBDiagCursor},
        {-7, Qt::SizeVerCursor}, {-8, Qt::SizeFDiagCursor},  {-9, Qt::SizeHorCursor},       {-10, Qt::UpArrowCursor},
        {-11, Qt::WaitCursor},   {-12, Qt::DragCopyCursor},  {-13, Qt::ForbiddenCursor},    {-14, Qt::SplitHCursor},
        {-15, Qt::SplitVCursor}, {-16, Qt::DragMoveCursor},  {-17, Qt::BusyCursor},         {-18, Qt::ForbiddenCursor},
        {-19, Qt::BusyCursor},   {-20, Qt::WhatsThisCursor}, {-21, Qt::PointingHandCursor}, {-22, Qt::SizeAllCursor},
    };
    ASSERT_EQ(run("var E: TEdit; begin E := TEdit.Create(nil); end."), "");
    auto *edit = object<QLineEdit>("E");
    ASSERT_TRUE(edit);
    for (const auto &c : cases) {
        ASSERT_EQ(run("var E: TEdit; R: Integer; begin E := TEdit.Create(nil); E.Cursor := " + std::to_string(c.vcl)
                      + "; R := E.Cursor; Screen.Cursor := " + std::to_string(c.vcl) + "; end."),
                  "")
            << c.vcl;
        EXPECT_EQ(number("R"), c.vcl);
        EXPECT_EQ(object<QLineEdit>("E")->cursor().shape(), c.shape) << c.vcl;
        ASSERT_TRUE(QApplication::overrideCursor()) << c.vcl;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), c.shape) << "Screen.Cursor " << c.vcl;
    }
    ASSERT_EQ(
        run("var E: TEdit; R: Integer; begin E := TEdit.Create(nil); E.Cursor := crHandPoint; E.Cursor := crDefault;\n"
            "  R := E.Cursor; Screen.Cursor := crDefault; end."),
        "");
    EXPECT_EQ(number("R"), 0);
    EXPECT_EQ(object<QLineEdit>("E")->cursor().shape(), Qt::IBeamCursor) << "crDefault: the cursor of an edit";
    EXPECT_FALSE(QApplication::overrideCursor()) << "crDefault ends the application-wide cursor";
    EXPECT_EQ(engine.evaluate("HostPanel.Cursor").toInt(), 0);
}

TEST_F(CanvasScript, KeyAndMouseEventsReachTheScript)
{
    ASSERT_EQ(
        run("var F: TForm; E: TEdit; P: TPanel; Log: string;\n"
            "function ShiftText(Shift: TShiftState): string;\n"
            "begin\n"
            "  Result := '';\n"
            "  if ssShift in Shift then Result := Result + 'S';\n"
            "  if ssCtrl in Shift then Result := Result + 'C';\n"
            "  if ssAlt in Shift then Result := Result + 'A';\n"
            "  if ssLeft in Shift then Result := Result + 'L';\n"
            "  if ssRight in Shift then Result := Result + 'R';\n"
            "end;\n"
            "procedure Down(Sender: TObject; var Key: Word; Shift: TShiftState);\n"
            "begin Log := Log + 'down' + IntToStr(Key) + ShiftText(Shift) + ';'; if Key = VK_F2 then Key := 0; end;\n"
            "procedure Up(Sender: TObject; var Key: Word; Shift: TShiftState);\n"
            "begin Log := Log + 'up' + IntToStr(Key) + ';'; end;\n"
            "procedure Press(Sender: TObject; var Key: Char);\n"
            "begin Log := Log + 'press' + Key + ';'; if Key = 'x' then Key := #0; if Key = 'a' then Key := 'b'; end;\n"
            "procedure MDown(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);\n"
            "begin Log := Log + 'mdown' + IntToStr(Ord(Button)) + ShiftText(Shift) + IntToStr(X) + ',' + IntToStr(Y) + "
            "';';\n"
            "  if Button = mbRight then Log := Log + 'right;'; end;\n"
            "procedure MUp(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);\n"
            "begin Log := Log + 'mup' + IntToStr(Ord(Button)) + ';'; end;\n"
            "procedure MMove(Sender: TObject; Shift: TShiftState; X, Y: Integer);\n"
            "begin Log := Log + 'move' + IntToStr(X) + ',' + IntToStr(Y) + ';'; end;\n"
            "procedure Clicked(Sender: TObject); begin if Sender = P then Log := Log + 'click;'; end;\n"
            "procedure Quiet; begin P.OnMouseMove := nil; E.Free; end;\n"
            "begin\n"
            "  F := TForm.Create(nil);\n"
            "  E := TEdit.Create(F); E.Parent := F;\n"
            "  E.OnKeyDown := @Down; E.OnKeyUp := @Up; E.OnKeyPress := @Press;\n"
            "  P := TPanel.Create(F); P.Parent := F; P.Width := 50; P.Height := 50;\n"
            "  P.OnMouseDown := @MDown; P.OnMouseUp := @MUp; P.OnMouseMove := @MMove; P.OnClick := @Clicked;\n"
            "end."),
        "");
    auto *edit = object<QLineEdit>("E");
    auto *panel = object<QWidget>("P");
    ASSERT_TRUE(edit && panel);
    auto key = [edit](QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods, const QString &text) {
        QKeyEvent ev(type, qtKey, mods, text);
        QCoreApplication::sendEvent(edit, &ev);
    };
    key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    key(QEvent::KeyPress, Qt::Key_C, Qt::ShiftModifier, QStringLiteral("C"));
    key(QEvent::KeyRelease, Qt::Key_C, Qt::ShiftModifier, QStringLiteral("C"));
    key(QEvent::KeyPress, Qt::Key_F2, Qt::ControlModifier, QString());
    EXPECT_EQ(text("Log"), QStringLiteral("down88;pressx;down65;pressa;down67S;pressC;up67;down113C;"));
    EXPECT_EQ(edit->text(), QStringLiteral("bC")) << "#0 swallows the x, the a arrives as b";

    engine.setVariable("Log", Value::string(u""));
    auto mouse = [panel](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers mods, QPoint at) {
        QMouseEvent ev(type, QPointF(at), panel->mapToGlobal(QPointF(at)), button, buttons, mods);
        QCoreApplication::sendEvent(panel, &ev);
    };
    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, Qt::ControlModifier, QPoint(5, 7));
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, Qt::NoModifier, QPoint(5, 7));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, QPoint(9, 4));
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, QPoint(2, 3));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, QPoint(2, 3));
    EXPECT_EQ(text("Log"), QStringLiteral("mdown1CR5,7;right;mup1;move9,4;mdown0L2,3;click;mup0;"));

    // A handler set back to nil runs no more; a freed control sends nothing.
    engine.setVariable("Log", Value::string(u""));
    ASSERT_EQ(call("Quiet"), "");
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::NoModifier, QPoint(9, 4));
    key(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_EQ(text("Log"), QString());
}

TEST_F(CanvasScript, OpenDialogListsTheChosenFiles)
{
    ScriptedDialogs *dialogs = ScriptedDialogs::install();
    dialogs->inputs = {QStringLiteral("/tmp/a.txt\n/tmp/b.txt"), QStringLiteral("/tmp/one.txt"), QString()};
    ASSERT_EQ(run("var D: TOpenDialog; R: string; i: Integer;\n"
                  "procedure Take; var i: Integer;\n"
                  "begin if D.Execute then for i := 0 to D.Files.Count - 1 do R := R + D.Files[i] + ';';\n"
                  "  R := R + IntToStr(D.Files.Count) + '|'; end;\n"
                  "begin D := TOpenDialog.Create(nil); D.Options := [ofAllowMultiSelect];\n"
                  "  Take; Take; Take; end."),
              "");
    EXPECT_EQ(text("R"), QStringLiteral("/tmp/a.txt;/tmp/b.txt;2|/tmp/one.txt;1|0|"));
    Dialogs::install(nullptr);
}

} // namespace

namespace {

// A status bar a script puts on a panel sits at its bottom, follows its size, shows its text
// and takes drawing on its canvas.
TEST_F(CanvasScript, StatusBarDocksShowsTextAndDraws)
{
    hostPanel->resize(300, 200);
    hostPanel->show(); // a hidden widget hears of its new size only when shown
    ASSERT_EQ(run("var SB: TStatusBar;\n"
                  "begin\n"
                  "  SB := TStatusBar.Create(HostPanel);\n"
                  "  SB.SimpleText := 'Ready';\n"
                  "  SB.Canvas.Brush.Color := clRed; SB.Canvas.FillRect(0, 0, 6, 6);\n"
                  "end."),
              "");
    auto *bar = object<QStatusBar>("SB");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(bar->geometry().bottom(), 199);
    EXPECT_EQ(bar->width(), 300);
    hostPanel->resize(400, 250);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->geometry().bottom(), 249);
    EXPECT_EQ(bar->width(), 400);
    EXPECT_EQ(drawn(bar).pixelColor(3, 3), QColor(Qt::red));
}

} // namespace
