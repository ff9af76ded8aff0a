#pragma once
// The MySQL connection dialog shown at start-up in MySQL mode.
#include "settings/Settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmMySQLLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMySQLLogin(QWidget *parent = nullptr);
    // The project whose settings the dialog edits; set by the main form before use.
    void setContext(AppContext *context) { m_context = context; }
    ~TfrmMySQLLogin() override;
    static TfrmMySQLLogin *instance();

    void loadSettings(const Settings::MySQLSettings &s);
    Settings::MySQLSettings currentSettings() const;
    // Shows the dialog modally; true when it closed with OK (connected to a database).
    // In batch mode it tries the stored values once without showing anything.
    bool Execute();
    // The Connect button's work; true when the dialog may close with OK.
    bool connectClicked();
    void cancelClicked();
    // Connects to the server without a database and lists its databases.
    bool fillDatabaseList();

    QLineEdit *edServer;
    QLineEdit *edPort;
    QLineEdit *edUser;
    QLineEdit *edPassword;
    QComboBox *cbDatabase;
    QCheckBox *chbSavePassword;
    QPushButton *bConnect;
    QPushButton *bCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showError(const QString &text);
    bool connectToServer();
    void focusFirstEmpty();
    AppContext *m_context = nullptr;
    const AppContext &context() const;
};
