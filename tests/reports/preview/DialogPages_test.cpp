// A template's parameter form shown as a dialog: what the user types and ticks reaches the
// report's expressions; Cancel stops the report without an error; without the dialog (batch
// mode) the design values are used.
#include "reports/preview/DialogPages.h"
#include "reports/ReportEngine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QByteArray Template =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<TfrxReport Version=\"6.0\" ScriptLanguage=\"PascalScript\">"
    "<TfrxDialogPage Name=\"DialogPage1\" Caption=\"Parameters\" Width=\"300\" Height=\"160\">"
    "<TfrxEditControl Name=\"edWho\" Left=\"8\" Top=\"8\" Width=\"150\" Height=\"21\" Text=\"design\"/>"
    "<TfrxCheckBoxControl Name=\"cbAll\" Left=\"8\" Top=\"40\" Width=\"150\" Height=\"17\" Caption=\"All\""
    " Checked=\"False\"/>"
    "<TfrxButtonControl Name=\"btnOk\" Left=\"100\" Top=\"90\" Width=\"75\" Height=\"25\" Caption=\"OK\""
    " ModalResult=\"1\"/>"
    "<TfrxButtonControl Name=\"btnCancel\" Left=\"190\" Top=\"90\" Width=\"75\" Height=\"25\" Caption=\"Cancel\""
    " ModalResult=\"2\"/>"
    "</TfrxDialogPage>"
    "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
    "<TfrxReportTitle Name=\"Title\" Height=\"24\" Top=\"10\" Width=\"718\">"
    "<TfrxMemoView Name=\"T\" Left=\"0\" Top=\"0\" Width=\"600\" Height=\"20\""
    " Text=\"who=[edWho.Text] all=[IIF(cbAll.Checked, 'yes', 'no')]\"/>"
    "</TfrxReportTitle></TfrxReportPage></TfrxReport>";

// Answers the next modal dialog: types into its edit, ticks its box, presses `button`.
void answerDialog(const QString &text, bool tick, const QString &button)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit *>()->setText(text);
        dialog->findChild<QCheckBox *>()->setChecked(tick);
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == button)
                b->click();
    });
}

QString firstText(const reports::ReportEngine &engine)
{
    const QStringList texts = engine.prepared().pageTexts(0);
    return texts.isEmpty() ? QString() : texts.first();
}

TEST(DialogPages, TheUsersAnswersReachTheReport)
{
    reports::ReportEngine engine;
    QString error;
    ASSERT_TRUE(engine.loadFromData(Template, QStringLiteral("params.fr3"), &error)) << error.toStdString();

    // Without a dialog the design values print.
    ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    EXPECT_EQ(firstText(engine), QStringLiteral("who=design all=no"));

    engine.setDialogPageHook(&reports::ShowDialogPage);
    answerDialog(QStringLiteral("Ann"), true, QStringLiteral("OK"));
    ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    EXPECT_EQ(engine.reportTemplate()->root->findByName(u"edWho")->attr(u"Text").toStdString(), "Ann");
    EXPECT_EQ(firstText(engine), QStringLiteral("who=Ann all=yes"));

    // Cancel stops the report, and says nothing: the user chose it.
    answerDialog(QStringLiteral("Bob"), false, QStringLiteral("Cancel"));
    EXPECT_FALSE(engine.prepare({}, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

} // namespace
