// Program entry: creates the five forms in their order, runs start-up, then the message loop.
#include "app/StartupArgs.h"
#include "app/TfrmMainVorn.h"
#include "app/TfrmVornAbout.h"
#include "controls/TfrmVornImageViewer.h"
#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "core/ScriptSeam.h"
#include "script/host/TScript.h"
#include "script/lib/LibMachine.h"
#include "settings/Settings.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"
#include "util/MemoryPolicy.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    KeepFreedMemoryForReuse();
    const StartupArgs args = StartupArgs::parse(argc, argv);
    if (!args.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(args.error));
        if (args.errorShowsUsage)
            std::fprintf(stderr, "\n%s", qPrintable(StartupArgs::usage()));
        return 2;
    }
    if (args.help) {
        std::fputs(qPrintable(StartupArgs::usage()), stdout);
        return 0;
    }
    if (args.version) {
        std::printf("%s\n", qPrintable(StartupArgs::versionText()));
        return 0;
    }
    // Batch jobs run where there is no display.
    if (args.batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    orvanta::lib::ChooseMediaBackend();

    // The web browser module's engine shares the application's OpenGL contexts; this has to
    // be said before the application exists, as the module is loaded only when first used.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvanta-player"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    QApplication::setQuitOnLastWindowClosed(false);

    RunMode::set({args.batch, args.debug});
    // The password of a password file serves this run's MySQL login and is never stored.
    if (!args.password.isEmpty())
        Settings::SetMySQLPasswordOverride(args.password);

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
    AppContext &project = *mainForm.context();
    StartupArgs chosen = args;
    // Started from a desktop entry or a shell without a folder, a person picks the project;
    // where nothing can be shown (the offscreen platform) start-up reports the missing forms.
    const QString platform = QGuiApplication::platformName();
    if (args.needsFolderChoice(QApplication::applicationDirPath()) && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal")) {
        chosen.project = AskForProjectFolder();
        if (chosen.project.isEmpty())
            return 0;
    }
    project.ProjectFolder = chosen.projectFolder(QApplication::applicationDirPath());
    project.BatchScript = args.scriptFile;

    auto host = std::make_unique<TScript>();
    TScript *script = host.get();
    InstallScriptHost(std::move(host));
    const bool ok = mainForm.Init();
    if (args.batch) {
        int code = 0;
        if (ok && !project.BatchScript.isEmpty())
            code = script->RunBatchScript(project.BatchScript);
        mainForm.Shutdown();
        const bool errors = !ok || (batchDialogs && batchDialogs->errorCount() > 0);
        if (code != 0)
            return code;
        return errors ? 1 : 0;
    }
    mainForm.show();
    return app.exec();
}
