/*
 * Declares a QGroupBox whose title is exposed as the Caption property, and whose nine dbOn strings
 * are Q_PROPERTY members that the meta-object system reads and writes directly. Focus policy and
 * event flags are set in the constructor.
 */
#pragma once
// A framed container with a title.
#include "controls/ControlEvents.h"

#include <QGroupBox>

class TdbGroupBox : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ title WRITE setTitle)

    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbGroupBox(QWidget *parent = nullptr);

    // These are plain strings with no logic here; only the MEMBER properties above touch them.
    QString dbOnClick, dbOnDoubleClick, dbOnEnter, dbOnExit, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave,
        dbOnMouseMove, dbOnMouseUp;
};
