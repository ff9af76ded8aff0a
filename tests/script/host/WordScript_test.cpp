// TWord in project scripts: the document list, editing the active document, saving in the
// three formats, and script errors for what cannot be done.
#include "script/host/WordClasses.h"
#include "support/ReportFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/WordFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvanta::script::Engine;

namespace {

class WordScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogs = ScriptedDialogs::install();
        RegisterWordClasses(engine);
        ASSERT_TRUE(WriteZip(path("in.docx"), wordfixtures::Docx()));
        ASSERT_TRUE(WriteZip(path("in.odt"), wordfixtures::Odt()));
    }
    void TearDown() override { Dialogs::install(nullptr); }

    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // The script, with every "%D/" replaced by the test's folder; the error, empty when it ran.
    std::string run(std::string source)
    {
        const std::string folder = dir.path().toStdString() + "/";
        for (size_t at; (at = source.find("%D/")) != std::string::npos;)
            source.replace(at, 3, folder);
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    QString text(const char *variable) { return QString::fromStdU16String(engine.variable(variable).toStr()); }

    QTemporaryDir dir;
    Engine engine;
    ScriptedDialogs *dialogs = nullptr;
};

TEST_F(WordScript, OpensEditsAndSavesADocumentThatReopensWithTheChanges)
{
    ASSERT_EQ(run("var W: TWord; Found, Missing: Boolean; T: string;\n"
                  "begin W := TWord.Create;\n"
                  "  W.Open('%D/in.docx');\n"
                  "  Found := W.FindAndReplace('[name]', 'Ann');\n"
                  "  Missing := W.FindAndReplace('nowhere', 'x', False);\n"
                  "  W.InsertBefore('Re: ');\n"
                  "  W.InsertAfter('Regards');\n"
                  "  W.Insert('!', 9);\n"
                  "  W.SaveAs('%D/out.docx');\n"
                  "  W.Quit; W.Free;\n"
                  "  W := TWord.Create; W.Open('%D/out.docx', True); T := W.ActiveDocumentText; W.Destroy;\n"
                  "end."),
              "");
    EXPECT_TRUE(engine.variable("Found").toBool());
    EXPECT_FALSE(engine.variable("Missing").toBool());
    EXPECT_EQ(text("T"), QStringLiteral("Re: Hello! Ann\rDear Ann,\tx\rcell\rRegards\r"));
    EXPECT_EQ(ZipPart(path("out.docx"), QStringLiteral("word/media/image1.png")), wordfixtures::PictureBytes());
}

TEST_F(WordScript, KeepsAListOfDocumentsWithOneActive)
{
    ASSERT_EQ(run("var W: TWord; N0, N3, N2: Integer; A, B, C, T1, T3: string;\n"
                  "begin W := TWord.Create; N0 := W.DocumentsCount;\n"
                  "  W.Open('%D/in.odt'); W.AddDocument; W.AddTemplate('%D/in.docx');\n"
                  "  N3 := W.DocumentsCount;\n"
                  "  A := W.GetDocumentName(1); B := W.GetDocumentName(2); C := W.GetDocumentName(3);\n"
                  "  W.InsertAfter('third');\n"
                  "  W.ActivateDocument(1); T1 := W.ActiveDocumentText;\n"
                  "  W.ActivateDocument(2); W.ActiveDocumentClose; N2 := W.DocumentsCount;\n"
                  "  W.ActivateDocument(2); T3 := W.ActiveDocumentText;\n"
                  "  W.SaveAs('%D/third'); C := W.GetDocumentName(2);\n"
                  "  W.Free;\n"
                  "end."),
              "");
    EXPECT_EQ(engine.variable("N0").toInt(), 0);
    EXPECT_EQ(engine.variable("N3").toInt(), 3);
    EXPECT_EQ(text("A"), QStringLiteral("in.odt"));
    EXPECT_EQ(text("B"), QStringLiteral("Document1"));
    EXPECT_EQ(text("T1").left(12), QStringLiteral("Hello [NAME]"));
    EXPECT_EQ(engine.variable("N2").toInt(), 2);
    EXPECT_TRUE(text("T3").endsWith(QStringLiteral("cell\rthird\r")));
    EXPECT_EQ(text("C"), QStringLiteral("third.docx"));
    EXPECT_TRUE(QFile::exists(path("third.docx")));
}

TEST_F(WordScript, RangesAndInsertedFilesUseTheTextsPositions)
{
    QFile txt(path("add.txt"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.write("first\nsecond\n");
    txt.close();
    ASSERT_EQ(run("var W: TWord; T: string;\n"
                  "begin W := TWord.Create; W.AddDocument;\n"
                  "  W.InsertAfter('0123456789');\n"
                  "  W.SetRange(7, 2);\n"
                  "  W.RangeInsertAfter(']'); W.RangeInsertBefore('[');\n"
                  "  W.InsertFile('%D/add.txt'); W.InsertFile('%D/in.odt');\n"
                  "  T := W.ActiveDocumentText; W.Free;\n"
                  "end."),
              "");
    EXPECT_EQ(text("T"), QStringLiteral("01[23456]789\rfirst\rsecond\rHello [NAME]\rDear [NAME],\tx\rcell\r\r"));
}

TEST_F(WordScript, SavingAsPdfShowsTheTextAndSaysWhatCouldNotBeKept)
{
    ASSERT_EQ(run("var W: TWord;\n"
                  "begin W := TWord.Create; W.Open('%D/in.docx');\n"
                  "  W.FindAndReplace('[NAME]', 'Ann'); W.SaveAs('%D/letter.pdf'); W.Free;\n"
                  "end."),
              "");
    const QStringList pages = PdfPages(path("letter.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(ContainsInOrder(pages[0], {"Hello Ann", "Dear Ann,", "cell"}));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].icon, Dialogs::Warning);
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("tables and pictures")));
}

TEST_F(WordScript, WhatCannotBeDoneIsAScriptErrorTheScriptCanCatch)
{
    QFile bad(path("bad.docx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PK\x03\x04 not really");
    bad.close();
    struct Case {
        const char *statements, *message;
    } cases[] = {
        {"W.ActiveDocumentText", "no document is open"},
        {"W.Open('%D/missing.docx')", "does not exist"},
        {"W.Open('%D/bad.docx')", "damaged"},
        {"W.AddTemplate('%D/bad.docx')", "damaged"},
        {"W.AddDocument; W.GetDocumentName(0)", "does not exist (document 0 of 1)"},
        {"W.AddDocument; W.ActivateDocument(2)", "does not exist (document 2 of 1)"},
        {"W.AddDocument; W.Insert('x', 2)", "outside the document (0 to 1)"},
        {"W.AddDocument; W.Insert('x', -1)", "outside the document"},
        {"W.AddDocument; W.SetRange(0, 5); W.RangeInsertAfter('x')", "outside the document"},
        {"W.AddDocument; W.InsertFile('%D/missing.txt')", "missing.txt"},
        {"W.AddDocument; W.SaveAs('%D/x.txt')", ".docx, .odt or .pdf"},
        {"W.AddDocument; W.SaveAs('%D/no/such/x.docx')", "x.docx"},
        {"W.Open('%D/in.docx', True); W.SaveAs('%D/in.docx')", "read-only"},
        {"W.AddDocument; W.ActiveDocumentClose; W.InsertAfter('x')", "no document is open"},
        {"W.AddDocument; W.Quit; W.FindAndReplace('a', 'b')", "no document is open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statements);
        EXPECT_EQ(run(std::string("var W: TWord; M, C: string;\n"
                                  "begin W := TWord.Create;\n"
                                  "  try ")
                      + c.statements
                      + "; except M := ExceptionMessage; C := ExceptionClassName; end;\n"
                        "  W.Free;\n"
                        "end."),
                  "");
        EXPECT_TRUE(text("M").contains(QString::fromUtf8(c.message))) << text("M").toStdString();
        EXPECT_EQ(text("C"), QStringLiteral("EOleException"));
    }
    EXPECT_EQ(ZipPart(path("in.docx"), QStringLiteral("word/document.xml")), wordfixtures::DocxBody())
        << "a read-only document is never written over";
}

} // namespace
