/*
 * An options dialog with two tabs. The first sets where the SQLite database file lives, stored as
 * server in the [Options] section of settings.ini. The second sets whether settings.ini stays in
 * the project folder or the per-user folder, stored as the SettingsInAppData registry flag. Each
 * time the dialog is shown, prepare reloads both choices from the files, so edits from a cancelled
 * session are discarded. OK writes the choices, asks for a restart, moves ctx.SettingsFolder with
 * ChooseSettingsFolder, then saves the MySQL settings into the settings.ini now chosen.
 */
#include "settings/TfrmOptionsVorn.h"

#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "settings/Lang.h"
#include "settings/Registry.h"
#include "settings/Settings.h"
#include "settings/TfrmMySQLLogin.h"
#include "util/IniFile.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The texts keep Windows line breaks; a widget wants a plain "\n".
static QString widgetText(QString text)
{
    // "\r\n" is replaced before a lone "\r", so a Windows break becomes one "\n" and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TfrmOptionsVorn::TfrmOptionsVorn(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOptionsVorn"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    tabs = new QTabWidget(this);

    TabDatabaseLoc = new QWidget;
    TabDatabaseLoc->setObjectName(QStringLiteral("TabDatabaseLoc"));
    rbAppFolder = new QRadioButton(QStringLiteral("Save the database file in the folder with the application."));
    rbAppFolder->setObjectName(QStringLiteral("rbAppFolder"));
    rbDBFilename = new QRadioButton(QStringLiteral("Specify the filename of the database."));
    rbDBFilename->setObjectName(QStringLiteral("rbDBFilename"));
    edFileName = new QLineEdit;
    edFileName->setObjectName(QStringLiteral("edFileName"));
    bOpenFile = new QPushButton(QStringLiteral("..."));
    bOpenFile->setObjectName(QStringLiteral("bOpenFile"));
    lbPath = new QLabel(QStringLiteral("You can also use a network folder (e.g. \\\\PCNAME\\Folder\\sqlite.db)"));
    lbPath->setObjectName(QStringLiteral("lbPath"));
    auto dbLayout = new QVBoxLayout(TabDatabaseLoc);
    dbLayout->addWidget(rbAppFolder);
    dbLayout->addWidget(rbDBFilename);
    auto fileRow = new QHBoxLayout;
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(bOpenFile);
    dbLayout->addLayout(fileRow);
    dbLayout->addWidget(lbPath);
    dbLayout->addStretch();
    tabs->addTab(TabDatabaseLoc, QStringLiteral("Database location"));

    TabSettings = new QWidget;
    TabSettings->setObjectName(QStringLiteral("TabSettings"));
    GroupBoxSettings = new QGroupBox(QStringLiteral("Configuration file (settings.ini)"));
    GroupBoxSettings->setObjectName(QStringLiteral("GroupBoxSettings"));
    rbSettingsIniApp =
        new QRadioButton(QStringLiteral("Save the configuration file in the folder with the application."));
    rbSettingsIniApp->setObjectName(QStringLiteral("rbSettingsIniApp"));
    // The placeholders "%appdata%" and "%projectname%" are shown as written; nothing here expands
    // them.
    rbSettingsIniAppData = new QRadioButton(widgetText(QStringLiteral(
        "Save the configuration file in the folder:\r\n%appdata%\\Orvanta Configurations\\%projectname%")));
    rbSettingsIniAppData->setObjectName(QStringLiteral("rbSettingsIniAppData"));
    auto gl = new QVBoxLayout(GroupBoxSettings);
    gl->addWidget(rbSettingsIniApp);
    gl->addWidget(rbSettingsIniAppData);
    auto sl = new QVBoxLayout(TabSettings);
    sl->addWidget(GroupBoxSettings);
    sl->addStretch();
    tabs->addTab(TabSettings, QStringLiteral("Settings"));

    bOK = new QPushButton(QStringLiteral("OK"));
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"));
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    auto main = new QVBoxLayout(this);
    main->addWidget(tabs);
    main->addLayout(buttons);

    // The two pairs of radio buttons have different parents, so each pair is its own group.
    connect(rbAppFolder, &QRadioButton::clicked, this, [this] { setFileControlsEnabled(false); });
    connect(rbDBFilename, &QRadioButton::clicked, this, [this] { setFileControlsEnabled(true); });
    connect(rbSettingsIniApp, &QRadioButton::clicked, this, [this] { setFileControlsEnabled(false); });
    connect(rbSettingsIniAppData, &QRadioButton::clicked, this, [this] { setFileControlsEnabled(true); });
    connect(bOpenFile, &QPushButton::clicked, this, &TfrmOptionsVorn::chooseFile);
    connect(bOK, &QPushButton::clicked, this, &TfrmOptionsVorn::applyAndClose);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmOptionsVorn::setDatabasePageVisible(bool visible)
{
    m_dbPageVisible = visible;
    // Hiding the tab leaves its radio buttons in effect, so applyAndClose still writes or removes
    // the server key from them.
    tabs->setTabVisible(tabs->indexOf(TabDatabaseLoc), visible);
}

void TfrmOptionsVorn::setFileControlsEnabled(bool on)
{
    edFileName->setEnabled(on);
    bOpenFile->setEnabled(on);
}

void TfrmOptionsVorn::showEvent(QShowEvent *event)
{
    // prepare runs before the base showEvent, so the fields already hold the files' values when
    // the dialog first appears.
    prepare();
    QDialog::showEvent(event);
}

void TfrmOptionsVorn::prepare()
{
    // The controls are disabled first and enabled only when a server path is stored, so at show
    // time the file field is editable only with "Specify the filename" chosen.
    setFileControlsEnabled(false);
    const QString server =
        IniFile(Settings::SettingsFileName(context())).readString(QStringLiteral("Options"), QStringLiteral("server"));
    if (!server.isEmpty()) {
        rbDBFilename->setChecked(true);
        setFileControlsEnabled(true);
        edFileName->setText(server);
    } else {
        // An empty or missing server key selects the application folder; the file name field keeps
        // whatever text it held before.
        rbAppFolder->setChecked(true);
    }
    if (Settings::SettingsInAppData(context()))
        rbSettingsIniAppData->setChecked(true);
    else
        rbSettingsIniApp->setChecked(true);
}

void TfrmOptionsVorn::chooseFile()
{
    const QString file =
        Dialogs::instance().openFileName(this, windowTitle(), QFileInfo(edFileName->text()).absolutePath(),
                                         QStringLiteral("SQLite (*.db *.sqlite *.sqlite3);;All (*)"));
    // A cancelled dialog returns an empty name and a name that does not exist is ignored, so only
    // an existing file replaces the field.
    if (!file.isEmpty() && QFileInfo::exists(file))
        edFileName->setText(file);
}

void TfrmOptionsVorn::applyAndClose()
{
    {
        IniFile ini(Settings::SettingsFileName(context()));
        bool changed = false;
        // changed records whether a save is needed. Removing a server key that was not there, or
        // choosing a file name with an empty field, saves nothing.
        if (rbAppFolder->isChecked()) {
            changed = ini.hasKey(QStringLiteral("Options"), QStringLiteral("server"));
            ini.deleteKey(QStringLiteral("Options"), QStringLiteral("server"));
        } else if (rbDBFilename->isChecked() && !edFileName->text().isEmpty()) {
            ini.writeString(QStringLiteral("Options"), QStringLiteral("server"), edFileName->text());
            changed = true;
        }
        QString error;
        if (changed && !ini.save(&error))
            Settings::ShowWriteError(this, QStringLiteral("EIniFileException"), error);
    }
    // The message appears before the flag is written, so it shows even when the registry write
    // then fails.
    Dialogs::instance().messageBox(this, Lang().Restart_the_program_to_apply_the_settings, Lang().Info,
                                   Dialogs::Information, Dialogs::Ok);
    QString error;
    if (!Registry::writeBool(Settings::RegistryKey(context()), QStringLiteral("SettingsInAppData"),
                             rbSettingsIniAppData->isChecked(), &error))
        Settings::ShowWriteError(this, QStringLiteral("ERegistryException"), error);
    // ChooseSettingsFolder reads the flag just written. ctx.SettingsFolder therefore moves to the
    // per-user folder, created if needed, or back to the project folder before the MySQL settings
    // are saved. Without m_context the folder is not moved.
    if (m_context)
        Settings::ChooseSettingsFolder(*m_context, this);
    // An open login dialog supplies its current fields. With no dialog, the values are read from
    // the settings.ini of the newly chosen folder and written back to it. The password is stored
    // again when savepassword is set and no override is active.
    Settings::SaveMySQLSettings(context(),
                                TfrmMySQLLogin::instance() ? TfrmMySQLLogin::instance()->currentSettings()
                                                           : Settings::ReadMySQLSettings(context()),
                                this);
    // The dialog closes even when a write failed; each failure has already been shown in its own
    // box.
    accept();
}

void TfrmOptionsVorn::setRussianTexts()
{
    // Each call passes the widget's object name as set in the constructor; bOK keeps its text.
    setWindowTitle(RussianUiText(QStringLiteral("frmOptionsVorn")));
    tabs->setTabText(tabs->indexOf(TabDatabaseLoc), RussianUiText(QStringLiteral("TabDatabaseLoc")));
    rbAppFolder->setText(RussianUiText(QStringLiteral("rbAppFolder")));
    rbDBFilename->setText(RussianUiText(QStringLiteral("rbDBFilename")));
    lbPath->setText(RussianUiText(QStringLiteral("lbPath")));
    bCancel->setText(RussianUiText(QStringLiteral("bCancel")));
    tabs->setTabText(tabs->indexOf(TabSettings), RussianUiText(QStringLiteral("TabSettings")));
    GroupBoxSettings->setTitle(RussianUiText(QStringLiteral("GroupBoxSettings")));
    rbSettingsIniApp->setText(RussianUiText(QStringLiteral("rbSettingsIniApp")));
    rbSettingsIniAppData->setText(widgetText(RussianUiText(QStringLiteral("rbSettingsIniAppData"))));
}

const AppContext &TfrmOptionsVorn::context() const
{
    static const AppContext none;
    // Without m_context a default AppContext is used, so settings paths are built from an empty
    // folder.
    return m_context ? *m_context : none;
}
