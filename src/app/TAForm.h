#pragma once
// The class of every project window. The main window derives from it; the forms loader
// creates one per further form of the project.
#include <QPointer>
#include <QString>
#include <QWidget>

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

public:
    explicit TAForm(QWidget *parent = nullptr);

    // Where the form's controls go; the main window keeps its menu bar above this area.
    virtual QWidget *clientArea() { return this; }

    TAForm *calledForm() const { return CalledForm; }
    void setCalledForm(TAForm *f) { CalledForm = f; }

    QString dbAction;
    QPointer<TAForm> CalledForm;
    bool IsMarkerForm = false;
    bool IsTreeViewForm = false;
    int ParentIDTreeView = -1;
    QString ParentIDFieldTreeView;
    bool MinimizeToTray = false;
    QString dbOnClick, dbOnClose, dbOnDoubleClick, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp, dbOnMouseDown,
        dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp, dbOnResize, dbOnShow;

    // Run-time state, not published.
    bool PreviousVisible = false;
    QString SavedTable;
};
