#pragma once
// The class of every project window. The main window derives from it; the forms loader
// creates one per further form of the project.
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class QSystemTrayIcon;
struct AppContext;

class TAForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString dbAction MEMBER dbAction)
    Q_PROPERTY(TAForm *CalledForm READ calledForm WRITE setCalledForm)
    Q_PROPERTY(bool IsMarkerForm MEMBER IsMarkerForm)
    Q_PROPERTY(bool IsTreeViewForm MEMBER IsTreeViewForm)
    Q_PROPERTY(int ParentIDTreeView MEMBER ParentIDTreeView)
    Q_PROPERTY(QString ParentIDFieldTreeView MEMBER ParentIDFieldTreeView)
    Q_PROPERTY(bool MinimizeToTray MEMBER MinimizeToTray)
    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnClose MEMBER dbOnClose)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnKeyDown MEMBER dbOnKeyDown)
    Q_PROPERTY(QString dbOnKeyPress MEMBER dbOnKeyPress)
    Q_PROPERTY(QString dbOnKeyUp MEMBER dbOnKeyUp)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)
    Q_PROPERTY(QString dbOnResize MEMBER dbOnResize)
    Q_PROPERTY(QString dbOnShow MEMBER dbOnShow)
    // Window settings of the forms file.
    Q_PROPERTY(int Position MEMBER Position)
    Q_PROPERTY(int WindowState MEMBER WindowStateValue)
    Q_PROPERTY(int DefaultMonitor MEMBER DefaultMonitor)
    Q_PROPERTY(bool KeyPreview MEMBER KeyPreview)
    Q_PROPERTY(bool AutoScroll MEMBER AutoScroll)
    Q_PROPERTY(bool TransparentColor MEMBER TransparentColor)
    Q_PROPERTY(bool Scaled MEMBER Scaled)

public:
    explicit TAForm(QWidget *parent = nullptr);
    ~TAForm() override;

    // Where the form's controls go; the main window keeps its menu bar above this area.
    virtual QWidget *clientArea() { return this; }
    // The size of the client area (without the menu bar).
    void setClientSize(int width, int height);
    QSize clientSize();

    TAForm *calledForm() const { return CalledForm; }
    void setCalledForm(TAForm *f) { CalledForm = f; }

    // Shows the form and waits until it is closed; the ModalResult it was given, mrCancel
    // when it was simply closed, 0 when it could not be shown.
    Q_INVOKABLE int ShowModal();

    // Moves the focus to the next control in tab order after the active one, wrapping around.
    Q_INVOKABLE void SetFocusNextControl();
    // Notification-area icon of this form: 1 adds, 2 removes, 3 modifies; others do nothing.
    Q_INVOKABLE void IconTray(int command, const QIcon &icon = QIcon());
    // The tip the icon shows: the caption cut to 127 characters.
    QString trayTip() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }

    // Hides every project form into the notification area (what minimising does when
    // MinimizeToTray is set), and the left click on the icon that brings them back.
    void minimizeToTray();
    void restoreFromTray();

    // The project the form belongs to: set on the main form at start-up; other forms take
    // their parent form's. Null for a form outside a running project.
    AppContext *context() const;
    void setContext(AppContext *context) { m_context = context; }
    // The context of the form a control sits on; an empty one (SQLite, no schema) when the
    // control is on no project form.
    static const AppContext &contextOf(const QObject *control);

    // The application's main form (the project's first form), or null before it exists.
    static TAForm *mainForm();
    static void setMainForm(TAForm *form);

    // Every TAForm of the application, in creation order.
    static QList<TAForm *> allForms();
    // The first form of the application with exactly that name, or null.
    static TAForm *findForm(const QString &name);
    // The form's component of that name (whatever the nesting), or null.
    QWidget *findComponent(const QString &name) const;
    // The form's components in creation order.
    QList<QWidget *> components() const;
    // The project form a control sits on, or null.
    static TAForm *ownerForm(const QObject *control);

    QString dbAction;
    QPointer<TAForm> CalledForm;
    bool IsMarkerForm = false;
    bool IsTreeViewForm = false;
    int ParentIDTreeView = -1;
    QString ParentIDFieldTreeView;
    bool MinimizeToTray = false;
    QString dbOnClick, dbOnClose, dbOnDoubleClick, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp, dbOnMouseDown, dbOnMouseEnter,
        dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp, dbOnResize, dbOnShow;

    int Position = 4; // poScreenCenter
    int WindowStateValue = 0;
    int DefaultMonitor = 3;
    bool KeyPreview = false;
    bool AutoScroll = false;
    bool TransparentColor = false;
    bool Scaled = false;

    // Names of the form's components: unique per form, whatever the nesting.
    QSet<QString> componentNames;
    // TabOrder of the components that have one; the focus chain follows it level by level.
    QHash<const QWidget *, int> tabOrders;

    // Run-time state, not published.
    bool PreviousVisible = false;
    QString SavedTable;
    // The record the form's last save inserted (a new parent record is saved before its child).
    QString InsertedTable;
    qint64 InsertedId = -1;

Q_SIGNALS:
    void OnShow();
    void OnClose();
    void OnResize();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeOnFirstShow();
    QSystemTrayIcon *m_tray = nullptr;
    AppContext *m_context = nullptr;
    bool m_placed = false;
};
