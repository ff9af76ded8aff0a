#pragma once
// A set of pages (TdbTabSheet) behind tabs.
//
// Visible effects: TabPosition, Style (tsFlatButtons draws the tabs without a frame around
// the pages), Multiline (false scrolls the tabs in one row; true shows them all, elided if
// need be), HotTrack. Stored without effect: tsButtons (drawn as tabs), RaggedRight,
// ScrollOpposite.
//
// OnChanging is raised before the user moves to another page and may forbid it; OnChange
// after the page has changed. Pages changed by a program raise only OnChange.
#include "controls/ControlEvents.h"

#include <QTabWidget>

class TdbTabSheet;

enum TTabStyle : int { tsTabs = 0, tsButtons = 1, tsFlatButtons = 2 };
enum TTabPosition : int { tpTop = 0, tpBottom = 1, tpLeft = 2, tpRight = 3 };

class TdbPageControl : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(int dbTabIndex MEMBER dbTabIndex)
    Q_PROPERTY(int Style READ tabStyle WRITE setTabStyle)
    Q_PROPERTY(int TabPosition READ vclTabPosition WRITE setVclTabPosition)
    Q_PROPERTY(bool HotTrack MEMBER HotTrack)
    Q_PROPERTY(bool Multiline READ multiline WRITE setMultiline)
    Q_PROPERTY(bool RaggedRight MEMBER RaggedRight)
    Q_PROPERTY(bool ScrollOpposite MEMBER ScrollOpposite)
    Q_PROPERTY(int TabIndex READ currentIndex WRITE setActivePageIndex)
    Q_PROPERTY(int PageCount READ pageCount)

    Q_PROPERTY(QString dbOnChange MEMBER dbOnChange)
    Q_PROPERTY(QString dbOnChanging MEMBER dbOnChanging)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)
    Q_PROPERTY(QString dbOnResize MEMBER dbOnResize)

    ORVANTA_CONTROL_EVENTS

Q_SIGNALS:
    void OnChange();
    void OnChanging(bool &allowChange);

public:
    explicit TdbPageControl(QWidget *parent = nullptr);

    int dbTabIndex = 0;
    bool HotTrack = false;
    bool RaggedRight = false;
    bool ScrollOpposite = false;
    QString dbOnChange, dbOnChanging, dbOnEnter, dbOnExit, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove,
        dbOnMouseUp, dbOnResize;

    // Appends a sheet as the last page; the sheet becomes the page's widget.
    void addPage(TdbTabSheet *sheet);
    int pageCount() const { return count(); }
    TdbTabSheet *page(int index) const;
    int pageIndexOf(const TdbTabSheet *sheet) const;
    // Moves a page to position `to` (clamped to the pages there are).
    void movePage(TdbTabSheet *sheet, int to);
    void setActivePage(TdbTabSheet *sheet);
    void setActivePageIndex(int index);
    TdbTabSheet *activePage() const;
    // Shows the page dbTabIndex names, once the whole form is loaded; an index out of range
    // leaves the current page.
    void applyTabIndex();
    // What a user's change of page runs: OnChanging, then the change when allowed.
    bool requestPage(int index);

    int tabStyle() const { return m_style; }
    void setTabStyle(int style);
    int vclTabPosition() const { return m_tabPosition; }
    void setVclTabPosition(int position);
    bool multiline() const { return m_multiline; }
    void setMultiline(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // However a sheet becomes a page (addPage, or QTabWidget's own insertTab), it is tied to
    // this control, so that its caption, visibility and enabled state reach its tab.
    void tabInserted(int index) override;

private:
    int m_style = tsTabs;
    int m_tabPosition = tpTop;
    bool m_multiline = false;
};
