#pragma once
// One page of a TdbPageControl. Its Caption is the tab's text, TabVisible shows or hides the
// tab, and a disabled sheet has a disabled tab. PageIndex as written from the project file is
// kept in Tag, from which the loader orders the pages; read, it is the sheet's position.
#include "controls/ControlEvents.h"

#include <QPointer>
#include <QWidget>

class TdbPageControl;

class TdbTabSheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int PageIndex READ pageIndex WRITE setTag)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
    Q_PROPERTY(bool TabVisible READ tabVisible WRITE setTabVisible)

    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)
    Q_PROPERTY(QString dbOnResize MEMBER dbOnResize)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbTabSheet(QWidget *parent = nullptr);

    QString dbOnEnter, dbOnExit, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp, dbOnResize;

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The position among the pages; Tag while the sheet is on no page control.
    int pageIndex() const;
    bool tabVisible() const { return m_tabVisible; }
    void setTabVisible(bool on);
    TdbPageControl *pageControl() const { return m_pageControl; }
    // Called by TdbPageControl::addPage.
    void attachTo(TdbPageControl *control);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString m_caption;
    int m_tag = 0;
    bool m_tabVisible = true;
    QPointer<TdbPageControl> m_pageControl;
};
