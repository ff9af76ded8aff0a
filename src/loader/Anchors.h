#pragma once
// Controls sit at absolute positions; anchoring keeps chosen sides at a fixed distance from
// the parent's sides when the parent is resized (both sides anchored: the control stretches).
#include <QHash>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

class Anchors : public QObject {
    Q_OBJECT
public:
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    // "2" in position 1..4 anchors left, top, right, bottom; any other length gives left and top.
    static int parse(const QString &text);
    // Attaches the anchors to `control`; its current geometry and its parent's size are the base.
    static void set(QWidget *control, int sides);
    static int sides(const QWidget *control);
    // Takes the present geometry of every anchored child of `parent` as the new base (after scaling).
    static void rebase(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Info {
        int sides;
        QRect base;       // the control's geometry at the base
        QSize parentBase; // the parent's size at the base
        // The parent had no size yet (a page of a hidden page control): the base is taken
        // when it first gets one, which is its designed size.
        bool pending;
    };
    explicit Anchors(QWidget *parent);
    static Anchors *of(QWidget *parent, bool create);
    void layoutChildren();
    QHash<QWidget *, Info> m_controls;
};
