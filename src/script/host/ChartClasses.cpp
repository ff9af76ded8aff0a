/*
 * Connects a Qt Charts view to the script engine. Scripts create charts, series, axes, pens,
 * pointers, fonts and titles, each a QObject whose setters store a value and then call
 * ScriptChartChanged. That call walks up the parent chain until it reaches the owning chart or
 * series and asks it to schedule a redraw. ScriptChart::schedule gathers any number of changes
 * into one zero-delay timer. rebuild then throws away every Qt series and axis and builds them
 * again from the stored state: a pie fills the whole chart, and other kinds become line, area,
 * scatter or rectangle series attached to the axes they use. Image, SVG, print and preview output
 * call flush first so pending changes are drawn, and RegisterChartClasses declares the script
 * enums and classes whose member handlers reach these objects through HostObjects handles.
 */
#include "script/host/ChartClasses.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "db/SqlLiterals.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptGraphics.h"
#include "script/host/ScriptObjects.h"
#include "util/VclColor.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QDir>
#include <QEvent>
#include <QGraphicsLayout>
#include <QGuiApplication>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMetaProperty>
#include <QMimeData>
#include <QPainter>
#include <QPieSeries>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QTemporaryFile>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>

using namespace scriptobj;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

// The colours series take in turn when a script gives them none (as TColor values).
constexpr int kPalette[] = {0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0x808080, 0xFF00FF, 0x808000,
                            0x800000, 0x000080, 0x00FF00, 0x008080, 0x800080, 0xC0C0C0, 0xFFFF00};
// Taken from the array itself, so a colour added to or removed from kPalette changes the
// wrap-around in paletteColor without any other edit.
constexpr int kPaletteSize = int(sizeof kPalette / sizeof kPalette[0]);

// The double modulo maps any integer, negatives included, into the palette. With 14 entries, i =
// 15 gives index 1 and i = -1 gives ((-1 % 14) + 14) % 14 = 13, the last colour. indexOf returns
// -1 for a series its chart does not list, and that value lands here.
QColor paletteColor(int i) { return VclColor::toQColor(kPalette[((i % kPaletteSize) + kPaletteSize) % kPaletteSize]); }

// TDateTime days to the milliseconds a date axis counts in.
double toMs(double days) { return double(FromTDateTime(days).toMSecsSinceEpoch()); }

// Only the values 1 to 5 choose a broken or empty line. Zero, negative values and anything above 5
// fall back to a solid line, so an unknown style still draws.
Qt::PenStyle penStyle(int vcl)
{
    switch (vcl) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

} // namespace

// The first ScriptChart found on the way up schedules its own rebuild. The first series found
// calls touch instead, which reaches a chart only if the series is attached. A series is parented
// to its owner rather than its chart, so its pens, pointer and value lists report through the
// series. A part with neither a chart nor a series above it only stores its value.
void ScriptChartChanged(QObject *part)
{
    for (QObject *o = part; o; o = o->parent()) {
        if (auto *chart = qobject_cast<ScriptChart *>(o)) {
            chart->schedule();
            return;
        }
        if (auto *s = qobject_cast<ScriptChartSeries *>(o)) {
            s->touch();
            return;
        }
    }
}

// ---- pens, value lists, pointers, titles

ScriptChartPen::ScriptChartPen(QObject *parent, int color, bool visible, int width, int style)
    : QObject(parent), m_color(color), m_width(width), m_style(style), m_visible(visible)
{ }
// The colour is stored as given, DefaultColor included. pen() resolves it at draw time, so a pen
// can return to its fallback colour later.
void ScriptChartPen::setColor(int c)
{
    m_color = c;
    ScriptChartChanged(this);
}
void ScriptChartPen::setVisible(bool v)
{
    m_visible = v;
    ScriptChartChanged(this);
}
void ScriptChartPen::setWidth(int w)
{
    // Width is clamped to 0..100, so 250 is stored as 100 and -3 as 0. pen() still draws at least
    // one unit wide.
    m_width = std::clamp(w, 0, 100);
    ScriptChartChanged(this);
}
void ScriptChartPen::setStyle(int s)
{
    m_style = s;
    ScriptChartChanged(this);
}
// An unset or unconvertible colour takes the caller's fallback. A stored width of 0 is drawn as 1.
// A hidden pen keeps its colour and width and only gets Qt::NoPen, so callers that read just
// .color() from the result still get the colour.
QPen ScriptChartPen::pen(const QColor &fallback) const
{
    const QColor c = m_color == ScriptChartSeries::DefaultColor ? fallback : VclColor::toQColor(m_color);
    QPen p(c.isValid() ? c : fallback);
    p.setWidthF(std::max(1, m_width));
    p.setStyle(m_visible ? penStyle(m_style) : Qt::NoPen);
    return p;
}

// Parented to the series, so ScriptChartChanged from setDateTime reaches the series and from there
// its chart. m_x chooses whether the list reads item x or item y values.
ScriptValueList::ScriptValueList(ScriptChartSeries *series, bool x) : QObject(series), m_series(series), m_x(x) { }
void ScriptValueList::setDateTime(bool on)
{
    m_dateTime = on;
    ScriptChartChanged(this);
}

// The frame pen starts black and is parented to the pointer, so frame changes travel pointer,
// series, chart.
ScriptSeriesPointer::ScriptSeriesPointer(QObject *parent, bool visible)
    : QObject(parent), m_visible(visible), m_color(ScriptChartSeries::DefaultColor),
      m_frame(new ScriptChartPen(this, 0x000000))
{ }
void ScriptSeriesPointer::setVisible(bool v)
{
    m_visible = v;
    ScriptChartChanged(this);
}
void ScriptSeriesPointer::setStyle(int s)
{
    m_style = s;
    ScriptChartChanged(this);
}
void ScriptSeriesPointer::setSize(int s)
{
    // Size is clamped to 0..200. The markers lambda in rebuild draws size * 2 + 1 pixels, at least
    // 2, so size 4 gives 9-pixel markers.
    m_size = std::clamp(s, 0, 200);
    ScriptChartChanged(this);
}
void ScriptSeriesPointer::setColor(int c)
{
    m_color = c;
    ScriptChartChanged(this);
}

// m_set collects a bit for each part a script has set. apply and qcolor override only those parts,
// so untouched attributes keep the base font of the chart or axis they are applied to.
void ScriptTeeFont::changed(Part p)
{
    m_set |= p;
    ScriptChartChanged(this);
}
void ScriptTeeFont::setName(const QString &n)
{
    // The name is trimmed. An empty result still sets NamePart, but apply then leaves the family
    // alone.
    m_name = n.trimmed();
    changed(NamePart);
}
void ScriptTeeFont::setSize(int points)
{
    // Sizes outside 1..1000 are dropped completely: neither stored nor marked as set, so the font
    // keeps its previous or base size.
    if (points <= 0 || points > 1000)
        return;
    m_size = points;
    changed(SizePart);
}
// Negative heights are read as pixel heights at 96 per inch: -16 becomes 16 * 72 / 96 = 12 points.
// Positive heights are scaled by a further 0.85, so 16 gives 10.2, rounded to 10. A height of 0
// calls setSize(0), which is ignored.
void ScriptTeeFont::setHeight(int h)
{
    // Positive heights are cell heights; a point size near enough for a title.
    setSize(h < 0 ? qRound(-h * 72.0 / 96.0) : qRound(h * 72.0 / 96.0 * 0.85));
}
void ScriptTeeFont::setColor(int c)
{
    m_color = c;
    changed(ColorPart);
}
void ScriptTeeFont::setStyle(int s)
{
    // Only the low four bits are kept, and apply reads them as bold (1), italic (2), underline (4)
    // and strike-out (8). A style of 5 gives bold and underlined.
    m_style = s & 15;
    changed(StylePart);
}
// Takes the base font by value and returns a copy, so the caller's base font such as
// m_baseTitleFont is never altered and each rebuild starts again from it.
QFont ScriptTeeFont::apply(QFont f) const
{
    if ((m_set & NamePart) && !m_name.isEmpty())
        f.setFamily(m_name);
    if (m_set & SizePart)
        f.setPointSize(m_size);
    if (m_set & StylePart) {
        f.setBold(m_style & 1);
        f.setItalic(m_style & 2);
        f.setUnderline(m_style & 4);
        f.setStrikeOut(m_style & 8);
    }
    return f;
}
// Returns an invalid QColor when no colour was set. Callers test isValid and keep their own brush
// in that case.
QColor ScriptTeeFont::qcolor() const { return (m_set & ColorPart) ? VclColor::toQColor(m_color) : QColor(); }

// Empty text gives no lines rather than one empty line, which is what hides an axis title in
// rebuild. A trailing carriage return is chopped from each line, so "A\r\nB" gives the same two
// lines as "A\nB".
void ScriptChartTitle::setCaption(const QString &text)
{
    lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    ScriptChartChanged(this);
}
void ScriptChartTitle::setVisible(bool v)
{
    m_visible = v;
    ScriptChartChanged(this);
}

// ---- axes

ScriptChartAxis::ScriptChartAxis(ScriptChart *chart, Side side)
    : QObject(chart), m_chart(chart), m_side(side), m_grid(new ScriptChartPen(this, 0x808080, true, 1, 2)),
      m_ticks(new ScriptChartPen(this, 0x000000)), m_title(new ScriptChartTitle(this))
{ }
// Only the flag changes. Whether the data range or the stored bounds apply is decided when rebuild
// runs.
void ScriptChartAxis::setAutomatic(bool on)
{
    m_automatic = on;
    ScriptChartChanged(this);
}
// A manual axis reports its stored bound. An automatic axis reports the low end of its data range,
// or 0 when no series puts a value on it.
double ScriptChartAxis::minimum() const
{
    double lo = m_min, hi = m_max;
    if (m_automatic && !m_chart->dataRange(this, lo, hi))
        return 0;
    return lo;
}
double ScriptChartAxis::maximum() const
{
    double lo = m_min, hi = m_max;
    if (m_automatic && !m_chart->dataRange(this, lo, hi))
        return 0;
    return hi;
}
// Setting one bound turns automatic ranging off. The other bound keeps whatever value it held
// before, so both are usually set, or SetMinMax is used.
void ScriptChartAxis::setMinimum(double v)
{
    m_min = v;
    m_automatic = false;
    ScriptChartChanged(this);
}
void ScriptChartAxis::setMaximum(double v)
{
    m_max = v;
    m_automatic = false;
    ScriptChartChanged(this);
}
// Bounds given in reverse are swapped, so SetMinMax(10, 2) stores 2..10.
void ScriptChartAxis::setMinMax(double lo, double hi)
{
    m_min = std::min(lo, hi);
    m_max = std::max(lo, hi);
    m_automatic = false;
    ScriptChartChanged(this);
}
// Copies the present data range into the stored bounds without changing m_automatic or scheduling
// a redraw. With no data, the stored bounds stay as they were.
void ScriptChartAxis::adjustMaxMin()
{
    double lo = 0, hi = 0;
    if (m_chart->dataRange(this, lo, hi)) {
        m_min = lo;
        m_max = hi;
    }
}
void ScriptChartAxis::setVisible(bool v)
{
    m_visible = v;
    ScriptChartChanged(this);
}
void ScriptChartAxis::setDateTimeFormat(const QString &f)
{
    m_dateTimeFormat = f;
    ScriptChartChanged(this);
}
void ScriptChartAxis::setLabelsAngle(int a)
{
    m_labelsAngle = a;
    ScriptChartChanged(this);
}
void ScriptChartAxis::setInverted(bool on)
{
    m_inverted = on;
    ScriptChartChanged(this);
}

namespace {

// Does the series draw on this axis?
bool onAxis(const ScriptChartSeries *s, const ScriptChartAxis *a)
{
    // Inactive and non-cartesian series sit on no axis. horizAxis 0 means top, 1 bottom and 2
    // both; vertAxis 0 means left, 1 right and 2 both, as in the TVertAxis and THorizAxis enums.
    // The setters clamp to 0..2, so no other value reaches this switch.
    if (!s->active() || !s->cartesian())
        return false;
    switch (a->side()) {
    case ScriptChartAxis::Bottom: return s->horizAxis() == 1 || s->horizAxis() == 2;
    case ScriptChartAxis::Top: return s->horizAxis() == 0 || s->horizAxis() == 2;
    case ScriptChartAxis::Left: return s->vertAxis() == 0 || s->vertAxis() == 2;
    case ScriptChartAxis::Right: return s->vertAxis() == 1 || s->vertAxis() == 2;
    }
    return false;
}

} // namespace

// A horizontal axis checks the series' x list and a vertical axis its y list. One date-marked
// series on the side is enough to make the whole axis a date axis in rebuild.
bool ScriptChartAxis::isDateTime() const
{
    for (ScriptChartSeries *s : m_chart->series())
        if (onAxis(s, this) && (horizontal() ? s->xValues() : s->yValues())->dateTime())
            return true;
    return false;
}

// ---- series

ScriptChartSeries::ScriptChartSeries(Kind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_xValues(new ScriptValueList(this, true)),
      m_yValues(new ScriptValueList(this, false)),
      m_pointer(new ScriptSeriesPointer(this, kind == Point || kind == Bubble)),
      m_pen(new ScriptChartPen(this, DefaultColor)), m_marks(new ScriptChartSwitch(this, kind == Pie))
{ }

// m_series holds QPointers, so this series drops out of series() automatically. The scheduled
// rebuild removes what it drew.
ScriptChartSeries::~ScriptChartSeries()
{
    if (m_chart)
        m_chart->schedule();
}

// The link runs both ways. setChart and addSeries or removeSeries call each other, and the early
// return plus their chart checks stop the recursion. m_chart is updated before the old chart is
// told, so when old->removeSeries sees s->chart() != old, it does not call back.
void ScriptChartSeries::setChart(ScriptChart *chart)
{
    if (m_chart == chart)
        return;
    ScriptChart *old = m_chart;
    m_chart = chart;
    if (old)
        old->removeSeries(this);
    if (chart)
        chart->addSeries(this);
}

// Only x and y are checked; NaN or infinity raises EChartException before anything is stored. Null
// items must be finite too. The return value is the new item's index, count - 1.
int ScriptChartSeries::add(Item item)
{
    if (!std::isfinite(item.x) || !std::isfinite(item.y))
        throw ScriptError("A chart value must be a finite number", "EChartException");
    m_items.push_back(std::move(item));
    touch();
    return int(m_items.size()) - 1;
}
void ScriptChartSeries::clear()
{
    m_items.clear();
    touch();
}
// item is called only for its range check. It throws before erase can run with a bad index.
void ScriptChartSeries::remove(int index)
{
    item(index);
    m_items.erase(m_items.begin() + index);
    touch();
}
// Valid indexes are 0..count-1. Any other index, including every index on an empty series, raises
// EChartException with the index in the message.
ScriptChartSeries::Item &ScriptChartSeries::item(int index)
{
    if (index < 0 || index >= count())
        throw ScriptError("Point index out of range (" + std::to_string(index) + ")", "EChartException");
    return m_items[size_t(index)];
}
void ScriptChartSeries::touch()
{
    if (m_chart)
        m_chart->schedule();
}
void ScriptChartSeries::setTitle(const QString &t)
{
    m_title = t;
    touch();
}
void ScriptChartSeries::setColor(int c)
{
    m_color = c;
    touch();
}
// A set, valid colour wins. Otherwise the series takes the palette colour at its position among
// the chart's live series, so the third series gets kPalette[2]. An unattached series takes the
// first entry.
QColor ScriptChartSeries::drawColor() const
{
    if (m_color != DefaultColor) {
        const QColor c = VclColor::toQColor(m_color);
        if (c.isValid())
            return c;
    }
    return paletteColor(m_chart ? m_chart->indexOf(this) : 0);
}
// An item's own valid colour comes first. A pie whose series colour is unset gives slice i the
// palette entry i. Every other case uses drawColor. Callers pass the raw item index, so null items
// still use up a palette position.
QColor ScriptChartSeries::pointColor(const Item &item, int index) const
{
    if (item.color != DefaultColor) {
        const QColor c = VclColor::toQColor(item.color);
        if (c.isValid())
            return c;
    }
    // A pie gives each slice a colour of its own.
    return m_kind == Pie && m_color == DefaultColor ? paletteColor(index) : drawColor();
}
void ScriptChartSeries::setActive(bool on)
{
    m_active = on;
    touch();
}
void ScriptChartSeries::setShowInLegend(bool on)
{
    m_legend = on;
    touch();
}
void ScriptChartSeries::setVertAxis(int a)
{
    // Clamped to 0..2, the values onAxis and rebuild understand. aCustomVertAxis (3) is stored as
    // 2, both sides.
    m_vertAxis = std::clamp(a, 0, 2);
    touch();
}
void ScriptChartSeries::setHorizAxis(int a)
{
    m_horizAxis = std::clamp(a, 0, 2);
    touch();
}
// Changes one of a shape's coordinates and redraws. The index is used exactly as the caller passes
// it.
void ScriptChartSeries::setShape(int i, double v)
{
    m_shape[i] = v;
    touch();
}
void ScriptChartSeries::setShapeStyle(int s)
{
    m_shapeStyle = s;
    touch();
}

// ---- the chart

ScriptChart::ScriptChart(QWidget *parent)
    : QChartView(parent), m_title(new ScriptChartTitle(this)), m_legend(new ScriptChartSwitch(this, true))
{
    // Four axes are made, one per Side value. rebuild and the script accessors index m_axes with
    // ScriptChartAxis::Left, Right, Top and Bottom.
    for (int s = 0; s < 4; ++s)
        m_axes[s] = new ScriptChartAxis(this, ScriptChartAxis::Side(s));
    setRenderHint(QPainter::Antialiasing);
    // Animation is off because each change rebuilds every series from scratch, and animations
    // would replay on every rebuild.
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->setBackgroundRoundness(0);
    // The default title font and brush are saved before any script font is applied. Each rebuild
    // applies the script's parts to these, so a removed or changed setting never builds on the
    // previous result.
    m_baseTitleFont = chart()->titleFont();
    m_baseTitleBrush = chart()->titleBrush();
    // 400 by 250 is the size used for exports and printing when a script never resizes or shows
    // the chart.
    resize(400, 250);
    // Schedules a first build, so even an empty chart gets its default left and bottom axes.
    schedule();
}

// Detaches every series still alive so none keeps a pointer to this chart after it is gone.
ScriptChart::~ScriptChart()
{
    for (const QPointer<ScriptChartSeries> &s : std::as_const(m_series))
        if (s)
            s->setChart(nullptr);
}

// A series already listed is not added again. The back link is set only when it is missing, so a
// call that started in setChart does not recurse.
void ScriptChart::addSeries(ScriptChartSeries *s)
{
    if (indexOf(s) < 0)
        m_series.append(s);
    if (s->chart() != this)
        s->setChart(this);
    schedule();
}
// removeAll drops every entry for the series. The back link is cleared only when it still points
// here, matching the order setChart keeps.
void ScriptChart::removeSeries(ScriptChartSeries *s)
{
    m_series.removeAll(s);
    if (s->chart() == this)
        s->setChart(nullptr);
    schedule();
}
// Returns a snapshot that skips destroyed series. Its order decides palette colours, Series[i]
// indexes and the default "SeriesN" names.
QList<ScriptChartSeries *> ScriptChart::series() const
{
    QList<ScriptChartSeries *> out;
    for (const QPointer<ScriptChartSeries> &s : m_series)
        if (s)
            out << s.data();
    return out;
}
int ScriptChart::seriesCount() const { return int(series().size()); }
// Counts only live series, so indexes close up when a series is destroyed. Out-of-range indexes
// raise EChartException.
ScriptChartSeries *ScriptChart::seriesAt(int i) const
{
    const QList<ScriptChartSeries *> list = series();
    if (i < 0 || i >= list.size())
        throw ScriptError("Series index out of range (" + std::to_string(i) + ")", "EChartException");
    return list[i];
}
// Returns -1 for a series this chart does not list.
int ScriptChart::indexOf(const ScriptChartSeries *s) const
{
    return int(series().indexOf(const_cast<ScriptChartSeries *>(s)));
}

// m_dirty marks that a rebuild is owed, and m_queued keeps to one pending timer. A script that
// changes fifty properties in one go causes one rebuild when the event loop next runs. If flush
// runs first, rebuild clears m_dirty and the timer's own flush then does nothing. The timer is
// bound to this chart, so it is dropped if the chart is deleted first.
void ScriptChart::schedule()
{
    m_dirty = true;
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        flush();
    });
}

void ScriptChart::flush()
{
    if (m_dirty)
        rebuild();
}

// Returns false when no value reaches the axis, leaving lo and hi at 0. Example: line values -1, 3
// and 7 on the left axis give -1..7. Bar values 5 and 8 on the vertical axis give 0..8 because
// bars stand on zero. A bubble at x 4 with radius 1 also adds 3 and 5 on its horizontal axis. The
// zero base is added whenever items exist, even if all of them are null.
bool ScriptChart::dataRange(const ScriptChartAxis *axis, double &lo, double &hi) const
{
    bool any = false;
    lo = hi = 0;
    auto take = [&](double v) {
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    const bool h = axis->horizontal();
    for (ScriptChartSeries *s : series()) {
        if (!onAxis(s, axis))
            continue;
        const ScriptChartSeries::Kind k = s->kind();
        if (k == ScriptChartSeries::Shape) {
            take(h ? s->x0() : s->y0());
            take(h ? s->x1() : s->y1());
            continue;
        }
        for (const ScriptChartSeries::Item &it : s->items()) {
            if (it.null)
                continue;
            const double v = h ? it.x : it.y;
            take(v);
            if (k == ScriptChartSeries::Gantt && h)
                take(it.x2);
            if (k == ScriptChartSeries::Arrow)
                take(h ? it.x2 : it.y2);
            if (k == ScriptChartSeries::Bubble) {
                take(v - it.x2);
                take(v + it.x2);
            }
        }
        // Bars stand on zero.
        if ((k == ScriptChartSeries::Bar && !h) || (k == ScriptChartSeries::HorizBar && h)
            || (k == ScriptChartSeries::Area && !h) || (k == ScriptChartSeries::HorizArea && h))
            if (!s->items().empty())
                take(0);
    }
    return any;
}

namespace {

struct AxisBuild {
    QAbstractAxis *axis = nullptr;
    bool date = false;
    double lo = 0, hi = 1; // in the axis' own units (milliseconds for dates)
};

// The places of the bars of a series along their axis, and the width of one bar.
double barWidth(const ScriptChartSeries *s, bool alongX, int barCount)
{
    // The step is the smallest positive gap between sorted positions, and the width is 70% of it
    // shared among barCount series. Positions 1, 2 and 4 give gaps 1 and 2, so the step is 1; with
    // two bar series each bar is 0.35 wide. One item, or all items at one position, gives a step
    // of 1. Null items still count as positions.
    std::vector<double> v;
    v.reserve(s->items().size());
    for (const ScriptChartSeries::Item &it : s->items())
        v.push_back(alongX ? it.x : it.y);
    std::sort(v.begin(), v.end());
    double step = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] > v[i - 1] && (step == 0 || v[i] - v[i - 1] < step))
            step = v[i] - v[i - 1];
    if (step == 0)
        step = 1;
    return step * 0.7 / std::max(1, barCount);
}

// Rectangles drawn as one area series: each rectangle is walked round, and the series returns
// along the corners it started from, so what lies between rectangles encloses nothing.
QAreaSeries *rectangles(const QList<QRectF> &rects, const QColor &color)
{
    // For each rectangle the upper line walks its five corners, ending where it began, and the
    // lower line gets just that starting corner. Two rectangles give ten upper points and two
    // lower points. An empty list gives an area with no points.
    auto *upper = new QLineSeries;
    auto *lower = new QLineSeries;
    QList<QPointF> up, low;
    up.reserve(rects.size() * 5);
    low.reserve(rects.size());
    for (const QRectF &r : rects) {
        up << r.topLeft() << r.topRight() << r.bottomRight() << r.bottomLeft() << r.topLeft();
        low << r.topLeft();
    }
    upper->replace(up);
    lower->replace(low);
    auto *area = new QAreaSeries(upper, lower);
    area->setColor(color);
    // No outline: it would draw the walks between the rectangles too.
    area->setPen(QPen(Qt::NoPen));
    return area;
}

// Several pointer styles share one Qt shape because Qt Charts offers fewer marker shapes. Style 0
// and any value above 8 draw rectangles.
QScatterSeries::MarkerShape markerShape(int style)
{
    switch (style) {
    case 1: return QScatterSeries::MarkerShapeCircle; // psCircle
    case 2:
    case 3: return QScatterSeries::MarkerShapeTriangle; // psTriangle, psDownTriangle
    case 4:
    case 5:
    case 6: return QScatterSeries::MarkerShapeStar;             // psCross, psDiagCross, psStar
    case 7: return QScatterSeries::MarkerShapeRotatedRectangle; // psDiamond
    case 8: return QScatterSeries::MarkerShapeCircle;           // psSmallDot
    default: return QScatterSeries::MarkerShapeRectangle;       // psRectangle
    }
}

} // namespace

// m_dirty is cleared first, so a schedule made while rebuilding queues another pass.
// removeAllSeries deletes the Qt series, but removeAxis only hands an axis back, so the axes are
// deleted here. Nothing built by an earlier pass survives.
void ScriptChart::rebuild()
{
    m_dirty = false;
    QChart *ch = chart();
    ch->removeAllSeries();
    for (QAbstractAxis *a : ch->axes()) {
        ch->removeAxis(a);
        delete a;
    }
    ch->setTitle(m_title->visible() ? m_title->caption() : QString());
    // The script's font parts are applied to the saved default every time, and an unset colour
    // restores the saved brush.
    ch->setTitleFont(m_title->font->apply(m_baseTitleFont));
    const QColor titleColor = m_title->font->qcolor();
    ch->setTitleBrush(titleColor.isValid() ? QBrush(titleColor) : m_baseTitleBrush);
    ch->legend()->setVisible(m_legend->visible());
    ch->legend()->setAlignment(Qt::AlignRight);

    const QList<ScriptChartSeries *> all = series();
    // One pie fills the chart.
    for (ScriptChartSeries *s : all) {
        // Only the first active pie is drawn. The early return below skips axes and all other
        // series. Slice values are absolute because a slice cannot be negative. Null items are
        // skipped but still advance the index, so slice colours stay tied to item positions. An
        // item with no label is labelled with its y value in the current locale.
        if (s->kind() != ScriptChartSeries::Pie || !s->active())
            continue;
        auto *pie = new QPieSeries;
        pie->setPieSize(0.7);
        int i = 0;
        for (const ScriptChartSeries::Item &it : s->items()) {
            const int index = i++;
            if (it.null)
                continue;
            const QString label = it.label.isEmpty() ? QLocale().toString(it.y) : it.label;
            QPieSlice *slice = pie->append(label, std::abs(it.y));
            slice->setColor(s->pointColor(it, index));
            slice->setBorderColor(Qt::white);
            slice->setLabelVisible(s->marks()->visible());
        }
        ch->addSeries(pie);
        return;
    }

    // The axes the series use; an empty chart still shows its frame of left and bottom axes.
    AxisBuild built[4];
    // A side is used when any series lies on it. If no series uses either vertical side, left is
    // used; if none uses either horizontal side, bottom is used. That is how an empty chart still
    // shows its frame.
    bool used[4] = {false, false, false, false};
    for (int side = 0; side < 4; ++side)
        for (ScriptChartSeries *s : all)
            if (onAxis(s, m_axes[side]))
                used[side] = true;
    if (!used[ScriptChartAxis::Left] && !used[ScriptChartAxis::Right])
        used[ScriptChartAxis::Left] = true;
    if (!used[ScriptChartAxis::Bottom] && !used[ScriptChartAxis::Top])
        used[ScriptChartAxis::Bottom] = true;

    // Range choice per side: a manual axis takes its stored bounds. An automatic axis takes the
    // data range, or 0..10 with no data. A date axis with no data gets 0..1, one day.
    for (int side = 0; side < 4; ++side) {
        if (!used[side])
            continue;
        ScriptChartAxis *a = m_axes[side];
        AxisBuild &b = built[side];
        b.date = a->isDateTime();
        double lo = 0, hi = 0;
        const bool data = dataRange(a, lo, hi);
        if (!a->automatic()) {
            lo = a->minimum();
            hi = a->maximum();
        } else if (!data) {
            lo = 0;
            hi = b.date ? 1 : 10;
        }
        // Bars reach half a bar beyond their first and last place.
        if (a->automatic())
            for (ScriptChartSeries *s : all)
                if (onAxis(s, a) && !s->items().empty()
                    && ((s->kind() == ScriptChartSeries::Bar && a->horizontal())
                        || (s->kind() == ScriptChartSeries::HorizBar && !a->horizontal())
                        || (s->kind() == ScriptChartSeries::Gantt && !a->horizontal()))) {
                    // Gantt rows pad by half a row. Bars pad by the width one series would have,
                    // whatever the number of bar series. Bars at x 1, 2 and 3 get w = 0.7, so the
                    // range 1..3 becomes 0.3..3.7. Only the first matching series pads, because of
                    // the break.
                    const double w = s->kind() == ScriptChartSeries::Gantt ? 0.5 : barWidth(s, a->horizontal(), 1);
                    lo = std::min(lo, lo - w);
                    hi = std::max(hi, hi + w);
                    break;
                }
        // An empty or reversed range is widened by one each way, so a single value 5, or a manual
        // min and max both 5, shows 4..6.
        if (hi <= lo) {
            lo -= 1;
            hi += 1;
        }

        // Labels of bars and Gantt rows go on the axis they stand along.
        std::map<double, QString> labels;
        // The map is keyed by position, so labels come out in ascending order. emplace keeps the
        // first label given for a position; later ones there are dropped.
        for (ScriptChartSeries *s : all) {
            if (!onAxis(s, a))
                continue;
            const bool alongThis = (s->kind() == ScriptChartSeries::Bar && a->horizontal())
                || ((s->kind() == ScriptChartSeries::HorizBar || s->kind() == ScriptChartSeries::Gantt)
                    && !a->horizontal());
            if (alongThis)
                for (const ScriptChartSeries::Item &it : s->items())
                    if (!it.label.isEmpty())
                        labels.emplace(a->horizontal() ? it.x : it.y, it.label);
        }

        // Date axes take precedence over category labels. Their ticks depend on the widget size: a
        // 400-wide bottom axis gives 300 / 110 + 1 = 3 ticks and a 250-high vertical axis gives
        // 250 / 60 + 1 = 5, both kept within 2..12. An empty format falls back to the locale's
        // short date.
        if (b.date) {
            auto *axis = new QDateTimeAxis;
            b.lo = toMs(lo);
            b.hi = toMs(hi);
            axis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(b.lo)), QDateTime::fromMSecsSinceEpoch(qint64(b.hi)));
            QString format = a->dateTimeFormat();
            if (format.isEmpty())
                format = QLocale().dateFormat(QLocale::ShortFormat);
            axis->setFormat(format);
            // As many labels as fit beside each other (or above each other).
            axis->setTickCount(std::clamp(a->horizontal() ? width() * 3 / 4 / 110 + 1 : height() / 60 + 1, 2, 12));
            b.axis = axis;
        } else if (!labels.empty()) {
            auto *axis = new QCategoryAxis;
            axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
            QSet<QString> seen;
            for (const auto &[v, text] : labels) {
                QString t = text;
                while (seen.contains(t)) // the axis keeps one label per text
                    t += QChar(0x200B);
                seen.insert(t);
                axis->append(t, v);
            }
            axis->setRange(lo, hi);
            b.lo = lo;
            b.hi = hi;
            b.axis = axis;
        } else {
            // Nice numbers apply only to automatic axes; a manual range is shown exactly. b.lo and
            // b.hi are read back afterwards, so area bases and bubble sizes use the range actually
            // drawn.
            auto *axis = new QValueAxis;
            axis->setRange(lo, hi);
            if (a->automatic())
                axis->applyNiceNumbers();
            // A missing or non-numeric "Increment" reads as 0 and keeps Qt's own ticks. A positive
            // one sets fixed ticks from the minimum, but only below 200 intervals: 0..100 with 0.5
            // would make 200 and is ignored.
            const double inc = a->property("Increment").toDouble();
            if (inc > 0 && (axis->max() - axis->min()) / inc < 200) {
                axis->setTickType(QValueAxis::TicksDynamic);
                axis->setTickAnchor(axis->min());
                axis->setTickInterval(inc);
            }
            b.lo = axis->min();
            b.hi = axis->max();
            b.axis = axis;
        }
        // Styling shared by the three axis kinds. Grid and line pens use gray and black only when
        // the script's pen colour is unset.
        QAbstractAxis *axis = b.axis;
        axis->setGridLineVisible(a->grid()->visible());
        axis->setGridLinePen(a->grid()->pen(Qt::gray));
        axis->setLineVisible(a->ticks()->visible());
        axis->setLinePen(a->ticks()->pen(Qt::black));
        axis->setTitleText(a->title()->caption());
        // The title is hidden when it has no lines, even if Visible is true, so an empty title
        // takes no space.
        axis->setTitleVisible(a->title()->visible() && !a->title()->lines.isEmpty());
        axis->setTitleFont(a->title()->font->apply(axis->titleFont()));
        if (const QColor c = a->title()->font->qcolor(); c.isValid())
            axis->setTitleBrush(c);
        axis->setLabelsAngle(a->labelsAngle());
        axis->setReverse(a->inverted());
        axis->setVisible(a->visible());
        const Qt::Alignment align = side == ScriptChartAxis::Left ? Qt::AlignLeft
            : side == ScriptChartAxis::Right                      ? Qt::AlignRight
            : side == ScriptChartAxis::Top                        ? Qt::AlignTop
                                                                  : Qt::AlignBottom;
        ch->addAxis(axis, align);
    }

    // Counted once before drawing so each bar series knows how many share a position and which
    // slot it takes. Inactive bar series take no slot.
    int barSeries = 0, horizBarSeries = 0;
    for (ScriptChartSeries *s : all)
        if (s->active()) {
            barSeries += s->kind() == ScriptChartSeries::Bar;
            horizBarSeries += s->kind() == ScriptChartSeries::HorizBar;
        }
    int barIndex = 0, horizBarIndex = 0;

    // A series set to both sides is attached to bottom and left, the entries onAxis marked as
    // used. A series with horizAxis 0 uses top and one with vertAxis 1 uses right.
    for (ScriptChartSeries *s : all) {
        if (!s->active() || !s->cartesian())
            continue;
        const AxisBuild &hx = built[s->horizAxis() == 0 ? ScriptChartAxis::Top : ScriptChartAxis::Bottom];
        const AxisBuild &vy = built[s->vertAxis() == 1 ? ScriptChartAxis::Right : ScriptChartAxis::Left];
        const bool xDate = hx.date, yDate = vy.date;
        // Only date axes convert: day values become milliseconds there, the unit the QDateTimeAxis
        // range was set in. On other axes values pass unchanged.
        auto X = [xDate](double v) { return xDate ? toMs(v) : v; };
        auto Y = [yDate](double v) { return yDate ? toMs(v) : v; };
        const QColor color = s->drawColor();
        bool legendTaken = false;
        // One script series can become several Qt series: runs between nulls, colour groups,
        // bubble sizes, line markers. Only the first piece offered with inLegend shows a legend
        // marker. Unnamed series take "Series" plus their 1-based position.
        auto place = [&](QAbstractSeries *q, bool inLegend) {
            q->setName(s->title().isEmpty() ? QStringLiteral("Series%1").arg(indexOf(s) + 1) : s->title());
            ch->addSeries(q);
            q->attachAxis(hx.axis);
            q->attachAxis(vy.axis);
            const bool show = inLegend && !legendTaken && s->showInLegend();
            for (QLegendMarker *m : ch->legend()->markers(q))
                m->setVisible(show);
            if (show)
                legendTaken = true;
        };
        const std::vector<ScriptChartSeries::Item> &items = s->items();

        // Rectangles by colour: bars, horizontal bars, Gantt rows.
        if (s->kind() == ScriptChartSeries::Bar || s->kind() == ScriptChartSeries::HorizBar
            || s->kind() == ScriptChartSeries::Gantt) {
            // Gantt rows have a fixed height of 0.7 and no offset. Bars share the width among n
            // series and shift the k-th by (k - (n - 1) / 2) * w: with three series, w to the
            // left, centred, and w to the right; with two, half a width either side.
            const bool vertical = s->kind() == ScriptChartSeries::Bar;
            double w = 0, offset = 0;
            if (s->kind() == ScriptChartSeries::Gantt) {
                w = 0.7;
            } else {
                const int n = vertical ? barSeries : horizBarSeries;
                const int k = vertical ? barIndex++ : horizBarIndex++;
                w = barWidth(s, vertical, n);
                offset = (k - (n - 1) / 2.0) * w;
            }
            // An area series has one fill, so rectangles are grouped by colour, one Qt series per
            // colour. order keeps colours in the order they first appear, so the legend marker
            // belongs to the first item's colour.
            std::map<QRgb, QList<QRectF>> byColor;
            QList<QRgb> order;
            for (size_t i = 0; i < items.size(); ++i) {
                const ScriptChartSeries::Item &it = items[i];
                if (it.null)
                    continue;
                QRectF r;
                if (vertical) {
                    const double c = it.x + offset;
                    // Vertical bars rise from Y(0) to the item's y, and horizontal bars run from
                    // X(0) to its x. normalized keeps negative values as proper rectangles below
                    // or left of zero.
                    r = QRectF(QPointF(X(c - w / 2), Y(0)), QPointF(X(c + w / 2), Y(it.y)));
                } else if (s->kind() == ScriptChartSeries::HorizBar) {
                    const double c = it.y + offset;
                    r = QRectF(QPointF(X(0), Y(c - w / 2)), QPointF(X(it.x), Y(c + w / 2)));
                } else {
                    // A Gantt row covers x to x2 along the horizontal axis, centred on its y.
                    r = QRectF(QPointF(X(it.x), Y(it.y - w / 2)), QPointF(X(it.x2), Y(it.y + w / 2)));
                }
                const QRgb key = s->pointColor(it, int(i)).rgba();
                if (!byColor.count(key))
                    order << key;
                byColor[key] << r.normalized();
            }
            // With no drawable item, one empty group in the series colour is placed so the series
            // still gets its legend entry.
            if (order.isEmpty())
                order << color.rgba();
            for (QRgb key : order)
                place(rectangles(byColor[key], QColor::fromRgba(key)), true);
            continue;
        }

        // Shape styles 2, 3 and 6 become two-point lines. Every other style is a closed outline
        // filled as an area. Style 0 and unknown values draw the rectangle.
        if (s->kind() == ScriptChartSeries::Shape) {
            const QRectF r = QRectF(QPointF(X(s->x0()), Y(s->y0())), QPointF(X(s->x1()), Y(s->y1()))).normalized();
            QList<QPointF> poly;
            switch (s->shapeStyle()) {
            case 1: // chasCircle
                // 73 points, one every 5 degrees from 0 to 2π; the last point repeats the first,
                // closing the ellipse.
                for (int i = 0; i <= 72; ++i) {
                    const double t = i * M_PI / 36;
                    poly << QPointF(r.center().x() + r.width() / 2 * std::cos(t),
                                    r.center().y() + r.height() / 2 * std::sin(t));
                }
                break;
            case 2: // chasVertLine
                poly << QPointF(r.center().x(), r.top()) << QPointF(r.center().x(), r.bottom());
                break;
            case 3: // chasHorizLine
                poly << QPointF(r.left(), r.center().y()) << QPointF(r.right(), r.center().y());
                break;
            case 4: // chasTriangle
                poly << r.topLeft() << r.topRight() << QPointF(r.center().x(), r.bottom()) << r.topLeft();
                break;
            case 5: // chasInvertTriangle
                poly << r.bottomLeft() << r.bottomRight() << QPointF(r.center().x(), r.top()) << r.bottomLeft();
                break;
            case 6: // chasLine
                poly << r.topLeft() << r.bottomRight();
                break;
            case 7: // chasDiamond
                poly << QPointF(r.center().x(), r.top()) << QPointF(r.right(), r.center().y())
                     << QPointF(r.center().x(), r.bottom()) << QPointF(r.left(), r.center().y())
                     << QPointF(r.center().x(), r.top());
                break;
            default: // chasRectangle
                poly << r.topLeft() << r.topRight() << r.bottomRight() << r.bottomLeft() << r.topLeft();
            }
            // Two-point shapes are drawn with the series pen. Filled shapes use an area whose
            // lower line is one point, the outline's start.
            if (poly.size() == 2) {
                auto *line = new QLineSeries;
                line->replace(poly);
                line->setPen(s->pen()->pen(color));
                place(line, true);
            } else {
                auto *upper = new QLineSeries;
                upper->replace(poly);
                auto *lower = new QLineSeries;
                lower->append(poly.first());
                auto *area = new QAreaSeries(upper, lower);
                area->setColor(color);
                area->setBorderColor(s->pen()->pen(color.darker(130)).color());
                place(area, true);
            }
            continue;
        }

        // Each arrow is its own line series, so arrows never join each other. Only the first arrow
        // gets a legend marker.
        if (s->kind() == ScriptChartSeries::Arrow) {
            for (size_t i = 0; i < items.size(); ++i) {
                const ScriptChartSeries::Item &it = items[i];
                if (it.null)
                    continue;
                const QPointF a(X(it.x), Y(it.y)), b(X(it.x2), Y(it.y2));
                const QPointF d = a - b;
                const double len = std::hypot(d.x(), d.y());
                QList<QPointF> pts{a, b};
                if (len > 0) {
                    // The head: two strokes a fifth of the shaft long, 25 degrees off it.
                    const double angle = std::atan2(d.y(), d.x());
                    // The strokes are measured in axis units, milliseconds on date axes, not in
                    // pixels. An arrow from (0,0) to (10,0) has its tip at b = (10,0); strokes of
                    // length 2 at π ± 0.436 end near (8.19, ±0.84). Each stroke returns to b so
                    // one polyline draws both. A zero-length arrow gets no head.
                    for (double turn : {0.436, -0.436})
                        pts << QPointF(b.x() + len / 5 * std::cos(angle + turn),
                                       b.y() + len / 5 * std::sin(angle + turn))
                            << b;
                }
                auto *line = new QLineSeries;
                line->replace(pts);
                line->setPen(s->pen()->pen(s->pointColor(it, int(i))));
                place(line, true);
            }
            continue;
        }

        // Runs of points between nulls.
        std::vector<std::pair<size_t, size_t>> runs;
        // Null items split a series into runs of drawable points. Items p0, null, p2, p3, null
        // give runs [0,1) and [2,4). Lines and areas are broken at nulls instead of bridging them.
        for (size_t i = 0; i < items.size();) {
            while (i < items.size() && items[i].null)
                ++i;
            size_t j = i;
            while (j < items.size() && !items[j].null)
                ++j;
            if (j > i)
                runs.emplace_back(i, j);
            i = j;
        }
        // Converts one run into axis coordinates, days into milliseconds on date axes.
        auto points = [&](size_t from, size_t to) {
            QList<QPointF> pts;
            pts.reserve(qsizetype(to - from));
            for (size_t i = from; i < to; ++i)
                pts.append(QPointF(X(items[i].x), Y(items[i].y)));
            return pts;
        };
        // Only items with their own colour get a point configuration. The key is the position
        // inside the run (i - from), because each Qt series starts counting at 0.
        auto colours = [&](QXYSeries *q, size_t from, size_t to) {
            QHash<int, QHash<QXYSeries::PointConfiguration, QVariant>> conf;
            for (size_t i = from; i < to; ++i)
                if (items[i].color != ScriptChartSeries::DefaultColor)
                    conf[int(i - from)][QXYSeries::PointConfiguration::Color] = s->pointColor(items[i], int(i));
            if (!conf.isEmpty())
                q->setPointsConfiguration(conf);
        };
        ScriptSeriesPointer *ptr = s->pointer();
        // Style 8 draws a fixed 3-pixel marker. A visible frame pen colours the border; otherwise
        // the border matches the fill so no outline shows.
        auto markers = [&](size_t from, size_t to, bool inLegend) {
            auto *dots = new QScatterSeries;
            dots->setMarkerShape(markerShape(ptr->style()));
            dots->setMarkerSize(ptr->style() == 8 ? 3 : std::max(2, ptr->size() * 2 + 1));
            const QColor pc =
                ptr->color() == ScriptChartSeries::DefaultColor ? color : VclColor::toQColor(ptr->color());
            dots->setColor(pc.isValid() ? pc : color);
            dots->setBorderColor(ptr->frame()->visible() ? ptr->frame()->pen(Qt::black).color() : dots->color());
            dots->replace(points(from, to));
            colours(dots, from, to);
            place(dots, inLegend);
        };

        // Bubbles: a scatter series for each size and colour (Qt Charts draws no size per point
        // of its own). A bubble's radius is in units of the vertical axis.
        if (s->kind() == ScriptChartSeries::Bubble) {
            // The diameter in pixels is 2 * r * plot height / axis span: radius 5 on a 0..100 axis
            // with a 200-pixel plot gives 20 pixels, kept within 2..2000. Before the plot is laid
            // out its height is 10 or less, and 70% of the widget height is used instead.
            const double span = vy.hi - vy.lo;
            const double plot = ch->plotArea().height() > 10 ? ch->plotArea().height() : height() * 0.7;
            std::map<std::pair<int, QRgb>, QList<QPointF>> groups;
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].null)
                    continue;
                // On a date axis the span is in milliseconds, so the radius, given in days, is
                // multiplied by the number of milliseconds in a day to match it.
                const double r = yDate ? items[i].x2 * 86400000.0 : items[i].x2;
                const int size = int(std::clamp(span > 0 ? 2 * r * plot / span : 4.0, 2.0, 2000.0));
                groups[{size, s->pointColor(items[i], int(i)).rgba()}] << QPointF(X(items[i].x), Y(items[i].y));
            }
            for (const auto &[key, pts] : groups) {
                auto *dots = new QScatterSeries;
                dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
                dots->setMarkerSize(key.first);
                dots->setColor(QColor::fromRgba(key.second));
                dots->setBorderColor(QColor::fromRgba(key.second).darker(130));
                dots->replace(pts);
                place(dots, true);
            }
            continue;
        }

        switch (s->kind()) {
        // An empty marker series still stands for a point series with no drawable items, keeping
        // its legend entry.
        case ScriptChartSeries::Point:
            for (const auto &[from, to] : runs)
                markers(from, to, true);
            if (runs.empty())
                markers(0, 0, true);
            break;
        case ScriptChartSeries::Area:
        case ScriptChartSeries::HorizArea:
            // Each run gets its own area whose lower line is the zero line, clamped into the axis
            // range. With a left axis of 10..50, an Area's base is drawn at 10. HorizArea uses a
            // vertical base at x = 0, clamped the same way.
            for (const auto &[from, to] : runs) {
                auto *upper = new QLineSeries;
                const QList<QPointF> pts = points(from, to);
                upper->replace(pts);
                auto *lower = new QLineSeries;
                QList<QPointF> base;
                base.reserve(pts.size());
                for (const QPointF &p : pts)
                    base << (s->kind() == ScriptChartSeries::Area
                                 ? QPointF(p.x(), std::max(vy.lo, std::min(vy.hi, Y(0))))
                                 : QPointF(std::max(hx.lo, std::min(hx.hi, X(0))), p.y()));
                lower->replace(base);
                auto *area = new QAreaSeries(upper, lower);
                area->setColor(color);
                area->setBorderColor(s->pen()->pen(color.darker(130)).color());
                place(area, true);
            }
            break;
        // Markers on a line pass inLegend false, so the legend shows the line alone. A series with
        // no runs still places an empty line for its legend entry.
        default: // lines, horizontal lines
            for (const auto &[from, to] : runs) {
                auto *line = new QLineSeries;
                line->setPen(s->pen()->pen(color));
                line->replace(points(from, to));
                place(line, true);
                if (ptr->visible())
                    markers(from, to, false);
            }
            if (runs.empty()) {
                auto *line = new QLineSeries;
                line->setPen(s->pen()->pen(color));
                place(line, true);
            }
        }
    }
}

// The scene rectangle starts at the origin, matching the source rectangle renderTo passes to
// scene()->render.
void ScriptChart::layoutChart(const QSizeF &size)
{
    // A chart that never showed has had no resize event: its scene and chart are laid out
    // here, at the size the script gave the control.
    scene()->setSceneRect(QRectF(QPointF(0, 0), size));
    chart()->resize(size);
    if (QGraphicsLayout *l = chart()->layout())
        l->activate();
    // The legend lays its markers out on its own, and would otherwise do so only on the next
    // turn of the event loop.
    if (QGraphicsLayout *l = chart()->legend()->layout()) {
        l->invalidate();
        l->activate();
    }
}

// flush draws any pending changes first, and a size of at least 1 by 1 keeps rendering defined for
// a zero-sized widget. Bubble sizes depend on the laid-out plot area, so with a bubble series the
// chart is rebuilt after layout and laid out again before rendering.
void ScriptChart::renderTo(QPainter &painter, const QRectF &target)
{
    flush();
    const QSizeF size(std::max(1, width()), std::max(1, height()));
    layoutChart(size);
    // Bubbles take their sizes from the plot, which is laid out only now.
    for (ScriptChartSeries *s : series())
        if (s->kind() == ScriptChartSeries::Bubble) {
            rebuild();
            layoutChart(size);
            break;
        }
    scene()->render(&painter, target, QRectF(QPointF(0, 0), size));
}

// Other kinds scale with Qt's own layout. Bubble pixel sizes are computed in rebuild, so only they
// need a new one.
void ScriptChart::resizeEvent(QResizeEvent *e)
{
    QChartView::resizeEvent(e);
    // Bubble sizes follow the plot.
    for (ScriptChartSeries *s : series())
        if (s->kind() == ScriptChartSeries::Bubble) {
            schedule();
            break;
        }
}

// RGB32 has no alpha channel, so the image is filled white first and the chart is drawn over it at
// widget size.
QImage ScriptChart::toImage()
{
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderTo(p, QRectF(image.rect()));
    return image;
}

// The SVG is written into memory at the widget's size. The painter is ended before the buffer is
// read, so everything drawn is in the returned bytes.
QByteArray ScriptChart::toSvg()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size());
    svg.setViewBox(QRect(QPoint(0, 0), size()));
    svg.setTitle(m_title->caption());
    QPainter p(&svg);
    renderTo(p, QRectF(QPointF(0, 0), QSizeF(size())));
    p.end();
    return buffer.data();
}

// The drawing area is the paintable page minus a twentieth on each side. A 400 by 250 chart on a
// 1000 by 800 page gets a 900 by 720 area; the scale is min(900/400, 720/250) = 2.25, giving 900
// by 562.5, centred across the page and at the area's top. A printer that refuses begin raises
// EPrinter.
void ScriptChart::printTo(QPrinter &printer)
{
    QPainter p;
    if (!p.begin(&printer))
        throw ScriptError("The printer could not start the document", "EPrinter");
    // The chart keeps its proportions, as large as the page allows within its margins.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF area = page.adjusted(page.width() / 20, page.height() / 20, -page.width() / 20, -page.height() / 20);
    QSizeF s = QSizeF(size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.topLeft() + QPointF((area.width() - s.width()) / 2, 0), s);
    renderTo(p, target.translated(-page.topLeft()));
    p.end();
}

namespace {

// Batch runs, and desktops without a printer, print into a PDF opened afterwards.
bool printIntoPdf() { return RunMode::current().batch || QPrinterInfo::availablePrinterNames().isEmpty(); }

// Auto-removal is off so the file outlives this object and the desktop viewer can open it after
// printing. A file that cannot be created raises EPrinter.
QString pdfFile()
{
    QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/orvanta-chart-XXXXXX.pdf"));
    tmp.setAutoRemove(false);
    if (!tmp.open())
        throw ScriptError("Cannot create a file to print the chart into", "EPrinter");
    return tmp.fileName();
}

} // namespace

// Landscape and high resolution. When printIntoPdf holds, output goes to a temporary PDF that is
// then handed to the desktop to open; otherwise QPrinter's default destination is used.
void ScriptChart::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(m_title->caption());
    QString pdf;
    if (printIntoPdf()) {
        pdf = pdfFile();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
    printTo(printer);
    if (!pdf.isEmpty())
        Dialogs::instance().openWithDesktop(pdf);
}

// Batch runs skip the dialog and print, which in batch mode always means a PDF. The dialog uses
// the given owner or the chart's window. A ScriptError raised while painting is caught inside the
// handler and never leaves the dialog's event processing.
void ScriptChart::showPreview(QWidget *owner)
{
    if (RunMode::current().batch) {
        print();
        return;
    }
    flush();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer, owner ? owner : window());
    dialog.setWindowTitle(m_title->caption().isEmpty() ? tr("Chart preview") : m_title->caption());
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) {
        try {
            printTo(*p);
        } catch (const ScriptError &) {
            // a printer that cannot start shows an empty preview
        }
    });
    dialog.exec();
}

// 0 stops following the parent. Other values are kept within 0..6, and followParent reads them as
// the alignments named in its switch.
void ScriptChart::setAlign(int a)
{
    m_align = std::clamp(a, 0, 6);
    followParent();
}

// The old filter is removed first, so repeated calls or a change of parent never leave two parents
// watched. With alBottom, a parent contents rect from 0 to 299 and a height of 100, the chart goes
// to y = 299 - 100 + 1 = 200, filling 200..299.
void ScriptChart::followParent()
{
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = m_align ? parentWidget() : nullptr;
    if (!m_watched)
        return;
    m_watched->installEventFilter(this);
    const QRect r = m_watched->contentsRect();
    switch (m_align) {
    case 1: setGeometry(r.left(), r.top(), r.width(), height()); break;                   // alTop
    case 2: setGeometry(r.left(), r.bottom() - height() + 1, r.width(), height()); break; // alBottom
    case 3: setGeometry(r.left(), r.top(), width(), r.height()); break;                   // alLeft
    case 4: setGeometry(r.right() - width() + 1, r.top(), width(), r.height()); break;    // alRight
    case 5: setGeometry(r); break;                                                        // alClient
    default: break;
    }
}

// A resize of the watched parent re-applies the alignment. The event still goes on to QChartView.
bool ScriptChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        followParent();
    return QChartView::eventFilter(watched, event);
}

// When the parent changes, followParent moves the filter to the new parent and fits the chart to
// it.
bool ScriptChart::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange && m_align)
        followParent();
    return QChartView::event(e);
}

// ---- the script classes

namespace {

ScriptChart *chartSelf(HostCall &c) { return objectAs<ScriptChart>(c); }
ScriptChartSeries *seriesSelf(HostCall &c) { return objectAs<ScriptChartSeries>(c); }
ScriptChartAxis *axisSelf(HostCall &c) { return objectAs<ScriptChartAxis>(c); }

// A Qt property of a chart part read and written under its script name. The binding gives
// every widget's Color, Visible and Width to the widget's own handlers first; the parts of a
// chart are no widgets and register theirs here so that they reach their own.
QMetaProperty qtProperty(HostCall &c, QObject *&o)
{
    // The part of the script name after the first dot is dropped, so "COLOR.SET" is looked up as
    // "COLOR". Qt property names are upper-cased before comparing, so only an upper-case script
    // name matches. An object that is gone raises EAccessViolation, and a name with no matching
    // property raises EPropertyError.
    o = HostObjects::of(c.engine).objectOf(c.self);
    if (!o)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    std::string_view name = c.name;
    if (const size_t dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    const QMetaObject *m = o->metaObject();
    for (int i = 0; i < m->propertyCount(); ++i)
        if (QByteArray(m->property(i).name()).toUpper() == QByteArray(name.data(), qsizetype(name.size())))
            return m->property(i);
    throw ScriptError("Unknown property " + std::string(name), "EPropertyError");
}
// Reads the property through Qt and converts the QVariant into a script value.
void qtGet(HostCall &c)
{
    QObject *o = nullptr;
    const QMetaProperty p = qtProperty(c, o);
    c.result = HostObjects::of(c.engine).toValue(p.read(o));
}
// The new value is the last argument, converted to the property's own type. QMetaProperty::write
// goes through the property's write accessor.
void qtSet(HostCall &c)
{
    QObject *o = nullptr;
    const QMetaProperty p = qtProperty(c, o);
    p.write(o, HostObjects::of(c.engine).toVariant(c.args.back(), p.metaType().id()));
}
// Used where a chart part's own property, not the generic widget handlers, must answer Color,
// Visible or Width.
constexpr ScriptMember qtProp(const char *name, const char *type)
{
    return ScriptMember::property(name, type, qtGet, qtSet);
}
const ScriptMember kVisibleMembers[] = {qtProp("Visible", "Boolean")};
const ScriptMember kTeeFontMembers[] = {qtProp("Name", "String"), qtProp("Size", "Integer"),
                                        qtProp("Height", "Integer"), qtProp("Color", "TColor"),
                                        qtProp("Style", "TFontStyles")};
const ScriptMember kPenMembers[] = {qtProp("Color", "TColor"), qtProp("Visible", "Boolean"),
                                    qtProp("Width", "Integer")};

// A part of a chart under the script class it stands for.
Value part(HostCall &c, QObject *o, const char *cls)
{
    // Registers the child object under the script class it stands for, then returns its handle, so
    // a read such as Series.Pen gives the script an object it can call.
    c.engine.registerObject(o, cls);
    return Value::object(HostObjects::of(c.engine).handleOf(o));
}

// Names that are empty or only blanks raise EChartException. Other names are returned as given,
// blanks kept.
QString fileArg(HostCall &c)
{
    const QString name = qstr(c.args.at(0));
    if (name.trimmed().isEmpty())
        throw ScriptError("A file name is required", "EChartException");
    return name;
}

// QSaveFile writes to a temporary file and renames it only on commit, so a failed or short write
// leaves any existing file unchanged. The error message carries the name and the device's error
// text.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw ScriptError(("Cannot write the chart to \"" + name + "\": " + f.errorString()).toStdString(),
                          "EFCreateError");
}

// One handler per series kind and script class name, set when registering. The series belongs to
// the Create owner. It joins a chart at once only when that owner is a chart.
template<ScriptChartSeries::Kind K, const char *Cls> void createSeries(HostCall &c)
{
    QObject *owner = ownerArg(c);
    auto *s = new ScriptChartSeries(K, owner);
    c.result = Value::object(adopt(c, s, Cls));
    // A series made on a chart belongs to it at once, as ParentChart := Owner would do.
    if (auto *chart = qobject_cast<ScriptChart *>(owner))
        s->setChart(chart);
}

// Named character arrays, so their addresses can be template arguments of createSeries and the
// same text can name the class in RegisterChartClasses.
constexpr char kLine[] = "TLineSeries", kFastLine[] = "TFastLineSeries", kBar[] = "TBarSeries",
               kHorizBar[] = "THorizBarSeries", kArea[] = "TAreaSeries", kHorizLine[] = "THorizLineSeries",
               kHorizArea[] = "THorizAreaSeries", kPoint[] = "TPointSeries", kPie[] = "TPieSeries",
               kGantt[] = "TGanttSeries", kBubble[] = "TBubbleSeries", kArrow[] = "TArrowSeries",
               kShape[] = "TChartShape";

constexpr const char *kCreate = "constructor Create(AOwner: TComponent)";

// A missing argument gives DefaultColor, so the item follows its series or the palette.
int colorArg(HostCall &c, size_t i)
{
    return i < c.args.size() ? int(c.args[i].toInt()) : ScriptChartSeries::DefaultColor;
}
QString labelArg(HostCall &c, size_t i) { return i < c.args.size() ? qstr(c.args[i]) : QString(); }

// Arguments are x, y, then an optional label and colour. The result is the new item's index.
void addXY(HostCall &c)
{
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(c.args[0].toFloat(), c.args[1].toFloat());
    it.label = labelArg(c, 2);
    it.color = colorArg(c, 3);
    c.result = Value::integer(seriesSelf(c)->add(std::move(it)));
}
// The given value becomes x and the item's index becomes y: the third AddX(7.5) on a series stores
// (7.5, 2).
void addX(HostCall &c)
{
    ScriptChartSeries *s = seriesSelf(c);
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(c.args[0].toFloat(), double(s->count()));
    it.label = labelArg(c, 1);
    it.color = colorArg(c, 2);
    c.result = Value::integer(s->add(std::move(it)));
}
// The item's index becomes x: the third AddY(4) on a series stores (2, 4).
void addY(HostCall &c)
{
    ScriptChartSeries *s = seriesSelf(c);
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(double(s->count()), c.args[0].toFloat());
    it.label = labelArg(c, 1);
    it.color = colorArg(c, 2);
    c.result = Value::integer(s->add(std::move(it)));
}
// A null item still uses up a position, so later AddY calls keep counting past it. Drawing and
// dataRange skip it, but the MinValue and MaxValue lists still include it.
void addNull(HostCall &c)
{
    ScriptChartSeries *s = seriesSelf(c);
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(double(s->count()), c.args[0].toFloat());
    it.null = true;
    c.result = Value::integer(s->add(std::move(it)));
}
// A gap with its own x, y and label. Colour is left at the item's default.
void addNullXY(HostCall &c)
{
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(c.args[0].toFloat(), c.args[1].toFloat());
    it.label = labelArg(c, 2);
    it.null = true;
    c.result = Value::integer(seriesSelf(c)->add(std::move(it)));
}
// The arguments are start, end and row: start goes to x, end to x2 and row to y. The third
// argument is read before the second.
void addGantt(HostCall &c)
{
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(c.args[0].toFloat(), c.args[2].toFloat());
    it.x2 = c.args[1].toFloat();
    it.label = labelArg(c, 3);
    it.color = colorArg(c, 4);
    c.result = Value::integer(seriesSelf(c)->add(std::move(it)));
}
// The radius is stored positive in x2, so -3 and 3 draw the same bubble.
void addBubble(HostCall &c)
{
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(c.args[0].toFloat(), c.args[1].toFloat());
    it.x2 = std::abs(c.args[2].toFloat());
    it.label = labelArg(c, 3);
    it.color = colorArg(c, 4);
    c.result = Value::integer(seriesSelf(c)->add(std::move(it)));
}
// The start point is x, y and the head is x2, y2.
void addArrow(HostCall &c)
{
    ScriptChartSeries::Item it = ScriptChartSeries::Item::at(c.args[0].toFloat(), c.args[1].toFloat());
    it.x2 = c.args[2].toFloat();
    it.y2 = c.args[3].toFloat();
    it.label = labelArg(c, 4);
    it.color = colorArg(c, 5);
    c.result = Value::integer(seriesSelf(c)->add(std::move(it)));
}

// A series with no chart answers handle 0, which the script sees as nil.
void getParentChart(HostCall &c)
{
    ScriptChart *chart = seriesSelf(c)->chart();
    c.result = Value::object(chart ? HostObjects::of(c.engine).handleOf(chart) : 0);
}
// A non-object value or handle 0 counts as nil. Nil is allowed only when not required; an object
// that is no chart raises EInvalidCast.
ScriptChart *chartArg(HostCall &c, const Value &v, bool required)
{
    if (!v.isObject() || v.toHandle() == 0) {
        if (required)
            throw ScriptError("A chart is required", "EChartException");
        return nullptr;
    }
    auto *chart = qobject_cast<ScriptChart *>(HostObjects::of(c.engine).objectOf(v.toHandle()));
    if (!chart)
        throw ScriptError("The object is no chart", "EInvalidCast");
    return chart;
}
// Assigning nil detaches the series from its chart.
void setParentChart(HostCall &c) { seriesSelf(c)->setChart(chartArg(c, c.args.back(), false)); }

// One handler serves both reading and writing; a name ending in ".SET" writes the last argument.
// The index goes through item, so a bad one raises EChartException. The label is written directly,
// so touch is called to redraw.
void indexedLabel(HostCall &c)
{
    ScriptChartSeries *s = seriesSelf(c);
    ScriptChartSeries::Item &it = s->item(int(c.args[0].toInt()));
    if (c.name.ends_with(".SET")) {
        it.label = qstr(c.args.back());
        s->touch();
    } else {
        c.result = str(it.label);
    }
}
// Reading returns the colour actually drawn, palette choices included, not the stored default
// marker. Writing stores the integer as given.
void indexedColor(HostCall &c)
{
    ScriptChartSeries *s = seriesSelf(c);
    const int i = int(c.args[0].toInt());
    ScriptChartSeries::Item &it = s->item(i);
    if (c.name.ends_with(".SET")) {
        it.color = int(c.args.back().toInt());
        s->touch();
    } else {
        c.result = Value::integer(VclColor::fromQColor(s->pointColor(it, i)));
    }
}

// Pen and LinePen return the same pen, and XLabel and Labels share one handler, so each pair reads
// and writes one value.
const ScriptMember kSeriesMembers[] = {
    qtProp("Color", "TColor"),
    ScriptMember::method("function AddXY(const AXValue: Double; const AYValue: Double; const ALabel: string = ''; "
                         "const AColor: TColor = 536870912): Integer",
                         addXY),
    ScriptMember::method("function AddNull(const Value: Double): Integer", addNull),
    ScriptMember::method("function AddNullXY(const X: Double; const Y: Double; const ALabel: string = ''): Integer",
                         addNullXY),
    ScriptMember::method(
        "function AddX(const AXValue: Double; const ALabel: string = ''; const AColor: TColor = 536870912): Integer",
        addX),
    ScriptMember::method(
        "function AddY(const AYValue: Double; const ALabel: string = ''; const AColor: TColor = 536870912): Integer",
        addY),
    ScriptMember::method("procedure Clear", [](HostCall &c) { seriesSelf(c)->clear(); }),
    ScriptMember::method("procedure Delete(ValueIndex: Integer)",
                         [](HostCall &c) { seriesSelf(c)->remove(int(c.args[0].toInt())); }),
    ScriptMember::method("function Count: Integer",
                         [](HostCall &c) { c.result = Value::integer(seriesSelf(c)->count()); }),
    ScriptMember::property("XValues", "TChartValueList",
                           [](HostCall &c) { c.result = part(c, seriesSelf(c)->xValues(), "TChartValueList"); }),
    ScriptMember::property("YValues", "TChartValueList",
                           [](HostCall &c) { c.result = part(c, seriesSelf(c)->yValues(), "TChartValueList"); }),
    ScriptMember::property(
        "VertAxis", "TVertAxis", [](HostCall &c) { c.result = Value::integer(seriesSelf(c)->vertAxis()); },
        [](HostCall &c) { seriesSelf(c)->setVertAxis(int(c.args.back().toInt())); }),
    ScriptMember::property(
        "HorizAxis", "THorizAxis", [](HostCall &c) { c.result = Value::integer(seriesSelf(c)->horizAxis()); },
        [](HostCall &c) { seriesSelf(c)->setHorizAxis(int(c.args.back().toInt())); }),
    ScriptMember::property("ParentChart", "TCustomTeePanel", getParentChart, setParentChart),
    ScriptMember::property("Pointer", "TSeriesPointer",
                           [](HostCall &c) { c.result = part(c, seriesSelf(c)->pointer(), "TSeriesPointer"); }),
    ScriptMember::property("Pen", "TChartPen",
                           [](HostCall &c) { c.result = part(c, seriesSelf(c)->pen(), "TChartPen"); }),
    ScriptMember::property("LinePen", "TChartPen",
                           [](HostCall &c) { c.result = part(c, seriesSelf(c)->pen(), "TChartPen"); }),
    ScriptMember::property("Marks", "TSeriesMarks",
                           [](HostCall &c) { c.result = part(c, seriesSelf(c)->marks(), "TSeriesMarks"); }),
    ScriptMember::indexedWritable("XLabel", "Integer", "String", indexedLabel),
    ScriptMember::indexedWritable("Labels", "Integer", "String", indexedLabel),
    ScriptMember::indexedWritable("ValueColor", "Integer", "TColor", indexedColor),
};

ScriptValueList *valuesSelf(HostCall &c) { return objectAs<ScriptValueList>(c); }
// Goes through item, so an index out of range raises EChartException.
double valueAt(ScriptValueList *v, int i)
{
    const ScriptChartSeries::Item &it = v->series()->item(i);
    return v->isX() ? it.x : it.y;
}
const ScriptMember kValueListMembers[] = {
    ScriptMember::property("Count", "Integer",
                           [](HostCall &c) { c.result = Value::integer(valuesSelf(c)->series()->count()); }),
    ScriptMember::indexed(
        "Value", "Integer", "Double",
        [](HostCall &c) { c.result = Value::number(valueAt(valuesSelf(c), int(c.args[0].toInt()))); }, true),
    ScriptMember::property("MaxValue", "Double",
                           [](HostCall &c) {
                               // An empty series gives 0. Otherwise the largest value, null items
                               // included: 3, -2 and 9 give 9, and for MinValue -2.
                               ScriptValueList *v = valuesSelf(c);
                               double m = 0;
                               for (int i = 0; i < v->series()->count(); ++i)
                                   m = i == 0 ? valueAt(v, i) : std::max(m, valueAt(v, i));
                               c.result = Value::number(m);
                           }),
    ScriptMember::property("MinValue", "Double",
                           [](HostCall &c) {
                               ScriptValueList *v = valuesSelf(c);
                               double m = 0;
                               for (int i = 0; i < v->series()->count(); ++i)
                                   m = i == 0 ? valueAt(v, i) : std::min(m, valueAt(v, i));
                               c.result = Value::number(m);
                           }),
};

// A pen a script assigns to another: its colour, visibility, width and style are copied.
void assignPen(HostCall &c, ScriptChartPen *to)
{
    // Assigning nil does nothing, and a pen assigned to itself is left alone. Values go through
    // the setters, so width is clamped and every copy reports the change; the four reports still
    // make one rebuild.
    const Value &v = c.args.back();
    if (!v.isObject() || v.toHandle() == 0)
        return;
    auto *from = qobject_cast<ScriptChartPen *>(HostObjects::of(c.engine).objectOf(v.toHandle()));
    if (!from)
        throw ScriptError("A chart pen is required", "EInvalidCast");
    if (from == to)
        return;
    to->setColor(from->color());
    to->setVisible(from->visible());
    to->setWidth(from->width());
    to->setStyle(from->style());
}

// Ticks and Axis return the same pen and assign into it, so both change the axis line.
const ScriptMember kAxisMembers[] = {
    qtProp("Visible", "Boolean"),
    ScriptMember::method("procedure AdjustMaxMin", [](HostCall &c) { axisSelf(c)->adjustMaxMin(); }),
    ScriptMember::method("procedure SetMinMax(AMin, AMax: Double)",
                         [](HostCall &c) { axisSelf(c)->setMinMax(c.args[0].toFloat(), c.args[1].toFloat()); }),
    ScriptMember::property("IsDateTime", "Boolean",
                           [](HostCall &c) { c.result = Value::boolean(axisSelf(c)->isDateTime()); }),
    ScriptMember::property(
        "Ticks", "TTicks", [](HostCall &c) { c.result = part(c, axisSelf(c)->ticks(), "TTicks"); },
        [](HostCall &c) { assignPen(c, axisSelf(c)->ticks()); }),
    ScriptMember::property(
        "Axis", "TChartAxisPen", [](HostCall &c) { c.result = part(c, axisSelf(c)->ticks(), "TChartAxisPen"); },
        [](HostCall &c) { assignPen(c, axisSelf(c)->ticks()); }),
    ScriptMember::property(
        "Grid", "TAxisGridPen", [](HostCall &c) { c.result = part(c, axisSelf(c)->grid(), "TAxisGridPen"); },
        [](HostCall &c) { assignPen(c, axisSelf(c)->grid()); }),
    ScriptMember::property("Title", "TChartAxisTitle",
                           [](HostCall &c) { c.result = part(c, axisSelf(c)->title(), "TChartAxisTitle"); }),
};

const ScriptMember kPointerMembers[] = {
    qtProp("Visible", "Boolean"),
    qtProp("Color", "TColor"),
    ScriptMember::property(
        "Frame", "TChartPen",
        [](HostCall &c) { c.result = part(c, objectAs<ScriptSeriesPointer>(c)->frame(), "TChartPen"); },
        [](HostCall &c) { assignPen(c, objectAs<ScriptSeriesPointer>(c)->frame()); }),
};

// Title.Text: the title's lines as a list of their own.
class TitleLines : public QObject {
public:
    // Has no Q_OBJECT, so it is found by object name and cast with dynamic_cast rather than
    // qobject_cast. Its parent is the title, so it lives as long as the title.
    explicit TitleLines(ScriptChartTitle *t) : QObject(t), title(t) { setObjectName(QStringLiteral("__orvLines")); }
    ScriptChartTitle *title;
};
// One lines object per title: the first read of Title.Text creates it, and later reads find it
// among the direct children.
TitleLines *linesOf(ScriptChartTitle *t)
{
    if (auto *l = t->findChild<TitleLines *>(QStringLiteral("__orvLines"), Qt::FindDirectChildrenOnly))
        return l;
    return new TitleLines(t);
}
// A handle whose object is gone, or is no lines object, raises EAccessViolation.
ScriptChartTitle *linesSelf(HostCall &c)
{
    auto *l = dynamic_cast<TitleLines *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!l)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return l->title;
}
// The whole list is replaced, and the title then reports the change so its chart redraws.
void setLines(ScriptChartTitle *t, const QStringList &lines)
{
    t->lines = lines;
    ScriptChartChanged(t);
}
const ScriptMember kTitleLinesMembers[] = {
    ScriptMember::method("function Add(const S: string): Integer",
                         [](HostCall &c) {
                             // The result is the new line's index, the line count minus one.
                             ScriptChartTitle *t = linesSelf(c);
                             setLines(t, t->lines + QStringList{qstr(c.args[0])});
                             c.result = Value::integer(t->lines.size() - 1);
                         }),
    ScriptMember::method("procedure Clear", [](HostCall &c) { setLines(linesSelf(c), {}); }),
    ScriptMember::property("Count", "Integer",
                           [](HostCall &c) { c.result = Value::integer(linesSelf(c)->lines.size()); }),
    ScriptMember::property(
        "Text", "String", [](HostCall &c) { c.result = str(linesSelf(c)->caption()); },
        [](HostCall &c) { linesSelf(c)->setCaption(qstr(c.args.back()).trimmed()); }),
    ScriptMember::indexedWritable(
        "Strings", "Integer", "String",
        [](HostCall &c) {
            // Valid indexes are 0..Count-1, and others raise EStringListError. A write copies the
            // list and replaces it through setLines so the change reaches the chart.
            ScriptChartTitle *t = linesSelf(c);
            const qint64 i = c.args[0].toInt();
            if (i < 0 || i >= t->lines.size())
                throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
            if (c.name.ends_with(".SET")) {
                QStringList l = t->lines;
                l[i] = qstr(c.args.back());
                setLines(t, l);
            } else {
                c.result = str(t->lines[i]);
            }
        },
        true),
};
const ScriptMember kTitleMembers[] = {
    qtProp("Visible", "Boolean"),
    ScriptMember::property("Font", "TTeeFont",
                           [](HostCall &c) { c.result = part(c, objectAs<ScriptChartTitle>(c)->font, "TTeeFont"); }),
    ScriptMember::property(
        "Text", "TChartTitleLines",
        [](HostCall &c) { c.result = part(c, linesOf(objectAs<ScriptChartTitle>(c)), "TChartTitleLines"); }),
};

// Chart.Axes: the four axes by side.
class AxesList : public QObject {
public:
    // Same pattern as the title lines: a parameterless helper parented to the chart and found
    // again by its object name.
    explicit AxesList(ScriptChart *chart) : QObject(chart), chart(chart) { setObjectName(QStringLiteral("__orvAxes")); }
    ScriptChart *chart;
};
// A handle whose object is gone, or is no axes list, raises EAccessViolation.
ScriptChart *axesChart(HostCall &c)
{
    auto *a = dynamic_cast<AxesList *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!a)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return a->chart;
}
template<ScriptChartAxis::Side S> void axesSide(HostCall &c)
{
    c.result = part(c, axesChart(c)->axis(S), "TChartAxis");
}
template<ScriptChartAxis::Side S> void chartSide(HostCall &c)
{
    c.result = part(c, chartSelf(c)->axis(S), "TChartAxis");
}
const ScriptMember kAxesMembers[] = {
    ScriptMember::property("Bottom", "TChartAxis", axesSide<ScriptChartAxis::Bottom>),
    ScriptMember::property("Left", "TChartAxis", axesSide<ScriptChartAxis::Left>),
    ScriptMember::property("Top", "TChartAxis", axesSide<ScriptChartAxis::Top>),
    ScriptMember::property("Right", "TChartAxis", axesSide<ScriptChartAxis::Right>),
};

// A form owner places the chart in its client area. An owner that is no widget leaves the chart
// without a parent.
void createChart(HostCall &c)
{
    QObject *owner = ownerArg(c);
    QWidget *parent = qobject_cast<QWidget *>(owner);
    if (auto *form = qobject_cast<TAForm *>(parent))
        parent = form->clientArea();
    auto *chart = new ScriptChart(parent);
    chart->hide(); // shown once placed by Parent, as every control a script makes
    c.result = Value::object(adopt(c, chart, "TChart"));
}

// A non-object value, a gone object or an object that is no series all raise EChartException.
ScriptChartSeries *seriesArg(HostCall &c, const Value &v)
{
    auto *s =
        v.isObject() ? qobject_cast<ScriptChartSeries *>(HostObjects::of(c.engine).objectOf(v.toHandle())) : nullptr;
    if (!s)
        throw ScriptError("A chart series is required", "EChartException");
    return s;
}

// The name is checked before the chart is rendered to an image.
void saveBitmap(HostCall &c)
{
    const QString name = fileArg(c);
    SaveScriptPicture(chartSelf(c)->toImage(), name);
}
void saveSvg(HostCall &c)
{
    const QString name = fileArg(c);
    writeFile(name, chartSelf(c)->toSvg());
}
void copyBitmap(HostCall &c) { QGuiApplication::clipboard()->setImage(chartSelf(c)->toImage()); }
// Offers SVG bytes and a bitmap together on the clipboard, so the pasting application picks the
// format it takes. The clipboard owns the mime data after setMimeData.
void copyMetafile(HostCall &c)
{
    ScriptChart *chart = chartSelf(c);
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), chart->toSvg());
    data->setImageData(chart->toImage());
    QGuiApplication::clipboard()->setMimeData(data);
}

const ScriptMember kChartMembers[] = {
    ScriptMember::constructor(kCreate, createChart),
    ScriptMember::method("function AddSeries(const ASeries: TChartSeries): TChartSeries",
                         [](HostCall &c) {
                             ScriptChartSeries *s = seriesArg(c, c.args[0]);
                             chartSelf(c)->addSeries(s);
                             c.result = c.args[0];
                         }),
    ScriptMember::method("procedure RemoveSeries(const ASeries: TChartSeries)",
                         [](HostCall &c) { chartSelf(c)->removeSeries(seriesArg(c, c.args[0])); }),
    ScriptMember::method("procedure RemoveAllSeries",
                         [](HostCall &c) {
                             // series() returns a copy, so removing each series does not disturb
                             // the loop.
                             ScriptChart *chart = chartSelf(c);
                             for (ScriptChartSeries *s : chart->series())
                                 chart->removeSeries(s);
                         }),
    ScriptMember::method("procedure SaveToBitmapFile(const FileName: string)", saveBitmap),
    ScriptMember::method("procedure SaveToMetaFile(const FileName: string)", saveSvg),
    ScriptMember::method("procedure SaveToMetaFileEnh(const FileName: string)", saveSvg),
    ScriptMember::method("procedure CopyToClipboardBitmap", copyBitmap),
    ScriptMember::method("procedure CopyToClipboardMetafile(Enhanced: Boolean)", copyMetafile),
    ScriptMember::method("procedure Print", [](HostCall &c) { chartSelf(c)->print(); }),
    ScriptMember::method("procedure Preview", [](HostCall &c) { chartSelf(c)->showPreview(nullptr); }),
    ScriptMember::indexed(
        "Series", "Integer", "TChartSeries",
        [](HostCall &c) {
            // seriesAt counts live series only and raises EChartException out of range.
            c.result =
                Value::object(HostObjects::of(c.engine).handleOf(chartSelf(c)->seriesAt(int(c.args[0].toInt()))));
        },
        true),
    ScriptMember::property("Axes", "TChartAxes",
                           [](HostCall &c) {
                               // One axes object per chart, made on the first read and found again
                               // by name after that.
                               ScriptChart *chart = chartSelf(c);
                               auto *a = chart->findChild<AxesList *>(QStringLiteral("__orvAxes"),
                                                                      Qt::FindDirectChildrenOnly);
                               c.result = part(c, a ? a : new AxesList(chart), "TChartAxes");
                           }),
    ScriptMember::property("BottomAxis", "TChartAxis", chartSide<ScriptChartAxis::Bottom>),
    ScriptMember::property("LeftAxis", "TChartAxis", chartSide<ScriptChartAxis::Left>),
    ScriptMember::property("TopAxis", "TChartAxis", chartSide<ScriptChartAxis::Top>),
    ScriptMember::property("RightAxis", "TChartAxis", chartSide<ScriptChartAxis::Right>),
    ScriptMember::property("Title", "TChartTitle",
                           [](HostCall &c) { c.result = part(c, chartSelf(c)->titleObject(), "TChartTitle"); }),
    ScriptMember::property("Legend", "TChartLegend",
                           [](HostCall &c) { c.result = part(c, chartSelf(c)->legend(), "TChartLegend"); }),
};

} // namespace

// Enums come first, then parts, then series classes, and the chart last. Each bindClass ties a Qt
// meta object to a script class and its ancestor. TPointSeries is registered before the Bubble and
// Arrow classes that descend from it. TFont is added only when no TFont exists yet, and TChartAxes
// descends from TList only when the engine already has that class.
void RegisterChartClasses(orvanta::script::Engine &e, HostObjects &objects)
{
    e.addEnum("TVertAxis", "aLeftAxis, aRightAxis, aBothVertAxis, aCustomVertAxis");
    e.addEnum("THorizAxis", "aTopAxis, aBottomAxis, aBothHorizAxis, aCustomHorizAxis");
    e.addEnum("TSeriesPointerStyle",
              "psRectangle, psCircle, psTriangle, psDownTriangle, psCross, psDiagCross, "
              "psStar, psDiamond, psSmallDot, psNothing");
    e.addEnum("TChartShapeStyle",
              "chasRectangle, chasCircle, chasVertLine, chasHorizLine, chasTriangle, "
              "chasInvertTriangle, chasLine, chasDiamond");

    objects.bindClass(&ScriptChartPen::staticMetaObject, "TChartPen", "TPersistent");
    AddMembers(e.addClass("TChartPen", ""), kPenMembers);
    e.addClass("TChartAxisPen", "TChartPen");
    e.addClass("TDottedGrayPen", "TChartPen");
    e.addClass("TAxisGridPen", "TDottedGrayPen");
    e.addClass("TChartHiddenPen", "TChartPen");
    e.addClass("TTicks", "TChartAxisPen");
    objects.bindClass(&ScriptValueList::staticMetaObject, "TChartValueList", "TPersistent");
    AddMembers(e.addClass("TChartValueList", ""), kValueListMembers);
    objects.bindClass(&ScriptSeriesPointer::staticMetaObject, "TSeriesPointer", "TPersistent");
    AddMembers(e.addClass("TSeriesPointer", ""), kPointerMembers);
    objects.bindClass(&ScriptChartSwitch::staticMetaObject, "TSeriesMarks", "TPersistent");
    AddMembers(e.addClass("TSeriesMarks", ""), kVisibleMembers);
    AddMembers(e.addClass("TChartLegend", "TPersistent"), kVisibleMembers);
    if (!e.hasClass("TFont"))
        e.addClass("TFont", "TPersistent");
    objects.bindClass(&ScriptTeeFont::staticMetaObject, "TTeeFont", "TFont");
    // Its own rows: the plain font's rows speak to a control's font.
    AddMembers(e.addClass("TTeeFont", ""), kTeeFontMembers);
    objects.bindClass(&ScriptChartTitle::staticMetaObject, "TChartTitle", "TPersistent");
    AddMembers(e.addClass("TChartTitle", ""), kTitleMembers);
    e.addClass("TChartAxisTitle", "TChartTitle");
    AddMembers(e.addClass("TChartTitleLines", "TPersistent"), kTitleLinesMembers);
    objects.bindClass(&ScriptChartAxis::staticMetaObject, "TChartAxis", "TPersistent");
    AddMembers(e.addClass("TChartAxis", ""), kAxisMembers);
    AddMembers(e.addClass("TChartAxes", e.hasClass("TList") ? "TList" : "TObject"), kAxesMembers);

    objects.bindClass(&ScriptChartSeries::staticMetaObject, "TChartSeries", "TComponent");
    AddMembers(e.addClass("TChartSeries", ""), kSeriesMembers);
    e.addClass("TCustomSeries", "TChartSeries");
    e.addClass("TCustomBarSeries", "TChartSeries");
    const auto kind = [&e](const char *cls, const char *ancestor, orvanta::script::HostFn create) {
        return e.addClass(cls, ancestor).constructor(kCreate, std::move(create));
    };
    kind(kLine, "TCustomSeries", createSeries<ScriptChartSeries::Line, kLine>);
    kind(kFastLine, "TChartSeries", createSeries<ScriptChartSeries::Line, kFastLine>);
    kind(kPoint, "TCustomSeries", createSeries<ScriptChartSeries::Point, kPoint>);
    kind(kArea, "TCustomSeries", createSeries<ScriptChartSeries::Area, kArea>);
    kind(kBar, "TCustomBarSeries", createSeries<ScriptChartSeries::Bar, kBar>);
    kind(kHorizBar, "TCustomBarSeries", createSeries<ScriptChartSeries::HorizBar, kHorizBar>);
    kind(kPie, "TChartSeries", createSeries<ScriptChartSeries::Pie, kPie>);
    kind(kHorizLine, "TCustomSeries", createSeries<ScriptChartSeries::HorizLine, kHorizLine>);
    kind(kHorizArea, "TCustomSeries", createSeries<ScriptChartSeries::HorizArea, kHorizArea>);
    kind(kGantt, "TCustomSeries", createSeries<ScriptChartSeries::Gantt, kGantt>)
        .method("function AddGantt(const AStart: Double; const AEnd: Double; const AY: Double; const AXLabel: string "
                "= ''): Integer",
                addGantt);
    kind(kBubble, kPoint, createSeries<ScriptChartSeries::Bubble, kBubble>)
        .method("function AddBubble(const AX, AY, ARadius: Double; const AXLabel: string = ''; const AColor: TColor "
                "= 536870912): Integer",
                addBubble);
    kind(kArrow, kPoint, createSeries<ScriptChartSeries::Arrow, kArrow>)
        .method("function AddArrow(const X0, Y0, X1, Y1: Double; const ALabel: string = ''; const AColor: TColor = "
                "536870912): Integer",
                addArrow);
    kind(kShape, "TCustomSeries", createSeries<ScriptChartSeries::Shape, kShape>);

    e.addClass("TCustomPanelNoCaption", "TWinControl");
    e.addClass("TCustomTeePanel", "TCustomPanelNoCaption");
    objects.bindClass(&ScriptChart::staticMetaObject, "TChart", "TCustomTeePanel");
    AddMembers(e.addClass("TChart", ""), kChartMembers);
}
