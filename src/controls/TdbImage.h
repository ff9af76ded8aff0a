#pragma once
// The static picture of a form. Its picture comes from the image pack at start-up, or from
// a file through LoadPicture.
//
// Visible effects: Stretch (the picture fills the control), Proportional (the picture keeps
// its shape; it is shrunk to fit, and with Stretch also enlarged), Center, AutoSize (the
// control takes the picture's size), Transparent (a bitmap's bottom-left colour is not drawn;
// other formats use their own transparency).
#include "controls/ControlEvents.h"

#include <QImage>
#include <QLabel>

class TdbImage : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString dbFileName MEMBER dbFileName)
    Q_PROPERTY(bool Proportional READ proportional WRITE setProportional)
    Q_PROPERTY(bool Stretch READ stretch WRITE setStretch)
    Q_PROPERTY(bool Transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(bool Center READ center WRITE setCenter)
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
    explicit TdbImage(QWidget *parent = nullptr);

    QString dbFileName;
    QString dbOnClick, dbOnDoubleClick, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    // Loads a picture file by its extension (.bmp, .png, .gif, .jpg, .jpeg, any letter case).
    // A missing file or another extension loads nothing; false then, or when the data does
    // not decode.
    Q_INVOKABLE bool LoadPicture(const QString &fileName);
    // `isBitmap`: the picture came from a bitmap file, whose transparency is a colour key.
    void setPicture(const QImage &picture, bool isBitmap = false);
    QImage picture() const { return m_picture; }

    bool proportional() const { return m_proportional; }
    void setProportional(bool on);
    bool stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);
    bool center() const { return m_center; }
    void setCenter(bool on);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    // Where the picture is drawn inside the control.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pictureChanged();

    QImage m_picture;
    QImage m_shown; // with the colour key applied
    bool m_isBitmap = false;
    bool m_proportional = false;
    bool m_stretch = false;
    bool m_transparent = false;
    bool m_center = false;
    bool m_autoSize = false;
};
