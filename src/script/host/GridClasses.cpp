/*
 * Exposes the record grid to scripts, both through the grid's own members and through small
 * QObject parts that scripts hold as objects: cells, rows, the column list, columns, headers,
 * footers and scroll bars. Each part is a GridPart that holds the grid and up to two indexes.
 * partOf makes a part on first use and caches it in a PartStore under the grid, keyed by kind and
 * indexes, so the same cell or column always yields the same script object. Getters and setters
 * first resolve the instance to its part and grid and check the indexes, then read or write the
 * GridModel, converting text, numbers, dates and list items by column kind. Column inserts, moves
 * and removals go through columnsChanged so cached parts follow their column, and run-time events
 * are wired through gridEvent adapters.
 */
#include "script/host/GridClasses.h"

#include "controls/GridFiles.h"
#include "controls/TAForm.h"
#include "controls/TdbStringGridEx.h"
#include "core/Dialogs.h"
#include "db/SqlLiterals.h"
#include "loader/ComponentLoader.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptEvents.h"
#include "util/VclColor.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <cmath>
#include <memory>
#include <stdexcept>

using orvanta::script::ClassBuilder;
using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

// The part keeps its grid and two indexes whose meaning depends on its kind: column and row for a
// cell; the single index in a for a row, column, header or footer; 0 or 1 in a for a scroll bar.
// An index that is not used is -1, as partOf passes it.
GridPart::GridPart(TdbStringGridEx *grid, int a_, int b_, QObject *parent) : QObject(parent), a(a_), b(b_), m_grid(grid)
{ }

// Callers treat a null result as a grid that no longer exists, and fail before touching the model.
TdbStringGridEx *GridPart::grid() const { return m_grid.data(); }

namespace {

using Kind = GridModel::Kind;

// Raises a script error with the given class name, EListError unless another is given, so each
// failure below reaches the script with its own message and class.
[[noreturn]] void fail(const QString &message, const char *cls = "EListError")
{
    throw ScriptError(message.toStdString(), cls);
}

// The parts of one grid live under one store, a child of the grid, so that they are freed
// with it; a part is made on first use and reused for the same index afterwards.
class PartStore : public QObject {
public:
    // The object name is how partOf and columnsChanged find the store again among the grid's
    // direct children.
    explicit PartStore(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("_orvScriptParts")); }
    // Keyed by partKey. Each value is a child of this store, and the store is a child of the grid,
    // so deleting the grid deletes every part.
    QHash<quint64, GridPart *> parts;
};

// Kinds start at 1 and stay far below 256, so partKey can put them in the top eight bits of a key.
// Each column class has its own kind, and so its own cache slot.
enum PartKind : quint64 {
    pkCell = 1,
    pkRow,
    pkColumns,
    pkColumn,
    pkHeader,
    pkFooter,
    pkVertScroll,
    pkHorzScroll,
    pkTextColumn,
    pkNumberColumn,
    pkListColumn,
    pkDateColumn,
    pkGraphicColumn,
    pkCheckBoxColumn,
    pkTreeColumn
};

// Packs the kind and both indexes into one key: the kind from bit 56 up, then a+1 and b+1 in two
// 28-bit fields. This turns -1 into 0 and keeps indexes up to 268435454 apart. Example: the cell
// at column 2, row 5 gives (1 << 56) | (3 << 28) | 6; the row part for row 5 gives (2 << 56) | (6
// << 28) | 0.
quint64 partKey(quint64 kind, int a, int b)
{
    return (kind << 56) | ((quint64(quint32(a + 1)) & 0xFFFFFFF) << 28) | (quint64(quint32(b + 1)) & 0xFFFFFFF);
}

// Kinds whose index a is a column number and must follow column moves: plain columns, headers,
// footers and each typed column kind from pkTextColumn up. Cells are handled beside these in
// columnsChanged; rows, the column list and scroll bars keep their keys.
bool namesColumn(quint64 kind)
{
    return kind == pkColumn || kind == pkHeader || kind == pkFooter || kind >= pkTextColumn;
}

// Finds or creates the grid's store, then the part for this key. The hash slot is taken by
// reference, so a new part is stored in place. T must be the class first made for that key,
// because the cast is static. Repeated calls with the same kind and indexes return the same
// object.
template<class T> T *partOf(TdbStringGridEx *g, quint64 kind, int a, int b = -1)
{
    auto *store = g->findChild<PartStore *>(QStringLiteral("_orvScriptParts"), Qt::FindDirectChildrenOnly);
    if (!store)
        store = new PartStore(g);
    GridPart *&p = store->parts[partKey(kind, a, b)];
    if (!p)
        p = new T(g, a, b, store);
    return static_cast<T *>(p);
}

// Resolves the call's instance to the grid. A null or non-grid instance ends the call with
// EAccessViolation before any model access.
TdbStringGridEx *gridOf(HostCall &c)
{
    auto *g = qobject_cast<TdbStringGridEx *>(static_cast<QObject *>(c.instance));
    if (!g)
        fail(QStringLiteral("The grid no longer exists"), "EAccessViolation");
    return g;
}

// Does for parts what gridOf does for the grid: the instance must be a GridPart whose grid() is
// not null.
GridPart *partOf(HostCall &c)
{
    auto *p = qobject_cast<GridPart *>(static_cast<QObject *>(c.instance));
    if (!p || !p->grid())
        fail(QStringLiteral("The grid no longer exists"), "EAccessViolation");
    return p;
}

// Reads argument i as an int, clamping values outside the int range to its ends, so 5000000000
// becomes 2147483647. A missing argument throws from at().
int intArg(HostCall &c, size_t i) { return int(std::clamp<int64_t>(c.args.at(i).toInt(), INT_MIN, INT_MAX)); }

// Valid rows run from 0 to rowCount-1, so a grid without rows rejects every index with EListError.
void checkRow(TdbStringGridEx *g, int row)
{
    if (row < 0 || row >= g->model().rowCount())
        fail(QStringLiteral("Row index out of bounds (%1); the grid has %2 rows").arg(row).arg(g->model().rowCount()));
}

// Uses columnCountTotal, the count appendRows also walks to apply hidden states, so hidden columns
// are valid indexes too.
void checkColumn(TdbStringGridEx *g, int col)
{
    if (col < 0 || col >= g->model().columnCountTotal())
        fail(QStringLiteral("Column index out of bounds (%1); the grid has %2 columns")
                 .arg(col)
                 .arg(g->model().columnCountTotal()));
}

// The column is checked before the row, so an index wrong in both reports the column.
void checkCell(TdbStringGridEx *g, int col, int row)
{
    checkColumn(g, col);
    checkRow(g, row);
}

// Kinds whose cells hold a number in the model; date and time cells store the TDateTime value that
// parseDate returns.
bool isNumeric(Kind k) { return k == Kind::Number || k == Kind::Date || k == Kind::Time; }

// Text typed by a script into a number cell: the column's own text around the number may
// come along, and either the C or the user's decimal separator is understood.
double parseNumber(const GridModel::Column &col, const QString &text)
{
    // Example: with textBefore '$' and textAfter ' kg', the text ' $ 12.5 kg ' trims to '$ 12.5
    // kg', drops the '$' and re-trims to '12.5 kg', then chops ' kg' and parses as 12.5.
    QString s = text.trimmed();
    if (!col.textBefore.isEmpty() && s.startsWith(col.textBefore))
        s = s.mid(col.textBefore.size()).trimmed();
    if (!col.textAfter.isEmpty() && s.endsWith(col.textAfter))
        s.chop(col.textAfter.size());
    s = s.trimmed();
    bool ok = false;
    // The C locale is tried first, so '1.5' parses everywhere. The user's locale is tried only
    // when that fails, so '1,5' reads as 1.5 under a locale with a decimal comma.
    double v = s.toDouble(&ok);
    if (!ok)
        v = QLocale().toDouble(s, &ok);
    if (!ok)
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(text), "EConvertError");
    return v;
}

// Turns text into a TDateTime number, trying the most specific forms first: a full date and time,
// a date alone at midnight, a time alone on the zero date, then a plain number taken as the value
// itself. Example: '14:30' fails every date format, matches HH:mm and gives that time on
// ZeroDateTime's date.
double parseDate(const QString &text)
{
    const QString s = text.trimmed();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return ToTDateTime(dt);
    for (const QString &f :
         {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy"), QLocale().dateFormat(QLocale::ShortFormat)}) {
        const QDate d = QDate::fromString(s, f);
        if (d.isValid())
            return ToTDateTime(d, QTime(0, 0));
    }
    for (const QString &f : {QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")}) {
        const QTime t = QTime::fromString(s, f);
        if (t.isValid())
            return ToTDateTime(ZeroDateTime().date(), t);
    }
    // A numeric text such as '0.5' is returned unchanged, so a TDateTime value written as text is
    // stored as that same value.
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (ok)
        return v;
    fail(QStringLiteral("'%1' is not a valid date").arg(text), "EConvertError");
}

// Writing a cell's text: each column kind keeps what it stores, so a number column takes the
// number, a date column the date, a list column the item of that text (added to the list
// when it is not there yet).
void setCellText(TdbStringGridEx *g, int c, int r, const QString &text)
{
    GridModel &m = g->model();
    // The column is taken by non-const reference because a list column may gain a new item below.
    GridModel::Column &col = m.column(c);
    switch (col.kind) {
    case Kind::Text: m.setText(r, c, text); break;
    case Kind::Number:
        // Blank text, spaces included, clears the cell instead of failing to parse, so Empty reads
        // true afterwards.
        if (text.trimmed().isEmpty())
            m.setEmpty(r, c);
        else
            m.setNumber(r, c, parseNumber(col, text));
        break;
    case Kind::Date:
    case Kind::Time:
        if (text.trimmed().isEmpty())
            m.setEmpty(r, c);
        else
            m.setNumber(r, c, parseDate(text));
        break;
    case Kind::List: {
        // Only truly empty text clears a list cell. Text of spaces is looked up, and added as an
        // item, like any other text.
        if (text.isEmpty()) {
            m.setEmpty(r, c);
            break;
        }
        // Example: items A and B with text 'C' find no match, so C is appended at index 2 and the
        // cell stores 2. Writing 'C' again then finds it at 2.
        int i = int(col.items.indexOf(text));
        if (i < 0) {
            // itemIds runs parallel to items when both have the same non-zero length, and a -1 id
            // is appended to keep them in step. When the lengths already differ, or there are no
            // ids, only the item is added.
            if (!col.itemIds.isEmpty() && col.itemIds.size() == col.items.size())
                col.itemIds << -1;
            col.items << text;
            i = int(col.items.size() - 1);
        }
        m.setIndex(r, c, i);
        break;
    }
    case Kind::Graphic:
    case Kind::Increment:
        // Graphic and increment columns hold no text to write, so a write is a script error rather
        // than a silent no-op.
        fail(QStringLiteral("Column %1 shows no text that could be written").arg(c), "EInvalidOperation");
    }
}

// Reads any cell as a number. Numeric kinds give the stored value (0 when empty); list columns
// give the item index; increment columns give the 1-based row number, so row 0 reads 1. Other
// columns parse their text with the column's surrounding text stripped; blank text reads 0 and
// unparsable text raises EConvertError.
double cellFloat(TdbStringGridEx *g, int c, int r)
{
    const GridModel &m = g->model();
    const GridModel::Column &col = m.column(c);
    if (isNumeric(col.kind))
        return m.isEmpty(r, c) ? 0.0 : m.number(r, c);
    if (col.kind == Kind::List)
        return m.itemIndex(r, c);
    if (col.kind == Kind::Increment)
        return r + 1;
    const QString t = m.text(r, c);
    return t.trimmed().isEmpty() ? 0.0 : parseNumber(col, t);
}

// The inverse of cellFloat where one exists. List columns take int(v), so 2.9 becomes index 2.
// Columns without a numeric store get the value as C-locale text with up to 15 significant digits
// (0.1 becomes '0.1') and go through setCellText, where graphic and increment columns fail.
void setCellFloat(TdbStringGridEx *g, int c, int r, double v)
{
    GridModel &m = g->model();
    const Kind k = m.column(c).kind;
    if (isNumeric(k))
        m.setNumber(r, c, v);
    else if (k == Kind::List)
        m.setIndex(r, c, int(v));
    else
        setCellText(g, c, r, QLocale::c().toString(v, 'g', 15));
}

// Case-insensitive after trimming: TRUE, T, Y, YES, 1 and -1 are true, and anything else, the
// empty text included, is false.
bool truthy(const QString &s)
{
    const QString t = s.trimmed().toUpper();
    return t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("YES")
        || t == QLatin1String("1") || t == QLatin1String("-1");
}

// Deleting or inserting rows rebuilds the store in the new order: `sources` names, for each
// new row, the old row it copies, or -1 for an empty row.
void rebuildRows(TdbStringGridEx *g, const std::vector<int> &sources) { g->rebuildRows(sources); }

// Appends count empty rows and returns the index of the last one. For count <= 0 nothing changes
// and the current last index is returned, which is -1 on an empty grid. Example: with 3 rows,
// count 2 adds rows 3 and 4 and returns 4.
int appendRows(TdbStringGridEx *g, int count)
{
    GridModel &m = g->model();
    if (count <= 0)
        return m.rowCount() - 1;
    // The selected row is read before the fill and selected again after it, and each column's
    // hidden state is set again from its visible flag, so both are as they were before the rows
    // were added.
    const int selected = g->selectedRow();
    m.beginFill(m.rowCount() + count);
    int last = -1;
    for (int i = 0; i < count; ++i)
        last = m.appendRow();
    m.endFill();
    for (int c = 0; c < m.columnCountTotal(); ++c)
        g->setColumnHidden(c, !m.column(c).visible);
    if (selected >= 0)
        g->selectRow(selected);
    // Read back by LastAddedRow; AddChildRow records its new row under the same property.
    g->setProperty("_orvLastAddedRow", last);
    return last;
}

// Changes the row count by the simplest route. Growing appends empty rows, zero clears every row,
// and shrinking rebuilds with rows 0 to count-1; an equal count does nothing. Example: going from
// 10 rows to 4 rebuilds with sources 0, 1, 2, 3.
void setRowCount(TdbStringGridEx *g, int count)
{
    const int n = g->model().rowCount();
    if (count < 0)
        fail(QStringLiteral("Invalid row count (%1)").arg(count));
    if (count > n) {
        appendRows(g, count - n);
    } else if (count == 0) {
        g->model().clearRows();
    } else if (count < n) {
        std::vector<int> keep(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            keep[size_t(i)] = i;
        rebuildRows(g, keep);
    }
}

// Chooses the script class for a column: the check box flag wins over the tree flag, and both win
// over the kind. Dates and times share one class, and increment columns get the plain column
// class. Each class has its own part kind, so the part is cached apart from the others for that
// column.
GridColumnPart *columnPart(TdbStringGridEx *g, int c)
{
    if (g->model().column(c).checkBox)
        return partOf<GridCheckBoxColumnPart>(g, pkCheckBoxColumn, c);
    if (g->model().column(c).tree)
        return partOf<GridTreeColumnPart>(g, pkTreeColumn, c);
    switch (g->model().column(c).kind) {
    case Kind::Text: return partOf<GridTextColumnPart>(g, pkTextColumn, c);
    case Kind::Number: return partOf<GridNumberColumnPart>(g, pkNumberColumn, c);
    case Kind::List: return partOf<GridListColumnPart>(g, pkListColumn, c);
    case Kind::Date:
    case Kind::Time: return partOf<GridDateColumnPart>(g, pkDateColumn, c);
    case Kind::Graphic: return partOf<GridGraphicColumnPart>(g, pkGraphicColumn, c);
    case Kind::Increment: break;
    }
    return partOf<GridColumnPart>(g, pkColumn, c);
}

// After columns were inserted, removed or moved, each column's parts (the column, its header
// and footer, its cells) follow their column, so a script's column object keeps naming the
// same column. Parts of a removed column stay alive under the store and fail when used.
void columnsChanged(TdbStringGridEx *g, const std::function<int(int)> &map)
{
    // The map takes an old index and returns the new one, or -1 for a column that is gone. The
    // recorded last-added column moves the same way, so it becomes -1 when that column is removed.
    const QVariant last = g->property("_orvLastAddedColumn");
    if (last.isValid())
        g->setProperty("_orvLastAddedColumn", map(last.toInt()));
    auto *store = g->findChild<PartStore *>(QStringLiteral("_orvScriptParts"), Qt::FindDirectChildrenOnly);
    if (!store)
        return;
    QHash<quint64, GridPart *> parts;
    // Keys embed the column index, so the hash is rebuilt rather than edited in place. Parts whose
    // kind does not name a column are reinserted under their unchanged keys.
    for (auto it = store->parts.constBegin(); it != store->parts.constEnd(); ++it) {
        GridPart *p = it.value();
        const quint64 kind = it.key() >> 56;
        if (kind == pkCell || namesColumn(kind)) {
            // Example, inserting at 2: a cell part at column 3, row 7 moves to column 4 and gets a
            // new key with a = 4, while a part at column 1 stays. A part mapped to -1 keeps a = -1
            // and is left out of the new hash, so a later request for that column makes a fresh
            // part.
            p->a = p->a >= 0 ? map(p->a) : -1;
            if (p->a < 0)
                continue;
        }
        parts.insert(partKey(kind, p->a, p->b), p);
    }
    store->parts = parts;
}

// pos may equal the column count, which appends. Existing parts are shifted before the model
// changes, and the new column is recorded as the last added afterwards, so the shift does not move
// that record.
void insertColumn(TdbStringGridEx *g, int pos, const GridModel::Column &column)
{
    const int n = g->model().columnCountTotal();
    if (pos < 0 || pos > n)
        fail(QStringLiteral("Column index out of bounds (%1); the grid has %2 columns").arg(pos).arg(n));
    columnsChanged(g, [pos](int c) { return c >= pos ? c + 1 : c; });
    g->insertColumn(pos, column);
    g->setProperty("_orvLastAddedColumn", pos);
}

// A column of the same kind and settings as `from`, without its cells.
GridModel::Column columnLike(const GridModel::Column &from)
{
    // Only the settings listed here carry over; any other member of the new column keeps its
    // default.
    GridModel::Column c;
    c.kind = from.kind;
    c.caption = from.caption;
    c.visible = from.visible;
    c.TableName = from.TableName;
    c.FieldName = from.FieldName;
    c.ForeignKey = from.ForeignKey;
    c.ForeignKeyFull = from.ForeignKeyFull;
    c.FieldType = from.FieldType;
    c.formatMask = from.formatMask;
    c.textBefore = from.textBefore;
    c.textAfter = from.textAfter;
    c.editable = from.editable;
    c.noInput = from.noInput;
    c.inputCaption = from.inputCaption;
    c.alignment = from.alignment;
    c.items = from.items;
    c.itemIds = from.itemIds;
    c.color = from.color;
    c.checkBox = from.checkBox;
    c.tree = from.tree;
    return c;
}

// ---- events scripts assign at run time

// Calls the procedure with the event's arguments after the sender; false when it did not run
// to its end (no handler any more, the engine gone, or an error).
using Run = std::function<bool(std::vector<Value> &args)>;
// Connects the grid's signal to the adapter; `owner` is the object the event was set on (the
// grid or one of its columns).
using Install = std::function<void(TdbStringGridEx *grid, QObject *owner, QObject *adapter, Run run)>;

// Builds the setter the engine runs when a script assigns an event. self may be the grid or one of
// its parts, and the grid is found either way. Otherwise, a new adapter is made as a child of that
// object and passed, with the run function, to install, which connects it to the grid's signal.
orvanta::script::EventFn gridEvent(Install install)
{
    return [install](orvanta::script::EventSet &ev) {
        HostObjects *objects = &HostObjects::of(ev.engine);
        QObject *o = objects->objectOf(ev.self);
        TdbStringGridEx *g = qobject_cast<TdbStringGridEx *>(o);
        if (!g)
            if (auto *p = qobject_cast<GridPart *>(o))
                g = p->grid();
        if (!o || !g)
            fail(QStringLiteral("The grid no longer exists"), "EAccessViolation");
        // One adapter per event and object: a new assignment replaces the old one.
        const QString key = EventAdapterName(ev.eventName);
        RetireEventAdapters(o, g, key);
        // The handler name is stored as a dynamic property named by the adapter key, even when it
        // is empty, so the property always holds the latest assignment.
        o->setProperty(key.toUtf8().constData(), QString::fromStdString(ev.handler));
        if (ev.handler.empty())
            return;
        // Because the adapter is a child of the object the event was set on, freeing a column part
        // or the grid also deletes the adapter and drops the connections made with it as context.
        auto *adapter = new QObject(o);
        adapter->setObjectName(key);
        Engine *engine = &ev.engine;
        QPointer<QObject> self(o);
        // The adapter outlives the run; once the engine's host side is gone, an event the grid
        // still raises finds the token expired and calls nothing.
        Run run = [engine, objects, alive = objects->alive(), self, handler = ev.handler](std::vector<Value> &args) {
            if (alive.expired() || !self)
                return false;
            // The sender goes in front as the event's first parameter and is removed again after
            // the run, leaving the caller's vector as it was.
            args.insert(args.begin(), Value::object(objects->handleOf(self)));
            const bool ok = RunScriptEvent(*engine, handler, args);
            args.erase(args.begin());
            return ok;
        };
        install(g, o, adapter, run);
    };
}

// Script-made grids: freeing one stops its events at once and deletes it once the current
// event is over (Free may come from one of its own events).
void releaseGrid(void *p)
{
    // Adapters are silenced first so no handler runs on a grid being torn down. Hiding takes it
    // out of view at once, while deleteLater waits for the event loop.
    auto *g = static_cast<QObject *>(p);
    SilenceEventAdapters(g, g);
    if (auto *w = qobject_cast<QWidget *>(g))
        w->hide();
    g->deleteLater();
}

// A missing or empty argument gives the fallback; otherwise only the first character counts, so
// ';;' reads as ';'.
QChar charArg(HostCall &c, size_t i, QChar fallback)
{
    const QString s = i < c.args.size() ? qstr(c.args[i]) : QString();
    return s.isEmpty() ? fallback : s.at(0);
}

// TFormulaKind order: fkNone, fkAverage, fkCount, fkDistinct, fkMaximum, fkMinimum, fkSum, fkCustom.
int formulaKind(FooterFormula f)
{
    switch (f) {
    case FooterFormula::None: return 0;
    case FooterFormula::Average: return 1;
    case FooterFormula::Count: return 2;
    case FooterFormula::Distinct: return 3;
    case FooterFormula::Maximum: return 4;
    case FooterFormula::Minimum: return 5;
    case FooterFormula::Sum: return 6;
    }
    // Reached only for a value outside the listed cases, which then reads as fkNone.
    return 0;
}

// ---- the parts' properties: the grid and the part are checked before the body runs

using PartGetter = Value (*)(TdbStringGridEx *, GridPart *);
using PartSetter = void (*)(TdbStringGridEx *, GridPart *, const Value &);
using PartObject = QObject *(*)(TdbStringGridEx *, GridPart *);

// Wraps a plain getter as a host call. The part and its grid are resolved first, so Get never sees
// a missing grid.
template<PartGetter Get> void partGet(HostCall &c)
{
    GridPart *p = partOf(c);
    c.result = Get(p->grid(), p);
}

// The value being assigned is the call's last argument.
template<PartSetter Set> void partSet(HostCall &c)
{
    GridPart *p = partOf(c);
    Set(p->grid(), p, c.args.back());
}

// A property whose value is another part of the grid, or nil.
template<PartObject Get> void partObject(HostCall &c)
{
    GridPart *p = partOf(c);
    c.result = Value::object(HostObjects::of(c.engine).handleOf(Get(p->grid(), p)));
}

// A cell part names its cell; a row part its row. Both may outlive rows that a script removes.
std::pair<int, int> cellOf(TdbStringGridEx *g, GridPart *p)
{
    // Both indexes are checked against the current grid on every use, so a cell part whose indexes
    // now lie outside the grid fails with EListError.
    checkCell(g, p->a, p->b);
    return {p->a, p->b};
}

// Checked here rather than with checkColumn so the message says the column no longer exists. A
// removed column's parts carry a = -1 and always fail here.
int columnOf(TdbStringGridEx *g, GridPart *p)
{
    if (p->a < 0 || p->a >= g->model().columnCountTotal())
        fail(QStringLiteral("The column %1 no longer exists").arg(p->a));
    return p->a;
}

int rowOf(TdbStringGridEx *g, GridPart *p)
{
    checkRow(g, p->a);
    return p->a;
}

QScrollBar *scrollBarOf(TdbStringGridEx *g, GridPart *p)
{
    // Scroll bar parts are made with a = 0 for the vertical bar and 1 for the horizontal one; any
    // other value reads as horizontal.
    return p->a == 0 ? g->verticalScrollBar() : g->horizontalScrollBar();
}

// ---- TCell

Value cellString(TdbStringGridEx *g, GridPart *p)
{
    auto [c, r] = cellOf(g, p);
    // Returns the model's text for the cell, whatever the column kind.
    return str(g->model().text(r, c));
}
void setCellString(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    auto [c, r] = cellOf(g, p);
    setCellText(g, c, r, qstr(v));
}

Value cellDouble(TdbStringGridEx *g, GridPart *p)
{
    auto [c, r] = cellOf(g, p);
    return Value::number(cellFloat(g, c, r));
}
void setCellDouble(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    auto [c, r] = cellOf(g, p);
    setCellFloat(g, c, r, v.toFloat());
}

// Rounds to the nearest integer, with halves away from zero (2.5 gives 3, -2.5 gives -3). NaN,
// infinities and values beyond about 9.2e18, which would not fit in 64 bits, raise EConvertError.
Value cellInteger(TdbStringGridEx *g, GridPart *p)
{
    auto [c, r] = cellOf(g, p);
    const double v = cellFloat(g, c, r);
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
        fail(QStringLiteral("%1 is not a valid integer value").arg(v), "EConvertError");
    return Value::integer(int64_t(std::llround(v)));
}
void setCellInteger(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    auto [c, r] = cellOf(g, p);
    setCellFloat(g, c, r, double(v.toInt()));
}

// Number, date and time cells are true when filled and non-zero. Every other kind reads its text
// through truthy, so a text cell holding 'yes' is true.
Value cellBoolean(TdbStringGridEx *g, GridPart *p)
{
    auto [c, r] = cellOf(g, p);
    const GridModel::Column &col = g->model().column(c);
    if (isNumeric(col.kind))
        return Value::boolean(!g->model().isEmpty(r, c) && g->model().number(r, c) != 0.0);
    return Value::boolean(truthy(g->model().text(r, c)));
}
// Non-numeric cells get the words True or False through setCellText, so a list column adds them as
// items when missing.
void setCellBoolean(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    auto [c, r] = cellOf(g, p);
    if (isNumeric(g->model().column(c).kind))
        g->model().setNumber(r, c, v.toBool() ? 1.0 : 0.0);
    else
        setCellText(g, c, r, v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
}

// Numeric kinds return the stored TDateTime value, 0 when empty; other cells parse their text with
// parseDate, blank text reading 0.
Value cellDateTime(TdbStringGridEx *g, GridPart *p)
{
    auto [c, r] = cellOf(g, p);
    const GridModel &m = g->model();
    if (isNumeric(m.column(c).kind))
        return Value::number(m.isEmpty(r, c) ? 0.0 : m.number(r, c));
    const QString t = m.text(r, c);
    return Value::number(t.trimmed().isEmpty() ? 0.0 : parseDate(t));
}
// Other kinds store the value as 'yyyy-MM-dd HH:mm:ss' text, a form parseDate reads back.
void setCellDateTime(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    auto [c, r] = cellOf(g, p);
    if (isNumeric(g->model().column(c).kind))
        g->model().setNumber(r, c, v.toFloat());
    else
        setCellText(g, c, r, FromTDateTime(v.toFloat()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

Value cellEmpty(TdbStringGridEx *g, GridPart *p)
{
    auto [c, r] = cellOf(g, p);
    return Value::boolean(g->model().isEmpty(r, c));
}
// Only true has an effect, which is to clear the cell; assigning false leaves the cell unchanged.
void setCellEmpty(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    auto [c, r] = cellOf(g, p);
    if (v.toBool())
        g->model().setEmpty(r, c);
}

// The cell's own look, kept sparsely by the model. Unset colours read as what the cell
// shows: the column's colour (else clWindow) and clWindowText.
using Style = GridModel::CellStyle;

// Works on a copy: a cell with no stored style yields a default Style, which the setters change
// and then store through setCellStyle.
Style styleOf(TdbStringGridEx *g, int c, int r)
{
    const Style *s = g->model().cellStyle(r, c);
    return s ? *s : Style();
}

// A property of the cell's look: `Get` reads it from the style (with the grid and column for
// what an unset value shows), `Set` changes the style that is stored back.
template<Value (*Get)(const Style &, TdbStringGridEx *, int)> Value styleGet(TdbStringGridEx *g, GridPart *p)
{
    auto [c, r] = cellOf(g, p);
    return Get(styleOf(g, c, r), g, c);
}

// The getters' fallbacks are never written back. A set reads the stored style, changes one member
// and stores it, so other unset colours stay unset.
template<void (*Set)(Style &, const Value &)> void styleSet(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    auto [c, r] = cellOf(g, p);
    Style s = styleOf(g, c, r);
    Set(s, v);
    g->model().setCellStyle(r, c, s);
}

Value styleColor(const Style &s, TdbStringGridEx *g, int c)
{
    if (s.color != VclColor::clNone)
        return Value::integer(s.color);
    const int col = g->model().column(c).color;
    return Value::integer(col != VclColor::clNone ? col : VclColor::clWindow);
}
Value styleTextColor(const Style &s, TdbStringGridEx *, int)
{
    return Value::integer(s.textColor != VclColor::clNone ? s.textColor : VclColor::clWindowText);
}
Value styleFontStyle(const Style &s, TdbStringGridEx *, int) { return Value::integer(s.fontStyle); }
Value styleHint(const Style &s, TdbStringGridEx *, int) { return str(s.hint); }

// Shared by Color and TextColor through a member pointer; values outside the int range are clamped
// to its ends.
template<int Style::*Member> void setStyleColor(Style &s, const Value &v)
{
    s.*Member = int(std::clamp<int64_t>(v.toInt(), INT_MIN, INT_MAX));
}
// Keeps only the low four bits, so 18 stores 2.
void setStyleFontStyle(Style &s, const Value &v) { s.fontStyle = int(v.toInt() & 15); }
void setStyleHint(Style &s, const Value &v) { s.hint = qstr(v); }

// The handle of an object a script keeps with the cell; nil once that object is freed.
void cellObject(HostCall &c)
{
    GridPart *p = partOf(c);
    auto [col, row] = cellOf(p->grid(), p);
    const quint32 h = styleOf(p->grid(), col, row).object;
    // Validity is asked of the engine on each read; the stored style is not changed when the
    // object goes.
    c.result = Value::object(h && c.engine.isValid(h) ? h : 0);
}
void setCellObject(HostCall &c)
{
    GridPart *p = partOf(c);
    auto [col, row] = cellOf(p->grid(), p);
    Style s = styleOf(p->grid(), col, row);
    const Value &v = c.args.back();
    // Any value that is not an object stores 0.
    s.object = v.isObject() ? quint32(v.toHandle()) : 0;
    p->grid()->model().setCellStyle(row, col, s);
}

// Each TCell property pairs a getter and setter wrapped by partGet and partSet, which resolve the
// cell part first. ObjectReference resolves its own part because it needs the engine.
const ScriptMember kCellMembers[] = {
    ScriptMember::property("AsString", "string", partGet<cellString>, partSet<setCellString>),
    ScriptMember::property("AsFloat", "Double", partGet<cellDouble>, partSet<setCellDouble>),
    ScriptMember::property("AsInteger", "Integer", partGet<cellInteger>, partSet<setCellInteger>),
    ScriptMember::property("AsBoolean", "Boolean", partGet<cellBoolean>, partSet<setCellBoolean>),
    ScriptMember::property("AsDateTime", "TDateTime", partGet<cellDateTime>, partSet<setCellDateTime>),
    ScriptMember::property("Empty", "Boolean", partGet<cellEmpty>, partSet<setCellEmpty>),
    ScriptMember::property("Color", "TColor", partGet<styleGet<styleColor>>,
                           partSet<styleSet<setStyleColor<&Style::color>>>),
    ScriptMember::property("TextColor", "TColor", partGet<styleGet<styleTextColor>>,
                           partSet<styleSet<setStyleColor<&Style::textColor>>>),
    ScriptMember::property("FontStyle", "TFontStyles", partGet<styleGet<styleFontStyle>>,
                           partSet<styleSet<setStyleFontStyle>>),
    ScriptMember::property("Hint", "string", partGet<styleGet<styleHint>>, partSet<styleSet<setStyleHint>>),
    ScriptMember::property("ObjectReference", "TObject", cellObject, setCellObject),
};

// ---- TRow

Value rowVisible(TdbStringGridEx *g, GridPart *p) { return Value::boolean(!g->isRowHidden(rowOf(g, p))); }
void setRowVisible(TdbStringGridEx *g, GridPart *p, const Value &v) { g->setRowHidden(rowOf(g, p), !v.toBool()); }

Value rowPartHeight(TdbStringGridEx *g, GridPart *p) { return Value::integer(g->rowHeight(rowOf(g, p))); }
void setRowPartHeight(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    // Heights are clamped to 0..10000, so -5 gives 0.
    g->setRowHeight(rowOf(g, p), int(std::clamp<int64_t>(v.toInt(), 0, 10000)));
}

Value rowSelected(TdbStringGridEx *g, GridPart *p)
{
    const int r = rowOf(g, p);
    return Value::boolean(g->selectionModel() && g->selectionModel()->isRowSelected(r, QModelIndex()));
}
// Selects or deselects the whole row through the Rows flag, starting at its first column. Without
// a selection model nothing happens.
void setRowSelected(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    const int r = rowOf(g, p);
    if (!g->selectionModel())
        return;
    g->selectionModel()->select(g->model().index(r, 0),
                                QItemSelectionModel::Rows
                                    | (v.toBool() ? QItemSelectionModel::Select : QItemSelectionModel::Deselect));
}

// The ID comes from the grid's mapping of that row index to a database ID.
Value rowId(TdbStringGridEx *g, GridPart *p) { return Value::integer(g->dbIndexToID(rowOf(g, p))); }

// RowHeight and Height are two names for the same getter and setter; ID has no setter and is
// read-only.
const ScriptMember kRowMembers[] = {
    ScriptMember::property("Visible", "Boolean", partGet<rowVisible>, partSet<setRowVisible>),
    ScriptMember::property("RowHeight", "Integer", partGet<rowPartHeight>, partSet<setRowPartHeight>),
    ScriptMember::property("Height", "Integer", partGet<rowPartHeight>, partSet<setRowPartHeight>),
    ScriptMember::property("Selected", "Boolean", partGet<rowSelected>, partSet<setRowSelected>),
    ScriptMember::property("ID", "Integer", partGet<rowId>),
};

// ---- TNxColumns

Value columnCount(TdbStringGridEx *g, GridPart *) { return Value::integer(g->model().columnCountTotal()); }

// The index is checked against all columns, hidden ones included, before the column's part is
// looked up.
void columnItem(HostCall &c)
{
    GridPart *p = partOf(c);
    const int i = intArg(c, 0);
    checkColumn(p->grid(), i);
    c.result = Value::object(HostObjects::of(c.engine).handleOf(columnPart(p->grid(), i)));
}

// Uses the column recorded by the last insert when there is one, else the last column. A record of
// -1, left when that column was removed, or an empty grid reads as no object.
QObject *lastAddedColumn(TdbStringGridEx *g, GridPart *)
{
    const int n = g->model().columnCountTotal();
    const QVariant added = g->property("_orvLastAddedColumn");
    const int c = added.isValid() ? added.toInt() : n - 1;
    return c >= 0 && c < n ? columnPart(g, c) : nullptr;
}

// Example, deleting column 1 of four: column 0 stays, 1 maps to -1 and its parts stop working, 2
// becomes 1 and 3 becomes 2. The parts move before the model removes the column.
void deleteColumn(HostCall &c)
{
    GridPart *p = partOf(c);
    TdbStringGridEx *g = p->grid();
    const int i = intArg(c, 0);
    checkColumn(g, i);
    columnsChanged(g, [i](int col) { return col == i ? -1 : col > i ? col - 1 : col; });
    g->removeColumn(i);
}

// Every part that names a column leaves the store and fails if used again. The last-added record
// is reset, so LastAdded falls back to the last column.
void clearColumns(HostCall &c)
{
    TdbStringGridEx *g = partOf(c)->grid();
    columnsChanged(g, [](int) { return -1; });
    g->setProperty("_orvLastAddedColumn", QVariant());
    g->clearColumns();
}

// The source may be a column of any grid. Only its settings are copied, through columnLike, and
// the copy is appended at the end of this grid; the result is the new column's part.
void addColumn(HostCall &c)
{
    TdbStringGridEx *g = partOf(c)->grid();
    HostObjects &objects = HostObjects::of(c.engine);
    auto *source =
        c.args.at(0).isObject() ? qobject_cast<GridColumnPart *>(objects.objectOf(c.args[0].toHandle())) : nullptr;
    if (!source || !source->grid())
        fail(QStringLiteral("Columns.Add needs an existing column to copy"), "EInvalidOperation");
    const int from = columnOf(source->grid(), source);
    const GridModel::Column copy = columnLike(source->grid()->model().column(from));
    const int at = g->model().columnCountTotal();
    insertColumn(g, at, copy);
    c.result = Value::object(objects.handleOf(columnPart(g, at)));
}

// A new empty column of one kind at a position.
template<Kind K, bool CheckBox, bool Tree> void insertNewColumn(HostCall &c)
{
    // pos is checked by insertColumn, which accepts pos equal to the count and then appends.
    TdbStringGridEx *g = partOf(c)->grid();
    const int pos = intArg(c, 0);
    GridModel::Column col;
    col.kind = K;
    col.checkBox = CheckBox;
    col.tree = Tree;
    insertColumn(g, pos, col);
    c.result = Value::object(HostObjects::of(c.engine).handleOf(columnPart(g, pos)));
}

// A check box column is a number column with its flag set, and a tree column is a text column with
// its flag set; these flags are what columnPart uses to give them their own classes.
const ScriptMember kColumnsMembers[] = {
    ScriptMember::property("Count", "Integer", partGet<columnCount>),
    ScriptMember::indexed("Item", "Integer", "TNxCustomColumn", columnItem, true),
    ScriptMember::property("LastAdded", "TNxCustomColumn", partObject<lastAddedColumn>),
    ScriptMember::method("procedure Delete(Index: Integer)", deleteColumn),
    ScriptMember::method("procedure Clear", clearColumns),
    ScriptMember::method("function Add(Source: TNxCustomColumn): TNxCustomColumn", addColumn),
    ScriptMember::method("function InsertGraphicColumn(Pos: Integer): TNxCustomColumn",
                         insertNewColumn<Kind::Graphic, false, false>),
    ScriptMember::method("function InsertCheckBoxColumn(Pos: Integer): TNxCustomColumn",
                         insertNewColumn<Kind::Number, true, false>),
    ScriptMember::method("function InsertTreeColumn(Pos: Integer): TNxCustomColumn",
                         insertNewColumn<Kind::Text, false, true>),
};

// ---- TNxCustomColumn

using Column = GridModel::Column;

// The column's text settings (its field, table, type, format, and the text around a value).
template<QString Column::*Member> Value columnText(TdbStringGridEx *g, GridPart *p)
{
    return str(g->model().column(columnOf(g, p)).*Member);
}
template<QString Column::*Member> void setColumnText(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    // The viewport is repainted after each change so the grid shows the new setting.
    g->model().column(columnOf(g, p)).*Member = qstr(v);
    g->viewport()->update();
}
template<QString Column::*Member> constexpr ScriptMember columnTextProperty(const char *name)
{
    // Builds the member table entry for one text setting from its member pointer.
    return ScriptMember::property(name, "string", partGet<columnText<Member>>, partSet<setColumnText<Member>>);
}

Value columnIndex(TdbStringGridEx *g, GridPart *p) { return Value::integer(columnOf(g, p)); }
// Index moves the column in the model, unlike Position, and remaps every part first. Example,
// moving 1 to 3: column 1 becomes 3, columns 2 and 3 slide to 1 and 2, and 0 stays. Moving 3 to 1
// instead shifts columns 1 and 2 up to 2 and 3.
void setColumnIndex(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    const int from = columnOf(g, p);
    const int to = int(v.toInt());
    checkColumn(g, to);
    if (to == from)
        return;
    columnsChanged(g, [from, to](int c) {
        if (c == from)
            return to;
        if (from < to && c > from && c <= to)
            return c - 1;
        if (to < from && c >= to && c < from)
            return c + 1;
        return c;
    });
    g->moveColumn(from, to);
}

Value columnColor(TdbStringGridEx *g, GridPart *p)
{
    const int color = g->model().column(columnOf(g, p)).color;
    // An unset colour (clNone) reads as clWindow; reading does not change the stored value.
    return Value::integer(color != VclColor::clNone ? color : VclColor::clWindow);
}
void setColumnColor(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    g->model().column(columnOf(g, p)).color = int(std::clamp<int64_t>(v.toInt(), INT_MIN, INT_MAX));
    g->viewport()->update();
}

// Slides (cells spanning a row's full width below it) are not drawn by this grid.
Value slideWidth(TdbStringGridEx *g, GridPart *p)
{
    // The column is still checked, so a removed column fails rather than reading 0.
    columnOf(g, p);
    return Value::integer(0);
}

// The visual position, which may differ from Index once sections have been moved.
Value columnPosition(TdbStringGridEx *g, GridPart *p)
{
    return Value::integer(g->horizontalHeader()->visualIndex(columnOf(g, p)));
}
void setColumnPosition(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    const int c = columnOf(g, p);
    // The target is clamped to the valid positions, so 99 on a five-column grid moves the section
    // to position 4. Only the header section moves; the column's Index and its parts stay.
    const int to = int(std::clamp<int64_t>(v.toInt(), 0, g->model().columnCountTotal() - 1));
    g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(c), to);
}

Value columnWidth(TdbStringGridEx *g, GridPart *p) { return Value::integer(g->columnWidth(columnOf(g, p))); }
void setColumnWidth(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    // Widths are clamped to 0..100000.
    g->setColumnWidth(columnOf(g, p), int(std::clamp<int64_t>(v.toInt(), 0, 100000)));
}

Value columnVisible(TdbStringGridEx *g, GridPart *p)
{
    return Value::boolean(g->model().column(columnOf(g, p)).visible);
}
// Both the model flag and the view are set, because appendRows hides columns again from the flag;
// setting the view alone would not last past the next append.
void setColumnVisible(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    const int c = columnOf(g, p);
    g->model().column(c).visible = v.toBool();
    g->setColumnHidden(c, !v.toBool());
}

// Header and footer parts are cached per column and follow it through columnsChanged.
QObject *columnHeader(TdbStringGridEx *g, GridPart *p) { return partOf<GridHeaderPart>(g, pkHeader, columnOf(g, p)); }
QObject *columnFooter(TdbStringGridEx *g, GridPart *p) { return partOf<GridFooterPart>(g, pkFooter, columnOf(g, p)); }

const ScriptMember kColumnMembers[] = {
    columnTextProperty<&Column::FieldName>("FieldName"),
    columnTextProperty<&Column::TableName>("TableName"),
    columnTextProperty<&Column::FieldType>("FieldType"),
    columnTextProperty<&Column::formatMask>("FormatMask"),
    columnTextProperty<&Column::textBefore>("TextBefore"),
    columnTextProperty<&Column::textAfter>("TextAfter"),
    ScriptMember::property("Index", "Integer", partGet<columnIndex>, partSet<setColumnIndex>),
    ScriptMember::property("Color", "TColor", partGet<columnColor>, partSet<setColumnColor>),
    ScriptMember::property("SlideWidth", "Integer", partGet<slideWidth>),
    ScriptMember::property("Position", "Integer", partGet<columnPosition>, partSet<setColumnPosition>),
    ScriptMember::property("Width", "Integer", partGet<columnWidth>, partSet<setColumnWidth>),
    ScriptMember::property("Visible", "Boolean", partGet<columnVisible>, partSet<setColumnVisible>),
    ScriptMember::property("Header", "TColumnHeader", partObject<columnHeader>),
    ScriptMember::property("Footer", "TColumnFooter", partObject<columnFooter>),
};

// A check box column's OnChange: a cell of that column the user changed.
void installCheckBoxChange(TdbStringGridEx *g, QObject *owner, QObject *a, Run run)
{
    // The owner is the check box column's part, held weakly so that a freed part stops the
    // handler. Its index a is compared at each change, so after a column move the part still
    // matches its column. The handler receives only the sender.
    QPointer<GridPart> part(qobject_cast<GridPart *>(owner));
    QObject::connect(g, &TdbStringGridEx::OnCellChange, a, [run, part](int column, int) {
        if (!part || part->a != column)
            return;
        std::vector<Value> args;
        run(args);
    });
}

// ---- TColumnHeader, TColumnFooter

Value headerCaption(TdbStringGridEx *g, GridPart *p) { return str(g->model().column(columnOf(g, p)).caption); }
void setHeaderCaption(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    // The caption is set through the model's header data, while the getter reads the column's
    // caption.
    g->model().setHeaderData(columnOf(g, p), Qt::Horizontal, qstr(v));
}

const ScriptMember kHeaderMembers[] = {
    ScriptMember::property("Caption", "string", partGet<headerCaption>, partSet<setHeaderCaption>),
};

Value footerCaption(TdbStringGridEx *g, GridPart *p) { return str(g->footerText(columnOf(g, p))); }

// The first footer entry for this column decides; a column without one reads 0, fkNone.
Value footerFormulaKind(TdbStringGridEx *g, GridPart *p)
{
    const int c = columnOf(g, p);
    for (const GridFooter &f : g->footers())
        if (f.column == c)
            return Value::integer(formulaKind(f.formula));
    return Value::integer(0);
}

// FormulaValue reads and writes the grid's footer value for the column.
Value footerValue(TdbStringGridEx *g, GridPart *p) { return Value::number(g->footerValue(columnOf(g, p))); }
void setFooterValue(TdbStringGridEx *g, GridPart *p, const Value &v) { g->setFooterValue(columnOf(g, p), v.toFloat()); }

const ScriptMember kFooterMembers[] = {
    ScriptMember::property("Caption", "string", partGet<footerCaption>),
    ScriptMember::property("FormulaKind", "TFormulaKind", partGet<footerFormulaKind>),
    ScriptMember::property("FormulaValue", "Double", partGet<footerValue>, partSet<setFooterValue>),
};

// ---- TNxScrollBar

Value barPosition(TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->value()); }
void setBarPosition(TdbStringGridEx *g, GridPart *p, const Value &v)
{
    // Values outside the int range are clamped; QScrollBar keeps the value within its own minimum
    // and maximum.
    scrollBarOf(g, p)->setValue(int(std::clamp<int64_t>(v.toInt(), INT_MIN, INT_MAX)));
}
Value barMax(TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->maximum()); }
Value barMin(TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->minimum()); }
Value barPageSize(TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->pageStep()); }

const ScriptMember kScrollBarMembers[] = {
    ScriptMember::property("Position", "Integer", partGet<barPosition>, partSet<setBarPosition>),
    ScriptMember::property("Max", "Integer", partGet<barMax>),
    ScriptMember::property("Min", "Integer", partGet<barMin>),
    ScriptMember::property("PageSize", "Integer", partGet<barPageSize>),
};

// ---- TdbStringGridEx: files, trees, row moves, sizes, scripts' own grids

void createGrid(HostCall &c)
{
    // The owner is optional: no argument or a zero handle makes a grid without a parent, while a
    // handle to a freed object fails. A form owner puts the grid in the form's client area, and an
    // owner that is not a widget gives no parent.
    HostObjects &objects = HostObjects::of(c.engine);
    QObject *owner = nullptr;
    if (!c.args.empty() && c.args[0].isObject() && c.args[0].toHandle()) {
        owner = objects.objectOf(c.args[0].toHandle());
        if (!owner)
            fail(QStringLiteral("The owner no longer exists"), "EAccessViolation");
    }
    QWidget *parent = qobject_cast<QWidget *>(owner);
    if (auto *form = qobject_cast<TAForm *>(parent))
        parent = form->clientArea();
    auto *g = new TdbStringGridEx(parent);
    // As for the other controls scripts make: shown once the script gives it its Parent.
    g->hide();
    g->setProperty("_orvScript", true);
    // The engine gets releaseGrid as the deleter of this object.
    c.engine.registerObject(g, "TdbStringGridEx", releaseGrid);
    c.result = Value::object(objects.handleOf(g));
}

void loadFromTextFile(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const QString path = qstr(c.args.at(0));
    QList<QStringList> rows;
    QString error;
    // Arguments are the file, the field separator (',' by default), the multi-line separator ('|')
    // and the start row, clamped to 0 or more and passed on to ReadGridTextFile.
    if (!ReadGridTextFile(path, charArg(c, 1, QLatin1Char(',')), charArg(c, 2, QLatin1Char('|')),
                          int(std::clamp<int64_t>(c.args.at(3).toInt(), 0, INT_MAX)), rows, &error))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), error),
             "EFOpenError");
    const int columns = g->model().columnCountTotal();
    // Nothing is appended when the file gives no rows or the grid has no columns to hold them.
    if (rows.isEmpty() || columns == 0)
        return;
    // appendRows returns the last new row, so the first is that index minus the count plus one.
    // Example: 4 existing rows and 3 read give last 6 and first 4.
    const int first = appendRows(g, int(rows.size())) - int(rows.size()) + 1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList &fields = rows[i];
        // Fields past the last column are dropped, and a short row leaves the remaining cells
        // empty. Empty fields and graphic or increment columns are skipped.
        for (int col = 0; col < columns && col < fields.size(); ++col) {
            const Kind k = g->model().column(col).kind;
            if (fields[col].isEmpty() || k == Kind::Graphic || k == Kind::Increment)
                continue;
            // A field the column cannot hold (a word in a number column) stays empty
            // rather than ending the load halfway.
            try {
                // Check box columns store 1 or 0 from truthy; other columns go through setCellText
                // by kind.
                if (g->model().column(col).checkBox)
                    g->model().setNumber(first + int(i), col, truthy(fields[col]) ? 1.0 : 0.0);
                else
                    setCellText(g, col, first + int(i), fields[col]);
            } catch (const ScriptError &) { }
        }
    }
}

void saveToTextFile(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const QString path = qstr(c.args.at(0));
    QString error;
    // Writes the model with the given separators; a failure reports the absolute path and the
    // reason given by SaveGridTextFile.
    if (!SaveGridTextFile(g->model(), path, charArg(c, 1, QLatin1Char(',')), charArg(c, 2, QLatin1Char('|')), &error))
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), error),
             "EFCreateError");
}

void saveToHtml(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const QString path = qstr(c.args.at(0));
    GridHtmlOptions o;
    // The five flags are read by position, in order: headers, all rows, style sheet, footer and
    // caption.
    o.headers = c.args.at(1).toBool();
    o.allRows = c.args.at(2).toBool();
    o.styleSheet = c.args.at(3).toBool();
    o.footer = c.args.at(4).toBool();
    o.caption = c.args.at(5).toBool();
    QString error;
    if (!SaveGridHtml(*g, path, o, &error))
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), error),
             "EFCreateError");
}

void expanded(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    checkRow(g, row);
    // One body serves both sides of the indexed property. The engine names the write
    // 'EXPANDED.SET' and puts the value last; any other name is a read.
    if (c.name == "EXPANDED.SET")
        g->setRowExpanded(row, c.args.back().toBool());
    else
        c.result = Value::boolean(g->isRowExpanded(row));
}

void addChildRow(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int parent = intArg(c, 0);
    checkRow(g, parent);
    // A Position of 1 is passed as true and any other value as false. The new row becomes
    // LastAddedRow, as with AddRow.
    const int row = g->addChildRow(parent, c.args.at(1).toInt() == 1);
    g->setProperty("_orvLastAddedRow", row);
}

void moveRow(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    // Both positions are checked before the grid moves the row.
    checkRow(g, intArg(c, 0));
    checkRow(g, intArg(c, 1));
    g->moveRow(intArg(c, 0), intArg(c, 1));
}

void clientWidth(HostCall &c) { c.result = Value::integer(gridOf(c)->clientSize().width()); }
void setClientWidth(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    // Only the width changes, clamped to 0..100000; the height is kept.
    g->setClientSize(QSize(int(std::clamp<int64_t>(c.args.back().toInt(), 0, 100000)), g->clientSize().height()));
}

void clientHeight(HostCall &c) { c.result = Value::integer(gridOf(c)->clientSize().height()); }
void setClientHeight(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    // Only the height changes, clamped to 0..100000; the width is kept.
    g->setClientSize(QSize(g->clientSize().width(), int(std::clamp<int64_t>(c.args.back().toInt(), 0, 100000))));
}

// Runs the grid's query again, as a search or its free SQL; the empty text is success.
void dbUpdate(HostCall &c)
{
    gridOf(c)->refresh();
    c.result = str(QString());
}

// The constructor and the grid's file, tree, move, size and query members; the cell and row
// members follow in kGridCellMembers.
const ScriptMember kGridMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createGrid),
    ScriptMember::method("procedure LoadFromTextFile(const FileName: String; Separator: Char = ','; "
                         "MultiLineSeparator: Char = '|'; StartRow: Integer = 0)",
                         loadFromTextFile),
    ScriptMember::method("procedure SaveToTextFile(const FileName: String; Separator: Char = ','; "
                         "MultiLineSeparator: Char = '|')",
                         saveToTextFile),
    ScriptMember::method("procedure SaveToHtml(FileName: String; SaveHeaders: boolean = True; AllRows: boolean = "
                         "False; CreateStyleSheet: boolean = True; SaveFooter: boolean = False; SaveCaption: boolean "
                         "= False)",
                         saveToHtml),
    ScriptMember::indexedWritable("Expanded", "Integer", "Boolean", expanded),
    ScriptMember::method("procedure AddChildRow(const Index: Integer; Position: TChildRowPosition)", addChildRow),
    ScriptMember::method("procedure MoveRow(FromPos, ToPos: Integer)", moveRow),
    ScriptMember::property("ClientWidth", "Integer", clientWidth, setClientWidth),
    ScriptMember::property("ClientHeight", "Integer", clientHeight, setClientHeight),
    ScriptMember::method("function dbUpdate: string", dbUpdate),
};

// ---- TdbStringGridEx: cells, rows, selection, columns, scroll bars, updates

void cellsAt(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int col = intArg(c, 0), row = intArg(c, 1);
    // The column comes first, as in the script signature. Reads return the model text, and writes
    // go through setCellText by column kind.
    checkCell(g, col, row);
    if (c.name == "CELLS.SET")
        setCellText(g, col, row, qstr(c.args.back()));
    else
        c.result = str(g->model().text(row, col));
}

void cellAt(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int col = intArg(c, 0), row = intArg(c, 1);
    checkCell(g, col, row);
    // Returns the cached cell part, so Cell[c, r] twice gives the same object. The part names its
    // indexes, not the value it held.
    c.result = Value::object(HostObjects::of(c.engine).handleOf(partOf<GridCellPart>(g, pkCell, col, row)));
}

void rowAt(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    checkRow(g, row);
    c.result = Value::object(HostObjects::of(c.engine).handleOf(partOf<GridRowPart>(g, pkRow, row)));
}

void rowVisibleAt(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    checkRow(g, row);
    if (c.name == "ROWVISIBLE.SET")
        g->setRowHidden(row, !c.args.back().toBool());
    else
        c.result = Value::boolean(!g->isRowHidden(row));
}

void rowHeightAt(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    checkRow(g, row);
    // The same clamp as TRow.RowHeight, 0..10000.
    if (c.name == "ROWHEIGHT.SET")
        g->setRowHeight(row, int(std::clamp<int64_t>(c.args.back().toInt(), 0, 10000)));
    else
        c.result = Value::integer(g->rowHeight(row));
}

void selectedAt(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    checkRow(g, row);
    // Selected[row] mirrors TRow.Selected: without a selection model a write does nothing and a
    // read is false.
    QItemSelectionModel *s = g->selectionModel();
    if (c.name == "SELECTED.SET") {
        if (s)
            s->select(g->model().index(row, 0),
                      QItemSelectionModel::Rows
                          | (c.args.back().toBool() ? QItemSelectionModel::Select : QItemSelectionModel::Deselect));
    } else {
        c.result = Value::boolean(s && s->isRowSelected(row, QModelIndex()));
    }
}

void gridRowCount(HostCall &c) { c.result = Value::integer(gridOf(c)->model().rowCount()); }
// The new count is checked by setRowCount, where a negative count fails.
void setGridRowCount(HostCall &c) { setRowCount(gridOf(c), intArg(c, 0)); }

void selectedRow(HostCall &c) { c.result = Value::integer(gridOf(c)->selectedRow()); }
void setSelectedRow(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    // A negative row clears the selection; any other row is passed to selectRow.
    if (row < 0)
        g->clearSelection();
    else
        g->selectRow(row);
}

void selectedColumn(HostCall &c) { c.result = Value::integer(gridOf(c)->currentIndex().column()); }
void setSelectedColumn(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int col = intArg(c, 0);
    checkColumn(g, col);
    // Keeps the current row, or row 0 when there is no current cell, and moves the current cell to
    // the given column.
    g->setCurrentIndex(g->model().index(qMax(0, g->currentIndex().row()), col));
}

void selectedCount(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    // Counts the rows the selection model reports as selected rows; 0 without a selection model.
    c.result = Value::integer(g->selectionModel() ? g->selectionModel()->selectedRows().size() : 0);
}

void lastAddedRow(HostCall &c)
{
    const QVariant v = gridOf(c)->property("_orvLastAddedRow");
    // -1 until AddRow, a growing RowCount, a text file load or AddChildRow has recorded a row.
    c.result = Value::integer(v.isValid() ? v.toInt() : -1);
}

// Counts from the row at the viewport's top pixel to the row at its bottom pixel. When the rows
// end above the bottom, the model's last row counts as last. Example: rows 10 to 24 in view give
// 15, and an empty grid gives 0.
void visibleRows(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int first = g->rowAt(0);
    if (first < 0) {
        c.result = Value::integer(0);
        return;
    }
    int last = g->rowAt(g->viewport()->height() - 1);
    if (last < 0)
        last = g->model().rowCount() - 1;
    c.result = Value::integer(last - first + 1);
}

// The grid's one column list, or one of its scroll bars (0 vertical, 1 horizontal).
template<class T, PartKind K, int Index> void gridPart(HostCall &c)
{
    c.result = Value::object(HostObjects::of(c.engine).handleOf(partOf<T>(gridOf(c), K, Index)));
}

void sortedColumn(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int s = g->sortedColumn();
    // Nil when the grid reports no sorted column, or one outside the current columns.
    c.result = Value::object(
        s >= 0 && s < g->model().columnCountTotal() ? HostObjects::of(c.engine).handleOf(columnPart(g, s)) : 0);
}

void addRow(HostCall &c)
{
    // Count is clamped to 0..10000000; 0 adds nothing and returns the current last row.
    c.result = Value::integer(appendRows(gridOf(c), int(std::clamp<int64_t>(c.args.at(0).toInt(), 0, 10000000))));
}

// Rebuilds with the empty rows spliced in. Example: 4 rows, pos 1 and count 2 give sources 0, -1,
// -1, 1, 2, 3. pos may equal the row count, which appends; count is clamped to 0..10000000.
void insertRow(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int n = g->model().rowCount();
    const int pos = intArg(c, 0);
    const int count = int(std::clamp<int64_t>(c.args.at(1).toInt(), 0, 10000000));
    if (pos < 0 || pos > n)
        fail(QStringLiteral("Row index out of bounds (%1); the grid has %2 rows").arg(pos).arg(n));
    std::vector<int> order;
    order.reserve(size_t(n + count));
    for (int r = 0; r < pos; ++r)
        order.push_back(r);
    order.insert(order.end(), size_t(count), -1);
    for (int r = pos; r < n; ++r)
        order.push_back(r);
    rebuildRows(g, order);
}

// Rebuilds from every row but the removed one; deleting row 1 of four gives sources 0, 2, 3.
void deleteRow(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    checkRow(g, row);
    std::vector<int> order;
    order.reserve(size_t(g->model().rowCount()));
    for (int r = 0; r < g->model().rowCount(); ++r)
        if (r != row)
            order.push_back(r);
    rebuildRows(g, order);
}

void clearRows(HostCall &c) { gridOf(c)->model().clearRows(); }

void scrollToRow(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    // Out-of-range rows are ignored. The scroll targets the current column, or column 0 when there
    // is no current cell.
    if (row >= 0 && row < g->model().rowCount())
        g->scrollTo(g->model().index(row, qMax(0, g->currentIndex().column())));
}

// Nested BeginUpdate/EndUpdate pairs paint once, at the outermost EndUpdate.
void beginUpdate(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    // The nesting depth is kept in a dynamic property of the grid, read as 0 when unset; only the
    // step from 0 to 1 turns painting off.
    const int depth = g->property("_orvUpdateDepth").toInt();
    g->setProperty("_orvUpdateDepth", depth + 1);
    if (depth == 0)
        g->setUpdatesEnabled(false);
}

void endUpdate(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int depth = g->property("_orvUpdateDepth").toInt();
    // An EndUpdate without a matching BeginUpdate is ignored, and painting resumes only when the
    // depth falls from 1 to 0. Example: Begin, Begin, End leaves painting off until the second
    // End.
    if (depth <= 0)
        return;
    g->setProperty("_orvUpdateDepth", depth - 1);
    if (depth == 1)
        g->setUpdatesEnabled(true);
}

// Footers compute their values when they paint, so recalculating is repainting.
void calculateFooter(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    g->viewport()->update();
    // Each direct child widget of the grid is asked to repaint as well as the cell area.
    for (QWidget *w : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->update();
}

void bestFitColumns(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    // Hidden columns keep their width; each visible column is sized to its contents.
    for (int col = 0; col < g->model().columnCountTotal(); ++col)
        if (!g->isColumnHidden(col))
            g->resizeColumnToContents(col);
}

void bestFitRow(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const int row = intArg(c, 0);
    checkRow(g, row);
    g->resizeRowToContents(row);
}

void refresh(HostCall &c) { gridOf(c)->refresh(); }

void sortColumn(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const Value &v = c.args.at(0);
    int col = -1;
    // The column may be a column object of this grid or an index; either way it is checked against
    // the current columns. The second argument is passed on as a Boolean.
    if (v.isObject()) {
        auto *p = qobject_cast<GridColumnPart *>(HostObjects::of(c.engine).objectOf(v.rawHandle()));
        if (!p || p->grid() != g)
            fail(QStringLiteral("SortColumn needs a column of this grid"), "EInvalidOperation");
        col = p->a;
    } else {
        col = int(v.toInt());
    }
    checkColumn(g, col);
    g->sortColumn(col, c.args.at(1).toBool());
}

void rowAtPos(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    // X and Y are in the grid's own coordinates and are mapped into the viewport, which sits below
    // the header, before the row is looked up. The result is -1 when no row is at that point.
    const QPoint at = g->viewport()->mapFrom(g, QPoint(intArg(c, 0), intArg(c, 1)));
    c.result = Value::integer(g->rowAt(at.y()));
}

void columnAtPos(HostCall &c)
{
    TdbStringGridEx *g = gridOf(c);
    const QPoint at = g->viewport()->mapFrom(g, QPoint(intArg(c, 0), intArg(c, 1)));
    // Uses the same mapping as GetRowAtPos; a point outside every column gives nil.
    const int col = g->columnAt(at.x());
    c.result = Value::object(col >= 0 ? HostObjects::of(c.engine).handleOf(columnPart(g, col)) : 0);
}

const ScriptMember kGridCellMembers[] = {
    ScriptMember::indexedWritable("Cells", "Integer, Integer", "string", cellsAt),
    ScriptMember::indexed("Cell", "Integer, Integer", "TCell", cellAt),
    ScriptMember::indexed("Row", "Integer", "TRow", rowAt),
    ScriptMember::indexedWritable("RowVisible", "Integer", "Boolean", rowVisibleAt),
    ScriptMember::indexedWritable("RowHeight", "Integer", "Integer", rowHeightAt),
    ScriptMember::indexedWritable("Selected", "Integer", "Boolean", selectedAt),
    ScriptMember::property("RowCount", "Integer", gridRowCount, setGridRowCount),
    ScriptMember::property("SelectedRow", "Integer", selectedRow, setSelectedRow),
    ScriptMember::property("SelectedColumn", "Integer", selectedColumn, setSelectedColumn),
    ScriptMember::property("SelectedCount", "Integer", selectedCount),
    ScriptMember::property("LastAddedRow", "Integer", lastAddedRow),
    ScriptMember::property("VisibleRows", "Integer", visibleRows),
    ScriptMember::property("Columns", "TNxColumns", gridPart<GridColumnsPart, pkColumns, 0>),
    ScriptMember::property("VertScrollBar", "TNxScrollBar", gridPart<GridScrollBarPart, pkVertScroll, 0>),
    ScriptMember::property("HorzScrollBar", "TNxScrollBar", gridPart<GridScrollBarPart, pkHorzScroll, 1>),
    ScriptMember::property("SortedColumn", "TNxCustomColumn", sortedColumn),
    ScriptMember::method("function AddRow(Count: Integer = 1): Integer", addRow),
    ScriptMember::method("procedure InsertRow(Pos: Integer; Count: Integer = 1)", insertRow),
    ScriptMember::method("procedure DeleteRow(Index: Integer)", deleteRow),
    ScriptMember::method("procedure ClearRows", clearRows),
    ScriptMember::method("procedure ScrollToRow(Index: Integer)", scrollToRow),
    ScriptMember::method("procedure BeginUpdate", beginUpdate),
    ScriptMember::method("procedure EndUpdate", endUpdate),
    ScriptMember::method("procedure CalculateFooter(VisibleOnly: Boolean = False)", calculateFooter),
    ScriptMember::method("procedure BestFitColumns(BestFitMode: TBestFitMode = bfCells)", bestFitColumns),
    ScriptMember::method("procedure BestFitRow(const Index: Integer)", bestFitRow),
    ScriptMember::method("procedure Refresh", refresh),
    ScriptMember::method("procedure SortColumn(AColumn: TNxCustomColumn; Asending: Boolean)", sortColumn),
    ScriptMember::method("function GetRowAtPos(X, Y: Integer): Integer", rowAtPos),
    ScriptMember::method("function GetColumnAtPos(X, Y: Integer): TNxCustomColumn", columnAtPos),
};

// The events scripts assign, from the controls' event list; a grid's OnChange is a cell the
// user changed (the form's dbOnChange, by contrast, follows each fill).
void addGridEvents(ClassBuilder b)
{
    using E = ControlEventId;
    // The grid's events come from the component kind registered for its class; without one,
    // registration stops with std::logic_error.
    const ComponentKind *kind = KindOfClass(&TdbStringGridEx::staticMetaObject);
    if (!kind)
        throw std::logic_error("no component kind for the record grid");
    AddControlEvents(b, *kind,
                     {E::CellClick, E::Expand, E::KeyUp, E::RowMove, E::AfterRowMove, E::BeforeEdit, E::ApplyEditText,
                      E::EditAccept, E::InputAccept, E::InputSelectCell});
    // OnChange is added under that name but wired to the cell-change event.
    AddControlEventAs(b, *kind, "OnChange", E::CellChange);
}

} // namespace

void RegisterGridClasses(Engine &e, HostObjects &objects)
{
    // Binds each part's Qt class to its script class name before the script classes are declared
    // with their parents and member tables. TNxCustomNumberColumn, TNxStringsColumn,
    // TNxPopupColumn and TColumnPart are declared with no members and serve as parents of bound
    // classes.
    objects.bindClass(&GridCellPart::staticMetaObject, "TCell", "TObject");
    objects.bindClass(&GridRowPart::staticMetaObject, "TRow", "TObject");
    objects.bindClass(&GridColumnsPart::staticMetaObject, "TNxColumns", "TComponent");
    objects.bindClass(&GridColumnPart::staticMetaObject, "TNxCustomColumn", "TComponent");
    objects.bindClass(&GridTextColumnPart::staticMetaObject, "TNxTextColumn", "TNxCustomColumn");
    objects.bindClass(&GridNumberColumnPart::staticMetaObject, "TNxNumberColumn", "TNxCustomNumberColumn");
    objects.bindClass(&GridListColumnPart::staticMetaObject, "TNxListColumn", "TNxStringsColumn");
    objects.bindClass(&GridDateColumnPart::staticMetaObject, "TNxDateColumn", "TNxPopupColumn");
    objects.bindClass(&GridGraphicColumnPart::staticMetaObject, "TNxGraphicColumn", "TNxCustomColumn");
    objects.bindClass(&GridHeaderPart::staticMetaObject, "TColumnHeader", "TColumnPart");
    objects.bindClass(&GridFooterPart::staticMetaObject, "TColumnFooter", "TComponent");
    objects.bindClass(&GridScrollBarPart::staticMetaObject, "TNxScrollBar", "TNxCustomScrollBar");
    objects.bindClass(&GridCheckBoxColumnPart::staticMetaObject, "TNxCheckBoxColumn", "TNxCustomColumn");
    objects.bindClass(&GridTreeColumnPart::staticMetaObject, "TNxTreeColumn", "TNxTextColumn");

    AddMembers(e.addClass("TCell", "TObject"), kCellMembers);
    AddMembers(e.addClass("TRow", "TObject"), kRowMembers);
    AddMembers(e.addClass("TNxColumns", "TComponent"), kColumnsMembers);
    ClassBuilder column = e.addClass("TNxCustomColumn", "TComponent");
    e.addClass("TNxCustomNumberColumn", "TNxCustomColumn");
    e.addClass("TNxStringsColumn", "TNxCustomColumn");
    e.addClass("TNxPopupColumn", "TNxCustomColumn");
    AddMembers(column, kColumnMembers);
    // Of the column classes, only the check box column carries an event, fired through
    // installCheckBoxChange.
    e.addClass("TNxCheckBoxColumn", "TNxCustomColumn").event("OnChange", gridEvent(installCheckBoxChange));
    e.addClass("TNxTreeColumn", "TNxTextColumn");
    e.addClass("TColumnPart", "TPersistent");
    AddMembers(e.addClass("TColumnHeader", "TColumnPart"), kHeaderMembers);
    AddMembers(e.addClass("TColumnFooter", "TComponent"), kFooterMembers);
    AddMembers(e.addClass("TNxScrollBar", "TNxCustomScrollBar"), kScrollBarMembers);

    ClassBuilder grid = e.addClass("TdbStringGridEx", "TWinControl");
    AddMembers(grid, kGridMembers);
    // No destroyer: a grid of a project form stays the player's (Free is refused by the host's
    // guard); the script's own grids free themselves through their deleter.
    addGridEvents(grid);
    AddMembers(grid, kGridCellMembers);
}
