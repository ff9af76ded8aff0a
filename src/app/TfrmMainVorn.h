#pragma once
// The main window: the project's first form, with the player's menu, and the start-up
// and shut-down of the whole program.
#include "controls/TAForm.h"

#include "settings/AppContext.h"
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class TfrmOptionsVorn;
class TfrmMySQLLogin;
class ErrorChannel;

class TfrmMainVorn : public TAForm {
    Q_OBJECT
public:
    explicit TfrmMainVorn(QWidget *parent = nullptr);
    ~TfrmMainVorn() override;
    static TfrmMainVorn *instance();

    QWidget *clientArea() override { return m_client; }

    // The start-up steps, run once after the five forms exist. True when no step reported
    // an error (batch mode's exit code).
    bool Init();
    // Shut-down work of closing the main window: the close procedure, settings, MySQL.
    void Shutdown();

    void setDialogs(TfrmOptionsVorn *options, TfrmMySQLLogin *login, QWidget *about, QWidget *imageViewer);
    TfrmOptionsVorn *optionsDialog() const { return m_options; }
    TfrmMySQLLogin *loginDialog() const { return m_login; }
    bool initReportedError() const { return m_initError; }

    QMenuBar *MainMenu;
    QMenu *mniFile;
    QAction *mniClose;
    QMenu *mniOptions;
    QAction *mniSettings;
    QAction *mniReport;
    QAction *mniAbout;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void mniSettingsClick();
    void mniAboutClick();
    void mniReportClick();
    void applyRussianTexts();
    void startupError(const QString &text, const QString &caption, int icon);
    bool openSqlite(const QString &configured);
    bool openMySQL();

    QWidget *m_client;
    TfrmOptionsVorn *m_options = nullptr;
    TfrmMySQLLogin *m_login = nullptr;
    QWidget *m_about = nullptr;
    QWidget *m_imageViewer = nullptr;
    bool m_initError = false;
    // The project this window runs; every form the loader builds finds it through here.
    AppContext m_project;
    bool m_shutDown = false;
    // Debug mode with a builder listening: compile errors go to it as well.
    std::unique_ptr<ErrorChannel> m_errorChannel;
};
