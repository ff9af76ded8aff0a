#pragma once
// A control's Font as scripts see it (Name, Size in points, Color, Style bits fsBold 1,
// fsItalic 2, fsUnderline 4, fsStrikeOut 8), read from and written to the widget's own font
// and palette, so the script sees what the user sees.
#include <QObject>
#include <QPointer>
#include <QWidget>

class ScriptFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ name WRITE setName)
    Q_PROPERTY(int Size READ size WRITE setSize)
    Q_PROPERTY(int Color READ color WRITE setColor)
    Q_PROPERTY(int Style READ style WRITE setStyle)
public:
    // The one font object of a widget (made on first use, owned by the widget).
    static ScriptFont *of(QWidget *widget);

    QString name() const;
    void setName(const QString &name);
    int size() const;
    void setSize(int points);
    int color() const;
    void setColor(int vclColor);
    int style() const;
    void setStyle(int style);

private:
    explicit ScriptFont(QWidget *widget) : QObject(widget), m_widget(widget) { }
    QPointer<QWidget> m_widget;
};
