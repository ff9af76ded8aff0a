#include "app/TfrmMainVorn.h"

#include "actions/FillDictionaries.h"
#include "controls/GridColumnsSettings.h"
#include "app/Dialogs.h"
#include "app/Globals.h"
#include "app/ScriptSeam.h"
#include "db/Connection.h"
#include "db/MysqlConnection.h"
#include "db/Schema.h"
#include "db/SchemaCreate.h"
#include "db/SqlExec.h"
#include "db/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "loader/ImagePack.h"
#include "reports/ReportFunctions.h"
#include "settings/Lang.h"
#include "settings/Settings.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {
TfrmMainVorn *g_main = nullptr;
const QString CR = QStringLiteral("\r");
const QString ExceptionRaised = QStringLiteral("Exception raised with message: ");

struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TfrmMainVorn::TfrmMainVorn(QWidget *parent) : TAForm(parent)
{
    g_main = this;
    setObjectName(QStringLiteral("frmMainVorn"));
    setWindowTitle(QStringLiteral("Orvanta"));

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    layout->setMenuBar(MainMenu);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    layout->addWidget(m_client, 1);

    mniFile = MainMenu->addMenu(QStringLiteral("File"));
    mniFile->setObjectName(QStringLiteral("mniFile"));
    mniClose = mniFile->addAction(QStringLiteral("Close"));
    mniClose->setObjectName(QStringLiteral("mniClose"));
    mniOptions = MainMenu->addMenu(QStringLiteral("Options"));
    mniOptions->setObjectName(QStringLiteral("mniOptions"));
    mniSettings = mniOptions->addAction(QStringLiteral("Settings"));
    mniSettings->setObjectName(QStringLiteral("mniSettings"));
    mniReport = mniOptions->addAction(QStringLiteral("Report designer"));
    mniReport->setObjectName(QStringLiteral("mniReport"));
    mniAbout = MainMenu->addAction(QStringLiteral("About"));
    mniAbout->setObjectName(QStringLiteral("mniAbout"));

    connect(mniClose, &QAction::triggered, this, &QWidget::close);
    connect(mniSettings, &QAction::triggered, this, &TfrmMainVorn::mniSettingsClick);
    connect(mniReport, &QAction::triggered, this, &TfrmMainVorn::mniReportClick);
    connect(mniAbout, &QAction::triggered, this, &TfrmMainVorn::mniAboutClick);
}

TfrmMainVorn::~TfrmMainVorn()
{
    if (g_main == this)
        g_main = nullptr;
    ReportDataSet().reset();
}

TfrmMainVorn *TfrmMainVorn::instance() { return g_main; }

void TfrmMainVorn::setDialogs(TfrmOptionsVorn *options, TfrmMySQLLogin *login, QWidget *about, QWidget *imageViewer)
{
    m_options = options;
    m_login = login;
    m_about = about;
    m_imageViewer = imageViewer;
}

void TfrmMainVorn::startupError(const QString &text, const QString &caption, int icon)
{
    m_initError = true;
    Dialogs::instance().messageBox(this, text, caption, Dialogs::Icon(icon), Dialogs::Ok);
}

void TfrmMainVorn::applyRussianTexts()
{
    mniFile->setTitle(RussianUiText(QStringLiteral("mniFile")));
    mniClose->setText(RussianUiText(QStringLiteral("mniClose")));
    mniOptions->setTitle(RussianUiText(QStringLiteral("mniOptions")));
    mniSettings->setText(RussianUiText(QStringLiteral("mniSettings")));
    mniReport->setText(RussianUiText(QStringLiteral("mniReport")));
    mniAbout->setText(RussianUiText(QStringLiteral("mniAbout")));
    if (m_options)
        m_options->setRussianTexts();
}

bool TfrmMainVorn::Init()
{
    Globals &g = G();
    // 1. Language strings.
    SetLangDefaults();
    if (LanguageIsRussian())
        applyRussianTexts();

    // 2. Folders. The project folder was chosen from the command line before start-up.
    if (g.ProjectFolder.isEmpty())
        g.ProjectFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    g.SettingsFolder = g.ProjectFolder;

    // 3. Settings folder.
    if (!Settings::ChooseSettingsFolder(this))
        m_initError = true;

    // 4. Forms.
    QString formsError;
    if (!LoadForms(this, g.ProjectFolder + QStringLiteral("forms.xml"), &formsError))
        startupError(formsError, QStringLiteral("Error"), Dialogs::Error);

    // 5. Grid column widths.
    InstallGridColumnsSettings();
    Settings::LoadGridColumns();

    // 6. Image pack.
    const QString pack = g.ProjectFolder + QStringLiteral("graphics.dll");
    if (QFileInfo::exists(pack)) {
        QString packError;
        if (!LoadImagePack(pack, &packError))
            startupError(packError, QStringLiteral("Error"), Dialogs::Error);
    }

    // 7. Database settings.
    const Settings::MySQLSettings my = Settings::ReadMySQLSettings();
    g.IsMySQL = my.isMySQL;
    if (m_login)
        m_login->loadSettings(my);
    // The menu entries follow settings.ini in both dialects.
    const Settings::DatabaseOptions options = Settings::ReadDatabaseOptions();
    mniOptions->menuAction()->setVisible(options.visibleOptions);
    mniReport->setVisible(options.visibleReport);
    mniSettings->setVisible(options.visibleDBLocation);

    // 8. Identifier quote.
    g.QuoteChar = g.IsMySQL ? QStringLiteral("`") : QStringLiteral("\"");

    if (!g.IsMySQL) {
        if (!openSqlite(options.server))
            return !m_initError;
    } else {
        if (!openMySQL())
            return !m_initError;
    }

    // 11. Schema lists.
    LoadSchema(g.ProjectFolder + QStringLiteral("tables.ini"));
    // 12. Report functions.
    RegisterReportFunctions();
    // 13. Lookup lists.
    if (g.DatabaseReady)
        FillDictionaries(QString());
    // 14. The main form's show and close procedures learn that the program has just started.
    if (g.ScriptEnabled)
        dbAction = QStringLiteral("Start");
    return !m_initError;
}

bool TfrmMainVorn::openSqlite(const QString &configured)
{
    Globals &g = G();
    // 9a. Which file (the settings were read with the menu's visibility).
    g.DatabaseFile = g.ProjectFolder + QStringLiteral("sqlite.db");
    if (!configured.isEmpty()) {
        QString path = configured;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo(path).isRelative())
            path = g.ProjectFolder + path;
        if (QFileInfo(path).isFile()) {
            g.DatabaseFile = path;
        } else {
            startupError(Lang().The_database_file_is_not_found + CR + configured, Lang().Error, Dialogs::Information);
            if (m_options && !g.BatchMode)
                m_options->show();
            return false;
        }
    }
    // 9b.
    const bool existed = QFileInfo::exists(g.DatabaseFile);
    // 9c, 9d. Open, creating a missing file.
    {
        BusyCursor busy;
        try {
            SQLConnection().open(g.DatabaseFile, true);
            SQLConnection().exec(QStringLiteral("PRAGMA foreign_keys=ON;"));
            SQLConnection().exec(QStringLiteral("PRAGMA busy_timeout=3000;"));
        } catch (const SqlError &e) {
            m_initError = true;
            Dialogs::instance().messageBox(this, ExceptionRaised + e.message(), QStringLiteral("Orvanta"),
                                           Dialogs::NoIcon, Dialogs::Ok);
        }
    }
    // 9e. Script.
    if (g.ScriptEnabled && !ScriptHost().RunScript())
        m_initError = true;
    // 9f. Tables of a new database.
    if (!existed) {
        QString error;
        if (!CreateSqliteTables(&error)) {
            m_initError = true;
            Dialogs::instance().showMessage(ExceptionRaised + error, this);
        }
    }
    // 9g. Check.
    g.DatabaseReady = true;
    try {
        SQLConnection().query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = \"table\""));
    } catch (const SqlError &e) {
        g.DatabaseReady = false;
        startupError(ExceptionRaised + CR + e.message(), QStringLiteral("Error"), Dialogs::Error);
    }
    return true;
}

bool TfrmMainVorn::openMySQL()
{
    Globals &g = G();
    // 10a.
    if (m_options)
        m_options->setDatabasePageVisible(false);
    // 10b. The script connects by itself.
    if (g.ConnectDialogDisabled) {
        if (g.ScriptEnabled && !ScriptHost().RunScript())
            m_initError = true;
        return true;
    }
    // 10c. Login.
    try {
        if (m_login)
            m_login->Execute();
    } catch (...) {
        startupError(QStringLiteral("Can't connect to MySQL server"), QStringLiteral("Error"), Dialogs::Error);
        return false;
    }
    // 10d.
    if (g.ScriptEnabled && !ScriptHost().RunScript())
        m_initError = true;
    // 10e.
    if (MySQLConnection().isOpen()) {
        g.DatabaseReady = true;
        QString error;
        if (!CreateMySQLTables(&error))
            m_initError = true;
    } else if (g.BatchMode) {
        // Nobody could log in: batch jobs report it.
        m_initError = true;
    }
    return true;
}

void TfrmMainVorn::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (!dbOnClose.isEmpty())
        ScriptHost().CallFunction(dbOnClose, {QVariant::fromValue(static_cast<QObject *>(this)), QVariant(dbAction)});
    Settings::SaveSettings();
    MySQLConnection().close();
}

void TfrmMainVorn::closeEvent(QCloseEvent *event)
{
    Shutdown();
    event->accept();
    QApplication::quit();
}

void TfrmMainVorn::mniSettingsClick()
{
    if (m_options)
        m_options->exec();
}

void TfrmMainVorn::mniAboutClick()
{
    if (auto d = qobject_cast<QDialog *>(m_about))
        d->exec();
}

void TfrmMainVorn::mniReportClick() { OpenReportDesigner(this); }
