/*
 * A modal dialog collects host, port, user, password and database, connects to the MySQL server
 * through MySQLConnection and, on success, selects the database and saves the values with
 * Settings::SaveMySQLSettings. fillDatabaseList connects without a database and refills the combo
 * from the server. connectClicked builds on it: it offers to create a database when the list is
 * empty, and only then selects the chosen one. loadSettings fills the fields, and without
 * setContext an empty AppContext is used when saving. In batch mode Execute runs connectClicked
 * once without showing anything.
 */
#include "settings/TfrmMySQLLogin.h"

#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "db/Connection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Holds the most recently constructed dialog. The destructor clears it only while it still points
// at that dialog, so destroying an older one does not reset it.
TfrmMySQLLogin *g_instance = nullptr;

// Opening the list connects to the server first, as the user expects a fresh list.
class DatabaseCombo : public QComboBox {
public:
    explicit DatabaseCombo(TfrmMySQLLogin *dialog) : m_dialog(dialog) { }
    void showPopup() override
    {
        // Refilling clears the combo and would drop typed text, so the text is put back after a
        // successful refill. A failed connection returns before the clear and leaves the combo as
        // it was.
        const QString text = currentText();
        if (m_dialog->fillDatabaseList())
            setCurrentText(text);
        QComboBox::showPopup();
    }

private:
    TfrmMySQLLogin *m_dialog;
};
} // namespace

TfrmMySQLLogin::TfrmMySQLLogin(QWidget *parent) : QDialog(parent)
{
    // Each new dialog replaces the previous one as the instance other code reaches, for example
    // the options dialog reading currentSettings.
    g_instance = this;
    setObjectName(QStringLiteral("frmMySQLLogin"));
    setWindowTitle(QStringLiteral("Connect"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    edServer = new QLineEdit;
    edServer->setObjectName(QStringLiteral("edServer"));
    edPort = new QLineEdit(QStringLiteral("3306"));
    edPort->setObjectName(QStringLiteral("edPort"));
    // The validator keeps digits within 0..65535, but the field can still be left empty, and
    // connectToServer then reports it as not an integer.
    edPort->setValidator(new QIntValidator(0, 65535, edPort));
    edUser = new QLineEdit;
    edUser->setObjectName(QStringLiteral("edUser"));
    edPassword = new QLineEdit;
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    // The combo calls back into fillDatabaseList whenever its list opens.
    cbDatabase = new DatabaseCombo(this);
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    cbDatabase->setEditable(true);
    chbSavePassword = new QCheckBox(QStringLiteral("Save password"));
    chbSavePassword->setObjectName(QStringLiteral("chbSavePassword"));
    bConnect = new QPushButton(QStringLiteral("Connect"));
    bConnect->setObjectName(QStringLiteral("bConnect"));
    bConnect->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"));
    bCancel->setObjectName(QStringLiteral("bCancel"));

    auto form = new QFormLayout;
    form->addRow(QStringLiteral("Server (host)"), edServer);
    form->addRow(QStringLiteral("Port"), edPort);
    form->addRow(QStringLiteral("User"), edUser);
    form->addRow(QStringLiteral("Password"), edPassword);
    form->addRow(QStringLiteral("Database"), cbDatabase);
    form->addRow(QString(), chbSavePassword);
    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bConnect);
    buttons->addWidget(bCancel);
    auto main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);

    connect(bConnect, &QPushButton::clicked, this, [this] {
        if (connectClicked())
            accept();
    });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        cancelClicked();
        reject();
    });
}

TfrmMySQLLogin::~TfrmMySQLLogin()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TfrmMySQLLogin *TfrmMySQLLogin::instance() { return g_instance; }

void TfrmMySQLLogin::loadSettings(const Settings::MySQLSettings &s)
{
    edServer->setText(s.login.host);
    edPort->setText(QString::number(s.login.port));
    edUser->setText(s.login.user);
    cbDatabase->setCurrentText(s.login.database);
    chbSavePassword->setChecked(s.savePassword);
    // A password is shown only when it was saved or overridden for this run, so an unsaved one
    // never appears in the field.
    edPassword->setText(s.savePassword || Settings::MySQLPasswordOverridden() ? s.login.password : QString());
}

Settings::MySQLSettings TfrmMySQLLogin::currentSettings() const
{
    Settings::MySQLSettings s;
    s.dbms = context().dbms;
    s.login.host = edServer->text();
    bool ok = false;
    // An empty or non-numeric port becomes 3306 here, whereas connectToServer refuses it with a
    // message.
    s.login.port = edPort->text().toInt(&ok);
    if (!ok)
        s.login.port = 3306;
    s.login.user = edUser->text();
    s.login.password = edPassword->text();
    s.login.database = cbDatabase->currentText();
    s.savePassword = chbSavePassword->isChecked();
    return s;
}

void TfrmMySQLLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    focusFirstEmpty();
}

void TfrmMySQLLogin::focusFirstEmpty()
{
    // The casts let the line edits share one list of QWidget pointers. The first empty one in form
    // order gets focus; the database combo gets it only when all four are filled.
    for (QWidget *w : {static_cast<QWidget *>(edServer), static_cast<QWidget *>(edPort), static_cast<QWidget *>(edUser),
                       static_cast<QWidget *>(edPassword)}) {
        if (static_cast<QLineEdit *>(w)->text().isEmpty()) {
            w->setFocus();
            return;
        }
    }
    if (cbDatabase->currentText().isEmpty())
        cbDatabase->setFocus();
}

void TfrmMySQLLogin::showError(const QString &text)
{
    // As the platform shows an error nobody caught: the application's title, an error icon.
    Dialogs::instance().messageBox(this, text, QApplication::applicationDisplayName(), Dialogs::Error, Dialogs::Ok);
}

bool TfrmMySQLLogin::connectToServer()
{
    bool ok = false;
    const int port = edPort->text().toInt(&ok);
    if (!ok) {
        // No login is attempted with a bad port; for example, an empty field gives "'' is not a
        // valid integer value".
        showError(QStringLiteral("'%1' is not a valid integer value").arg(edPort->text()));
        return false;
    }
    MysqlLogin login;
    login.host = edServer->text();
    login.port = port;
    login.user = edUser->text();
    login.password = edPassword->text();
    try {
        // A SqlError from the connection becomes a message box and false, so callers only need to
        // check the result.
        MySQLConnection().connect(login);
        return true;
    } catch (const SqlError &e) {
        showError(e.message());
        return false;
    }
}

bool TfrmMySQLLogin::fillDatabaseList()
{
    if (!connectToServer())
        return false;
    try {
        const QStringList names = MySQLConnection().databases();
        cbDatabase->clear();
        cbDatabase->addItems(names);
        return true;
    } catch (const SqlError &e) {
        showError(e.message());
        return false;
    }
}

bool TfrmMySQLLogin::connectClicked()
{
    // The typed name is kept before fillDatabaseList clears the combo, since clearing resets its
    // current text.
    const QString wanted = cbDatabase->currentText();
    if (!fillDatabaseList())
        return false;
    QString chosen = wanted;
    // An empty list after a successful refill offers to create a database, with "orvanta" as the
    // suggested name.
    if (cbDatabase->count() == 0) {
        const int answer = Dialogs::instance().messageBox(
            this, QStringLiteral("On the server has not yet created a database. Create it now?"),
            QStringLiteral("Error"), Dialogs::Question, Dialogs::Yes | Dialogs::No, Dialogs::Yes);
        if (answer == Dialogs::Yes) {
            QString name = QStringLiteral("orvanta");
            if (Dialogs::instance().inputQuery(this, QStringLiteral("Create database"),
                                               QStringLiteral("Enter name of database"), name)) {
                // The name is an identifier: backquotes inside it are doubled so it cannot end the quoting.
                QString quoted = name;
                // Example: a`b goes into the statement as `a``b`.
                quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
                try {
                    MySQLConnection().exec(QStringLiteral("CREATE DATABASE `") + quoted
                                           + QStringLiteral("` DEFAULT CHARACTER SET utf8;"));
                } catch (const SqlError &e) {
                    showError(e.message());
                    return false;
                }
                // The list is refilled so that the check below can find the new name.
                if (!fillDatabaseList())
                    return false;
                chosen = name;
            }
        }
    }
    // If the user declines or cancels the name prompt, chosen is still the name typed before, and
    // the check below decides.
    cbDatabase->setCurrentText(chosen);
    // The match is exact and case-sensitive, so "Game" does not select "game". An empty name opens
    // the list only while the dialog is on screen, since in batch mode nobody could pick.
    if (chosen.isEmpty() || cbDatabase->findText(chosen, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        if (!chosen.isEmpty()) {
            Dialogs::instance().showMessage(QStringLiteral("Database ") + chosen + QStringLiteral(" not found."), this);
        } else {
            Dialogs::instance().showMessage(QStringLiteral("Please select a database."), this);
            if (isVisible())
                cbDatabase->showPopup();
        }
        return false;
    }
    try {
        MySQLConnection().selectDatabase(chosen);
    } catch (const SqlError &e) {
        showError(e.message());
        return false;
    }
    // Settings are saved only after the database has been selected, so a failed connection never
    // overwrites the stored values.
    Settings::SaveMySQLSettings(context(), currentSettings(), this);
    return true;
}

void TfrmMySQLLogin::cancelClicked() { MySQLConnection().close(); }

bool TfrmMySQLLogin::Execute()
{
    // In batch mode the values already loaded into the fields are tried once. On failure the
    // connection is closed, so the server connection made by fillDatabaseList is not left open.
    if (RunMode::current().batch) {
        // No one can answer the dialog: try the stored values once.
        if (connectClicked())
            return true;
        MySQLConnection().close();
        return false;
    }
    return exec() == QDialog::Accepted;
}

const AppContext &TfrmMySQLLogin::context() const
{
    static const AppContext none;
    // Without setContext a default AppContext is used, so SettingsFileName yields a bare
    // "settings.ini".
    return m_context ? *m_context : none;
}
