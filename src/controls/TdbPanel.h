#pragma once
// A container with a bevelled frame and an optional caption.
//
// Visible effects: BevelOuter and BevelInner (raised or lowered frames, BevelWidth pixels
// each, drawn outside in), BorderWidth (space between the two bevels), BorderStyle (a single
// line around everything), Caption with ShowCaption, Alignment and VerticalAlignment.
// The panel paints its own Color rather than its parent's background.
// Stored without effect: AutoSize (the panel keeps its size), BevelKind.
#include "controls/ControlEvents.h"

#include <QFrame>

class TdbPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool ShowCaption READ showCaption WRITE setShowCaption)
    Q_PROPERTY(int VerticalAlignment READ verticalAlignment WRITE setVerticalAlignment)
    Q_PROPERTY(int Alignment READ vclAlignment WRITE setVclAlignment)
    Q_PROPERTY(bool AutoSize MEMBER AutoSize)
    Q_PROPERTY(int BevelWidth READ bevelWidth WRITE setBevelWidth)
    Q_PROPERTY(int BorderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(int BevelInner READ bevelInner WRITE setBevelInner)
    Q_PROPERTY(int BevelOuter READ bevelOuter WRITE setBevelOuter)
    Q_PROPERTY(int BevelKind MEMBER BevelKind)
    Q_PROPERTY(int BorderStyle READ borderStyle WRITE setBorderStyle)

    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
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
    explicit TdbPanel(QWidget *parent = nullptr);

    bool AutoSize = false;
    int BevelKind = 0;
    QString dbOnClick, dbOnDoubleClick, dbOnEnter, dbOnExit, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave,
        dbOnMouseMove, dbOnMouseUp, dbOnResize;

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption)
    {
        m_caption = caption;
        update();
    }
    bool showCaption() const { return m_showCaption; }
    void setShowCaption(bool on)
    {
        m_showCaption = on;
        update();
    }
    int verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(int a)
    {
        m_verticalAlignment = a;
        update();
    }
    int vclAlignment() const { return m_alignment; }
    void setVclAlignment(int a)
    {
        m_alignment = a;
        update();
    }
    int bevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int w);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int w);
    int bevelInner() const { return m_bevelInner; }
    void setBevelInner(int b);
    int bevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(int b);
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int s);

    // The width of the frame on each side: border line, outer bevel, border, inner bevel.
    int frameExtent() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMargins();

    QString m_caption;
    bool m_showCaption = false;
    int m_verticalAlignment = 2; // taVerticalCenter
    int m_alignment = 2;         // taCenter, as the platform's panel
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    int m_bevelInner = 0; // bvNone
    int m_bevelOuter = 2; // bvRaised
    int m_borderStyle = 0;
};
