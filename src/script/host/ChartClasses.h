#pragma once
// Charts for scripts over Qt Charts: TChart (a QChartView a script creates on a form or panel)
// and its series, axes, pens, pointers and titles.
//
// A script adds points into the series' own lists; the chart turns them into Qt Charts series
// once per turn of the event loop, or at once before it is drawn, saved, printed or copied, so
// a loop of 100,000 AddXY calls costs one bulk hand-over instead of a repaint per point.
//
// Qt Charts has no Gantt, bubble, arrow or shape series and no horizontal line or area series,
// and a bar series of its own cannot share a value or date axis with line series; those kinds
// are drawn with what it has:
//  - bars (vertical and horizontal) and Gantt bars are rectangles of area series, one area
//    series per colour, sized along their axis;
//  - bubbles are scatter points with a size of their own for each point;
//  - arrows are line series (the shaft and two strokes of the head), one per arrow;
//  - shapes (rectangle, ellipse, triangles, diamond, lines) are area or line series;
//  - null points (AddNull...) end a line or area: each run of points is a series of its own.
// Ticks and the axis line share one pen in Qt Charts: the Ticks pen sets both.
// SaveToMetaFile and SaveToMetaFileEnh write SVG.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QBrush>
#include <QChartView>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;
class ScriptChartSeries;
class ScriptChart;

// Something of a chart whose change the chart must show: finds the chart above it.
void ScriptChartChanged(QObject *part);

// TChartPen, TChartAxisPen, TAxisGridPen, TTicks: colour, visibility, width, style.
class ScriptChartPen : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Color READ color WRITE setColor)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Style READ style WRITE setStyle)

public:
    ScriptChartPen(QObject *parent, int color, bool visible = true, int width = 1, int style = 0);
    int color() const { return m_color; }
    void setColor(int c);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    int width() const { return m_width; }
    void setWidth(int w);
    int style() const { return m_style; }
    void setStyle(int s);
    // The pen, with `fallback` where the colour is the default one.
    QPen pen(const QColor &fallback) const;

private:
    int m_color, m_width, m_style;
    bool m_visible;
};

// TChartValueList: one coordinate of a series' points.
class ScriptValueList : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool DateTime READ dateTime WRITE setDateTime)

public:
    ScriptValueList(ScriptChartSeries *series, bool x);
    bool dateTime() const { return m_dateTime; }
    void setDateTime(bool on);
    ScriptChartSeries *series() const { return m_series; }
    bool isX() const { return m_x; }

private:
    ScriptChartSeries *m_series;
    bool m_x;
    bool m_dateTime = false;
};

// TSeriesPointer: the marks of a line or point series.
class ScriptSeriesPointer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(int Style READ style WRITE setStyle)
    Q_PROPERTY(int Size READ size WRITE setSize)
    Q_PROPERTY(int HorizSize READ size WRITE setSize)
    Q_PROPERTY(int VertSize READ size WRITE setSize)
    Q_PROPERTY(int Color READ color WRITE setColor)

public:
    ScriptSeriesPointer(QObject *parent, bool visible);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    int style() const { return m_style; }
    void setStyle(int s);
    int size() const { return m_size; }
    void setSize(int s);
    int color() const { return m_color; }
    void setColor(int c);
    ScriptChartPen *frame() const { return m_frame; }

private:
    bool m_visible;
    int m_style = 0; // psRectangle
    int m_size = 4;
    int m_color;
    ScriptChartPen *m_frame;
};

// TSeriesMarks and TChartLegend: what only shows or hides.
class ScriptChartSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)

public:
    ScriptChartSwitch(QObject *parent, bool visible) : QObject(parent), m_visible(visible) { }
    bool visible() const { return m_visible; }
    void setVisible(bool v)
    {
        m_visible = v;
        ScriptChartChanged(this);
    }

private:
    bool m_visible;
};

// TChartTitle and TChartAxisTitle: the text (lines) and whether it shows.
// TTeeFont: a title's font. Unset parts keep the chart's own look, so a script that only
// makes the title bold does not also fix its size.
class ScriptTeeFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ name WRITE setName)
    Q_PROPERTY(int Size READ size WRITE setSize)
    Q_PROPERTY(int Height READ height WRITE setHeight)
    Q_PROPERTY(int Color READ color WRITE setColor)
    Q_PROPERTY(int Style READ style WRITE setStyle)

public:
    explicit ScriptTeeFont(QObject *parent, int defaultPoints) : QObject(parent), m_size(defaultPoints) { }
    QString name() const { return m_name; }
    void setName(const QString &n);
    int size() const { return m_size; }
    void setSize(int points);
    // Negative heights are pixels at 96 dots per inch, as in a form file.
    int height() const { return -qRound(m_size * 96.0 / 72.0); }
    void setHeight(int h);
    int color() const { return m_color; }
    void setColor(int c);
    int style() const { return m_style; }
    void setStyle(int s);
    // The font to draw with, starting from the chart's own.
    QFont apply(QFont base) const;
    QColor qcolor() const;

private:
    enum Part { NamePart = 1, SizePart = 2, ColorPart = 4, StylePart = 8 };
    void changed(Part p);
    QString m_name;
    int m_size;
    int m_color = 0; // clBlack
    int m_style = 0;
    int m_set = 0;
};

class ScriptChartTitle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)

public:
    explicit ScriptChartTitle(QObject *parent, int fontPoints = 8)
        : QObject(parent), font(new ScriptTeeFont(this, fontPoints))
    { }
    ScriptTeeFont *const font;
    QString caption() const { return lines.join(QLatin1Char('\n')); }
    void setCaption(const QString &text);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    QStringList lines;

private:
    bool m_visible = true;
};

// TChartAxis.
class ScriptChartAxis : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Automatic READ automatic WRITE setAutomatic)
    Q_PROPERTY(bool AutomaticMinimum READ automatic WRITE setAutomatic)
    Q_PROPERTY(bool AutomaticMaximum READ automatic WRITE setAutomatic)
    Q_PROPERTY(double Minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double Maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double Increment MEMBER m_increment)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(QString DateTimeFormat READ dateTimeFormat WRITE setDateTimeFormat)
    Q_PROPERTY(int LabelsAngle READ labelsAngle WRITE setLabelsAngle)
    Q_PROPERTY(bool Inverted READ inverted WRITE setInverted)

public:
    enum Side { Left, Top, Right, Bottom };
    ScriptChartAxis(ScriptChart *chart, Side side);
    ScriptChart *chart() const { return m_chart; }
    Side side() const { return m_side; }
    bool horizontal() const { return m_side == Top || m_side == Bottom; }
    bool automatic() const { return m_automatic; }
    void setAutomatic(bool on);
    double minimum() const;
    double maximum() const;
    void setMinimum(double v);
    void setMaximum(double v);
    void setMinMax(double lo, double hi);
    // The range the data needs, kept as Minimum and Maximum (Automatic stays as it is).
    void adjustMaxMin();
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    QString dateTimeFormat() const { return m_dateTimeFormat; }
    void setDateTimeFormat(const QString &f);
    int labelsAngle() const { return m_labelsAngle; }
    void setLabelsAngle(int a);
    bool inverted() const { return m_inverted; }
    void setInverted(bool on);
    // A series on this axis counts its values on it as dates.
    bool isDateTime() const;

    ScriptChartPen *grid() const { return m_grid; }
    ScriptChartPen *ticks() const { return m_ticks; }
    ScriptChartTitle *title() const { return m_title; }

private:
    ScriptChart *m_chart;
    Side m_side;
    bool m_automatic = true;
    double m_min = 0, m_max = 0;
    double m_increment = 0;
    bool m_visible = true;
    bool m_inverted = false;
    QString m_dateTimeFormat;
    int m_labelsAngle = 0;
    ScriptChartPen *m_grid;
    ScriptChartPen *m_ticks;
    ScriptChartTitle *m_title;
};

// TChartSeries and its kinds.
class ScriptChartSeries : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Title READ title WRITE setTitle)
    Q_PROPERTY(int SeriesColor READ color WRITE setColor)
    Q_PROPERTY(int Color READ color WRITE setColor)
    Q_PROPERTY(bool Active READ active WRITE setActive)
    Q_PROPERTY(bool ShowInLegend READ showInLegend WRITE setShowInLegend)
    // Shapes: the corners, and the kind of shape.
    Q_PROPERTY(double X0 READ x0 WRITE setX0)
    Q_PROPERTY(double Y0 READ y0 WRITE setY0)
    Q_PROPERTY(double X1 READ x1 WRITE setX1)
    Q_PROPERTY(double Y1 READ y1 WRITE setY1)
    Q_PROPERTY(int Style READ shapeStyle WRITE setShapeStyle)

public:
    enum Kind { Line, Bar, HorizBar, Area, HorizLine, HorizArea, Point, Pie, Gantt, Bubble, Arrow, Shape };
    static constexpr int DefaultColor = 0x20000000;
    struct Item {
        double x = 0, y = 0;
        double x2 = 0, y2 = 0; // Gantt end, bubble radius, arrow end
        QString label;
        int color = DefaultColor;
        bool null = false;
        static Item at(double x, double y)
        {
            Item i;
            i.x = x;
            i.y = y;
            return i;
        }
    };

    ScriptChartSeries(Kind kind, QObject *parent);
    ~ScriptChartSeries() override;
    Kind kind() const { return m_kind; }
    bool horizontal() const
    {
        return m_kind == HorizBar || m_kind == HorizLine || m_kind == HorizArea || m_kind == Gantt;
    }
    bool cartesian() const { return m_kind != Pie; }

    ScriptChart *chart() const { return m_chart; }
    void setChart(ScriptChart *chart);
    int add(Item item);
    void clear();
    void remove(int index);
    const std::vector<Item> &items() const { return m_items; }
    Item &item(int index);
    int count() const { return int(m_items.size()); }
    void touch();

    QString title() const { return m_title; }
    void setTitle(const QString &t);
    int color() const { return m_color; }
    void setColor(int c);
    // The colour the series draws with: its own, or the chart's pick for its place.
    QColor drawColor() const;
    QColor pointColor(const Item &item, int index) const;
    bool active() const { return m_active; }
    void setActive(bool on);
    bool showInLegend() const { return m_legend; }
    void setShowInLegend(bool on);
    int vertAxis() const { return m_vertAxis; }
    void setVertAxis(int a);
    int horizAxis() const { return m_horizAxis; }
    void setHorizAxis(int a);
    double x0() const { return m_shape[0]; }
    double y0() const { return m_shape[1]; }
    double x1() const { return m_shape[2]; }
    double y1() const { return m_shape[3]; }
    void setX0(double v) { setShape(0, v); }
    void setY0(double v) { setShape(1, v); }
    void setX1(double v) { setShape(2, v); }
    void setY1(double v) { setShape(3, v); }
    int shapeStyle() const { return m_shapeStyle; }
    void setShapeStyle(int s);

    ScriptValueList *xValues() const { return m_xValues; }
    ScriptValueList *yValues() const { return m_yValues; }
    ScriptSeriesPointer *pointer() const { return m_pointer; }
    ScriptChartPen *pen() const { return m_pen; }
    ScriptChartSwitch *marks() const { return m_marks; }

private:
    void setShape(int i, double v);

    Kind m_kind;
    QPointer<ScriptChart> m_chart;
    std::vector<Item> m_items;
    QString m_title;
    int m_color = DefaultColor;
    bool m_active = true;
    bool m_legend = true;
    int m_vertAxis = 0;  // aLeftAxis
    int m_horizAxis = 1; // aBottomAxis
    double m_shape[4] = {0, 0, 0, 0};
    int m_shapeStyle = 0;
    ScriptValueList *m_xValues;
    ScriptValueList *m_yValues;
    ScriptSeriesPointer *m_pointer;
    ScriptChartPen *m_pen;
    ScriptChartSwitch *m_marks;
};

// TChart.
class ScriptChart : public QChartView {
    Q_OBJECT
    Q_PROPERTY(bool View3D MEMBER m_view3D)
    Q_PROPERTY(int Align READ align WRITE setAlign)
    Q_PROPERTY(int SeriesCount READ seriesCount)

public:
    explicit ScriptChart(QWidget *parent = nullptr);
    ~ScriptChart() override;

    void addSeries(ScriptChartSeries *s);
    void removeSeries(ScriptChartSeries *s);
    int seriesCount() const;
    ScriptChartSeries *seriesAt(int i) const;
    int indexOf(const ScriptChartSeries *s) const;
    QList<ScriptChartSeries *> series() const;
    ScriptChartAxis *axis(ScriptChartAxis::Side side) const { return m_axes[side]; }
    ScriptChartTitle *titleObject() const { return m_title; }
    ScriptChartSwitch *legend() const { return m_legend; }

    // Something changed: the Qt series follow on the next turn of the event loop.
    void schedule();
    // Hands every change to Qt Charts now.
    void flush();
    // The chart drawn into an image of its size (400 by 250 until it is given one).
    QImage toImage();
    QByteArray toSvg();
    // Prints on the default printer; in batch runs, or with no printer, into a PDF file
    // opened afterwards.
    void print();
    // The print preview (in batch runs a PDF, as Print).
    Q_INVOKABLE void showPreview(QWidget *owner);
    int align() const { return m_align; }
    void setAlign(int a);
    // The data range of the series on an axis; false when none has points there.
    bool dataRange(const ScriptChartAxis *axis, double &lo, double &hi) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void layoutChart(const QSizeF &size);
    void renderTo(QPainter &painter, const QRectF &target);
    void printTo(class QPrinter &printer);
    void followParent();

    QList<QPointer<ScriptChartSeries>> m_series;
    ScriptChartAxis *m_axes[4];
    ScriptChartTitle *m_title;
    ScriptChartSwitch *m_legend;
    QFont m_baseTitleFont;
    QBrush m_baseTitleBrush;
    bool m_view3D = false;
    bool m_queued = false;
    bool m_dirty = true;
    int m_align = 0;
    QPointer<QWidget> m_watched;
};

void RegisterChartClasses(orvanta::script::Engine &e, HostObjects &objects);
