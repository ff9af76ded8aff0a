#pragma once
// A caption on a form.
//
// Visible effects: Caption, Alignment, Layout (vertical position), WordWrap, AutoSize (the
// label takes the size of its text: its width without WordWrap, its height with it),
// Transparent (false paints the label's Color behind the text).
#include "controls/ControlEvents.h"

#include <QLabel>

class TdbLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setCaption)
    Q_PROPERTY(int Alignment READ vclAlignment WRITE setVclAlignment)
    Q_PROPERTY(int Layout READ layoutPosition WRITE setLayoutPosition)
    Q_PROPERTY(bool Transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setVclWordWrap)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)

    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbLabel(QWidget *parent = nullptr);

    QString dbOnClick, dbOnDoubleClick, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    void setCaption(const QString &caption);
    int vclAlignment() const { return m_alignment; }
    void setVclAlignment(int alignment);
    int layoutPosition() const { return m_layout; }
    void setLayoutPosition(int layout);
    bool transparent() const { return !autoFillBackground(); }
    void setTransparent(bool on) { setAutoFillBackground(!on); }
    void setVclWordWrap(bool on);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyAlignment();
    void applyAutoSize();

    int m_alignment = 0;
    int m_layout = 0;
    bool m_autoSize = false;
};
