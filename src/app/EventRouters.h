#pragma once
// The routers: each event of a project control or form calls the script procedure named in
// the matching dbOn... property of the sender, with the event's arguments, takes back what
// the procedure changed (key codes, characters), then runs the built-in follow-up (the live
// search of dbIncremSearch). Without a script the calls do nothing and the follow-ups run.
#include <QChar>
#include <QObject>
#include <QPointer>

class QWidget;
class TAForm;

class EventRouter : public QObject {
    Q_OBJECT
public:
    explicit EventRouter(QWidget *control);

public Q_SLOTS:
    void onClick();
    void onDblClick();
    void onEnter();
    void onExit();
    void onKeyDown(int &key, int shift);
    void onKeyPress(QChar &key);
    void onKeyUp(int &key, int shift);
    void onMouseDown(int button, int shift, int x, int y);
    void onMouseUp(int button, int shift, int x, int y);
    void onMouseMove(int shift, int x, int y);
    void onMouseEnter();
    void onMouseLeave();
    void onResize();
    void onChange();
    void onCloseUp();
    void onDropDown();
    void onCellClick(int column, int row);
    void onCellDoubleClick(int column, int row);
    void onHeaderClick(int column);
    void onHeaderDoubleClick(int column);
    void onFooterClick(int column);
    void onColumnResize(int column);
    void onSortColumn(int column, bool ascending);
    void onAfterSort(int column);
    void onRowMove(int fromPos, int toPos, bool &accept);
    void onAfterRowMove(int fromPos, int toPos);
    void onExpand(int row);
    void onBeforeEdit(int column, int row, bool &accept);
    void onApplyEditText(int column, int row, QString &value);
    void onEditAccept(int column, int row, const QString &value, bool &accept);
    void onInputAccept(bool &accept);
    void onInputSelectCell(int column);

private:
    // Calls the procedure named by `property` with the sender first; false when none ran or
    // it stopped on an error (the follow-up is then skipped).
    bool call(const char *property, QVariantList args = {}, bool writeBack = false, QVariantList *back = nullptr);
    // Runs the live search of the grids that list the control, when `event` (a
    // DataField::LiveSearchOn value) is one of the control's.
    void liveSearch(int event);
    void editChanged(class TdbEdit *e);
    QPointer<QWidget> m_control;
};

// Attaches a router to every component of the form, and the form's show and close events.
void AttachRouters(TAForm *form);
// Clicks the Search or SQL button that `control`'s dbIncremSearch names on its form.
void RunLiveSearch(QWidget *control);
