#pragma once
// The options dialog: where the SQLite file is, and where settings.ini is kept.
#include "settings/AppContext.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class QLabel;
class QGroupBox;

class TfrmOptionsVorn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptionsVorn(QWidget *parent = nullptr);
    // The project whose settings the dialog edits; set by the main form before use.
    void setContext(AppContext *context) { m_context = context; }

    // The "Database location" page; hidden in MySQL mode.
    void setDatabasePageVisible(bool visible);
    // Fills the controls from settings.ini and the registry (what showing the dialog does).
    void prepare();
    // The OK button's work; public so that tests reach it without a modal loop.
    void applyAndClose();
    // Switches the fixed texts to the Russian set.
    void setRussianTexts();

    QTabWidget *tabs;
    QWidget *TabDatabaseLoc;
    QRadioButton *rbAppFolder;
    QRadioButton *rbDBFilename;
    QLineEdit *edFileName;
    QPushButton *bOpenFile;
    QLabel *lbPath;
    QWidget *TabSettings;
    QGroupBox *GroupBoxSettings;
    QRadioButton *rbSettingsIniApp;
    QRadioButton *rbSettingsIniAppData;
    QPushButton *bOK;
    QPushButton *bCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setFileControlsEnabled(bool on);
    void chooseFile();
    bool m_dbPageVisible = true;
    AppContext *m_context = nullptr;
    const AppContext &context() const;
};
