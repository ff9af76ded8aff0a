#include "app/TfrmMainVorn.h"

#include "actions/GridSearch.h"
#include "actions/LookupFill.h"

#include "actions/FillDictionaries.h"
#include "actions/OnButtonClick.h"
#include "actions/SqlRun.h"
#include "app/EventRouters.h"
#include "controls/GridColumnsSettings.h"
#include "core/BusyCursor.h"
#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "core/ScriptSeam.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SchemaCreate.h"
#include "db/SqlExec.h"
#include "db/mysql/MysqlConnection.h"
#include "db/sqlite/SqliteConnection.h"
#include "loader/FormsLoader.h"
#include "loader/ImagePack.h"
#include "reports/ReportFunctions.h"
#include "reports/designer/ReportDesigner.h"
#include "script/host/TScript.h"
#include "script/lib/FunctionLibrary.h"
#include "settings/Lang.h"
#include "settings/Settings.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"
#include "util/ErrorChannel.h"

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
} // namespace

TfrmMainVorn::TfrmMainVorn(QWidget *parent) : TAForm(parent)
{
    g_main = this;
    setContext(&m_project);
    TAForm::setMainForm(this);
    // The loader hands every action button's click to the dispatcher and every form it builds
    // to the event routers.
    SetLoaderHooks({[](TdbButton *button) { OnButtonClick(button); }, [](TAForm *form) { AttachRouters(form); }});
    // Grids and lookup combos show; their queries are the actions'.
    InstallGridSearch();
    InstallLookupFill();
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

    if (RunMode::current().debug && ErrorChannel::BuilderListens()) {
        auto channel = std::make_unique<ErrorChannel>();
        if (channel->open(std::uint32_t(winId()))) {
            ErrorChannel *c = channel.get();
            SetScriptErrorTransfer(
                [c](const QString &message, int line, int column) { c->send(message, line, column); });
            m_errorChannel = std::move(channel);
        }
    }
}

TfrmMainVorn::~TfrmMainVorn()
{
    if (m_errorChannel)
        SetScriptErrorTransfer({});
    if (g_main == this) {
        g_main = nullptr;
        SetLoaderHooks({});
    }
    ReportDataSet().reset();
}

TfrmMainVorn *TfrmMainVorn::instance() { return g_main; }

void TfrmMainVorn::setDialogs(TfrmOptionsVorn *options, TfrmMySQLLogin *login, QWidget *about, QWidget *imageViewer)
{
    m_options = options;
    m_login = login;
    if (m_options)
        m_options->setContext(&m_project);
    if (m_login)
        m_login->setContext(&m_project);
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
    AppContext &g = m_project;
    // Language strings.
    SetLangDefaults();
    if (LanguageIsRussian())
        applyRussianTexts();

    // Folders. The project folder was chosen from the command line before start-up.
    if (g.ProjectFolder.isEmpty())
        g.ProjectFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    g.SettingsFolder = g.ProjectFolder;
    if (!Settings::ChooseSettingsFolder(g, this))
        m_initError = true;

    // Forms.
    QString formsError;
    if (!LoadForms(this, g.projectFile(QStringLiteral("forms.xml")), &formsError))
        startupError(formsError, QStringLiteral("Error"), Dialogs::Error);

    // Grid column widths.
    InstallGridColumnsSettings();
    Settings::LoadGridColumns(g);

    // Image pack.
    const QString pack = g.projectFile(QStringLiteral("graphics.dll"));
    if (QFileInfo::exists(pack)) {
        QString packError;
        if (!LoadImagePack(pack, &packError))
            startupError(packError, QStringLiteral("Error"), Dialogs::Error);
    }

    // Database settings: which database, the MySQL login, and the menu entries, which follow
    // settings.ini for both databases.
    const Settings::MySQLSettings my = Settings::ReadMySQLSettings(g);
    g.dbms = my.dbms;
    if (m_login)
        m_login->loadSettings(my);
    const Settings::DatabaseOptions options = Settings::ReadDatabaseOptions(g);
    mniOptions->menuAction()->setVisible(options.visibleOptions);
    mniReport->setVisible(options.visibleReport);
    mniSettings->setVisible(options.visibleDBLocation);

    if (g.dbms == Dbms::SQLite) {
        g.connection = &SQLConnection();
        if (!openSqlite(options.server))
            return !m_initError;
    } else {
        g.connection = &MySQLConnection();
        if (!openMySQL())
            return !m_initError;
    }

    g.schema = Schema::Load(g.projectFile(QStringLiteral("tables.ini")));
    RegisterReportFunctions();
    InstallReportSqlExecutor();
    if (g.DatabaseReady)
        FillDictionaries(QString());
    // The main form's show and close procedures learn that the program has just started.
    if (g.ScriptEnabled)
        dbAction = QStringLiteral("Start");
    return !m_initError;
}

bool TfrmMainVorn::openSqlite(const QString &configured)
{
    AppContext &g = m_project;
    // The database file: sqlite.db in the project folder, or the one settings.ini names.
    g.DatabaseFile = g.projectFile(QStringLiteral("sqlite.db"));
    if (!configured.isEmpty()) {
        QString path = configured;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo(path).isRelative())
            path = g.ProjectFolder + path;
        if (QFileInfo(path).isFile()) {
            g.DatabaseFile = path;
        } else {
            startupError(Lang().The_database_file_is_not_found + CR + configured, Lang().Error, Dialogs::Information);
            if (m_options && !RunMode::current().batch)
                m_options->show();
            return false;
        }
    }
    const bool existed = QFileInfo::exists(g.DatabaseFile);
    // Open, creating a missing file.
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
    // The script's main block runs before the tables exist, so that it may prepare them.
    if (g.ScriptEnabled && !ScriptHost().RunScript())
        m_initError = true;
    // A new database gets the tables of tables.ini.
    if (!existed) {
        QString error;
        if (!CreateTables(SQLConnection(), g.projectFile(QStringLiteral("tables.ini")), &error)) {
            m_initError = true;
            Dialogs::instance().showMessage(ExceptionRaised + error, this);
        }
    }
    // The database answers.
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
    AppContext &g = m_project;
    if (m_options)
        m_options->setDatabasePageVisible(false);
    // The script connects by itself.
    if (g.ConnectDialogDisabled) {
        if (g.ScriptEnabled && !ScriptHost().RunScript())
            m_initError = true;
        return true;
    }
    try {
        if (m_login)
            m_login->Execute();
    } catch (...) {
        startupError(QStringLiteral("Can't connect to MySQL server"), QStringLiteral("Error"), Dialogs::Error);
        return false;
    }
    if (g.ScriptEnabled && !ScriptHost().RunScript())
        m_initError = true;
    if (MySQLConnection().isOpen()) {
        g.DatabaseReady = true;
        QString error;
        if (!CreateTables(MySQLConnection(), g.projectFile(QStringLiteral("tables.ini")), &error)) {
            m_initError = true;
            Dialogs::instance().showMessage(ExceptionRaised + error);
        }
    } else if (RunMode::current().batch) {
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
    Settings::SaveSettings(m_project);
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

void TfrmMainVorn::mniReportClick()
{
    // The designer offers the fields of the last report query as the dataset "Report".
    OpenReportDesigner(this, ReportDataSet().get());
}
