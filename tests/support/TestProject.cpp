#include "support/TestProject.h"

#include "core/RunMode.h"
#include "core/ScriptSeam.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "settings/AppContext.h"
#include "settings/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TestProject::TestProject() { m_dir.setAutoRemove(true); }

QString TestProject::path() const { return m_dir.path() + QLatin1Char('/'); }

void TestProject::write(const QString &relativePath, const QByteArray &content) const
{
    const QString full = path() + relativePath;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

QByteArray TestProject::read(const QString &relativePath) const
{
    QFile f(path() + relativePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestProject::copyFrom(const QString &sourceRelative) const
{
    const QString src = QStringLiteral(ORVANTA_SOURCE_DIR "/") + sourceRelative;
    QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // What a run of the example leaves behind (its database and local settings) is not
        // part of the project.
        const QString rel = QDir(src).relativeFilePath(file);
        if (rel == QLatin1String("sqlite.db") || rel == QLatin1String("settings.ini"))
            continue;
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            write(QDir(src).relativeFilePath(file), in.readAll());
    }
}

void ResetPlayerState()
{
    SQLConnection().close();
    MySQLConnection().close();
    RunMode::set({});
    InstallScriptHost(nullptr);
    Settings::SetAppName(QString());
}

PlayerForms::PlayerForms()
{
    ResetPlayerState();
    main = std::make_unique<TfrmMainVorn>();
    imageViewer = new TfrmVornImageViewer(main.get());
    options = new TfrmOptionsVorn(main.get());
    about = new TfrmVornAbout(main.get());
    login = new TfrmMySQLLogin(main.get());
    main->setDialogs(options, login, about, imageViewer);
}

PlayerForms::~PlayerForms()
{
    main.reset();
    SQLConnection().close();
    MySQLConnection().close();
}

bool PlayerForms::start(const QString &projectFolder, bool batch)
{
    main->context()->ProjectFolder =
        projectFolder.endsWith(QLatin1Char('/')) ? projectFolder : projectFolder + QLatin1Char('/');
    RunMode::set({batch, false});
    // Each test project files its per-user keys under its own name.
    Settings::SetAppName(QStringLiteral("test-")
                         + QFileInfo(projectFolder.chopped(projectFolder.endsWith('/') ? 1 : 0)).fileName());
    return main->Init();
}
