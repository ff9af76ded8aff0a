// Printing from scripts: pages drawn on Printer.Canvas come out of the PDF printer as pages
// with real text (read back with pdftotext); no printer chosen and none installed is a
// clear error; Abort leaves no file behind.
#include "controls/TAForm.h"
#include "script/host/PrinterClass.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

class PrinterScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogs = ScriptedDialogs::install();
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(engine, objects);
        RegisterPrinterClass(engine, objects);
        engine.addVariable("Dir", "string", Value::string(dir.path().toStdU16String()));
    }
    std::string run(const std::string &source)
    {
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    QString text(const char *v) { return QString::fromStdU16String(engine.variable(v).toStr()); }

    QTemporaryDir dir;
    ScriptedDialogs *dialogs = nullptr;
    Engine engine;
    HostObjects objects{engine};
};

TEST_F(PrinterScript, TwoPagesOfTextIntoThePdfPrinter)
{
    ASSERT_EQ(run(R"(var S: string; W, H: Integer;
begin
  Printer.PrinterIndex := Printer.Printers.IndexOf('PDF');
  Printer.FileName := Dir + '/out.pdf';
  Printer.Title := 'Invoice';
  Printer.Orientation := poLandscape;
  W := Printer.PageWidth; H := Printer.PageHeight;
  Printer.BeginDoc;
  S := BoolToStr(Printer.Printing, True);
  Printer.Canvas.Font.Size := 24;
  Printer.Canvas.TextOut(300, 300, 'Invoice 42 for Anna');
  Printer.Canvas.Rectangle(300, 500, 1500, 700);
  Printer.NewPage;
  Printer.Canvas.TextOut(300, 300, 'Second page total ' + IntToStr(Printer.Canvas.TextWidth('x') div 10));
  Printer.EndDoc;
  S := S + ',' + BoolToStr(Printer.Printing, True);
end.)"),
              "");
    EXPECT_EQ(text("S"), QStringLiteral("True,False"));
    // A4 landscape at 300 dots per inch.
    EXPECT_EQ(engine.variable("W").toInt(), 3508);
    EXPECT_EQ(engine.variable("H").toInt(), 2480);

    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("out.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString got = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const QStringList pages = got.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2) << got.toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Invoice 42 for Anna"))) << got.toStdString();
    // 24 pt at 300 dpi is 100 dots high: an "x" is about 50 wide.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Second page total 5"))
                || pages[1].contains(QStringLiteral("Second page total 4")))
        << got.toStdString();
    // The printed file is handed on, as a report's PDF is.
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_EQ(dialogs->shown.last().kind, QStringLiteral("desktop"));
}

TEST_F(PrinterScript, NoPrinterChosenAbortAndMisuse)
{
    ASSERT_EQ(run(R"(var P: TPrinter; S: string;
begin
  P := TPrinter.Create;
  if P.Printers.Count = 1 then
    try P.BeginDoc; except S := ExceptionMessage; end;
  try P.NewPage; except S := S + '|' + ExceptionMessage; end;
  try P.PrinterIndex := 99; except S := S + '|' + ExceptionMessage; end;
  P.PrinterIndex := P.Printers.Count - 1;
  P.BeginDoc;
  P.Canvas.TextOut(10, 10, 'never');
  P.Abort;
  S := S + '|' + BoolToStr(P.Aborted, True) + BoolToStr(P.Printing, True);
  P.Free;
end.)"),
              "");
    const QStringList parts = text("S").split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 4) << text("S").toStdString();
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        EXPECT_TRUE(parts[0].startsWith(QStringLiteral("No printer is installed"))) << parts[0].toStdString();
    EXPECT_EQ(parts[1], QStringLiteral("Printer is not currently printing"));
    EXPECT_EQ(parts[2], QStringLiteral("Printer selection out of range"));
    EXPECT_EQ(parts[3], QStringLiteral("TrueFalse"));
    // The aborted document's temporary PDF is gone and nothing was handed on.
    for (const ShownBox &b : dialogs->shown)
        EXPECT_NE(b.kind, QStringLiteral("desktop"));
}

} // namespace
