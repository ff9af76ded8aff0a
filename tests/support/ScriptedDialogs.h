#pragma once
// Dialogs double: records every box and answers from a queue (the default button when the
// queue is empty).
#include "core/Dialogs.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <deque>

struct ShownBox {
    QString kind; // "message", "input", "open", "save", "folder", "hint", "desktop"
    QString caption;
    QString text;
    Dialogs::Icon icon = Dialogs::NoIcon;
    int buttons = 0;
    QPoint at; // a hint pointed at a screen position
};

class ScriptedDialogs : public Dialogs {
public:
    // Installs a fresh double as the service and returns it (owned by the service).
    static ScriptedDialogs *install();

    std::deque<int> answers;    // for message boxes
    std::deque<QString> inputs; // for input boxes and file dialogs; empty text = cancel
    QList<ShownBox> shown;

    int messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                   int defaultButton) override;
    bool inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) override;
    QString directory(QWidget *owner, const QString &caption, const QString &dir) override;
    void balloonHint(QWidget *control, const QString &title, const QString &text) override;
    void balloonHintAt(QWidget *control, const QPoint &globalPos, const QString &title, const QString &text) override;
    bool openWithDesktop(const QString &pathOrUrl) override;

    QStringList texts() const;

private:
    QString nextInput();
};
