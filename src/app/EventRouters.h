#pragma once
// The routers: each event of a project control or form calls the script procedure named in
// the matching dbOn... property of the sender, with the event's arguments, takes back what
// the procedure changed (key codes, characters), then runs the built-in follow-up (the live
// search of dbIncremSearch). Without a script the calls do nothing and the follow-ups run.
#include "controls/EventRouting.h"
#include "util/PropertyReader.h"

#include <QChar>
#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;
class TAForm;

class EventRouter : public ControlEventSink {
    Q_OBJECT
public:
    explicit EventRouter(QWidget *control);

    void onClick() override;
    void onDblClick() override;
    void onEnter() override;
    void onExit() override;
    void onKeyDown(int &key, int shift) override;
    void onKeyPress(QChar &key) override;
    void onKeyUp(int &key, int shift) override;
    void onMouseDown(int button, int shift, int x, int y) override;
    void onMouseUp(int button, int shift, int x, int y) override;
    void onMouseMove(int shift, int x, int y) override;
    void onMouseEnter() override;
    void onMouseLeave() override;
    void onResize() override;
    void onChange() override;
    void onCloseUp() override;
    void onDropDown() override;
    void onCellClick(int column, int row) override;
    void onCellDoubleClick(int column, int row) override;
    void onHeaderClick(int column) override;
    void onHeaderDoubleClick(int column) override;
    void onFooterClick(int column) override;
    void onColumnResize(int column) override;
    void onSortColumn(int column, bool ascending) override;
    void onAfterSort(int column) override;
    void onCellChange(int column, int row) override;
    void onRowMove(int fromPos, int toPos, bool &accept) override;
    void onAfterRowMove(int fromPos, int toPos) override;
    void onExpand(int row) override;
    void onBeforeEdit(int column, int row, bool &accept) override;
    void onApplyEditText(int column, int row, QString &value) override;
    void onEditAccept(int column, int row, const QString &value, bool &accept) override;
    void onInputAccept(bool &accept) override;
    void onInputSelectCell(int column) override;

private:
    // Calls the procedure named by `property` with the sender first; false when none ran or
    // it stopped on an error (the follow-up is then skipped).
    bool call(const char *property, QVariantList args = {}, bool writeBack = false, QVariantList *back = nullptr);
    QString handlerName(const char *property) const;
    mutable const QMetaObject *m_nameMeta = nullptr;
    // The event's property name (a literal) -> its reader; invalid for a dynamic property.
    mutable QHash<const char *, PropertyReader> m_nameIndex;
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
