// Charts from scripts: series filled and saved as PNG, decoded and looked at for their colours;
// date axes (TDateTime days since 1899-12-30) read back from the SVG's labels; AddNull leaves
// a gap in a line; a pie with its labels; every kind of series draws in its colour; bad file
// names are script errors; printing and ChartPreview in batch runs hand on a PDF; a chart of
// 100,000 points fills and saves.
#include "controls/TAForm.h"
#include "core/RunMode.h"
#include "script/host/ChartClasses.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"
#include "script/lib/LibCommon.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

class ChartScript : public ::testing::Test {
protected:
    // The TComponent class is bound before TAForm, which names it as its parent. Dir is set last,
    // from the temporary directory that already exists once the fixture is constructed.
    void SetUp() override
    {
        dialogs = ScriptedDialogs::install();
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(engine, objects);
        RegisterChartClasses(engine, objects);
        // Exposes ChartPreview to scripts under this Pascal signature, routed to the library
        // handler; the misuse test calls it with a nil chart and the batch test with a real one.
        engine.addFunction("procedure ChartPreview(AOwner: TComponent; TeePanel: TCustomTeePanel)",
                           orvanta::lib::ChartPreview);
        // Dir holds the temporary directory as a UTF-16 string, so scripts build paths as Dir +
        // '/name.png' and every file they write is removed with the directory.
        engine.addVariable("Dir", "string", Value::string(dir.path().toStdU16String()));
    }
    // Puts the run mode back to its default so the mode set by the print test cannot reach later
    // tests.
    void TearDown() override { RunMode::set({}); }
    // Returns an empty string on success, so ASSERT_EQ(run(...), "") prints the script's message
    // and position when it fails. A failed compile skips execute; a failure without a message
    // gives "error". One fixture may run several scripts in a row, as the AddNull test does.
    std::string run(const std::string &source)
    {
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty()
                ? "error"
                : engine.lastError().message + " @" + engine.lastError().position();
        return {};
    }
    // Reads a script variable after run, converted through its UTF-16 string form.
    QString text(const char *v) { return QString::fromStdU16String(engine.variable(v).toStr()); }
    QString file(const char *name) { return dir.filePath(QString::fromLatin1(name)); }
    // Returns an empty array when the file cannot be opened, so later contains checks fail instead
    // of crashing.
    QByteArray bytes(const char *name)
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    ScriptedDialogs *dialogs = nullptr;
    Engine engine;
    // Declared after engine because it is constructed from it and members are initialised in
    // declaration order; moving it above engine would hand it an engine not yet built.
    HostObjects objects{engine};
};

// Pixels of exactly this colour (the inside of what was filled or drawn thickly).
int countColor(const QImage &image, QRgb rgb, QRect within = {})
{
    // The default null rectangle means the whole image. Any other rectangle is clipped to the
    // image, so pixel() is never asked for a point outside it.
    const QRect r = within.isNull() ? image.rect() : within.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
    return n;
}

// Pure RGB references for the script's clRed, clBlue, clLime, clFuchsia and clAqua. The tests
// expect those colours to reach the image unchanged.
const QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kLime = qRgb(0, 255, 0), kFuchsia = qRgb(255, 0, 255),
           kAqua = qRgb(0, 255, 255);

TEST_F(ChartScript, LineAndBarsSavedAsPngAndBmpInTheirColours)
{
    ASSERT_EQ(run(R"(var C: TChart; L: TLineSeries; B: TBarSeries; I: Integer;
begin
  C := TChart.Create(nil);
  C.Width := 500; C.Height := 320;
  C.Title.Text.Text := 'Sales';
  B := TBarSeries.Create(C);
  B.SeriesColor := clBlue;
  for I := 1 to 6 do
    if I = 3 then B.AddY(I * 10, 'M' + IntToStr(I), clLime) else B.AddY(I * 10, 'M' + IntToStr(I));
  L := TLineSeries.Create(nil);
  L.ParentChart := C;
  L.SeriesColor := clRed;
  L.Pen.Width := 3;
  L.Pointer.Visible := True;
  L.Pointer.Style := psCircle;
  L.Pointer.Color := clAqua;
  L.Pointer.Size := 6;
  for I := 0 to 5 do L.AddXY(I, 60 - I * 8);
  C.LeftAxis.Grid.Color := clFuchsia;
  C.LeftAxis.Grid.Style := psSolid;
  C.LeftAxis.Grid.Width := 2;
  C.BottomAxis.Grid.Visible := False;
  C.BottomAxis.Ticks.Color := clBlack;
  C.SaveToBitmapFile(Dir + '/chart.png');
  C.SaveToBitmapFile(Dir + '/chart.bmp');
  C.Free;
end.)"),
              "");
    // One SaveToBitmapFile call gives PNG here and BMP below, so the format follows the file's
    // extension.
    QImageReader reader(file("chart.png"));
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage png = reader.read();
    // The image is exactly the Width and Height the script set, with no scaling.
    ASSERT_EQ(png.size(), QSize(500, 320));
    EXPECT_GT(countColor(png, kBlue), 500);    // the bars in the series colour
    EXPECT_GT(countColor(png, kLime), 100);    // the bar given its own colour
    EXPECT_GT(countColor(png, kRed), 100);     // the line
    EXPECT_GT(countColor(png, kAqua), 40);     // its pointers
    EXPECT_GT(countColor(png, kFuchsia), 200); // the left axis' grid
    QImageReader bmp(file("chart.bmp"));
    EXPECT_EQ(bmp.format(), QByteArray("bmp"));
    EXPECT_EQ(bmp.read().size(), QSize(500, 320));
}

// Title fonts: the chart's title and an axis title drawn in the size and colour the script
// gave them; parts the script did not set keep the chart's own look.
TEST_F(ChartScript, TitleFontsDrawInTheirColourAndSize)
{
    // The title and the axis title use wide letters in large bold type, so enough pixels of their
    // exact colour survive anti-aliasing.
    ASSERT_EQ(run(R"(var C: TChart; B: TBarSeries; F: TTeeFont;
begin
  C := TChart.Create(nil);
  C.Width := 500; C.Height := 320;
  C.Title.Text.Text := 'WWWW';
  F := C.Title.Font;
  F.Size := 28; F.Style := [fsBold]; F.Color := clFuchsia;
  C.LeftAxis.Title.Caption := 'MMMM';
  C.LeftAxis.Title.Font.Color := clLime;
  C.LeftAxis.Title.Font.Size := 20;
  C.LeftAxis.Title.Font.Style := [fsBold];
  B := TBarSeries.Create(C);
  B.SeriesColor := clBlue;
  B.AddY(5); B.AddY(7);
  C.SaveToBitmapFile(Dir + '/titled.png');
end.)"),
              "");
    const QImage png(file("titled.png"));
    ASSERT_FALSE(png.isNull());
    // The top 80 rows must hold the fuchsia title.
    EXPECT_GT(countColor(png, kFuchsia, QRect(0, 0, 500, 80)), 150); // a large bold title on top
    // Rows 120 to 319 must hold no fuchsia at all, so the title's colour reaches nothing in the
    // plot area.
    EXPECT_EQ(countColor(png, kFuchsia, QRect(0, 120, 500, 200)), 0);
    // The vertical axis title sits in the leftmost 80 columns.
    EXPECT_GT(countColor(png, kLime, QRect(0, 0, 80, 320)), 60); // the axis title at the left
}

TEST_F(ChartScript, DateAxesCountDaysFrom1899)
{
    // Setting XValues.DateTime makes the bottom axis a date axis and leaves the left axis numeric.
    // After SetMinMax, Automatic := True plus AdjustMaxMin recompute the range from the data,
    // which spans D to D + 20.
    ASSERT_EQ(run(R"(var C: TChart; S: TLineSeries; D, Lo, Hi: Double; B1, B2: Boolean;
begin
  C := TChart.Create(nil);
  C.Width := 600; C.Height := 300;
  S := TLineSeries.Create(C);
  S.XValues.DateTime := True;
  D := EncodeDate(2024, 3, 1);
  S.AddXY(D, 5); S.AddXY(D + 10, 7); S.AddXY(D + 20, 6);
  B1 := C.BottomAxis.IsDateTime;
  B2 := C.Axes.Left.IsDateTime;
  C.BottomAxis.DateTimeFormat := 'yyyy-MM-dd';
  C.BottomAxis.SetMinMax(D, D + 20);
  C.BottomAxis.Automatic := True;
  C.BottomAxis.AdjustMaxMin;
  Lo := C.BottomAxis.Minimum; Hi := C.BottomAxis.Maximum;
  C.SaveToMetaFile(Dir + '/dates.svg');
  C.SaveToMetaFileEnh(Dir + '/dates.emf');
end.)"),
              "");
    EXPECT_TRUE(engine.variable("B1").toBool());
    EXPECT_FALSE(engine.variable("B2").toBool());
    // EncodeDate(2024, 3, 1) is 45352 days after 1899-12-30. Hi is D + 20 = 45372, the last point,
    // which is 2024-03-21.
    EXPECT_DOUBLE_EQ(engine.variable("Lo").toFloat(), 45352.0); // 2024-03-01
    EXPECT_DOUBLE_EQ(engine.variable("Hi").toFloat(), 45372.0);
    // The SVG is well-formed XML and its axis labels are the dates of the points.
    for (const char *name : {"dates.svg", "dates.emf"}) {
        const QByteArray svg = bytes(name);
        QXmlStreamReader xml(svg);
        QString texts;
        // Only character data is gathered, joined with no separator; contains still finds each
        // date label inside the joined text.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::Characters)
                texts += xml.text();
        EXPECT_FALSE(xml.hasError()) << name << ": " << xml.errorString().toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("2024-03-01"))) << texts.toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("2024-03-21"))) << texts.toStdString();
    }
}

// A horizontal red line from x = 0 to 9; a null at 5 breaks it between 4 and 6.
TEST_F(ChartScript, AddNullLeavesAGap)
{
    // The same fixture runs the script twice; only the WithNull constant put in front of the
    // Pascal source changes between runs.
    for (bool withNull : {false, true}) {
        SCOPED_TRACE(withNull);
        ASSERT_EQ(run(std::string("const WithNull = ") + (withNull ? "True" : "False") + R"(;
var C: TChart; S: TLineSeries; I: Integer; N: Integer;
begin
  C := TChart.Create(nil);
  C.Width := 460; C.Height := 260;
  C.Legend.Visible := False;
  S := TLineSeries.Create(C);
  S.SeriesColor := clRed;
  S.Pen.Width := 3;
  for I := 0 to 9 do
    if (I = 5) and WithNull then S.AddNull(5) else S.AddXY(I, 5);
  N := S.Count;
  C.SaveToBitmapFile(Dir + '/gap.png');
end.)"),
                  "");
        // Count is 10 in both runs, so AddNull adds a point rather than skipping one.
        EXPECT_EQ(engine.variable("N").toInt(), 10);
        const QImage image(file("gap.png"));
        ASSERT_FALSE(image.isNull());
        // Finds the leftmost and rightmost red pixels and the last row holding red; the line is
        // horizontal, so that row lies on it.
        int left = image.width(), right = -1, row = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (kRed & 0xFFFFFF)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    row = y;
                }
        ASSERT_GT(right, left);
        // The red span covers x = 0 to 9, nine steps. For left = 40 and right = 400, unit = 40.
        // Then middle starts at 212 and is 56 wide, covering x ≈ 4.3 to 5.7, where the null falls.
        // The start box covers x ≈ 1.3 to 2.7, which is drawn in both runs.
        const double unit = (right - left) / 9.0;
        // Seven rows centred on the found row allow for the 3-pixel pen.
        const QRect middle(int(left + 4.3 * unit), row - 3, int(1.4 * unit), 7);
        const QRect start(int(left + 1.3 * unit), row - 3, int(1.4 * unit), 7);
        EXPECT_GT(countColor(image, kRed, start), 10);
        if (withNull)
            EXPECT_EQ(countColor(image, kRed, middle), 0);
        else
            EXPECT_GT(countColor(image, kRed, middle), 10);
    }
}

TEST_F(ChartScript, PieWithLabelsAndSliceColours)
{
    // XLabel and Labels both count from 0, so index 1 is 'South' and index 2 is 'East'. The rename
    // happens after S is built, so S keeps 'East' while the SVG must show 'East side'.
    ASSERT_EQ(run(R"(var C: TChart; P: TPieSeries; S: string;
begin
  C := TChart.Create(nil);
  C.Width := 420; C.Height := 300;
  P := TPieSeries.Create(C);
  P.AddY(50, 'North', clRed);
  P.AddY(30, 'South', clBlue);
  P.AddY(20, 'East');
  S := P.XLabel[1] + ',' + P.Labels[2] + ',' + IntToStr(P.Count);
  P.XLabel[2] := 'East side';
  C.SaveToBitmapFile(Dir + '/pie.png');
  C.SaveToMetaFile(Dir + '/pie.svg');
end.)"),
              "");
    EXPECT_EQ(text("S"), QStringLiteral("South,East,3"));
    const QImage image(file("pie.png"));
    const int red = countColor(image, kRed), blue = countColor(image, kBlue);
    EXPECT_GT(red, 1000);
    EXPECT_GT(blue, 500);
    // The red slice stands for 50 of 100 and the blue one for 30, so red must cover more pixels.
    EXPECT_GT(red, blue); // 50 against 30
    const QByteArray svg = bytes("pie.svg");
    EXPECT_TRUE(svg.contains("North"));
    EXPECT_TRUE(svg.contains("East side"));
}

// Every kind of series draws, in the colour it was given.
TEST_F(ChartScript, EveryKindDrawsInItsColour)
{
    // The fill code is spliced into a script where S is typed TChartSeries; casts such as
    // TGanttSeries(S) reach the methods of a single kind.
    struct Case {
        const char *cls;
        const char *fill;
    } cases[] = {
        {"TLineSeries", "S.AddXY(0, 1); S.AddXY(5, 8); S.AddXY(10, 3);"},
        {"TFastLineSeries", "S.AddXY(0, 1); S.AddXY(5, 8); S.AddXY(10, 3);"},
        {"TPointSeries", "S.AddXY(1, 1); S.AddXY(5, 8); S.AddXY(9, 3);"},
        {"TAreaSeries", "S.AddXY(0, 1); S.AddXY(5, 8); S.AddXY(10, 3);"},
        {"TBarSeries", "S.AddY(4); S.AddY(8); S.AddY(6);"},
        {"THorizBarSeries", "S.AddXY(4, 0); S.AddXY(8, 1); S.AddXY(6, 2);"},
        {"THorizLineSeries", "S.AddXY(1, 0); S.AddXY(8, 5); S.AddXY(3, 10);"},
        {"THorizAreaSeries", "S.AddXY(1, 0); S.AddXY(8, 5); S.AddXY(3, 10);"},
        {"TGanttSeries",
         "TGanttSeries(S).AddGantt(EncodeDate(2024,1,1), EncodeDate(2024,1,20), 0, 'Plan'); "
         "TGanttSeries(S).AddGantt(EncodeDate(2024,1,10), EncodeDate(2024,2,5), 1, 'Build'); "
         "S.XValues.DateTime := True;"},
        {"TBubbleSeries", "TBubbleSeries(S).AddBubble(2, 3, 1); TBubbleSeries(S).AddBubble(6, 7, 2);"},
        {"TArrowSeries", "TArrowSeries(S).AddArrow(0, 0, 8, 8); TArrowSeries(S).AddArrow(8, 0, 2, 6);"},
        {"TChartShape", "S.X0 := 1; S.Y0 := 1; S.X1 := 8; S.Y1 := 6; TChartShape(S).Style := chasCircle;"},
        {"TPieSeries", "S.AddY(3); S.AddY(4);"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cls);
        // $FF0000 is a TColor with blue in its high byte, which is why kBlue is counted below. The
        // same kind.png is overwritten by each case.
        const std::string source = std::string("var C: TChart; S: TChartSeries;\nbegin\n  C := TChart.Create(nil);\n"
                                               "  C.Width := 400; C.Height := 300;\n  S := ")
            + k.cls + ".Create(C);\n  S.SeriesColor := $FF0000;\n  S.Pen.Width := 3;\n  " + k.fill
            + "\n  C.SaveToBitmapFile(Dir + '/kind.png');\n  C.Free;\nend.";
        ASSERT_EQ(run(source), "");
        const QImage image(file("kind.png"));
        ASSERT_FALSE(image.isNull());
        // The low threshold of 30 also admits sparse kinds such as points and arrows, drawn with
        // the 3-pixel pen.
        EXPECT_GT(countColor(image, kBlue), 30);
    }
}

TEST_F(ChartScript, BadFileNamesAndMisuseAreScriptErrors)
{
    // The first handler assigns M and each later one appends '|' and its message, so M holds seven
    // parts only if all seven calls raised. Series[3] fails with one series and XLabel[7] with one
    // point.
    ASSERT_EQ(run(R"(var C: TChart; S: TLineSeries; M: string;
begin
  C := TChart.Create(nil);
  S := TLineSeries.Create(C);
  S.AddXY(1, 2);
  try C.SaveToBitmapFile(Dir + '/no/such/folder/x.png'); except M := ExceptionMessage; end;
  try C.SaveToMetaFile(Dir + '/no/such/folder/x.svg'); except M := M + '|' + ExceptionMessage; end;
  try C.SaveToBitmapFile(''); except M := M + '|' + ExceptionMessage; end;
  try C.Series[3].Clear; except M := M + '|' + ExceptionMessage; end;
  try S.XLabel[7] := 'x'; except M := M + '|' + ExceptionMessage; end;
  try ChartPreview(nil, nil); except M := M + '|' + ExceptionMessage; end;
  try C.AddSeries(nil); except M := M + '|' + ExceptionMessage; end;
end.)"),
              "");
    const QStringList parts = text("M").split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 7) << text("M").toStdString();
    EXPECT_TRUE(parts[0].contains(QStringLiteral("x.png"))) << parts[0].toStdString();
    EXPECT_TRUE(parts[1].contains(QStringLiteral("x.svg"))) << parts[1].toStdString();
    EXPECT_EQ(parts[2], QStringLiteral("A file name is required"));
    EXPECT_EQ(parts[3], QStringLiteral("Series index out of range (3)"));
    EXPECT_EQ(parts[4], QStringLiteral("Point index out of range (7)"));
    EXPECT_EQ(parts[5], QStringLiteral("ChartPreview needs a chart"));
    EXPECT_EQ(parts[6], QStringLiteral("A chart series is required"));
    // Neither failed save created the missing folders.
    EXPECT_FALSE(QFile::exists(file("no")));
}

TEST_F(ChartScript, PrintAndChartPreviewInBatchRunsHandOnAPdf)
{
    // Sets the run mode the test name calls batch; TearDown restores the default.
    RunMode::set({true, false});
    ASSERT_EQ(run(R"(var C: TChart; S: TBarSeries;
begin
  C := TChart.Create(nil);
  S := TBarSeries.Create(C);
  S.AddY(3, 'a'); S.AddY(5, 'b');
  C.Print;
  ChartPreview(nil, C);
  C.Preview;
end.)"),
              "");
    QStringList pdfs;
    // Print, ChartPreview and Preview each report a PDF as a "desktop" entry whose text is the
    // file's path, giving three paths.
    for (const ShownBox &b : dialogs->shown)
        if (b.kind == QStringLiteral("desktop"))
            pdfs << b.text;
    ASSERT_EQ(pdfs.size(), 3);
    for (const QString &pdf : pdfs) {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << pdf.toStdString();
        // Every PDF begins with "%PDF-". Each file is removed after the check, since it may lie
        // outside the temporary directory.
        EXPECT_TRUE(f.read(5) == "%PDF-");
        f.close();
        QFile::remove(pdf);
    }
}

TEST_F(ChartScript, ChartOnAFormFollowsItsPanel)
{
    // With alClient the chart fills its panel. After the form is shown, widening the panel to 350
    // must resize the chart; the tolerance of 4 allows for borders.
    ASSERT_EQ(run(R"(var F: TForm; P: TPanel; C: TChart; W, H: Integer;
begin
  F := TForm.Create(nil);
  F.Width := 500; F.Height := 400;
  P := TPanel.Create(F);
  P.Parent := F;
  P.Width := 300; P.Height := 200;
  C := TChart.Create(F);
  C.Parent := P;
  C.Align := alClient;
  F.Show;
  P.Width := 350;
  W := C.Width; H := C.Height;
  F.Free;
end.)"),
              "");
    EXPECT_NEAR(engine.variable("W").toInt(), 350, 4);
    EXPECT_NEAR(engine.variable("H").toInt(), 200, 4);
}

TEST_F(ChartScript, HundredThousandPointsFillAndSave)
{
    // Reading Count after 100,000 AddXY calls, then saving, shows that a very large series still
    // fills completely and renders to an image that decodes.
    ASSERT_EQ(run(R"(var C: TChart; S: TFastLineSeries; I, N: Integer;
begin
  C := TChart.Create(nil);
  C.Width := 800; C.Height := 400;
  S := TFastLineSeries.Create(C);
  for I := 0 to 99999 do S.AddXY(I, Sin(I / 1000) * 100);
  N := S.Count;
  C.SaveToBitmapFile(Dir + '/many.png');
end.)"),
              "");
    EXPECT_EQ(engine.variable("N").toInt(), 100000);
    EXPECT_FALSE(QImage(file("many.png")).isNull());
}

} // namespace
