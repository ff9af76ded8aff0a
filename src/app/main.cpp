// Program entry: creates the five forms in their order, runs start-up, then the message loop.
#include "app/Dialogs.h"
#include "app/Globals.h"
#include "app/StartupArgs.h"
#include "app/TfrmMainVorn.h"
#include "app/ScriptSeam.h"
#ifdef ORVANTA_SCRIPT_HOST
#include "script/host/TScript.h"
#endif
#include "app/TfrmVornAbout.h"
#include "controls/TfrmVornImageViewer.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    const StartupArgs args = StartupArgs::parse(argc, argv);
    if (!args.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(args.error));
        return 2;
    }
    // Batch jobs run where there is no display.
    if (args.batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvanta-player"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    QApplication::setQuitOnLastWindowClosed(false);

    Globals &g = G();
    g.DebugMode = args.debug;
    g.BatchMode = args.batch;
    g.BatchScript = args.scriptFile;
    g.ProjectFolder = args.projectFolder(QApplication::applicationDirPath());

    BatchDialogs *batchDialogs = nullptr;
    if (args.batch) {
        auto d = std::make_unique<BatchDialogs>();
        batchDialogs = d.get();
        Dialogs::install(std::move(d));
    }

    TfrmMainVorn mainForm;
    TfrmVornImageViewer imageViewer(&mainForm);
    TfrmOptionsVorn options(&mainForm);
    TfrmVornAbout about(&mainForm);
    TfrmMySQLLogin login(&mainForm);
    mainForm.setDialogs(&options, &login, &about, &imageViewer);

#ifdef ORVANTA_SCRIPT_HOST
    auto host = std::make_unique<TScript>();
    TScript *script = host.get();
    InstallScriptHost(std::move(host));
#endif
    const bool ok = mainForm.Init();
    if (args.batch) {
        int code = 0;
#ifdef ORVANTA_SCRIPT_HOST
        if (ok && !g.BatchScript.isEmpty())
            code = script->RunBatchScript(g.BatchScript);
#endif
        mainForm.Shutdown();
        const bool errors = !ok || (batchDialogs && batchDialogs->errorCount() > 0);
        if (code != 0)
            return code;
        return errors ? 1 : 0;
    }
    mainForm.show();
    return app.exec();
}
