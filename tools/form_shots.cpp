// Developer tool: starts a project as the player does and saves a picture of every form,
// for looking at layouts (run it under xvfb-run; QT_FONT_DPI=144 shows the scaled layout).
//   orvanta-form-shots [--sql FILE] [--choose COMBO=TEXT]... [--select CONTROL=ID]...
//                      [--page PAGES=INDEX]... [--search] [--record FORM=TABLE:ID]... [--preview PICTURE]
//                      PROJECT_DIR OUTPUT_DIR
// --sql runs the statements of FILE (one per line) after start-up, --choose picks an entry
// of a combo box as a user would, --select chooses a record in a grid or tree view, --page
// shows a page of a page control, --search clicks every Search button before the pictures
// are taken, --record shows a record form on a record afterwards (saved as FORM-record.png),
// --preview opens that record's picture control PICTURE in the image viewer (FORM-viewer.png).
#include "actions/FillDictionaries.h"
#include "actions/ShowRecord.h"
#include "actions/SqlRun.h"
#include "app/TfrmMainVorn.h"
#include "app/TfrmVornAbout.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbComboBox.h"
#include "controls/TdbImageDataBase.h"
#include "controls/TfrmVornImageViewer.h"
#include "core/Dialogs.h"
#include "db/SqlExec.h"
#include "settings/AppContext.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString sqlFile, preview;
    bool search = false;
    QStringList choices, selections, pages, records;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--sql") && !args.isEmpty())
            sqlFile = args.takeFirst();
        else if (a == QLatin1String("--choose") && !args.isEmpty())
            choices << args.takeFirst();
        else if (a == QLatin1String("--select") && !args.isEmpty())
            selections << args.takeFirst();
        else if (a == QLatin1String("--page") && !args.isEmpty())
            pages << args.takeFirst();
        else if (a == QLatin1String("--record") && !args.isEmpty())
            records << args.takeFirst();
        else if (a == QLatin1String("--preview") && !args.isEmpty())
            preview = args.takeFirst();
        else if (a == QLatin1String("--search"))
            search = true;
    }
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: orvanta-form-shots [--sql FILE] [--choose COMBO=TEXT] [--select CONTROL=ID] "
                     "[--page PAGES=INDEX] [--search] [--record FORM=TABLE:ID] PROJECT_DIR OUTPUT_DIR\n");
        return 2;
    }
    Dialogs::install(std::make_unique<BatchDialogs>());
    const QString out = args[1];
    QDir().mkpath(out);
    TfrmMainVorn main;
    main.context()->ProjectFolder = QDir(args[0]).absolutePath() + QLatin1Char('/');
    TfrmVornImageViewer viewer(&main);
    TfrmOptionsVorn options(&main);
    TfrmVornAbout about(&main);
    TfrmMySQLLogin login(&main);
    main.setDialogs(&options, &login, &about, &viewer);
    main.Init();
    if (!sqlFile.isEmpty()) {
        QFile f(sqlFile);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    ExecSQL(main.context()->db(), QString::fromUtf8(line), &main, &main);
    }
    FillDictionaries(QString());
    for (const QString &choice : choices) {
        const QString name = choice.section(QLatin1Char('='), 0, 0), text = choice.section(QLatin1Char('='), 1);
        for (TAForm *form : TAForm::allForms())
            if (auto *c = qobject_cast<TdbComboBox *>(form->findComponent(name))) {
                c->setCaption(text);
                c->DoOnChange();
            }
    }
    for (const QString &choice : selections + pages) {
        const QString name = choice.section(QLatin1Char('='), 0, 0);
        const int value = choice.section(QLatin1Char('='), 1).toInt();
        for (TAForm *form : TAForm::allForms())
            if (QWidget *w = form->findComponent(name)) {
                if (auto *p = qobject_cast<QTabWidget *>(w))
                    p->setCurrentIndex(value);
                else
                    w->setProperty("dbItemID", value);
            }
    }
    if (search) {
        for (TAForm *form : TAForm::allForms())
            for (QWidget *w : form->components())
                if (auto *b = qobject_cast<TdbButton *>(w); b && b->dbActionType == adbSearch)
                    b->click();
    }
    for (TAForm *form : TAForm::allForms()) {
        form->show();
        for (int i = 0; i < 20; ++i) {
            app.processEvents();
            QThread::msleep(10);
        }
        const QString file = out + QLatin1Char('/') + form->objectName() + QStringLiteral(".png");
        form->grab().save(file);
        std::printf("%s\n", qPrintable(file));
        form->hide();
    }
    for (const QString &record : records) {
        const QString name = record.section(QLatin1Char('='), 0, 0), where = record.section(QLatin1Char('='), 1);
        TAForm *form = TAForm::findForm(name);
        if (!form)
            continue;
        const QString file = out + QLatin1Char('/') + name + QStringLiteral("-record.png");
        SetModalHook([&](TAForm *shown) {
            for (int i = 0; i < 20; ++i) {
                app.processEvents();
                QThread::msleep(10);
            }
            shown->grab().save(file);
            std::printf("%s\n", qPrintable(file));
            auto *picture = qobject_cast<TdbImageDataBase *>(shown->findComponent(preview));
            if (preview.isEmpty() || !picture)
                return;
            picture->showPreview();
            for (int i = 0; i < 20; ++i) {
                app.processEvents();
                QThread::msleep(10);
            }
            const QString viewerFile = out + QLatin1Char('/') + name + QStringLiteral("-viewer.png");
            viewer.grab().save(viewerFile);
            std::printf("%s\n", qPrintable(viewerFile));
            viewer.close();
        });
        ShowRecord(form, where.section(QLatin1Char(':'), 0, 0), where.section(QLatin1Char(':'), 1).toLongLong());
        SetModalHook(nullptr);
    }
    return 0;
}
