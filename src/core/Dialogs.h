#pragma once
// Every message box, input box, file or folder dialog, balloon hint and "open with the
// desktop" of the player goes through this one service, so that tests can script the
// answers and batch mode can answer with the defaults.
#include <QString>
#include <QStringList>
#include <memory>

class QPoint;
class QWidget;

class Dialogs {
public:
    enum Icon { NoIcon, Information, Warning, Error, Question };
    // Button values double as results; combine them for the button set.
    enum Button { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8, Abort = 0x10, Retry = 0x20, Ignore = 0x40 };
    // The result of a box that closed itself because its time ran out.
    static constexpr int TimedOut = 0x1000;

    virtual ~Dialogs() = default;

    // Returns the button pressed (one of Button). `defaultButton` 0 means the first of the set.
    virtual int messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons = Ok,
                           int defaultButton = 0) = 0;
    // True when confirmed; `value` holds the entered text.
    virtual bool inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) = 0;
    // Empty when cancelled.
    virtual QString openFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString directory(QWidget *owner, const QString &caption, const QString &dir) = 0;
    virtual void balloonHint(QWidget *control, const QString &title, const QString &text) = 0;
    // The same pointing at a screen position instead of the control.
    virtual void balloonHintAt(QWidget *control, const QPoint &globalPos, const QString &title, const QString &text);
    // A message box that closes itself after `milliseconds` with TimedOut. A service that
    // cannot time out (scripted answers, batch) answers as messageBox does.
    virtual int timedMessageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                                int defaultButton, int milliseconds);
    // Opens a file or URL with the desktop's default application; false when none handled it.
    virtual bool openWithDesktop(const QString &pathOrUrl) = 0;

    // Shorthand for the plain message dialog: caption is the application's title, OK button.
    void showMessage(const QString &text, QWidget *owner = nullptr);

    static Dialogs &instance();
    // Takes ownership; the previous service is destroyed. Null restores the widget dialogs.
    static void install(std::unique_ptr<Dialogs> dialogs);

    static int firstButton(int buttons);
    static QString iconName(Icon icon);
    static QString buttonName(int button);
};

// Real Qt dialogs.
class WidgetDialogs : public Dialogs {
public:
    int messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                   int defaultButton) override;
    bool inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) override;
    QString directory(QWidget *owner, const QString &caption, const QString &dir) override;
    void balloonHint(QWidget *control, const QString &title, const QString &text) override;
    void balloonHintAt(QWidget *control, const QPoint &globalPos, const QString &title, const QString &text) override;
    int timedMessageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                        int defaultButton, int milliseconds) override;
    bool openWithDesktop(const QString &pathOrUrl) override;
};

// Batch mode: no window; every box gets its default answer and is printed to stderr.
class BatchDialogs : public Dialogs {
public:
    int messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                   int defaultButton) override;
    bool inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter) override;
    QString directory(QWidget *owner, const QString &caption, const QString &dir) override;
    void balloonHint(QWidget *control, const QString &title, const QString &text) override;
    bool openWithDesktop(const QString &pathOrUrl) override;

    // How many boxes showed an error icon; batch mode's exit code depends on it.
    int errorCount() const { return m_errors; }
    // What a box becomes on stderr: one line, or the caption followed by the text's lines
    // indented.
    static QString formatBatchMessage(const QString &kind, const QString &caption, const QString &text);

private:
    void print(const QString &kind, const QString &caption, const QString &text);
    int m_errors = 0;
};
