#include "script/host/GridClasses.h"

#include "controls/TdbStringGridEx.h"
#include "db/SqlLiterals.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QScrollBar>
#include <cmath>

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

GridPart::GridPart(TdbStringGridEx *grid, int a_, int b_, QObject *parent) : QObject(parent), a(a_), b(b_), m_grid(grid) {}

TdbStringGridEx *GridPart::grid() const { return m_grid.data(); }

namespace {

using Kind = GridModel::Kind;


[[noreturn]] void fail(const QString &message, const char *cls = "EListError")
{
    throw ScriptError(message.toStdString(), cls);
}

// The parts of one grid live under one store, a child of the grid, so that they are freed
// with it; a part is made on first use and reused for the same index afterwards.
class PartStore : public QObject {
public:
    explicit PartStore(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("_orvScriptParts")); }
    QHash<quint64, GridPart *> parts;
};

enum PartKind : quint64 {
    pkCell = 1, pkRow, pkColumns, pkColumn, pkHeader, pkFooter, pkVertScroll, pkHorzScroll,
    pkTextColumn, pkNumberColumn, pkListColumn, pkDateColumn, pkGraphicColumn
};

template <class T>
T *partOf(TdbStringGridEx *g, quint64 kind, int a, int b = -1)
{
    auto *store = g->findChild<PartStore *>(QStringLiteral("_orvScriptParts"), Qt::FindDirectChildrenOnly);
    if (!store)
        store = new PartStore(g);
    const quint64 key = (kind << 56) | ((quint64(quint32(a + 1)) & 0xFFFFFFF) << 28) | (quint64(quint32(b + 1)) & 0xFFFFFFF);
    GridPart *&p = store->parts[key];
    if (!p)
        p = new T(g, a, b, store);
    return static_cast<T *>(p);
}

TdbStringGridEx *gridOf(HostCall &c)
{
    auto *g = qobject_cast<TdbStringGridEx *>(static_cast<QObject *>(c.instance));
    if (!g)
        fail(QStringLiteral("The grid no longer exists"), "EAccessViolation");
    return g;
}

GridPart *partOf(HostCall &c)
{
    auto *p = qobject_cast<GridPart *>(static_cast<QObject *>(c.instance));
    if (!p || !p->grid())
        fail(QStringLiteral("The grid no longer exists"), "EAccessViolation");
    return p;
}

int intArg(HostCall &c, size_t i) { return int(std::clamp<int64_t>(c.args.at(i).toInt(), INT_MIN, INT_MAX)); }

void checkRow(TdbStringGridEx *g, int row)
{
    if (row < 0 || row >= g->model().rowCount())
        fail(QStringLiteral("Row index out of bounds (%1); the grid has %2 rows").arg(row).arg(g->model().rowCount()));
}

void checkColumn(TdbStringGridEx *g, int col)
{
    if (col < 0 || col >= g->model().columnCountTotal())
        fail(QStringLiteral("Column index out of bounds (%1); the grid has %2 columns")
                 .arg(col)
                 .arg(g->model().columnCountTotal()));
}

void checkCell(TdbStringGridEx *g, int col, int row)
{
    checkColumn(g, col);
    checkRow(g, row);
}

bool isNumeric(Kind k) { return k == Kind::Number || k == Kind::Date || k == Kind::Time; }

// Text typed by a script into a number cell: the column's own text around the number may
// come along, and either the C or the user's decimal separator is understood.
double parseNumber(const GridModel::Column &col, const QString &text)
{
    QString s = text.trimmed();
    if (!col.textBefore.isEmpty() && s.startsWith(col.textBefore))
        s = s.mid(col.textBefore.size()).trimmed();
    if (!col.textAfter.isEmpty() && s.endsWith(col.textAfter))
        s.chop(col.textAfter.size());
    s = s.trimmed();
    bool ok = false;
    double v = s.toDouble(&ok);
    if (!ok)
        v = QLocale().toDouble(s, &ok);
    if (!ok)
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(text), "EConvertError");
    return v;
}

double parseDate(const QString &text)
{
    const QString s = text.trimmed();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return ToTDateTime(dt);
    for (const QString &f : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy"),
                             QLocale().dateFormat(QLocale::ShortFormat)}) {
        const QDate d = QDate::fromString(s, f);
        if (d.isValid())
            return ToTDateTime(d, QTime(0, 0));
    }
    for (const QString &f : {QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")}) {
        const QTime t = QTime::fromString(s, f);
        if (t.isValid())
            return ToTDateTime(ZeroDateTime().date(), t);
    }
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
    GridModel::Column &col = m.column(c);
    switch (col.kind) {
    case Kind::Text: m.setText(r, c, text); break;
    case Kind::Number:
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
        if (text.isEmpty()) {
            m.setEmpty(r, c);
            break;
        }
        int i = int(col.items.indexOf(text));
        if (i < 0) {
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
        fail(QStringLiteral("Column %1 shows no text that could be written").arg(c), "EInvalidOperation");
    }
}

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

bool truthy(const QString &s)
{
    const QString t = s.trimmed().toUpper();
    return t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("Y")
        || t == QLatin1String("YES") || t == QLatin1String("1") || t == QLatin1String("-1");
}

// Rows are stored column by column with no removal or insertion in the middle, so deleting
// or inserting rows rebuilds the store in the new order: `sources` names, for each new row,
// the old row it copies, or -1 for an empty row.
void rebuildRows(TdbStringGridEx *g, const std::vector<int> &sources)
{
    GridModel &m = g->model();
    const int columns = m.columnCountTotal();
    const int oldRows = m.rowCount();
    const int selected = g->selectedRow();
    struct Saved {
        std::vector<QString> text;
        std::vector<double> number;
        std::vector<bool> empty;
        std::vector<int> index;
        std::vector<QImage> pictures;
    };
    std::vector<Saved> saved(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const GridModel::Column &col = m.column(c);
        Saved &s = saved[size_t(c)];
        if (col.kind == Kind::Text) {
            s.text.reserve(size_t(oldRows));
            for (int r = 0; r < oldRows; ++r)
                s.text.push_back(m.text(r, c));
        } else {
            s.number = col.number;
            s.empty = col.empty;
            s.index = col.index;
            s.pictures = col.pictures;
        }
    }
    m.clearRows();
    m.beginFill(int(sources.size()));
    for (int from : sources) {
        const int r = m.appendRow();
        if (from < 0 || from >= oldRows)
            continue;
        for (int c = 0; c < columns; ++c) {
            const Saved &s = saved[size_t(c)];
            switch (m.column(c).kind) {
            case Kind::Text:
                if (!s.text[size_t(from)].isEmpty())
                    m.setText(r, c, s.text[size_t(from)]);
                break;
            case Kind::Number:
            case Kind::Date:
            case Kind::Time:
                if (!s.empty[size_t(from)])
                    m.setNumber(r, c, s.number[size_t(from)]);
                break;
            case Kind::List: m.setIndex(r, c, s.index[size_t(from)]); break;
            case Kind::Graphic: m.setPicture(r, c, s.pictures[size_t(from)]); break;
            case Kind::Increment: break;
            }
        }
    }
    m.endFill();
    for (int c = 0; c < columns; ++c)
        g->setColumnHidden(c, !m.column(c).visible);
    if (selected >= 0 && selected < m.rowCount())
        g->selectRow(selected);
}

int appendRows(TdbStringGridEx *g, int count)
{
    GridModel &m = g->model();
    if (count <= 0)
        return m.rowCount() - 1;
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
    g->setProperty("_orvLastAddedRow", last);
    return last;
}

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

GridColumnPart *columnPart(TdbStringGridEx *g, int c)
{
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
    return 0;
}

using Getter = std::function<Value(TdbStringGridEx *, GridPart *)>;
using Setter = std::function<void(TdbStringGridEx *, GridPart *, const Value &)>;

// A property of a part: the grid and the part are checked before the body runs.
void partProperty(orvanta::script::ClassBuilder &b, const char *name, const char *type, Getter get, Setter set = {})
{
    orvanta::script::HostFn setter;
    if (set)
        setter = [set](HostCall &c) {
            GridPart *p = partOf(c);
            set(p->grid(), p, c.args.back());
        };
    b.property(name, type, [get](HostCall &c) {
        GridPart *p = partOf(c);
        c.result = get(p->grid(), p);
    }, setter);
}

// A cell part names its cell; a row part its row. Both may outlive rows that a script removes.
std::pair<int, int> cellOf(TdbStringGridEx *g, GridPart *p)
{
    checkCell(g, p->a, p->b);
    return {p->a, p->b};
}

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
    return p->a == 0 ? g->verticalScrollBar() : g->horizontalScrollBar();
}

void registerCell(Engine &e)
{
    auto b = e.addClass("TCell", "TObject");
    partProperty(b, "AsString", "string",
                 [](TdbStringGridEx *g, GridPart *p) {
                     auto [c, r] = cellOf(g, p);
                     return str(g->model().text(r, c));
                 },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     auto [c, r] = cellOf(g, p);
                     setCellText(g, c, r, qstr(v));
                 });
    partProperty(b, "AsFloat", "Double",
                 [](TdbStringGridEx *g, GridPart *p) {
                     auto [c, r] = cellOf(g, p);
                     return Value::number(cellFloat(g, c, r));
                 },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     auto [c, r] = cellOf(g, p);
                     setCellFloat(g, c, r, v.toFloat());
                 });
    partProperty(b, "AsInteger", "Integer",
                 [](TdbStringGridEx *g, GridPart *p) {
                     auto [c, r] = cellOf(g, p);
                     const double v = cellFloat(g, c, r);
                     if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
                         fail(QStringLiteral("%1 is not a valid integer value").arg(v), "EConvertError");
                     return Value::integer(int64_t(std::llround(v)));
                 },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     auto [c, r] = cellOf(g, p);
                     setCellFloat(g, c, r, double(v.toInt()));
                 });
    partProperty(b, "AsBoolean", "Boolean",
                 [](TdbStringGridEx *g, GridPart *p) {
                     auto [c, r] = cellOf(g, p);
                     const GridModel::Column &col = g->model().column(c);
                     if (isNumeric(col.kind))
                         return Value::boolean(!g->model().isEmpty(r, c) && g->model().number(r, c) != 0.0);
                     return Value::boolean(truthy(g->model().text(r, c)));
                 },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     auto [c, r] = cellOf(g, p);
                     if (isNumeric(g->model().column(c).kind))
                         g->model().setNumber(r, c, v.toBool() ? 1.0 : 0.0);
                     else
                         setCellText(g, c, r, v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
                 });
    partProperty(b, "AsDateTime", "TDateTime",
                 [](TdbStringGridEx *g, GridPart *p) {
                     auto [c, r] = cellOf(g, p);
                     const GridModel &m = g->model();
                     if (isNumeric(m.column(c).kind))
                         return Value::number(m.isEmpty(r, c) ? 0.0 : m.number(r, c));
                     const QString t = m.text(r, c);
                     return Value::number(t.trimmed().isEmpty() ? 0.0 : parseDate(t));
                 },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     auto [c, r] = cellOf(g, p);
                     if (isNumeric(g->model().column(c).kind))
                         g->model().setNumber(r, c, v.toFloat());
                     else
                         setCellText(g, c, r, FromTDateTime(v.toFloat()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                 });
    partProperty(b, "Empty", "Boolean",
                 [](TdbStringGridEx *g, GridPart *p) {
                     auto [c, r] = cellOf(g, p);
                     return Value::boolean(g->model().isEmpty(r, c));
                 },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     auto [c, r] = cellOf(g, p);
                     if (v.toBool())
                         g->model().setEmpty(r, c);
                 });
}

void registerRow(Engine &e)
{
    auto b = e.addClass("TRow", "TObject");
    partProperty(b, "Visible", "Boolean",
                 [](TdbStringGridEx *g, GridPart *p) { return Value::boolean(!g->isRowHidden(rowOf(g, p))); },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) { g->setRowHidden(rowOf(g, p), !v.toBool()); });
    auto height = [](TdbStringGridEx *g, GridPart *p) { return Value::integer(g->rowHeight(rowOf(g, p))); };
    auto setHeight = [](TdbStringGridEx *g, GridPart *p, const Value &v) {
        g->setRowHeight(rowOf(g, p), int(std::clamp<int64_t>(v.toInt(), 0, 10000)));
    };
    partProperty(b, "RowHeight", "Integer", height, setHeight);
    partProperty(b, "Height", "Integer", height, setHeight);
    partProperty(b, "Selected", "Boolean",
                 [](TdbStringGridEx *g, GridPart *p) {
                     const int r = rowOf(g, p);
                     return Value::boolean(g->selectionModel() && g->selectionModel()->isRowSelected(r, QModelIndex()));
                 },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     const int r = rowOf(g, p);
                     if (!g->selectionModel())
                         return;
                     g->selectionModel()->select(g->model().index(r, 0), QItemSelectionModel::Rows
                                                     | (v.toBool() ? QItemSelectionModel::Select : QItemSelectionModel::Deselect));
                 });
    partProperty(b, "ID", "Integer", [](TdbStringGridEx *g, GridPart *p) { return Value::integer(g->dbIndexToID(rowOf(g, p))); });
}

void registerColumns(Engine &e, HostObjects &objects)
{
    auto list = e.addClass("TNxColumns", "TComponent");
    partProperty(list, "Count", "Integer", [](TdbStringGridEx *g, GridPart *) { return Value::integer(g->model().columnCountTotal()); });
    list.indexedProperty("Item", "Integer", "TNxCustomColumn", [&objects](HostCall &c) {
        GridPart *p = partOf(c);
        const int i = intArg(c, 0);
        checkColumn(p->grid(), i);
        c.result = Value::object(objects.handleOf(columnPart(p->grid(), i)));
    }, true, true);
    partProperty(list, "LastAdded", "TNxCustomColumn", [&objects](TdbStringGridEx *g, GridPart *) {
        const int n = g->model().columnCountTotal();
        return Value::object(n ? objects.handleOf(columnPart(g, n - 1)) : 0);
    });
    list.method("procedure Delete(Index: Integer)", [](HostCall &c) {
        GridPart *p = partOf(c);
        const int i = intArg(c, 0);
        checkColumn(p->grid(), i);
        p->grid()->model().removeColumnAt(i);
    });

    auto col = e.addClass("TNxCustomColumn", "TComponent");
    e.addClass("TNxCustomNumberColumn", "TNxCustomColumn");
    e.addClass("TNxStringsColumn", "TNxCustomColumn");
    e.addClass("TNxPopupColumn", "TNxCustomColumn");
    auto text = [](const char *name, QString GridModel::Column::*member) {
        return std::make_tuple(name, member);
    };
    for (auto [name, member] : {text("FieldName", &GridModel::Column::FieldName), text("TableName", &GridModel::Column::TableName),
                                text("FieldType", &GridModel::Column::FieldType),
                                text("FormatMask", &GridModel::Column::formatMask),
                                text("TextBefore", &GridModel::Column::textBefore),
                                text("TextAfter", &GridModel::Column::textAfter)}) {
        partProperty(col, name, "string",
                     [member](TdbStringGridEx *g, GridPart *p) { return str(g->model().column(columnOf(g, p)).*member); },
                     [member](TdbStringGridEx *g, GridPart *p, const Value &v) {
                         g->model().column(columnOf(g, p)).*member = qstr(v);
                         g->viewport()->update();
                     });
    }
    partProperty(col, "Index", "Integer", [](TdbStringGridEx *g, GridPart *p) { return Value::integer(columnOf(g, p)); });
    partProperty(col, "Position", "Integer",
                 [](TdbStringGridEx *g, GridPart *p) { return Value::integer(g->horizontalHeader()->visualIndex(columnOf(g, p))); },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     const int c = columnOf(g, p);
                     const int to = int(std::clamp<int64_t>(v.toInt(), 0, g->model().columnCountTotal() - 1));
                     g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(c), to);
                 });
    partProperty(col, "Width", "Integer", [](TdbStringGridEx *g, GridPart *p) { return Value::integer(g->columnWidth(columnOf(g, p))); },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     g->setColumnWidth(columnOf(g, p), int(std::clamp<int64_t>(v.toInt(), 0, 100000)));
                 });
    partProperty(col, "Visible", "Boolean",
                 [](TdbStringGridEx *g, GridPart *p) { return Value::boolean(g->model().column(columnOf(g, p)).visible); },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     const int c = columnOf(g, p);
                     g->model().column(c).visible = v.toBool();
                     g->setColumnHidden(c, !v.toBool());
                 });
    partProperty(col, "Header", "TColumnHeader", [&objects](TdbStringGridEx *g, GridPart *p) {
        return Value::object(objects.handleOf(partOf<GridHeaderPart>(g, pkHeader, columnOf(g, p))));
    });
    partProperty(col, "Footer", "TColumnFooter", [&objects](TdbStringGridEx *g, GridPart *p) {
        return Value::object(objects.handleOf(partOf<GridFooterPart>(g, pkFooter, columnOf(g, p))));
    });

    e.addClass("TColumnPart", "TPersistent");
    auto header = e.addClass("TColumnHeader", "TColumnPart");
    partProperty(header, "Caption", "string",
                 [](TdbStringGridEx *g, GridPart *p) { return str(g->model().column(columnOf(g, p)).caption); },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     g->model().setHeaderData(columnOf(g, p), Qt::Horizontal, qstr(v));
                 });
    auto footer = e.addClass("TColumnFooter", "TComponent");
    partProperty(footer, "Caption", "string", [](TdbStringGridEx *g, GridPart *p) { return str(g->footerText(columnOf(g, p))); });
    partProperty(footer, "FormulaKind", "TFormulaKind", [](TdbStringGridEx *g, GridPart *p) {
        const int c = columnOf(g, p);
        for (const GridFooter &f : g->footers())
            if (f.column == c)
                return Value::integer(formulaKind(f.formula));
        return Value::integer(0);
    });

    auto bar = e.addClass("TNxScrollBar", "TNxCustomScrollBar");
    partProperty(bar, "Position", "Integer", [](TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->value()); },
                 [](TdbStringGridEx *g, GridPart *p, const Value &v) {
                     scrollBarOf(g, p)->setValue(int(std::clamp<int64_t>(v.toInt(), INT_MIN, INT_MAX)));
                 });
    partProperty(bar, "Max", "Integer", [](TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->maximum()); });
    partProperty(bar, "Min", "Integer", [](TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->minimum()); });
    partProperty(bar, "PageSize", "Integer", [](TdbStringGridEx *g, GridPart *p) { return Value::integer(scrollBarOf(g, p)->pageStep()); });
}

void registerGrid(Engine &e, HostObjects &objects)
{
    auto b = e.addClass("TdbStringGridEx", "TComponent");
    b.indexedProperty("Cells", "Integer, Integer", "string", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int col = intArg(c, 0), row = intArg(c, 1);
        checkCell(g, col, row);
        if (c.name == "CELLS.SET")
            setCellText(g, col, row, qstr(c.args.back()));
        else
            c.result = str(g->model().text(row, col));
    });
    b.indexedProperty("Cell", "Integer, Integer", "TCell", [&objects](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int col = intArg(c, 0), row = intArg(c, 1);
        checkCell(g, col, row);
        c.result = Value::object(objects.handleOf(partOf<GridCellPart>(g, pkCell, col, row)));
    }, true);
    b.indexedProperty("Row", "Integer", "TRow", [&objects](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int row = intArg(c, 0);
        checkRow(g, row);
        c.result = Value::object(objects.handleOf(partOf<GridRowPart>(g, pkRow, row)));
    }, true);
    b.indexedProperty("RowVisible", "Integer", "Boolean", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int row = intArg(c, 0);
        checkRow(g, row);
        if (c.name == "ROWVISIBLE.SET")
            g->setRowHidden(row, !c.args.back().toBool());
        else
            c.result = Value::boolean(!g->isRowHidden(row));
    });
    b.indexedProperty("RowHeight", "Integer", "Integer", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int row = intArg(c, 0);
        checkRow(g, row);
        if (c.name == "ROWHEIGHT.SET")
            g->setRowHeight(row, int(std::clamp<int64_t>(c.args.back().toInt(), 0, 10000)));
        else
            c.result = Value::integer(g->rowHeight(row));
    });
    b.indexedProperty("Selected", "Integer", "Boolean", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int row = intArg(c, 0);
        checkRow(g, row);
        QItemSelectionModel *s = g->selectionModel();
        if (c.name == "SELECTED.SET") {
            if (s)
                s->select(g->model().index(row, 0), QItemSelectionModel::Rows
                              | (c.args.back().toBool() ? QItemSelectionModel::Select : QItemSelectionModel::Deselect));
        } else {
            c.result = Value::boolean(s && s->isRowSelected(row, QModelIndex()));
        }
    });
    b.property("RowCount", "Integer", [](HostCall &c) { c.result = Value::integer(gridOf(c)->model().rowCount()); },
               [](HostCall &c) { setRowCount(gridOf(c), intArg(c, 0)); });
    b.property("SelectedRow", "Integer", [](HostCall &c) { c.result = Value::integer(gridOf(c)->selectedRow()); },
               [](HostCall &c) {
                   TdbStringGridEx *g = gridOf(c);
                   const int row = intArg(c, 0);
                   if (row < 0)
                       g->clearSelection();
                   else
                       g->selectRow(row);
               });
    b.property("SelectedColumn", "Integer", [](HostCall &c) { c.result = Value::integer(gridOf(c)->currentIndex().column()); },
               [](HostCall &c) {
                   TdbStringGridEx *g = gridOf(c);
                   const int col = intArg(c, 0);
                   checkColumn(g, col);
                   g->setCurrentIndex(g->model().index(qMax(0, g->currentIndex().row()), col));
               });
    b.property("SelectedCount", "Integer", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        c.result = Value::integer(g->selectionModel() ? g->selectionModel()->selectedRows().size() : 0);
    });
    b.property("LastAddedRow", "Integer", [](HostCall &c) {
        const QVariant v = gridOf(c)->property("_orvLastAddedRow");
        c.result = Value::integer(v.isValid() ? v.toInt() : -1);
    });
    b.property("VisibleRows", "Integer", [](HostCall &c) {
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
    });
    b.property("Columns", "TNxColumns", [&objects](HostCall &c) {
        c.result = Value::object(objects.handleOf(partOf<GridColumnsPart>(gridOf(c), pkColumns, 0)));
    });
    b.property("VertScrollBar", "TNxScrollBar", [&objects](HostCall &c) {
        c.result = Value::object(objects.handleOf(partOf<GridScrollBarPart>(gridOf(c), pkVertScroll, 0)));
    });
    b.property("HorzScrollBar", "TNxScrollBar", [&objects](HostCall &c) {
        c.result = Value::object(objects.handleOf(partOf<GridScrollBarPart>(gridOf(c), pkHorzScroll, 1)));
    });
    b.property("SortedColumn", "TNxCustomColumn", [&objects](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int s = g->sortedColumn();
        c.result = Value::object(s >= 0 && s < g->model().columnCountTotal() ? objects.handleOf(columnPart(g, s)) : 0);
    });

    b.method("function AddRow(Count: Integer = 1): Integer", [](HostCall &c) {
        c.result = Value::integer(appendRows(gridOf(c), int(std::clamp<int64_t>(c.args.at(0).toInt(), 0, 10000000))));
    });
    b.method("procedure InsertRow(Pos: Integer; Count: Integer = 1)", [](HostCall &c) {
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
    });
    b.method("procedure DeleteRow(Index: Integer)", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int row = intArg(c, 0);
        checkRow(g, row);
        std::vector<int> order;
        order.reserve(size_t(g->model().rowCount()));
        for (int r = 0; r < g->model().rowCount(); ++r)
            if (r != row)
                order.push_back(r);
        rebuildRows(g, order);
    });
    b.method("procedure ClearRows", [](HostCall &c) { gridOf(c)->model().clearRows(); });
    b.method("procedure ScrollToRow(Index: Integer)", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int row = intArg(c, 0);
        if (row >= 0 && row < g->model().rowCount())
            g->scrollTo(g->model().index(row, qMax(0, g->currentIndex().column())));
    });
    // Nested BeginUpdate/EndUpdate pairs paint once, at the outermost EndUpdate.
    b.method("procedure BeginUpdate", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int depth = g->property("_orvUpdateDepth").toInt();
        g->setProperty("_orvUpdateDepth", depth + 1);
        if (depth == 0)
            g->setUpdatesEnabled(false);
    });
    b.method("procedure EndUpdate", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int depth = g->property("_orvUpdateDepth").toInt();
        if (depth <= 0)
            return;
        g->setProperty("_orvUpdateDepth", depth - 1);
        if (depth == 1)
            g->setUpdatesEnabled(true);
    });
    // Footers compute their values when they paint, so recalculating is repainting.
    b.method("procedure CalculateFooter(VisibleOnly: Boolean = False)", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        g->viewport()->update();
        for (QWidget *w : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->update();
    });
    b.method("procedure BestFitColumns(BestFitMode: TBestFitMode = bfCells)", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        for (int col = 0; col < g->model().columnCountTotal(); ++col)
            if (!g->isColumnHidden(col))
                g->resizeColumnToContents(col);
    });
    b.method("procedure BestFitRow(const Index: Integer)", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const int row = intArg(c, 0);
        checkRow(g, row);
        g->resizeRowToContents(row);
    });
    b.method("procedure Refresh", [](HostCall &c) { gridOf(c)->refresh(); });
    b.method("procedure SortColumn(AColumn: TNxCustomColumn; Asending: Boolean)", [&objects](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const Value &v = c.args.at(0);
        int col = -1;
        if (v.isObject()) {
            auto *p = qobject_cast<GridColumnPart *>(objects.objectOf(v.rawHandle()));
            if (!p || p->grid() != g)
                fail(QStringLiteral("SortColumn needs a column of this grid"), "EInvalidOperation");
            col = p->a;
        } else {
            col = int(v.toInt());
        }
        checkColumn(g, col);
        g->sortColumn(col, c.args.at(1).toBool());
    });
    b.method("function GetRowAtPos(X, Y: Integer): Integer", [](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const QPoint at = g->viewport()->mapFrom(g, QPoint(intArg(c, 0), intArg(c, 1)));
        c.result = Value::integer(g->rowAt(at.y()));
    });
    b.method("function GetColumnAtPos(X, Y: Integer): TNxCustomColumn", [&objects](HostCall &c) {
        TdbStringGridEx *g = gridOf(c);
        const QPoint at = g->viewport()->mapFrom(g, QPoint(intArg(c, 0), intArg(c, 1)));
        const int col = g->columnAt(at.x());
        c.result = Value::object(col >= 0 ? objects.handleOf(columnPart(g, col)) : 0);
    });
}

} // namespace

void RegisterGridClasses(Engine &e, HostObjects &objects)
{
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
    registerCell(e);
    registerRow(e);
    registerColumns(e, objects);
    registerGrid(e, objects);
}
