#pragma once
// Small property objects that controls hand to scripts: a control's size limits
// (Constraints), its outer margins (Margins), and the two buttons of the file control
// (LeftButton, RightButton).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QWidget>

// TSizeConstraints: the widget's own minimum and maximum size; 0 means no limit, as in a
// form file.
class ScriptConstraints : public QObject {
    Q_OBJECT
    Q_PROPERTY(int MinWidth READ minWidth WRITE setMinWidth)
    Q_PROPERTY(int MinHeight READ minHeight WRITE setMinHeight)
    Q_PROPERTY(int MaxWidth READ maxWidth WRITE setMaxWidth)
    Q_PROPERTY(int MaxHeight READ maxHeight WRITE setMaxHeight)
public:
    explicit ScriptConstraints(QWidget *w) : QObject(w), m_widget(w) { }
    int minWidth() const;
    int minHeight() const;
    int maxWidth() const;
    int maxHeight() const;
    void setMinWidth(int v);
    void setMinHeight(int v);
    void setMaxWidth(int v);
    void setMaxHeight(int v);

private:
    QPointer<QWidget> m_widget;
};

// TMargins: the space a control keeps around itself when it is aligned with margins. Forms
// place their controls by coordinates, so the values are kept for the script (which may use
// them for its own layout) and change nothing on screen.
class ScriptMargins : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Left MEMBER Left)
    Q_PROPERTY(int Top MEMBER Top)
    Q_PROPERTY(int Right MEMBER Right)
    Q_PROPERTY(int Bottom MEMBER Bottom)
public:
    using QObject::QObject;
    int Left = 3, Top = 3, Right = 3, Bottom = 3;
    Q_INVOKABLE void SetBounds(int left, int top, int right, int bottom)
    {
        Left = left;
        Top = top;
        Right = right;
        Bottom = bottom;
    }
};

// TEditButton: one button of the file control, over the action that draws it.
class ScriptEditButton : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(QString Hint READ hint WRITE setHint)
    Q_PROPERTY(int ImageIndex MEMBER ImageIndex)
    Q_PROPERTY(int DisabledImageIndex MEMBER DisabledImageIndex)
    Q_PROPERTY(int HotImageIndex MEMBER HotImageIndex)
    Q_PROPERTY(int PressedImageIndex MEMBER PressedImageIndex)
public:
    explicit ScriptEditButton(QAction *a) : QObject(a), m_action(a) { }
    bool visible() const { return m_action && m_action->isVisible(); }
    void setVisible(bool v);
    bool enabled() const { return m_action && m_action->isEnabled(); }
    void setEnabled(bool v);
    QString hint() const { return m_action ? m_action->toolTip() : QString(); }
    void setHint(const QString &h);
    Q_INVOKABLE void Click();
    int ImageIndex = -1, DisabledImageIndex = -1, HotImageIndex = -1, PressedImageIndex = -1;

private:
    QPointer<QAction> m_action;
};

// TNxSlideBounds: where a column's cell sits in a row's slide. The grid draws no slides, so
// the values are kept for the script.
class ScriptSlideBounds : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Left MEMBER Left)
    Q_PROPERTY(int Top MEMBER Top)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(int Height MEMBER Height)
public:
    using QObject::QObject;
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The one property object of type T an owner hands out: made on first use, owned by the owner.
template<typename T, typename Owner> T *PropertyObjectOf(Owner *owner)
{
    if (auto *o = owner->template findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
        return o;
    return new T(owner);
}

void RegisterPropertyClasses(orvanta::script::Engine &e, HostObjects &objects);
