// Developer tool: starts a project as the player does and saves a picture of every form,
// for looking at layouts (run it under xvfb-run; QT_FONT_DPI=144 shows the scaled layout).
//   orvanta-form-shots PROJECT_DIR OUTPUT_DIR
#include "app/Dialogs.h"
#include "app/Globals.h"
#include "app/TAForm.h"
#include "app/TfrmMainVorn.h"
#include "app/TfrmVornAbout.h"
#include "controls/TfrmVornImageViewer.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvanta-form-shots PROJECT_DIR OUTPUT_DIR\n");
        return 2;
    }
    Dialogs::install(std::make_unique<BatchDialogs>());
    G().ProjectFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    TfrmMainVorn main;
    TfrmVornImageViewer viewer(&main);
    TfrmOptionsVorn options(&main);
    TfrmVornAbout about(&main);
    TfrmMySQLLogin login(&main);
    main.setDialogs(&options, &login, &about, &viewer);
    main.Init();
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
    return 0;
}
