#pragma once
// One page of the template in the designer: the paper at true size (one screen pixel per
// report pixel), its bands stacked as designed with their captions in the gaps, and the
// objects drawn as they print. The mouse selects, moves and resizes objects, draws new ones
// with a tool, and changes a band's height at its lower edge; arrows move, Shift+arrows
// resize, Del deletes. Fields and variables dropped on a band become memos.
#include "reports/ReportModel.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace reports::designer {

class ReportDesigner;

class PageCanvas : public QWidget {
    Q_OBJECT
public:
    PageCanvas(ReportDesigner *designer, Node *page, QWidget *parent = nullptr);

    Node *page() const { return m_page; }
    // Report pixels relative to the printable origin, and back.
    QPointF toReport(const QPointF &widgetPos) const;
    QPoint toWidget(const QPointF &reportPos) const;
    // Where a band or an object sits, relative to the printable origin.
    QRectF absoluteRect(const Node *node) const;
    // The origin of the coordinates of a node's Left and Top (its band, or the page).
    QPointF originOf(const Node *node) const;
    Node *bandAt(const QPointF &reportPos) const;
    Node *viewAt(const QPointF &reportPos) const;

    // The class the next drag on a band creates ("TfrxMemoView"…); empty: select and move.
    void setTool(const QString &className);
    QString tool() const { return m_tool; }

    QSize sizeHint() const override;
    void relayout();

signals:
    void toolFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Create };
    void paintView(QPainter &p, const Node &view, const QRectF &rect, const Node *band) const;
    QRectF draggedRect(const Node *node) const; // the rectangle while a drag is under way
    QList<Node *> viewsOf(const Node *parent) const;
    void moveSelection(const QPointF &delta);

    ReportDesigner *m_designer;
    Node *m_page;
    QString m_tool;
    Drag m_drag = Drag::None;
    QPointF m_pressPos, m_delta;
    Node *m_dragBand = nullptr;
};

} // namespace reports::designer
