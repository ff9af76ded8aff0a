#pragma once
// A throw-away project folder, and the player's five forms started on it the way main() does.
#include "app/TfrmMainVorn.h"
#include "app/TfrmVornAbout.h"
#include "controls/TfrmVornImageViewer.h"
#include "settings/TfrmMySQLLogin.h"
#include "settings/TfrmOptionsVorn.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestProject {
public:
    TestProject();
    QString path() const; // with a trailing '/'
    void write(const QString &relativePath, const QByteArray &content) const;
    QByteArray read(const QString &relativePath) const;
    // Copies a project from the source tree (e.g. "examples/shop").
    void copyFrom(const QString &sourceRelative) const;

private:
    QTemporaryDir m_dir;
};

// The forms of a running player. Construction resets every process-wide state first.
struct PlayerForms {
    PlayerForms();
    ~PlayerForms();
    // Runs start-up on `project`; returns Init's result.
    bool start(const QString &projectFolder, bool batch = false);

    std::unique_ptr<TfrmMainVorn> main;
    TfrmVornImageViewer *imageViewer = nullptr;
    TfrmOptionsVorn *options = nullptr;
    TfrmVornAbout *about = nullptr;
    TfrmMySQLLogin *login = nullptr;
};

// Back to a clean process: globals, both connections, the registry override.
void ResetPlayerState();
