/*
 * Turns a loaded report template and its datasets into a PreparedReport: a list of sheets with
 * positioned items, styles, images, typed values and an outline. Runner::build makes run-time
 * pages, bands and objects from the template nodes, and buildTree links each page's data bands to
 * their headers, footers, groups and details. setupScript then registers all of them as script
 * objects and compiles the template script. run walks every visible report page: runDataBand steps
 * through dataset rows and printBand lays out and emits each band. startSheet, endSheet, newPage
 * and newColumnOrPage move the shared position (m_curY, m_curX, m_sheet) from sheet to sheet. Memo
 * text compiles into CExpr objects that read one value directly, run script code, or leave
 * placeholders that fillPlaceholders replaces once the sheet count is known.
 */
#include "reports/BandEngine.h"

#include "reports/DisplayFormat.h"
#include "reports/Expressions.h"
#include "reports/FontMap.h"
#include "reports/ObjectKinds.h"
#include "reports/PropData.h"
#include "reports/TextLayout.h"
#include "script/engine/engine.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

namespace reports {

namespace {

using orvanta::script::Engine;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

// 96 pixels per inch over 25.4 mm per inch, so millimetre sizes become pixels: a 210 mm wide page
// with no margins is about 793.7 px wide.
constexpr double kPxPerMm = 96.0 / 25.4;
// reportColor turns this value into an invalid QColor, which means "nothing drawn"; it is the
// default fill of views, bands and highlights.
constexpr int kClNone = 0x1FFFFFFF;
// Caps the prepared sheets: startSheet stops the run at this count, and emitSplit gives up a band
// after this many sheet breaks.
constexpr int kMaxSheets = 20000;
// printBand refuses to go deeper than this, so bands that print one another (child chains, script
// ShowBand calls) cannot recurse without end.
constexpr int kMaxBandNesting = 64;

// ---------------------------------------------------------------- colours

QColor reportColor(qint64 v)
{
    // Both values give a default, invalid QColor; styleFor then reads it as no fill, black text,
    // or a frame with no edges.
    if (v == kClNone || v == 0x20000000)
        return {};
    if (v < 0) {
        // System colours map to fixed values: a report prints the same everywhere.
        static const QRgb kSystem[] = {0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
                                       0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
                                       0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
                                       0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
        // Only the low byte picks the table entry; an index past the end of the table prints
        // black.
        const int idx = int(v & 0xFF);
        return idx < int(std::size(kSystem)) ? QColor(kSystem[idx]) : QColor(Qt::black);
    }
    // Other values hold red in the low byte, green in the next and blue in the third, so
    // parseColor's clred (0x0000FF) becomes QColor(255, 0, 0) and clblue (0xFF0000) becomes
    // QColor(0, 0, 255); higher bits are dropped.
    const quint32 u = quint32(v);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

// Reads a colour attribute as "$" hex, as a decimal number, or as one of a few cl names; empty or
// unknown text gives the caller's fallback, so a missing attribute keeps the default.
qint64 parseColor(const QString &s, qint64 fallback)
{
    if (s.isEmpty())
        return fallback;
    bool ok = false;
    // "$FF" parses as hex 255 (red by the byte order above); "255" parses as decimal and gives the
    // same value.
    qint64 v = s.startsWith(u'$') ? s.mid(1).toLongLong(&ok, 16) : s.toLongLong(&ok);
    if (ok)
        return v;
    static const QHash<QString, qint64> names{
        {QStringLiteral("clblack"), 0},         {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clred"), 0x0000FF},    {QStringLiteral("clgreen"), 0x008000},
        {QStringLiteral("clblue"), 0xFF0000},   {QStringLiteral("clnone"), kClNone},
        {QStringLiteral("clgray"), 0x808080},   {QStringLiteral("clsilver"), 0xC0C0C0},
        {QStringLiteral("clyellow"), 0x00FFFF}, {QStringLiteral("clnavy"), 0x800000},
        {QStringLiteral("clmaroon"), 0x000080}};
    // The name is lower-cased first, so "clRed" and "CLRED" both find the entry.
    return names.value(s.toLower(), fallback);
}

// ---------------------------------------------------------------- run-time objects

struct RFont {
    // Font name of an object that no page, band or style overrides; readFont starts from the
    // parent font, so every level inherits unset members.
    QString name = QStringLiteral("Arial");
    double height = 13; // pixels
    // Bit set of style flags; readFont and the script Style setter both keep only the low four
    // bits.
    int style = 0;
    // Colour in the encoding that reportColor decodes.
    qint64 color = 0;
    bool operator==(const RFont &) const = default;
};

// Frame of a view or band as the template gives it; styleFor copies it into the prepared style.
struct RFrame {
    // Bit set of the drawn edges, kept to four bits; Line and Shape objects force all four (15)
    // when they emit, and layoutBand reads bits 4 and 8 when it stretches a memo.
    int typ = 0;
    double width = 1;
    qint64 color = 0;
    // Index into frameStyle's list of names.
    int style = 0;
    bool shadow = false;
    double shadowWidth = 4;
    qint64 shadowColor = 0;
    bool operator==(const RFrame &) const = default;
};

struct CExpr;

// A conditional look of a memo: applyHighlight checks each in order, and the first whose condition
// holds replaces font, fill or frame, or hides the memo.
struct RHighlight {
    QString condition;
    // Compiled by compileMemo on the memo's first compile and owned by Runner::m_exprs; null until
    // then.
    CExpr *code = nullptr;
    bool applyFont = true, applyFill = true, applyFrame = false, visible = true;
    RFont font;
    // No fill unless the highlight names a colour.
    qint64 fill = kClNone;
    RFrame frame;
};

// Band kinds that bandTypeOf gets from template class names; every data band level maps to Data
// and keeps its level in RBand::level.
enum class BandType {
    None,
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    ColumnHeader,
    ColumnFooter,
    Data,
    Header,
    Footer,
    GroupHeader,
    GroupFooter,
    Child,
    Overlay
};

// Plugged objects are drawn by a registered ObjectKind; Dialog controls are never emitted; Unknown
// and Subreport print only a box, and only when it is filled or framed.
enum class ViewKind { Memo, Line, Shape, Picture, CheckBox, Subreport, Plugged, Unknown, Dialog };

struct RBand;
struct RPage;
class Runner;

// Common base of everything a script can reach; cat tells which derived struct to static_cast to,
// and every cast in this file checks it first.
struct RObj {
    enum Cat { View, Band, Page } cat = View;
    // Owning runner; RObj objects are owned by the runner's m_views, m_bands and m_pages.
    Runner *runner = nullptr;
    QString name, className;
    // Points into the template tree held by RunInput, which must outlive the runner; the fallback
    // script property and dialog Text read attributes through it.
    const Node *node = nullptr;
    // Script engine handle, set in registerScriptClasses; 0 before that, and 0 is what scripts get
    // for "no object".
    uint32_t handle = 0;
    QHash<QString, Value> extra; // properties scripts set that the engine does not use
};

// A printable object: the design values (left to expressionCode) that events, scripts and the host
// hook may change, plus out* results of the current print, which emitView reads and layoutBand
// moves, so layout never touches the design values.
struct RView : RObj {
    ViewKind kind = ViewKind::Memo;
    // Null for loose page objects and dialog controls.
    RBand *band = nullptr;
    RPage *page = nullptr;
    // Pixels, relative to the band's top-left corner (or to the page for loose objects); buildView
    // clamps them.
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true, printable = true;
    // align is an index into buildView's kAligns list (0 none, 6 bottom); shiftMode is 0 always
    // shift, 1 only when overlapped, 2 never; stretchMode is 0 none, 1 to the text height, 2 to
    // the band bottom.
    int align = 0, shiftMode = 0, stretchMode = 0;
    RFont font;
    RFrame frame;
    qint64 fill = kClNone;
    QString text;
    QString dataSet, dataField;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true, allowExpr = true, html = false, hideZeros = false, autoWidth = false;
    bool suppressRepeated = false, underlines = false, rtl = false, clipped = true;
    // gapX and gapY are inner padding: wrapping width loses 2 * gapX and stretched height gains 2
    // * gapY.
    double gapX = 2, gapY = 1, lineSpacing = 2, paragraphGap = 0, charSpacing = 0;
    int rotation = 0;
    QList<DisplayFormat> formats;
    QList<RHighlight> highlights;
    // Expression delimiters in memo text; ExpressionDelimiters "<,>" makes them "<" and ">".
    QString open = QStringLiteral("["), close = QStringLiteral("]");
    bool diagonal = false;
    int shape = 0;
    // When positive, emitView multiplies it by 5 for the corner radius; otherwise the radius is a
    // quarter of the smaller side.
    double curve = 0;
    QImage picture;
    int pictureIndex = -1; // in the prepared report, while the picture is unchanged
    QString fileLink;
    bool stretched = true, keepAspect = true, center = false;
    bool checked = false;
    QString expression;
    int checkStyle = 0;
    qint64 checkColor = 0;
    QString subPage;
    bool printOnParent = false;
    QString evBefore, evAfterData, evAfterPrint;
    // compiled text
    struct Part {
        bool expr = false;
        QString literal;
        CExpr *code = nullptr;
        bool inlineFormat = false;
        DisplayFormat format;
    };
    std::vector<Part> parts;
    // compiled and compiledFrom let memoText recompile whenever an event or script changed the
    // text, so parts always match the current text.
    bool compiled = false;
    QString compiledFrom;
    // Text of the last print, used by SuppressRepeated to blank an identical repeat; run clears it
    // before a second pass.
    QString lastPrinted;
    // Raw value of the last evaluated expression or data field; keepValue stores it as a typed
    // cell, and a highlight's Value reference reads it.
    QVariant lastValue;
    // A memo that shows one value: the value and its format, kept with the printed text.
    bool outSingleValue = false;
    DisplayFormat outFormat;
    // UINT32_MAX means no entry in the prepared report's format table yet.
    quint32 outFormatIndex = UINT32_MAX;
    // style cache
    ItemStyle lastStyle;
    // UINT32_MAX means no style added yet; otherwise styleFor reuses this index while the style is
    // unchanged.
    quint32 lastStyleIndex = UINT32_MAX;
    // the result of the current print
    QString outText;
    // Set when the text contains a total-pages or copy-name placeholder that fillPlaceholders
    // replaces after the run.
    bool outPlaceholder = false;
    bool outVisible = true;
    double outLeft = 0, outTop = 0, outWidth = 0, outHeight = 0;
    // Drawing made by a plugged object kind for this print; computeView resets it first.
    std::shared_ptr<const CustomDrawing> outCustom;
    // Snapshot taken before computeView and restored after the print, so changes made for one
    // record do not carry over to the next.
    QString savedText;
    double savedLeft = 0, savedTop = 0, savedWidth = 0, savedHeight = 0;
    // Compiled Expression of a checkbox or plugged object, made once on first print.
    CExpr *expressionCode = nullptr;
};

// A band with its template settings, its objects, its links in the page's band tree and the
// counters of the current run.
struct RBand : RObj {
    BandType type = BandType::None;
    int level = 0; // data bands: 1 master, 2 detail…
    RPage *page = nullptr;
    // top only orders the bands in buildTree and is what scripts read; bands print at the running
    // y, not at top.
    double top = 0, height = 0, width = 0;
    bool visible = true;
    QString dataSetName;
    // A data band with no dataset prints this many times; with a dataset it caps the rows openRows
    // takes.
    int rowCount = 0;
    bool stretched = false, startNewPage = false, keepTogether = false, allowSplit = false;
    bool printOnFirstPage = true, printOnLastPage = true, reprintOnNewPage = false, printIfDetailEmpty = false;
    bool keepHeader = false, keepFooter = false, keepChild = false, footerAfterEach = false;
    bool printChildIfInvisible = false, resetPageNumbers = false, printOnTop = false;
    QString condition, filter, outlineText;
    // Compiled on first use from condition, filter and outlineText; owned by Runner::m_exprs.
    CExpr *conditionCode = nullptr, *filterCode = nullptr, *outlineCode = nullptr;
    QString childName;
    // Resolved from childName once every band is built; build never links a band to itself.
    RBand *child = nullptr;
    // More than one column makes runDataBand print records across, through printInColumns.
    int columns = 1;
    double columnWidth = 0, columnGap = 0;
    qint64 fill = kClNone;
    RFrame frame;
    std::vector<RView *> views;
    QString evBefore, evAfterPrint, evAfterCalcHeight;
    // tree
    RBand *header = nullptr, *footer = nullptr, *dataBand = nullptr, *groupFooter = nullptr;
    // groups are the group headers opened before this data band, outermost first; details are the
    // data bands nested one level deeper.
    std::vector<RBand *> groups, details;
    // state
    int line = 0, lineNo = 0;
    // Group condition value when the group opened; each record compares its own value to it as
    // text.
    QVariant groupValue;
    int groupRecords = 0;
    void *dataSetObject = nullptr; // pointer registered for Band.DataSet
};

struct RPage : RObj {
    // Paper size and margins in millimetres; runPage turns them into pixel sizes.
    double paperW = 210, paperH = 297, lm = 0, tm = 0, rm = 0, bm = 0;
    // Dialog and subreport pages are skipped by run: subreport pages print only through
    // runSubreports.
    bool visible = true, subreport = false, titleBeforeHeader = true, endless = false, resetPageNumbers = false;
    int columns = 1;
    double columnWidth = 0;
    // Left edge of each page column in millimetres; a column past the list falls back to column *
    // columnWidth.
    QList<double> columnPositions;
    RFont font;
    std::vector<RBand *> bands;
    // Objects placed on the page outside any band; printLoose prints them once on the first sheet
    // of the page.
    std::vector<RView *> loose;
    // The first band of each of these kinds in template order; buildTree ignores any later
    // duplicate.
    RBand *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    RBand *columnHeader = nullptr, *columnFooter = nullptr, *overlay = nullptr;
    // Data bands not nested under another data band, run in top order by runPage.
    std::vector<RBand *> topData;
    QString evBefore, evAfter;
};

// A compiled memo expression.
struct CExpr {
    // Direct reads one Ref without the script engine; Script runs compiled code; Placeholder
    // yields a marker string that fillPlaceholders replaces; Invalid evaluates to an empty
    // QVariant.
    enum Mode { Direct, Script, Placeholder, Invalid } mode = Invalid;
    // Index into Runner::m_refs when mode is Direct.
    int ref = -1;
    std::shared_ptr<const orvanta::script::CompiledExpression> code;
    QString placeholder;
    QString source;
};

// System names an expression can use; the "#" forms map to the N members, and Value is the last
// value of the memo a highlight belongs to.
enum class Sys { Date, Time, Page, PageN, TotalPages, TotalPagesN, Line, LineN, CopyName, Value };

// One resolved name in an expression. A Field ref finds its cursor by dsName at each evaluation,
// so it always reads the cursor's current row.
struct Ref {
    enum Kind { Field, System, Variable, Missing } kind = Missing;
    ReportDataSet *ds = nullptr;
    QString dsName;
    int field = -1;
    Sys sys = Sys::Date;
    int variable = -1;
    RView *valueOf = nullptr; // Sys::Value: the memo whose last value it is
};

// A running SUM, COUNT, AVG, MIN or MAX. Bit 1 of flags also counts records whose band did not
// print; bit 2 keeps the totals across prints of the host instead of resetting them.
struct Aggregate {
    QString function;
    CExpr *expr = nullptr;
    // band is the data band whose records are counted; host is the band that prints the result,
    // with child bands replaced by the band that owns them.
    RBand *band = nullptr;
    RBand *host = nullptr;
    int flags = 0;
    // Only active aggregates count, and __AG returns 0 for inactive ones.
    bool active = false;
    // count counts every added record; values counts only those whose expression gave a number,
    // and AVG divides sum by values.
    double sum = 0, min = 0, max = 0;
    qint64 count = 0, values = 0;
    void reset() { sum = min = max = 0, count = values = 0; }
};

// A template or host variable: value is expression text, code its compiled form made on first use,
// and compiling guards against a variable that refers to itself.
struct Variable {
    QString name;
    QString value;
    CExpr *code = nullptr;
    bool compiling = false;
};

// Position in one dataset: row is the current record index in the dataset; rows is the list
// openRows builds for the band now walking it.
struct DataCursor {
    std::shared_ptr<ReportDataSet> data;
    QString name;
    int row = 0;
    std::vector<int> rows; // the rows the current band run visits (a detail link filters them)
    bool filtered = false;
    const DetailLink *link = nullptr;
};

// What a script gets for Band.DataSet: it ties the band to the runner so RecordCount and RecNo
// find the band's cursor.
struct BandDataSet {
    Runner *runner;
    RBand *band;
};

// Where a block that must stay together began: the sheet, the number of items that sheet held
// then, and the y; newPage moves every item from that index on to the next sheet.
struct KeepMark {
    int sheet = -1;
    size_t item = 0;
    double y = 0;
};

// All state of one report run; script callbacks capture this pointer, so the runner must outlive
// every use of m_engine.
class Runner {
public:
    explicit Runner(const RunInput &in) : m_in(in) { }
    bool run(PreparedReport *out, QStringList *warnings, QString *error);

    // ---- what the script objects reach
    Engine m_engine;
    std::vector<std::unique_ptr<RView>> m_views;
    std::vector<std::unique_ptr<RBand>> m_bands;
    std::vector<std::unique_ptr<RPage>> m_pages;
    std::vector<std::unique_ptr<BandDataSet>> m_bandDataSets;
    QHash<QString, RObj *> m_byName; // lower-case names
    std::vector<Variable> m_vars;
    // False during the first of two passes; scripts read it as Engine.FinalPass.
    bool m_finalPass = true;
    bool m_doublePass = false;
    // Set by StopReport, a failed event, a refusing host hook, a cancelled progress callback or
    // the sheet cap; every loop and print checks it.
    bool m_stop = false;
    // During the second of two passes, the sheet count of the first; run sets it to the final
    // count at the end.
    int m_totalPages = 0;
    // m_curY is where the next band starts on the current sheet, in pixels from the top of the
    // printable area; m_curX is the left edge of the current column.
    double m_curY = 0, m_curX = 0;
    double pageHeightPx() const { return m_pageHeight; }
    double pageWidthPx() const { return m_pageWidth; }
    // Negative when a band printed past the usable bottom.
    double freeSpace() const { return freeBottom() - m_curY; }
    void scriptShowBand(RBand *b) { printBand(b); }
    void scriptNewPage() { newPage(false); }
    void scriptNewColumn() { newColumnOrPage(); }
    QVariant variableValue(const QString &name);
    void setVariableValue(const QString &name, const Value &v);
    QVariant calc(const QString &expression);
    DataCursor *cursor(const QString &name);
    void warn(const QString &message);
    QLocale locale() const { return m_in.locale; }
    Value toScript(const QVariant &v, ReportDataSet *ds = nullptr, int field = -1) const;
    QVariant fromScript(const Value &v) const;
    QImage loadImage(const QByteArray &bytes) const;

private:
    // Held by reference: the RunInput must outlive the runner.
    const RunInput &m_in;
    PreparedReport *m_out = nullptr;
    QStringList m_warnings;
    // Messages already added; warn adds each text once.
    QSet<QString> m_warned;
    QHash<QString, const Node *> m_styles; // the template's named styles, by lower-case name
    // Objects whose data could not be drawn: how often, so that a column of bad codes gives a
    // few examples and a count instead of one line per record.
    std::map<QString, int> m_drawProblems;
    static constexpr int kDrawProblemExamples = 3;
    QString m_error;

    // Owns every compiled expression; the raw CExpr pointers in views, bands, variables and
    // aggregates stay valid for the whole run.
    std::vector<std::unique_ptr<CExpr>> m_exprs;
    // Resolved references, indexed by __RV(N) and CExpr::ref; m_refIndex maps a key to an existing
    // entry so each field, system name or variable is stored once.
    std::vector<Ref> m_refs;
    std::vector<Aggregate> m_aggs;
    QHash<QString, int> m_refIndex;
    std::vector<std::unique_ptr<DataCursor>> m_cursors;
    QHash<QString, DataCursor *> m_cursorByName;
    // Compile context: refFor and aggregateFor read these while compile runs, to tie Value and
    // aggregates to the view and band being compiled.
    RView *m_compileView = nullptr;
    RBand *m_compileBand = nullptr;
    bool m_compileHighlight = false;

    // sheet state
    RPage *m_page = nullptr; // the report page being run (not a subreport page)
    // Index of the current sheet in m_out->pages; -1 before the first sheet of a pass.
    int m_sheet = -1;
    int m_pageNo = 0; // logical
    // m_firstSheetOfPage stays true until the first sheet of a report page ends; it decides the
    // title, the loose objects and the bands that skip the first page.
    bool m_firstSheetOfPage = false, m_firstSheetOfReport = true;
    // m_contentTop is the y below the headers and reprinted bands; a band starting there is never
    // moved to a new sheet again. m_columnTop is where every page column starts.
    double m_pageHeight = 0, m_pageWidth = 0, m_contentTop = 0, m_columnTop = 0;
    // printInColumns reads it as the top of a row of records.
    double m_lastBandY = 0; // where the last band printed began (below any new-page move)
    int m_column = 0;
    // Bands that print again at the top of each new sheet: headers and group headers marked
    // ReprintOnNewPage.
    std::vector<RBand *> m_reprint;
    // Stack of open keep-together blocks, innermost last; newPage moves the first one that began
    // on the current sheet.
    std::vector<KeepMark> m_keeps;
    // The data band whose line counters Line and Line# read.
    RBand *m_lineBand = nullptr;
    int m_bandDepth = 0;
    // True while page-level bands print: newPage does nothing and bands do not flow or move to a
    // new sheet.
    bool m_inPageBand = false;
    bool m_endingSheet = false;
    std::vector<quint32> m_fontStyle;
    std::vector<QFont> m_fonts;

    bool build();
    RView *buildView(const Node &n, RBand *band, RPage *page);
    RBand *buildBand(const Node &n, RPage *page);
    void buildTree(RPage *page);
    bool setupScript();
    void registerScriptClasses();
    bool callEvent(const QString &procedure, RObj *sender);
    void hostBeforePrint(RObj *o);

    // expressions
    CExpr *compile(const QString &text, RView *view, RBand *band, bool highlight = false);
    int refFor(const ExpressionRef &r);
    int aggregateFor(const AggregateCall &a);
    QVariant refValue(int ref);
    QVariant eval(CExpr *e);
    bool evalBool(CExpr *e);
    void compileMemo(RView *v);
    void computeView(RView *v);
    QString memoText(RView *v);
    void applyHighlight(RView *v);
    void addAggregates(RBand *b, bool printed);
    void resetAggregates(RBand *host);

    // layout
    double freeBottom() const;
    void startSheet();
    void endSheet(bool last);
    void newPage(bool forOverflow);
    void newColumnOrPage();
    // The row of a multi-column data band being filled.
    struct ColumnRow {
        int column = 0, sheet = -1;
        double top = 0, bottom = 0;
    };
    bool printInColumns(RBand *b, bool exemptNewPage, ColumnRow *row);
    bool printBand(RBand *b, bool exemptNewPage = false, std::optional<double> atX = std::nullopt,
                   double *heightOut = nullptr, bool advance = true);
    double layoutBand(RBand *b);
    void emitBand(RBand *b, double x, double y, double height);
    void emitBandBox(RBand *b, double x, double y, double height);
    void emitSplit(RBand *b, double height);
    void addOutline(RBand *b, int sheet, double y);
    std::vector<int> m_outlineRanks; // the open outline entries' band ranks, outermost first
    void emitView(RView *v, double x, double y);
    void keepValue(RView *v, PreparedItem &it);
    quint32 styleFor(RView *v, bool withText);
    void printPageBand(RBand *b, double y);
    void runDataBand(RBand *b);
    bool detailsEmpty(RBand *b);
    void openRows(RBand *b, DataCursor *c);
    void runPage(RPage *p);
    void runSubreports(RBand *b, double bandX, double bandY, double *bottom);
    void printLoose(RPage *p);
    void reportProgress();
    void fillPlaceholders();
};

// ---------------------------------------------------------------- building

DisplayFormat readFormat(const Node &n, const QString &prefix)
{
    // A kind that is none of the three names keeps DisplayFormat's default kind.
    DisplayFormat f;
    const QString kind = n.attr(prefix + QLatin1String("Kind"));
    if (kind == u"fkNumeric")
        f.kind = DisplayFormat::Numeric;
    else if (kind == u"fkDateTime")
        f.kind = DisplayFormat::DateTime;
    else if (kind == u"fkBoolean")
        f.kind = DisplayFormat::Boolean;
    f.formatStr = n.attr(prefix + QLatin1String("FormatStr"));
    f.decimalSeparator = n.attr(prefix + QLatin1String("DecimalSeparator"));
    // An attribute that is present but empty still counts, so an empty thousand separator differs
    // from none at all.
    if (n.has(prefix + QLatin1String("ThousandSeparator"))) {
        f.thousandSeparator = n.attr(prefix + QLatin1String("ThousandSeparator"));
        f.hasThousandSeparator = true;
    }
    return f;
}

RFont readFont(const Node &n, const QString &prefix, const RFont &parent)
{
    // Starts from the parent, so only the members the node names change.
    RFont f = parent;
    if (n.has(prefix + QLatin1String("Name")))
        f.name = n.attr(prefix + QLatin1String("Name"));
    // Height is in pixels and its sign is dropped; Size is in points and becomes pixels: Size 10
    // gives 10 * 96 / 72 = 13.33 px. Height wins when both are present.
    if (n.has(prefix + QLatin1String("Height")))
        f.height = std::fabs(n.number(prefix + QLatin1String("Height"), -13));
    else if (n.has(prefix + QLatin1String("Size")))
        f.height = n.number(prefix + QLatin1String("Size"), 10) * 96.0 / 72.0;
    // A height out of 1..1000 px, or a NaN, falls back to 13 px.
    if (f.height < 1 || f.height > 1000)
        f.height = 13;
    if (n.has(prefix + QLatin1String("Style")))
        f.style = n.integer(prefix + QLatin1String("Style"), 0) & 15;
    if (n.has(prefix + QLatin1String("Color")))
        f.color = parseColor(n.attr(prefix + QLatin1String("Color")), 0);
    return f;
}

int frameStyle(const QString &s)
{
    // The index of a matching name is the style number stored in RFrame::style.
    static const char *const kStyles[] = {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble"};
    for (int i = 0; i < 6; ++i)
        if (s == QLatin1String(kStyles[i]))
            return i;
    // No style means solid (0); an unknown name gives 2.
    return s.isEmpty() ? 0 : 2;
}

RFrame readFrame(const Node &n, const QString &prefix)
{
    RFrame f;
    // Only the low four edge bits count; width and shadow width are clamped to 0..100.
    f.typ = n.integer(prefix + QLatin1String("Typ"), 0) & 15;
    f.width = qBound(0.0, n.number(prefix + QLatin1String("Width"), 1), 100.0);
    f.color = parseColor(n.attr(prefix + QLatin1String("Color")), 0);
    f.style = frameStyle(n.attr(prefix + QLatin1String("Style")));
    f.shadow = n.boolean(prefix + QLatin1String("DropShadow"), false);
    f.shadowWidth = qBound(0.0, n.number(prefix + QLatin1String("ShadowWidth"), 4), 100.0);
    f.shadowColor = parseColor(n.attr(prefix + QLatin1String("ShadowColor")), 0);
    return f;
}

// Fill.BackColor wins over Color; with neither, parseColor gets empty text and returns kClNone, so
// the object has no fill.
qint64 readFill(const Node &n, const QString &prefix = {})
{
    if (n.has(prefix + QLatin1String("Fill.BackColor")))
        return parseColor(n.attr(prefix + QLatin1String("Fill.BackColor")), kClNone);
    return parseColor(n.attr(prefix + QLatin1String("Color")), kClNone);
}

BandType bandTypeOf(const QString &cls, int *level)
{
    *level = 0;
    static const QHash<QString, BandType> kTypes{
        {QStringLiteral("TfrxReportTitle"), BandType::ReportTitle},
        {QStringLiteral("TfrxReportSummary"), BandType::ReportSummary},
        {QStringLiteral("TfrxPageHeader"), BandType::PageHeader},
        {QStringLiteral("TfrxPageFooter"), BandType::PageFooter},
        {QStringLiteral("TfrxColumnHeader"), BandType::ColumnHeader},
        {QStringLiteral("TfrxColumnFooter"), BandType::ColumnFooter},
        {QStringLiteral("TfrxHeader"), BandType::Header},
        {QStringLiteral("TfrxFooter"), BandType::Footer},
        {QStringLiteral("TfrxGroupHeader"), BandType::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), BandType::GroupFooter},
        {QStringLiteral("TfrxChild"), BandType::Child},
        {QStringLiteral("TfrxOverlay"), BandType::Overlay},
    };
    static const QHash<QString, int> kLevels{
        {QStringLiteral("TfrxMasterData"), 1},    {QStringLiteral("TfrxDetailData"), 2},
        {QStringLiteral("TfrxSubdetailData"), 3}, {QStringLiteral("TfrxDataBand4"), 4},
        {QStringLiteral("TfrxDataBand5"), 5},     {QStringLiteral("TfrxDataBand6"), 6},
    };
    // The data band classes map to levels 1 to 6; any other class is looked up among the other
    // band kinds, and an unknown class gives None, which build reads as "not a band".
    auto l = kLevels.constFind(cls);
    if (l != kLevels.cend()) {
        *level = *l;
        return BandType::Data;
    }
    return kTypes.value(cls, BandType::None);
}

ViewKind viewKindOf(const QString &cls)
{
    static const QHash<QString, ViewKind> kKinds{
        {QStringLiteral("TfrxMemoView"), ViewKind::Memo},
        {QStringLiteral("TfrxSysMemoView"), ViewKind::Memo},
        {QStringLiteral("TfrxDMPMemoView"), ViewKind::Memo},
        {QStringLiteral("TfrxLineView"), ViewKind::Line},
        {QStringLiteral("TfrxShapeView"), ViewKind::Shape},
        {QStringLiteral("TfrxPictureView"), ViewKind::Picture},
        {QStringLiteral("TfrxCheckBoxView"), ViewKind::CheckBox},
        {QStringLiteral("TfrxSubreport"), ViewKind::Subreport},
    };
    auto it = kKinds.constFind(cls);
    if (it != kKinds.cend())
        return *it;
    // Any class ending in "Control", and the lookup combo box, counts as a dialog control: it is
    // reachable by scripts but never printed.
    if (cls.endsWith(u"Control") || cls == u"TfrxDBLookupComboBox")
        return ViewKind::Dialog;
    // Classes registered as object kinds are drawn by their kind's draw function in computeView.
    if (FindObjectKind(cls))
        return ViewKind::Plugged;
    return ViewKind::Unknown;
}

QImage Runner::loadImage(const QByteArray &bytes) const
{
    // Empty when FindImageBytes finds no image in the bytes; the caller then gets a null image,
    // which emitView prints as a box.
    QByteArray data = FindImageBytes(bytes);
    if (data.isEmpty())
        return {};
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Qt's allocation limit is in megabytes, so decoding stops once an image would need more than
    // 256 MB.
    reader.setAllocationLimit(256);
    // A picture in a template is a logo, not a poster: refuse absurd sizes before decoding.
    QSize size = reader.size();
    // Refuses images over 40 million pixels before decoding: 8000 x 5000 passes, 8001 x 5000 does
    // not. A format that cannot tell its size still decodes under the allocation limit.
    if (size.isValid() && qint64(size.width()) * size.height() > 40'000'000)
        return {};
    return reader.read();
}

// Makes the run-time object for one template node: reads and clamps geometry, inherits fonts,
// applies a named style, reads text, formats and highlights, decodes an embedded picture, and
// registers the object by its lower-case name.
RView *Runner::buildView(const Node &n, RBand *band, RPage *page)
{
    auto v = std::make_unique<RView>();
    v->cat = RObj::View;
    v->runner = this;
    v->node = &n;
    v->name = n.name();
    v->className = n.className;
    v->band = band;
    v->page = page;
    v->kind = viewKindOf(n.className);
    v->left = n.number(u"Left");
    v->top = n.number(u"Top");
    v->width = n.number(u"Width");
    v->height = n.number(u"Height");
    // Non-finite or absurd positions go to 0, and sizes are clamped to ±1e5 px, so later layout
    // sums cannot overflow.
    if (!std::isfinite(v->left) || std::fabs(v->left) > 1e6)
        v->left = 0;
    if (!std::isfinite(v->top) || std::fabs(v->top) > 1e6)
        v->top = 0;
    v->width = qBound(-1e5, v->width, 1e5);
    v->height = qBound(-1e5, v->height, 1e5);
    v->visible = n.boolean(u"Visible", true);
    v->printable = n.boolean(u"Printable", true);
    static const QStringList kAligns{"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baClient", "baBottom"};
    // indexOf gives -1 for a missing or unknown name, and qMax turns that into 0 (baNone).
    v->align = qMax(0, int(kAligns.indexOf(n.attr(u"Align"))));
    const QString shift = n.attr(u"ShiftMode");
    v->shiftMode = shift == u"smWhenOverlapped" ? 1 : shift == u"smDontShift" ? 2 : 0;
    const QString stretch = n.attr(u"StretchMode");
    v->stretchMode = stretch == u"smActualHeight" ? 1 : stretch == u"smMaxHeight" ? 2 : 0;
    // Font inheritance: the page font is the base; the band's Font.* overrides it, unless the
    // object sets ParentFont False, which starts from the default RFont; the object's own Font.*
    // comes last. Loose objects take the page font.
    RFont parentFont = page ? page->font : RFont();
    if (band && band->node && !n.boolean(u"ParentFont", true))
        parentFont = RFont();
    else if (band && band->node)
        parentFont = readFont(*band->node, QStringLiteral("Font."), parentFont);
    v->font = readFont(n, QStringLiteral("Font."), parentFont);
    v->frame = readFrame(n, QStringLiteral("Frame."));
    v->fill = readFill(n);
    // A named style gives its font, fill and frame, whatever the object itself still says.
    if (const Node *style = n.has(u"Style") ? m_styles.value(n.attr(u"Style").toLower()) : nullptr) {
        // True when the style has any attribute under the prefix, case-insensitively; only then
        // does the style's font or frame replace the object's.
        const auto hasAny = [style](QLatin1String prefix) {
            return std::any_of(style->attrs.begin(), style->attrs.end(),
                               [prefix](const auto &a) { return a.first.startsWith(prefix, Qt::CaseInsensitive); });
        };
        if (hasAny(QLatin1String("Font.")))
            v->font = readFont(*style, QStringLiteral("Font."), v->font);
        if (style->has(u"Color") || style->has(u"Fill.BackColor"))
            v->fill = readFill(*style);
        if (hasAny(QLatin1String("Frame.")))
            v->frame = readFrame(*style, QStringLiteral("Frame."));
    }
    // Text falls back to Memo.Text, and DataSetName to DataSet below.
    v->text = n.attr(u"Text", n.attr(u"Memo.Text"));
    v->dataSet = n.attr(u"DataSetName", n.attr(u"DataSet"));
    v->dataField = n.attr(u"DataField");
    const QString ha = n.attr(u"HAlign");
    v->hAlign = ha == u"haRight" ? HAlign::Right
        : ha == u"haCenter"      ? HAlign::Center
        : ha == u"haBlock"       ? HAlign::Block
                                 : HAlign::Left;
    const QString va = n.attr(u"VAlign");
    v->vAlign = va == u"vaBottom" ? VAlign::Bottom : va == u"vaCenter" ? VAlign::Center : VAlign::Top;
    v->wordWrap = n.boolean(u"WordWrap", true);
    v->allowExpr = n.boolean(u"AllowExpressions", true);
    v->html = n.boolean(u"AllowHTMLTags", false);
    v->hideZeros = n.boolean(u"HideZeros", false);
    v->autoWidth = n.boolean(u"AutoWidth", false);
    v->suppressRepeated = n.boolean(u"SuppressRepeated", false);
    v->underlines = n.boolean(u"Underlines", false);
    v->rtl = n.boolean(u"RTLReading", false);
    v->clipped = n.boolean(u"Clipped", true);
    v->gapX = qBound(-100.0, n.number(u"GapX", 2), 1000.0);
    v->gapY = qBound(-100.0, n.number(u"GapY", 1), 1000.0);
    v->lineSpacing = qBound(-100.0, n.number(u"LineSpacing", 2), 1000.0);
    // The remainder keeps the sign: -90 stays -90, 450 becomes 90.
    v->rotation = n.integer(u"Rotation", 0) % 360;
    const QString delims = n.attr(u"ExpressionDelimiters");
    // "<,>" gives "<" and ">"; the close delimiter is everything after the first comma.
    if (delims.contains(u',')) {
        v->open = delims.section(u',', 0, 0);
        v->close = delims.section(u',', 1);
    }
    // DisplayFormat.* gives the first format; a Formats child replaces the whole list, and an
    // empty one leaves one default format, so the list never ends up empty.
    v->formats << readFormat(n, QStringLiteral("DisplayFormat."));
    if (Node *fmts = n.child(u"Formats")) {
        v->formats.clear();
        for (const auto &item : fmts->children)
            v->formats << readFormat(*item, QString());
        if (v->formats.isEmpty())
            v->formats << DisplayFormat();
    }
    auto readHighlight = [&](const Node &h, const QString &p) {
        RHighlight hl;
        hl.condition = h.attr(p + QLatin1String("Condition"));
        hl.applyFont = h.boolean(p + QLatin1String("ApplyFont"), true);
        hl.applyFill = h.boolean(p + QLatin1String("ApplyFill"), true);
        hl.applyFrame = h.boolean(p + QLatin1String("ApplyFrame"), false);
        hl.visible = h.boolean(p + QLatin1String("Visible"), true);
        // A highlight's font starts as the default font in red (0x0000FF in parseColor's table),
        // and the highlight's own Font.* attributes override it.
        RFont red;
        red.color = 0x0000FF;
        hl.font = readFont(h, p + QLatin1String("Font."), red);
        hl.fill = h.has(p + QLatin1String("Fill.BackColor"))
            ? parseColor(h.attr(p + QLatin1String("Fill.BackColor")), kClNone)
            : parseColor(h.attr(p + QLatin1String("Color")), kClNone);
        hl.frame = readFrame(h, p + QLatin1String("Frame."));
        return hl;
    };
    // Both the single Highlight.* form and a Highlights list are read; entries with an empty
    // condition are dropped.
    if (!n.attr(u"Highlight.Condition").isEmpty())
        v->highlights << readHighlight(n, QStringLiteral("Highlight."));
    if (Node *hs = n.child(u"Highlights"))
        for (const auto &item : hs->children)
            if (!item->attr(u"Condition").isEmpty())
                v->highlights << readHighlight(*item, QString());
    v->diagonal = n.boolean(u"Diagonal", false);
    static const QStringList kShapes{"skRectangle", "skRoundRectangle", "skEllipse",  "skTriangle",
                                     "skDiamond",   "skDiagonal1",      "skDiagonal2"};
    v->shape = qMax(0, int(kShapes.indexOf(n.attr(u"Shape"))));
    v->curve = n.number(u"Curve", 0);
    v->fileLink = n.attr(u"FileLink");
    v->stretched = n.boolean(u"Stretched", true);
    v->keepAspect = n.boolean(u"KeepAspectRatio", true);
    v->center = n.boolean(u"Center", false);
    v->checked = n.boolean(u"Checked", false);
    v->expression = n.attr(u"Expression");
    static const QStringList kChecks{"csCross", "csCheck", "csLineCross", "csPlus"};
    v->checkStyle = qMax(0, int(kChecks.indexOf(n.attr(u"CheckStyle"))));
    v->checkColor = parseColor(n.attr(u"CheckColor"), 0);
    v->subPage = n.attr(u"Page");
    v->printOnParent = n.boolean(u"PrintOnParent", false);
    v->evBefore = n.attr(u"OnBeforePrint");
    v->evAfterData = n.attr(u"OnAfterData");
    v->evAfterPrint = n.attr(u"OnAfterPrint");
    if (v->kind == ViewKind::Picture) {
        QList<PropEntry> props;
        QString why;
        const QString hex = n.attr(u"Picture.PropData");
        if (!hex.isEmpty()) {
            // The first binary entry of the decoded property data is taken as the picture.
            DecodePropData(hex, &props, &why);
            for (const PropEntry &e : props)
                if (e.value.type == PropValue::Binary) {
                    v->picture = loadImage(e.value.bytes);
                    break;
                }
            // Warns only when property data was present and no image came out of it.
            if (v->picture.isNull())
                warn(QStringLiteral("%1: the embedded picture cannot be read").arg(v->name));
        }
    }
    if (v->kind == ViewKind::Unknown)
        warn(QStringLiteral("objects of class %1 are not drawn").arg(n.className));
    RView *raw = v.get();
    // Names are lower-cased; a later object with the same name replaces the earlier one in
    // m_byName.
    if (!raw->name.isEmpty())
        m_byName.insert(raw->name.toLower(), raw);
    m_views.push_back(std::move(v));
    return raw;
}

// Makes the run-time band for one template node, then a view for each child node; the child list
// is not searched for nested bands.
RBand *Runner::buildBand(const Node &n, RPage *page)
{
    auto b = std::make_unique<RBand>();
    b->cat = RObj::Band;
    b->runner = this;
    b->node = &n;
    b->name = n.name();
    b->className = n.className;
    b->type = bandTypeOf(n.className, &b->level);
    b->page = page;
    b->top = n.number(u"Top");
    // Heights are clamped to 0..1e5 px, RowCount to 0..1,000,000 and Columns to 1..100, so a
    // broken template cannot make layout loop or overflow.
    b->height = qBound(0.0, n.number(u"Height"), 1e5);
    b->width = n.number(u"Width");
    b->visible = n.boolean(u"Visible", true);
    b->dataSetName = n.attr(u"DataSetName", n.attr(u"DataSet"));
    b->rowCount = qBound(0, n.integer(u"RowCount", 0), 1'000'000);
    b->stretched = n.boolean(u"Stretched", false);
    b->startNewPage = n.boolean(u"StartNewPage", false);
    b->keepTogether = n.boolean(u"KeepTogether", false);
    b->allowSplit = n.boolean(u"AllowSplit", false);
    b->outlineText = n.attr(u"OutlineText");
    b->printOnFirstPage = n.boolean(u"PrintOnFirstPage", true);
    b->printOnLastPage = n.boolean(u"PrintOnLastPage", true);
    b->reprintOnNewPage = n.boolean(u"ReprintOnNewPage", false);
    b->printIfDetailEmpty = n.boolean(u"PrintIfDetailEmpty", false);
    b->keepHeader = n.boolean(u"KeepHeader", false);
    b->keepFooter = n.boolean(u"KeepFooter", false);
    b->keepChild = n.boolean(u"KeepChild", false);
    b->footerAfterEach = n.boolean(u"FooterAfterEach", false);
    b->printChildIfInvisible = n.boolean(u"PrintChildIfInvisible", false);
    b->resetPageNumbers = n.boolean(u"ResetPageNumbers", false);
    b->printOnTop = n.boolean(u"PrintOnTop", false);
    b->condition = n.attr(u"Condition");
    b->filter = n.attr(u"Filter");
    b->childName = n.attr(u"Child");
    b->columns = qBound(1, n.integer(u"Columns", 1), 100);
    b->columnWidth = qBound(0.0, n.number(u"ColumnWidth", 0), 1e5);
    b->columnGap = qBound(0.0, n.number(u"ColumnGap", 0), 1e5);
    if (b->columns > 1 && b->columnWidth > 0)
        b->width = b->columnWidth; // each record of a label band is one column wide
    b->fill = readFill(n);
    b->frame = readFrame(n, QStringLiteral("Frame."));
    b->evBefore = n.attr(u"OnBeforePrint");
    b->evAfterPrint = n.attr(u"OnAfterPrint");
    b->evAfterCalcHeight = n.attr(u"OnAfterCalcHeight");
    RBand *raw = b.get();
    if (!raw->name.isEmpty())
        m_byName.insert(raw->name.toLower(), raw);
    m_bands.push_back(std::move(b));
    // Highlights and Formats children belong to the node itself, not to its objects, and are
    // skipped.
    for (const auto &c : n.children) {
        if (c->className == u"Highlights" || c->className == u"Formats")
            continue;
        raw->views.push_back(buildView(*c, raw, page));
    }
    return raw;
}

// Builds every page, band and object, links bands into trees, marks subreport pages and resolves
// child bands; it returns true in every case.
bool Runner::build()
{
    const Node &root = *m_in.report->root;
    m_doublePass = root.boolean(u"EngineOptions.DoublePass", false);
    // Named styles are collected before any page is read, so buildView can apply them.
    for (const auto &c : root.children)
        if (c->className == u"Styles")
            for (const auto &item : c->children)
                if (item->has(u"Name"))
                    m_styles.insert(item->attr(u"Name").toLower(), item.get());
    for (const auto &pn : root.children) {
        // Report and dot-matrix pages print; dialog pages are built only so scripts can reach
        // their controls.
        const bool report = pn->className == u"TfrxReportPage" || pn->className == u"TfrxDMPPage";
        const bool dialog = pn->className == u"TfrxDialogPage";
        if (!report && !dialog)
            continue;
        auto p = std::make_unique<RPage>();
        p->cat = RObj::Page;
        p->runner = this;
        p->node = pn.get();
        p->name = pn->name();
        p->className = pn->className;
        RPage *page = p.get();
        if (!page->name.isEmpty())
            m_byName.insert(page->name.toLower(), page);
        if (dialog) {
            // Dialog pages never show in a run: their controls keep their design values
            // and stay reachable by scripts.
            p->visible = false;
            p->subreport = true;
            for (const auto &c : pn->children)
                page->loose.push_back(buildView(*c, nullptr, page));
            m_pages.push_back(std::move(p));
            continue;
        }
        // Paper is clamped to 1..5000 mm and margins to 0..1000 mm.
        p->paperW = qBound(1.0, pn->number(u"PaperWidth", 210), 5000.0);
        p->paperH = qBound(1.0, pn->number(u"PaperHeight", 297), 5000.0);
        p->lm = qBound(0.0, pn->number(u"LeftMargin", 0), 1000.0);
        p->tm = qBound(0.0, pn->number(u"TopMargin", 0), 1000.0);
        p->rm = qBound(0.0, pn->number(u"RightMargin", 0), 1000.0);
        p->bm = qBound(0.0, pn->number(u"BottomMargin", 0), 1000.0);
        p->visible = pn->boolean(u"Visible", true);
        p->titleBeforeHeader = pn->boolean(u"TitleBeforeHeader", true);
        p->endless = pn->boolean(u"EndlessHeight", false);
        p->resetPageNumbers = pn->boolean(u"ResetPageNumbers", false);
        p->columns = qBound(1, pn->integer(u"Columns", 1), 50);
        p->columnWidth = pn->number(u"ColumnWidth", 0);
        // ColumnPositions.Text holds one number per line; lines that do not parse are skipped.
        for (const QString &pos : pn->attr(u"ColumnPositions.Text")
                                      .split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
            double d;
            if (ParseTemplateNumber(pos, &d))
                p->columnPositions << d;
        }
        p->font = readFont(*pn, QStringLiteral("Font."), RFont());
        p->evBefore = pn->attr(u"OnBeforePrint");
        p->evAfter = pn->attr(u"OnAfterPrint");
        m_pages.push_back(std::move(p));
        for (const auto &c : pn->children) {
            int level;
            // A node of a band class becomes a band; every other child of the page becomes a loose
            // object.
            if (bandTypeOf(c->className, &level) != BandType::None)
                page->bands.push_back(buildBand(*c, page));
            else
                page->loose.push_back(buildView(*c, nullptr, page));
        }
        // Each page's band tree is built right after its bands, from that page's bands only.
        buildTree(page);
    }
    // Subreport pages print only where a subreport names them.
    for (const auto &v : m_views)
        if (v->kind == ViewKind::Subreport)
            if (RObj *o = m_byName.value(v->subPage.toLower()); o && o->cat == RObj::Page)
                static_cast<RPage *>(o)->subreport = true;
    // Child links are resolved after all pages are built, so a child may be any band of the
    // template; a band naming itself gets no child.
    for (const auto &b : m_bands)
        if (!b->childName.isEmpty()) {
            RObj *o = m_byName.value(b->childName.toLower());
            if (o && o->cat == RObj::Band && o != b.get())
                b->child = static_cast<RBand *>(o);
        }
    return true;
}

// Links one page's bands: keeps the first band of each page-level kind, pairs group headers with
// footers and data bands, attaches headers and footers to adjacent data bands, and nests data
// bands by level.
void Runner::buildTree(RPage *page)
{
    std::vector<RBand *> flow;
    for (RBand *b : page->bands) {
        switch (b->type) {
        // Later bands of the same kind stay in page->bands but are never printed.
        case BandType::ReportTitle: page->title = page->title ? page->title : b; break;
        case BandType::ReportSummary: page->summary = page->summary ? page->summary : b; break;
        case BandType::PageHeader: page->pageHeader = page->pageHeader ? page->pageHeader : b; break;
        case BandType::PageFooter: page->pageFooter = page->pageFooter ? page->pageFooter : b; break;
        case BandType::ColumnHeader: page->columnHeader = page->columnHeader ? page->columnHeader : b; break;
        case BandType::ColumnFooter: page->columnFooter = page->columnFooter ? page->columnFooter : b; break;
        case BandType::Overlay: page->overlay = page->overlay ? page->overlay : b; break;
        case BandType::Data:
        case BandType::Header:
        case BandType::Footer:
        case BandType::GroupHeader:
        case BandType::GroupFooter: flow.push_back(b); break;
        default: break;
        }
    }
    // Flow bands are ordered by their design top; bands at the same top keep template order.
    std::stable_sort(flow.begin(), flow.end(), [](RBand *a, RBand *b) { return a->top < b->top; });
    // Group footers close the nearest open group header above them.
    std::vector<RBand *> openGroups, pending;
    for (RBand *b : flow) {
        if (b->type == BandType::GroupHeader) {
            openGroups.push_back(b);
            pending.push_back(b);
        } else if (b->type == BandType::GroupFooter) {
            // A group footer with no open header above it stays unattached and never prints.
            if (!openGroups.empty()) {
                openGroups.back()->groupFooter = b;
                b->dataBand = openGroups.back();
                openGroups.pop_back();
            }
        } else if (b->type == BandType::Data) {
            for (RBand *g : pending)
                g->dataBand = b;
            b->groups = pending;
            pending.clear();
        }
    }
    // Example: GroupHeader A, GroupHeader B, MasterData, GroupFooter (closes B), GroupFooter
    // (closes A). The first loop points each footer at its header; this step points it at that
    // header's data band.
    for (RBand *b : flow)
        if (b->type == BandType::GroupFooter && b->dataBand)
            b->dataBand = b->dataBand->dataBand; // the group's data band
    // Headers and footers bind only to a data band directly above or below them once group bands
    // are left out; e.g. Header, MasterData, Footer. A band already bound keeps its first data
    // band.
    std::vector<RBand *> plain;
    for (RBand *b : flow)
        if (b->type != BandType::GroupHeader && b->type != BandType::GroupFooter)
            plain.push_back(b);
    for (size_t i = 0; i < plain.size(); ++i) {
        RBand *b = plain[i];
        if (b->type != BandType::Data)
            continue;
        if (i > 0 && plain[i - 1]->type == BandType::Header && !plain[i - 1]->dataBand) {
            b->header = plain[i - 1];
            b->header->dataBand = b;
        }
        if (i + 1 < plain.size() && plain[i + 1]->type == BandType::Footer && !plain[i + 1]->dataBand) {
            b->footer = plain[i + 1];
            b->footer->dataBand = b;
        }
    }
    for (RBand *b : plain)
        if ((b->type == BandType::Header || b->type == BandType::Footer) && !b->dataBand)
            warn(QStringLiteral("%1 touches no data band and is not printed").arg(b->name));
    // Each data band nests under the nearest data band above it with a lower level: Master(1),
    // Detail(2), Detail(2), Master(1) gives the first master two details, and the second master is
    // top-level.
    std::vector<RBand *> stack;
    for (RBand *b : flow) {
        if (b->type != BandType::Data)
            continue;
        while (!stack.empty() && stack.back()->level >= b->level)
            stack.pop_back();
        if (stack.empty())
            page->topData.push_back(b);
        else
            stack.back()->details.push_back(b);
        stack.push_back(b);
    }
}

// ---------------------------------------------------------------- data and values

void Runner::warn(const QString &message)
{
    // The same text is never added twice, so a warning raised per record appears once.
    if (m_warned.contains(message))
        return;
    m_warned.insert(message);
    m_warnings << message;
}

// Finds the cursor of a dataset by case-insensitive name, creating and caching it on first use;
// returns null when RunInput has no such dataset.
DataCursor *Runner::cursor(const QString &name)
{
    const QString key = name.toLower();
    if (DataCursor *c = m_cursorByName.value(key))
        return c;
    // A name that finds no data is not cached, so each call tries the lookup again.
    std::shared_ptr<ReportDataSet> data = m_in.dataSets.value(key);
    if (!data) {
        // The player hands its query over as "Report"; a template calls its one dataset by
        // the name its own application used.
        auto report = m_in.dataSets.value(QStringLiteral("report"));
        const auto &declared = m_in.report->dataSets;
        // The fallback applies only when the template declares datasets and the requested name
        // equals its first one, ignoring case.
        if (report && !declared.isEmpty() && declared.first().name.compare(name, Qt::CaseInsensitive) == 0)
            data = report;
    }
    if (!data)
        return nullptr;
    auto c = std::make_unique<DataCursor>();
    c->data = data;
    c->name = name;
    // The detail link is fixed when the cursor is made; when several links name this dataset, the
    // last one wins.
    for (const DetailLink &l : m_in.links)
        if (l.detail.compare(name, Qt::CaseInsensitive) == 0)
            c->link = &l;
    DataCursor *raw = c.get();
    m_cursors.push_back(std::move(c));
    m_cursorByName.insert(key, raw);
    return raw;
}

// Converts a field or variable value to a script value; ds and field are given when the value came
// from a dataset column.
Value Runner::toScript(const QVariant &v, ReportDataSet *ds, int field) const
{
    if (v.isNull() || !v.isValid()) {
        if (ds) // nulls read as the column's empty value
            return ds->numericField(field) ? Value::integer(0) : Value::string(std::u16string());
        return Value::null();
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Value::integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Value::number(v.toDouble());
    case QMetaType::Bool: return Value::boolean(v.toBool());
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: {
        QDateTime dt;
        ValueToDateTime(v, &dt);
        // Dates and times become a day count (DaysFromDateTime), the numeric date form scripts
        // work with.
        return Value::number(DaysFromDateTime(dt));
    }
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        // Bytes become Latin-1 text, one character per byte.
        return Value::string(QString::fromLatin1(b).toStdU16String());
    }
    default: return Value::string(v.toString().toStdU16String());
    }
}

// Script values back to QVariant: objects become their handle number, and null or other types
// become an invalid QVariant.
QVariant Runner::fromScript(const Value &v) const
{
    switch (v.type()) {
    case orvanta::script::VType::Int: return QVariant(qlonglong(v.rawInt()));
    case orvanta::script::VType::Float: return QVariant(v.rawFloat());
    case orvanta::script::VType::Bool: return QVariant(v.rawBool());
    case orvanta::script::VType::String: return QVariant(QString::fromStdU16String(v.rawStr()));
    case orvanta::script::VType::Object: return QVariant(qlonglong(v.rawHandle()));
    default: return QVariant();
    }
}

// Resolves one reference named in an expression to an index in m_refs, reusing an existing entry
// for the same field, system name or variable.
int Runner::refFor(const ExpressionRef &r)
{
    QString key;
    Ref ref;
    if (r.kind == ExpressionRef::Field) {
        // The key joins the lower-case dataset and field names with a \x1f separator, so "a.bc"
        // and "ab.c" never share an entry.
        key = QStringLiteral("f:") + r.dataSet.toLower() + u'\x1f' + r.field.toLower();
        if (auto it = m_refIndex.constFind(key); it != m_refIndex.cend())
            return *it;
        ref.kind = Ref::Field;
        ref.dsName = r.dataSet;
        DataCursor *c = cursor(r.dataSet);
        // A missing dataset or field still gets a cached entry of kind Missing: the warning is
        // raised once and every evaluation gives an empty value.
        if (!c) {
            warn(QStringLiteral("dataset %1 is not available").arg(r.dataSet));
            ref.kind = Ref::Missing;
        } else {
            ref.ds = c->data.get();
            ref.field = ref.ds->fieldIndex(r.field);
            if (ref.field < 0) {
                warn(QStringLiteral("dataset %1 has no field %2").arg(r.dataSet, r.field));
                ref.kind = Ref::Missing;
            }
        }
    } else {
        const QString u = r.name.toUpper();
        static const QHash<QString, Sys> kSys{
            {QStringLiteral("DATE"), Sys::Date},
            {QStringLiteral("TIME"), Sys::Time},
            {QStringLiteral("PAGE"), Sys::Page},
            {QStringLiteral("PAGE#"), Sys::PageN},
            {QStringLiteral("TOTALPAGES"), Sys::TotalPages},
            {QStringLiteral("TOTALPAGES#"), Sys::TotalPagesN},
            {QStringLiteral("LINE"), Sys::Line},
            {QStringLiteral("LINE#"), Sys::LineN},
            {QStringLiteral("COPYNAME#"), Sys::CopyName},
        };
        // VALUE inside a highlight condition means the memo being compiled; these entries are
        // never shared, since each memo has its own.
        if (u == u"VALUE" && m_compileHighlight && m_compileView) {
            ref.kind = Ref::System;
            ref.sys = Sys::Value;
            ref.valueOf = m_compileView;
            m_refs.push_back(ref);
            return int(m_refs.size() - 1);
        }
        if (auto s = kSys.constFind(u); s != kSys.cend()) {
            key = QStringLiteral("s:") + u;
            ref.kind = Ref::System;
            ref.sys = *s;
        } else {
            int found = -1;
            // The last matching variable wins.
            for (size_t i = 0; i < m_vars.size(); ++i)
                if (m_vars[i].name.compare(r.name, Qt::CaseInsensitive) == 0)
                    found = int(i);
            // An unknown name returns -1 without caching, so a variable that a script adds later
            // is still found by a later compile.
            if (found < 0)
                return -1;
            key = QStringLiteral("v:") + u;
            ref.kind = Ref::Variable;
            ref.variable = found;
        }
        if (auto it = m_refIndex.constFind(key); it != m_refIndex.cend())
            return *it;
    }
    m_refs.push_back(ref);
    m_refIndex.insert(key, int(m_refs.size() - 1));
    return int(m_refs.size() - 1);
}

// Records one aggregate call met while translating an expression and returns its index, which the
// translated script passes to __AG.
int Runner::aggregateFor(const AggregateCall &a)
{
    Aggregate agg;
    agg.function = a.function;
    agg.flags = a.flags;
    agg.host = m_compileBand;
    // An explicit band name wins; with none, the band is chosen from where the aggregate is
    // printed.
    if (!a.band.isEmpty()) {
        RObj *o = m_byName.value(a.band.toLower());
        if (o && o->cat == RObj::Band)
            agg.band = static_cast<RBand *>(o);
        else
            warn(QStringLiteral("aggregate names %1, which is no band").arg(a.band));
    } else if (RBand *h = m_compileBand) {
        RBand *base = h;
        // Each step scans every band for the one whose child is the current band, climbing until a
        // band that is no child; the last match wins.
        while (base && base->type == BandType::Child) {
            RBand *owner = nullptr;
            for (const auto &b : m_bands)
                if (b->child == base)
                    owner = b.get();
            base = owner;
        }
        // In a footer or group footer the aggregate counts that footer's data band; elsewhere it
        // counts the page's first top-level data band.
        if (base && (base->type == BandType::Footer || base->type == BandType::GroupFooter))
            agg.band = base->dataBand;
        else if (base && base->page && !base->page->topData.empty())
            agg.band = base->page->topData.front();
    }
    RBand *host = m_compileBand;
    while (host && host->type == BandType::Child) {
        RBand *owner = nullptr;
        for (const auto &b : m_bands)
            if (b->child == host)
                owner = b.get();
        host = owner;
    }
    agg.host = host;
    // Only results printed in a footer, group footer, page or column footer, or the summary are
    // kept; e.g. SUM in a header stays inactive and prints 0.
    agg.active = agg.band && host
        && (host->type == BandType::Footer || host->type == BandType::GroupFooter || host->type == BandType::PageFooter
            || host->type == BandType::ColumnFooter || host->type == BandType::ReportSummary);
    const int index = int(m_aggs.size());
    m_aggs.push_back(agg);
    // The argument comes already translated into script form; a compile failure warns, and the
    // aggregate still counts records for COUNT.
    if (!a.expression.isEmpty()) {
        // The argument is already in script form.
        auto e = std::make_unique<CExpr>();
        e->source = a.expression;
        e->code = m_engine.compileExpression(a.expression.toStdString());
        if (e->code)
            e->mode = CExpr::Script;
        else
            warn(QStringLiteral("cannot evaluate %1(%2): %3")
                     .arg(a.function, a.expression, QString::fromStdString(m_engine.lastError().message)));
        m_engine.clearError();
        m_aggs[size_t(index)].expr = e.get();
        m_exprs.push_back(std::move(e));
    }
    return index;
}

// Compiles one expression of a memo, band or variable. A single name or field becomes a Direct
// reference or a Placeholder; anything else is translated to script code, whose references and
// aggregates are allocated during translation. It always returns a CExpr, which stays Invalid on
// failure.
CExpr *Runner::compile(const QString &text, RView *view, RBand *band, bool highlight)
{
    auto e = std::make_unique<CExpr>();
    e->source = text;
    m_compileView = view;
    m_compileBand = band;
    m_compileHighlight = highlight;
    ExpressionRef single;
    if (ExpressionTranslator::singleReference(text, &single)) {
        const QString u = single.name.toUpper();
        // TOTALPAGES# and COPYNAME# always become placeholders; TOTALPAGES does so only in
        // single-pass runs, since the second of two passes already knows m_totalPages.
        if (single.kind == ExpressionRef::Name && (u == u"TOTALPAGES#" || u == u"COPYNAME#")) {
            e->mode = CExpr::Placeholder;
            e->placeholder = u == u"COPYNAME#" ? PlaceholderCopyName() : PlaceholderTotalPages();
        } else if (single.kind == ExpressionRef::Name && u == u"TOTALPAGES" && !m_doublePass) {
            e->mode = CExpr::Placeholder;
            e->placeholder = PlaceholderTotalPagesLogical();
        } else if (single.kind == ExpressionRef::Field && !cursor(single.dataSet)
                   && m_byName.contains(single.dataSet.toLower())) {
            // [Edit1.Text]: a member of a report object (a dialog control, a memo), not a
            // field: the script code below reads it.
        } else {
            int r = refFor(single);
            if (r >= 0) {
                e->mode = CExpr::Direct;
                e->ref = r;
            }
        }
    }
    // Expressions not resolved above are translated into script code; refFor and aggregateFor run
    // as the translator meets each name and aggregate call.
    if (e->mode == CExpr::Invalid) {
        ExpressionTranslator tr;
        tr.reference = [this](const ExpressionRef &r) { return refFor(r); };
        tr.aggregate = [this](const AggregateCall &a) { return aggregateFor(a); };
        const QString script = tr.translate(text);
        m_compileView = view;
        m_compileBand = band;
        e->code = m_engine.compileExpression(script.toStdString());
        if (e->code) {
            e->mode = CExpr::Script;
        } else {
            // The warning names the view, else the band, that holds the expression.
            const QString who = view ? view->name : band ? band->name : QString();
            warn(QStringLiteral("%1: cannot evaluate [%2]: %3")
                     .arg(who, text, QString::fromStdString(m_engine.lastError().message)));
        }
        m_engine.clearError();
    }
    // The context is cleared so later refFor calls from scripts do not tie Value to a stale memo.
    m_compileView = nullptr;
    m_compileBand = nullptr;
    m_compileHighlight = false;
    CExpr *raw = e.get();
    m_exprs.push_back(std::move(e));
    return raw;
}

// Current value of a reference; an index of -1 (an unknown name) or out of range gives an invalid
// QVariant.
QVariant Runner::refValue(int index)
{
    if (index < 0 || size_t(index) >= m_refs.size())
        return {};
    const Ref &r = m_refs[size_t(index)];
    switch (r.kind) {
    case Ref::Field: {
        // The cursor is looked up by name each time, so the value follows whatever row the cursor
        // is on now.
        DataCursor *c = m_cursorByName.value(r.dsName.toLower());
        if (!c)
            return {};
        QVariant v = c->data->value(c->row, r.field);
        return v;
    }
    case Ref::System:
        switch (r.sys) {
        case Sys::Date: return QVariant(m_in.startTime.date());
        case Sys::Time: return QVariant(m_in.startTime.time());
        // PAGE is the logical number, which ResetPageNumbers restarts; PAGE# is the sheet index
        // plus one.
        case Sys::Page: return QVariant(qlonglong(m_pageNo));
        case Sys::PageN: return QVariant(qlonglong(m_sheet + 1));
        case Sys::TotalPages:
        // 0 until the second of two passes sets m_totalPages; single-pass runs print the total
        // through placeholders instead.
        case Sys::TotalPagesN: return QVariant(qlonglong(m_totalPages));
        case Sys::Line: return QVariant(qlonglong(m_lineBand ? m_lineBand->line : 0));
        case Sys::LineN: return QVariant(qlonglong(m_lineBand ? m_lineBand->lineNo : 0));
        case Sys::CopyName: return QVariant(QString());
        case Sys::Value: return r.valueOf ? r.valueOf->lastValue : QVariant();
        }
        return {};
    // Read by name through variableValue, so a value that setVariableValue changed is used at
    // once.
    case Ref::Variable: return variableValue(m_vars[size_t(r.variable)].name);
    case Ref::Missing: return {};
    }
    return {};
}

// Evaluates a variable by name, compiling its text on first use; an unknown name gives an invalid
// QVariant.
QVariant Runner::variableValue(const QString &name)
{
    for (Variable &v : m_vars) {
        if (v.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A value is an expression; only a value with a line break is taken literally.
        if (v.value.contains(u'\n') || v.value.contains(u'\r'))
            return v.value;
        // An empty value gives an empty string, and so does a variable whose evaluation reaches
        // itself while compiling is set.
        if (v.value.trimmed().isEmpty() || v.compiling)
            return QString();
        if (!v.code) {
            v.compiling = true;
            // The compiled code is kept until setVariableValue clears it.
            v.code = compile(v.value, nullptr, nullptr);
            v.compiling = false;
        }
        v.compiling = true;
        QVariant r = eval(v.code);
        v.compiling = false;
        return r;
    }
    return {};
}

// Stores a script value as expression text that evaluates back to it, creating the variable when
// the name is new.
void Runner::setVariableValue(const QString &name, const Value &value)
{
    // Stored as an expression that gives the value back.
    QString text;
    switch (value.type()) {
    case orvanta::script::VType::String: {
        QString s = QString::fromStdU16String(value.rawStr());
        // Single quotes are doubled inside a quoted literal: O'Brien becomes 'O''Brien', which
        // evaluates back to O'Brien.
        text = u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\'';
        // Multi-line text is kept raw, because variableValue returns any value with a line break
        // as it stands.
        if (s.contains(u'\n') || s.contains(u'\r'))
            text = QString::fromStdU16String(value.rawStr());
        break;
    }
    case orvanta::script::VType::Int: text = QString::number(value.rawInt()); break;
    // 17 significant digits give back the same double when the text is compiled again.
    case orvanta::script::VType::Float: text = QString::number(value.rawFloat(), 'g', 17); break;
    case orvanta::script::VType::Bool: text = value.rawBool() ? QStringLiteral("True") : QStringLiteral("False"); break;
    // Null and objects store empty text, which variableValue returns as an empty string.
    default: text.clear();
    }
    for (Variable &v : m_vars)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            v.value = text;
            v.code = nullptr;
            return;
        }
    m_vars.push_back({name, text, nullptr, false});
}

// Each call compiles a new CExpr, which m_exprs keeps until the run ends.
QVariant Runner::calc(const QString &expression)
{
    CExpr *e = compile(expression, nullptr, nullptr);
    return eval(e);
}

QVariant Runner::eval(CExpr *e)
{
    if (!e)
        return {};
    switch (e->mode) {
    case CExpr::Direct: return refValue(e->ref);
    case CExpr::Script: {
        Value v = m_engine.evaluate(*e->code);
        // A run-time error warns once per message and is cleared, so the next evaluation starts
        // clean; the value the engine returned is still used.
        if (!m_engine.lastError().ok) {
            warn(QStringLiteral("error in [%1]: %2")
                     .arg(e->source, QString::fromStdString(m_engine.lastError().message)));
            m_engine.clearError();
        }
        return fromScript(v);
    }
    case CExpr::Placeholder: return e->placeholder;
    case CExpr::Invalid: return {};
    }
    return {};
}

// True for a boolean true, any non-zero number, or the text "true" in any case.
bool Runner::evalBool(CExpr *e)
{
    QVariant v = eval(e);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    double d;
    if (ValueToNumber(v, &d))
        return d != 0;
    return v.toString().compare(u"true", Qt::CaseInsensitive) == 0;
}

// Adds the current record to every active aggregate over band b; printed tells whether the band
// record actually printed.
void Runner::addAggregates(RBand *b, bool printed)
{
    for (Aggregate &a : m_aggs) {
        // Unprinted records count only when flag bit 1 is set.
        if (a.band != b || !a.active || (!printed && !(a.flags & 1)))
            continue;
        // The record counts even without an expression, which is what COUNT uses.
        ++a.count;
        if (!a.expr)
            continue;
        QVariant v = eval(a.expr);
        double d;
        // Null and non-numeric values do not change sum, min, max or values.
        if (v.isNull() || !ValueToNumber(v, &d))
            continue;
        a.sum += d;
        // The first value seeds min and max: values 5, 2 and 7 give sum 14, min 2, max 7, values
        // 3, and AVG 14 / 3 = 4.67.
        a.min = a.values ? std::min(a.min, d) : d;
        a.max = a.values ? std::max(a.max, d) : d;
        ++a.values;
    }
}

// Called after each print of a band, so a group footer's totals restart for the next group; flag
// bit 2 keeps them running instead.
void Runner::resetAggregates(RBand *host)
{
    for (Aggregate &a : m_aggs)
        if (a.host == host && !(a.flags & 2))
            a.reset();
}

// ---------------------------------------------------------------- scripts

QString str(const Value &v)
{
    // A value that cannot convert gives an empty string instead of a script error escaping into
    // the host call.
    try {
        return QString::fromStdU16String(v.toStr());
    } catch (ScriptError &) {
        return {};
    }
}

double num(const Value &v)
{
    // A value that cannot convert gives 0.
    try {
        return v.toFloat();
    } catch (ScriptError &) {
        return 0;
    }
}

Value qstr(const QString &s) { return Value::string(s.toStdU16String()); }

// The instance is the pointer registered with the engine; the classes that use objectMember
// register only RObj objects.
RObj *objOf(HostCall &c) { return static_cast<RObj *>(c.instance); }

// Resolves a property of any template object by its upper-case name, returning its type, getter
// and setter. Names not listed fall through to a generic property backed by the template attribute
// and RObj::extra.
std::optional<orvanta::script::DynamicMember> objectMember(std::string_view upper)
{
    using orvanta::script::DynamicMember;
    DynamicMember m;
    const std::string name(upper);
    // Wraps a typed getter and setter with a check for a null instance; a setter call without an
    // argument does nothing.
    auto prop = [&](auto get, auto set) {
        m.getter = [get](HostCall &c) {
            if (RObj *o = objOf(c))
                c.result = get(c, o);
        };
        m.setter = [set](HostCall &c) {
            if (RObj *o = objOf(c); o && !c.args.empty())
                set(c, o, c.args[0]);
        };
        return m;
    };
    // Downcasts that give null for other categories, so each property handles only the kinds it
    // knows.
    auto view = [](RObj *o) { return o->cat == RObj::View ? static_cast<RView *>(o) : nullptr; };
    auto band = [](RObj *o) { return o->cat == RObj::Band ? static_cast<RBand *>(o) : nullptr; };
    // NAME is read-only.
    if (name == "NAME") {
        m.writable = false;
        m.type = "String";
        m.getter = [](HostCall &c) {
            if (RObj *o = objOf(c))
                c.result = qstr(o->name);
        };
        return m;
    }
    if (name == "VISIBLE") {
        m.type = "Boolean";
        return prop(
            [](HostCall &, RObj *o) {
                if (o->cat == RObj::View)
                    return Value::boolean(static_cast<RView *>(o)->visible);
                if (o->cat == RObj::Band)
                    return Value::boolean(static_cast<RBand *>(o)->visible);
                // Neither view nor band: the object is a page.
                return Value::boolean(static_cast<RPage *>(o)->visible);
            },
            [](HostCall &, RObj *o, const Value &v) {
                // A value that cannot convert makes the object invisible.
                bool b = false;
                try {
                    b = v.toBool();
                } catch (ScriptError &) { }
                if (o->cat == RObj::View)
                    static_cast<RView *>(o)->visible = b;
                else if (o->cat == RObj::Band)
                    static_cast<RBand *>(o)->visible = b;
                else
                    static_cast<RPage *>(o)->visible = b;
            });
    }
    if (name == "LEFT" || name == "TOP" || name == "WIDTH" || name == "HEIGHT") {
        m.type = "Extended";
        // The first letter tells the four names apart.
        const char k = name[0];
        return prop(
            [k, view, band](HostCall &, RObj *o) {
                if (RView *v = view(o))
                    return Value::number(k == 'L' ? v->left : k == 'T' ? v->top : k == 'W' ? v->width : v->height);
                if (RBand *b = band(o))
                    return Value::number(k == 'T' ? b->top : k == 'W' ? b->width : k == 'H' ? b->height : 0);
                return Value::number(0);
            },
            [k, view, band](HostCall &, RObj *o, const Value &val) {
                // Writes are clamped to ±1e5; a band takes only HEIGHT, at least 0, and pages
                // ignore all four.
                double d = qBound(-1e5, num(val), 1e5);
                if (RView *v = view(o))
                    (k == 'L' ? v->left : k == 'T' ? v->top : k == 'W' ? v->width : v->height) = d;
                else if (RBand *b = band(o); b && k == 'H')
                    b->height = qMax(0.0, d);
            });
    }
    if (name == "TEXT") {
        m.type = "String";
        return prop(
            [view](HostCall &, RObj *o) {
                if (RView *v = view(o))
                    return qstr(v->kind == ViewKind::Dialog ? v->node->attr(u"Text") : v->text);
                return qstr(QString());
            },
            [view](HostCall &, RObj *o, const Value &val) {
                if (RView *v = view(o))
                    v->text = str(val);
            });
    }
    if (name == "COLOR") {
        m.type = "Integer";
        return prop(
            [view, band](HostCall &, RObj *o) {
                if (RView *v = view(o))
                    return Value::integer(v->fill);
                if (RBand *b = band(o))
                    return Value::integer(b->fill);
                return Value::integer(kClNone);
            },
            [view, band](HostCall &, RObj *o, const Value &val) {
                // COLOR is the object's fill, not its font colour.
                qint64 c = qint64(num(val));
                if (RView *v = view(o))
                    v->fill = c;
                else if (RBand *b = band(o))
                    b->fill = c;
            });
    }
    if (name == "STARTNEWPAGE" || name == "KEEPTOGETHER" || name == "PRINTCHILDIFINVISIBLE" || name == "ALLOWSPLIT"
        || name == "STRETCHED") {
        m.type = "Boolean";
        const std::string n = name;
        // Returns a reference to the chosen flag, so one lambda serves both getter and setter;
        // PRINTCHILDIFINVISIBLE is the name left over at the end.
        auto field = [n](RBand *b) -> bool & {
            if (n == "STARTNEWPAGE")
                return b->startNewPage;
            if (n == "KEEPTOGETHER")
                return b->keepTogether;
            if (n == "ALLOWSPLIT")
                return b->allowSplit;
            if (n == "STRETCHED")
                return b->stretched;
            return b->printChildIfInvisible;
        };
        return prop(
            [band, field](HostCall &, RObj *o) {
                RBand *b = band(o);
                return Value::boolean(b ? field(b) : false);
            },
            [band, field](HostCall &, RObj *o, const Value &val) {
                if (RBand *b = band(o))
                    try {
                        field(b) = val.toBool();
                    } catch (ScriptError &) { }
            });
    }
    if (name == "CHECKED") {
        m.type = "Boolean";
        return prop([view](HostCall &, RObj *o) { return Value::boolean(view(o) && view(o)->checked); },
                    [view](HostCall &, RObj *o, const Value &val) {
                        if (RView *v = view(o))
                            try {
                                v->checked = val.toBool();
                            } catch (ScriptError &) { }
                    });
    }
    // These return sub-objects: a handle registered on a member of the view or band, whose own
    // class (TfrxFont, TfrxFrame and the rest) reads and writes that member in place. MEMO and
    // LINES both expose the text.
    if (name == "FONT" || name == "FRAME" || name == "FILL" || name == "MEMO" || name == "LINES" || name == "PICTURE"
        || name == "DATASET") {
        m.writable = false;
        const std::string n = name;
        m.type = n == "FONT" ? "TfrxFont"
            : n == "FRAME"   ? "TfrxFrame"
            : n == "FILL"    ? "TfrxBrushFill"
            : n == "PICTURE" ? "TfrxPicture"
            : n == "DATASET" ? "TfrxDataSet"
                             : "TfrxMemoLines";
        m.getter = [n, view, band](HostCall &c) {
            RObj *o = objOf(c);
            if (!o)
                return;
            void *ptr = nullptr;
            const char *cls = nullptr;
            if (RView *v = view(o)) {
                if (n == "FONT")
                    ptr = &v->font, cls = "TfrxFont";
                else if (n == "FRAME")
                    ptr = &v->frame, cls = "TfrxFrame";
                else if (n == "FILL")
                    ptr = &v->fill, cls = "TfrxBrushFill";
                else if (n == "PICTURE")
                    ptr = &v->picture, cls = "TfrxPicture";
                else if (n == "MEMO" || n == "LINES")
                    ptr = &v->text, cls = "TfrxMemoLines";
            } else if (RBand *b = band(o)) {
                if (n == "DATASET")
                    ptr = b->dataSetObject, cls = "TfrxDataSet";
                else if (n == "FILL")
                    ptr = &b->fill, cls = "TfrxBrushFill";
                else if (n == "FRAME")
                    ptr = &b->frame, cls = "TfrxFrame";
            }
            // Handle 0 when the object has no such member, e.g. FONT on a band or DATASET on a
            // view.
            c.result = ptr ? Value::object(c.engine.registerObject(ptr, cls)) : Value::object(0);
        };
        return m;
    }
    // Anything else reads the template's attribute and keeps what a script writes, so a
    // script that touches a property the engine does not draw still runs.
    m.type = "Variant";
    // Any other name reads RObj::extra first, then the template attribute parsed as number,
    // boolean or text; writes go only to extra and never change what is drawn.
    const QString attr = QString::fromStdString(name);
    return prop(
        [attr](HostCall &, RObj *o) {
            auto it = o->extra.constFind(attr);
            if (it != o->extra.cend())
                return *it;
            const QString *v = o->node ? o->node->find(attr) : nullptr;
            if (!v)
                return Value::null();
            double d;
            if (ParseTemplateNumber(*v, &d))
                return Value::number(d);
            if (v->compare(u"True", Qt::CaseInsensitive) == 0 || v->compare(u"False", Qt::CaseInsensitive) == 0)
                return Value::boolean(v->compare(u"True", Qt::CaseInsensitive) == 0);
            return qstr(*v);
        },
        [attr](HostCall &, RObj *o, const Value &val) { o->extra.insert(attr, val); });
}

// Registers the script classes of template objects and their members, the Engine and Report
// objects, the helper functions that translated expressions call (__RV, __AG), and a named script
// object for each named template object.
void Runner::registerScriptClasses()
{
    Engine &e = m_engine;
    // Every template object class resolves its members through objectMember.
    auto resolver = [](std::string_view upper) { return objectMember(upper); };
    e.addClass("TfrxComponent", "TPersistent").resolver(resolver);
    e.addClass("TfrxView", "TfrxComponent").resolver(resolver);
    e.addClass("TfrxBand", "TfrxComponent").resolver(resolver);
    e.addClass("TfrxPage", "TfrxComponent").resolver(resolver);
    e.addClass("TfrxDialogControl", "TfrxComponent").resolver(resolver);
    QSet<QString> done;
    // Registers each template class once, derived from the given base, unless the engine already
    // has a class of that name.
    auto classFor = [&](RObj *o, const char *base) {
        const QString cls = o->className;
        if (!done.contains(cls) && !e.hasClass(cls.toStdString()))
            e.addClass(cls.toStdString(), base).resolver(resolver);
        done.insert(cls);
    };

    // Size converts between points and pixel height: Size 10 sets 13.33 px, and reading gives
    // round(13.33 * 72 / 96) = 10. Height reads as a negative pixel count, the same form readFont
    // accepts.
    e.addClass("TfrxFont", "TPersistent")
        .property(
            "Color", "Integer", [](HostCall &c) { c.result = Value::integer(static_cast<RFont *>(c.instance)->color); },
            [](HostCall &c) { static_cast<RFont *>(c.instance)->color = qint64(num(c.args[0])); })
        .property(
            "Name", "String", [](HostCall &c) { c.result = qstr(static_cast<RFont *>(c.instance)->name); },
            [](HostCall &c) { static_cast<RFont *>(c.instance)->name = str(c.args[0]); })
        .property(
            "Size", "Integer",
            [](HostCall &c) { c.result = Value::integer(qRound(static_cast<RFont *>(c.instance)->height * 72 / 96)); },
            [](HostCall &c) {
                static_cast<RFont *>(c.instance)->height = qBound(1.0, num(c.args[0]), 500.0) * 96 / 72;
            })
        .property(
            "Height", "Integer",
            [](HostCall &c) { c.result = Value::integer(-qRound(static_cast<RFont *>(c.instance)->height)); },
            [](HostCall &c) {
                static_cast<RFont *>(c.instance)->height = qBound(1.0, std::fabs(num(c.args[0])), 1000.0);
            })
        .property(
            "Style", "Integer", [](HostCall &c) { c.result = Value::integer(static_cast<RFont *>(c.instance)->style); },
            [](HostCall &c) { static_cast<RFont *>(c.instance)->style = int(num(c.args[0])) & 15; });
    e.addClass("TfrxFrame", "TPersistent")
        .property(
            "Typ", "Integer", [](HostCall &c) { c.result = Value::integer(static_cast<RFrame *>(c.instance)->typ); },
            [](HostCall &c) { static_cast<RFrame *>(c.instance)->typ = int(num(c.args[0])) & 15; })
        .property(
            "Color", "Integer",
            [](HostCall &c) { c.result = Value::integer(static_cast<RFrame *>(c.instance)->color); },
            [](HostCall &c) { static_cast<RFrame *>(c.instance)->color = qint64(num(c.args[0])); })
        .property(
            "Width", "Extended",
            [](HostCall &c) { c.result = Value::number(static_cast<RFrame *>(c.instance)->width); },
            [](HostCall &c) { static_cast<RFrame *>(c.instance)->width = qBound(0.0, num(c.args[0]), 100.0); });
    // The instance is the qint64 fill of the view or band itself.
    e.addClass("TfrxBrushFill", "TPersistent")
        .property(
            "BackColor", "Integer", [](HostCall &c) { c.result = Value::integer(*static_cast<qint64 *>(c.instance)); },
            [](HostCall &c) { *static_cast<qint64 *>(c.instance) = qint64(num(c.args[0])); });
    // The instance is the view's text; Add joins lines with CRLF and adds no leading break to
    // empty text.
    e.addClass("TfrxMemoLines", "TPersistent")
        .property(
            "Text", "String", [](HostCall &c) { c.result = qstr(*static_cast<QString *>(c.instance)); },
            [](HostCall &c) { *static_cast<QString *>(c.instance) = str(c.args[0]); })
        .method("procedure Clear", [](HostCall &c) { static_cast<QString *>(c.instance)->clear(); })
        .method("procedure Add(const S: string)", [](HostCall &c) {
            QString &t = *static_cast<QString *>(c.instance);
            if (!t.isEmpty())
                t += QStringLiteral("\r\n");
            t += str(c.args[0]);
        });
    e.addClass("TfrxPicture", "TPersistent")
        .method("procedure LoadFromFile(const FileName: string)",
                [this](HostCall &c) {
                    QFile f(str(c.args[0]));
                    QImage *img = static_cast<QImage *>(c.instance);
                    *img = f.open(QIODevice::ReadOnly) ? loadImage(f.read(64 * 1024 * 1024)) : QImage();
                })
        .method("procedure Clear", [](HostCall &c) { *static_cast<QImage *>(c.instance) = QImage(); });
    // RecordCount opens the band's rows on its cursor, so the count follows the detail link and
    // the RowCount cap.
    e.addClass("TfrxDataSet", "TPersistent")
        .property("RecordCount", "Integer",
                  [this](HostCall &c) {
                      auto *bd = static_cast<BandDataSet *>(c.instance);
                      DataCursor *cur = cursor(bd->band->dataSetName);
                      int n = 0;
                      if (cur) {
                          openRows(bd->band, cur);
                          n = int(cur->rows.size());
                      }
                      c.result = Value::integer(n);
                  })
        .property("Eof", "Boolean", [](HostCall &c) { c.result = Value::boolean(false); })
        .property("RecNo", "Integer", [this](HostCall &c) {
            auto *bd = static_cast<BandDataSet *>(c.instance);
            DataCursor *cur = cursor(bd->band->dataSetName);
            // One-based index of the cursor's current row in the dataset; 0 when the band has no
            // cursor.
            c.result = Value::integer(cur ? cur->row + 1 : 0);
        });

    e.addClass("TfrxEngine", "TPersistent")
        .property("FinalPass", "Boolean", [this](HostCall &c) { c.result = Value::boolean(m_finalPass); })
        .property("DoublePass", "Boolean", [this](HostCall &c) { c.result = Value::boolean(m_doublePass); })
        .property("TotalPages", "Integer", [this](HostCall &c) { c.result = Value::integer(m_totalPages); })
        .property("PageNo", "Integer", [this](HostCall &c) { c.result = Value::integer(m_sheet + 1); })
        .property("FreeSpace", "Extended", [this](HostCall &c) { c.result = Value::number(freeSpace()); })
        .property("PageHeight", "Extended", [this](HostCall &c) { c.result = Value::number(m_pageHeight); })
        .property("PageWidth", "Extended", [this](HostCall &c) { c.result = Value::number(m_pageWidth); })
        .property("StartDate", "TDateTime",
                  [this](HostCall &c) { c.result = Value::number(std::floor(DaysFromDateTime(m_in.startTime))); })
        .property("StartTime", "TDateTime",
                  [this](HostCall &c) {
                      double d = DaysFromDateTime(m_in.startTime);
                      c.result = Value::number(d - std::floor(d));
                  })
        .property(
            "CurY", "Extended", [this](HostCall &c) { c.result = Value::number(m_curY); },
            [this](HostCall &c) { m_curY = qBound(0.0, num(c.args[0]), m_pageHeight); })
        .property(
            "CurX", "Extended", [this](HostCall &c) { c.result = Value::number(m_curX); },
            [this](HostCall &c) { m_curX = qBound(0.0, num(c.args[0]), m_pageWidth); })
        .method("procedure ShowBand(Band: TfrxBand)",
                [this](HostCall &c) {
                    // Only a band handle is acted on; anything else is ignored. ShowBand prints
                    // the band at the current position, with the usual page breaks.
                    RObj *o = static_cast<RObj *>(c.engine.resolve(c.args[0].isObject() ? c.args[0].rawHandle() : 0));
                    if (o && o->cat == RObj::Band)
                        scriptShowBand(static_cast<RBand *>(o));
                })
        .method("procedure NewPage", [this](HostCall &) { scriptNewPage(); })
        .method("procedure NewColumn", [this](HostCall &) { scriptNewColumn(); })
        .method("procedure StopReport", [this](HostCall &) { m_stop = true; });
    e.registerObject(this, "TfrxEngine");
    e.addObject("Engine", e.registerObject(this, "TfrxEngine"), "TfrxEngine");

    e.addClass("TfrxReport", "TPersistent")
        .indexedProperty("Variables", "String", "Variant",
                         [this](HostCall &c) {
                             // One callback serves both directions: the engine names the read
                             // VARIABLES.GET, and a write comes with name and value.
                             if (c.name == "VARIABLES.GET")
                                 c.result = toScript(variableValue(str(c.args[0])));
                             else if (c.args.size() >= 2)
                                 setVariableValue(str(c.args[0]), c.args[1]);
                         })
        .method("function Calc(const Expr: string): Variant",
                [this](HostCall &c) { c.result = toScript(calc(str(c.args[0]))); })
        .method("function FindObject(const Name: string): TfrxComponent",
                [this](HostCall &c) {
                    RObj *o = m_byName.value(str(c.args[0]).toLower());
                    c.result = Value::object(o ? o->handle : 0);
                })
        .property(
            "Terminated", "Boolean", [this](HostCall &c) { c.result = Value::boolean(m_stop); },
            [this](HostCall &c) {
                try {
                    m_stop = c.args[0].toBool();
                } catch (ScriptError &) { }
            });
    // The static tag gives Report a distinct non-null pointer; all its members work on the runner.
    static int reportTag;
    e.addObject("Report", e.registerObject(&reportTag, "TfrxReport"), "TfrxReport");

    e.addFunction("function Get(Name: String): Variant",
                  [this](HostCall &c) { c.result = toScript(variableValue(str(c.args[0]))); });
    e.addFunction("procedure Set(Name: String; Value: Variant)",
                  [this](HostCall &c) { setVariableValue(str(c.args[0]), c.args[1]); });
    // A condition that cannot convert counts as false.
    e.addFunction("function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", [](HostCall &c) {
        bool b = false;
        try {
            b = c.args[0].toBool();
        } catch (ScriptError &) { }
        c.result = b ? c.args[1] : c.args[2];
    });
    // Translated expressions read every reference through __RV(N); field references pass their
    // dataset and column, so a null reads as 0 or an empty string by the column's type.
    e.addFunction("function __RV(N: Integer): Variant", [this](HostCall &c) {
        const int n = int(c.args[0].isInt() ? c.args[0].rawInt() : -1);
        if (n >= 0 && size_t(n) < m_refs.size() && m_refs[size_t(n)].kind == Ref::Field) {
            const Ref &r = m_refs[size_t(n)];
            c.result = toScript(refValue(n), r.ds, r.field);
        } else {
            c.result = toScript(refValue(n));
        }
    });
    // An inactive or unknown index gives 0; a function name that is none of COUNT, AVG, MIN or MAX
    // returns the sum.
    e.addFunction("function __AG(N: Integer): Variant", [this](HostCall &c) {
        const int n = int(c.args[0].isInt() ? c.args[0].rawInt() : -1);
        if (n < 0 || size_t(n) >= m_aggs.size() || !m_aggs[size_t(n)].active) {
            c.result = Value::integer(0);
            return;
        }
        const Aggregate &a = m_aggs[size_t(n)];
        if (a.function == u"COUNT")
            c.result = Value::integer(a.count);
        else if (a.function == u"AVG")
            c.result = Value::number(a.values ? a.sum / double(a.values) : 0);
        else if (a.function == u"MIN")
            c.result = Value::number(a.min);
        else if (a.function == u"MAX")
            c.result = Value::number(a.max);
        else
            c.result = Value::number(a.sum);
    });

    // Every named object of the template is a script object.
    auto add = [&](RObj *o, const char *base) {
        classFor(o, base);
        // Every object gets a handle; only the object that owns its name in m_byName also gets a
        // global script name, so duplicate names do not clash.
        o->handle = e.registerObject(o, o->className.toStdString());
        if (!o->name.isEmpty() && m_byName.value(o->name.toLower()) == o)
            e.addObject(o->name.toStdString(), o->handle, o->className.toStdString());
    };
    for (const auto &p : m_pages)
        add(p.get(), "TfrxPage");
    for (const auto &b : m_bands) {
        add(b.get(), "TfrxBand");
        // One BandDataSet per band, owned by m_bandDataSets, backs the band's DataSet property.
        m_bandDataSets.push_back(std::make_unique<BandDataSet>(BandDataSet{this, b.get()}));
        b->dataSetObject = m_bandDataSets.back().get();
    }
    for (const auto &v : m_views)
        add(v.get(), v->kind == ViewKind::Dialog ? "TfrxDialogControl" : "TfrxView");
}

// Sets the step limit, registers classes, lets the host add its own, then translates and compiles
// the template script; a compile error fills m_error and the run fails.
bool Runner::setupScript()
{
    m_engine.limits().maxSteps = 200'000'000; // a runaway loop in a template stops the report
    registerScriptClasses();
    // Host setups run after the report classes exist, so they can use or add to them.
    for (ReportEngineSetup setup : m_in.setups)
        setup(m_engine);
    QString script = m_in.report->script();
    const QString language = m_in.report->root->attr(u"ScriptLanguage", QStringLiteral("PascalScript"));
    // A script in another language is dropped with a warning, and the report runs without it.
    if (language.compare(u"PascalScript", Qt::CaseInsensitive) != 0) {
        warn(QStringLiteral("scripts in %1 are not supported; the report runs without its script").arg(language));
        script.clear();
    }
    // An empty script becomes an empty main block, so compile and execute always have a program.
    if (script.trimmed().isEmpty())
        script = QStringLiteral("begin end.");
    // Scripts read report values as `<DS."FIELD">` and `<Line#>` too.
    ExpressionTranslator tr;
    // scriptCode mode translates report references inside the script; no aggregate callback is
    // given here.
    tr.scriptCode = true;
    tr.reference = [this](const ExpressionRef &r) { return refFor(r); };
    script = tr.translate(script);
    if (!m_engine.compile(script.toStdString())) {
        const auto &err = m_engine.lastError();
        m_error = QStringLiteral("script error at %1: %2")
                      .arg(QString::fromStdString(err.position()), QString::fromStdString(err.message));
        return false;
    }
    return true;
}

// Runs one event procedure with the sender's handle (0 for report events); returns false, and
// stops the run, when it fails.
bool Runner::callEvent(const QString &procedure, RObj *sender)
{
    if (procedure.isEmpty() || m_stop)
        return true;
    const std::string name = procedure.toStdString();
    if (!m_engine.hasRoutine(name))
        return true; // events naming a missing procedure are ignored
    m_engine.clearError();
    // The single argument is the sender object, or handle 0 for report events.
    m_engine.call(name, {Value::object(sender ? sender->handle : 0)});
    if (!m_engine.lastError().ok) {
        const auto &err = m_engine.lastError();
        // The first error is kept; later failures only stop the run again.
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: %2 at %3: %4")
                          .arg(sender ? sender->name : QString(), procedure, QString::fromStdString(err.position()),
                               QString::fromStdString(err.message));
        m_stop = true;
        return false;
    }
    return true;
}

// The player's hook sees a copy of the object and may change what the template's script
// could: text, visibility, position and size (a band only its height).
void Runner::hostBeforePrint(RObj *o)
{
    // Pages never reach the hook, and nothing does once the run stopped.
    if (!m_in.beforePrint || m_stop || o->cat == RObj::Page)
        return;
    PrintingObject p;
    p.name = o->name;
    p.className = o->className;
    p.isBand = o->cat == RObj::Band;
    if (p.isBand) {
        auto *b = static_cast<RBand *>(o);
        p.visible = b->visible;
        p.top = b->top, p.width = b->width, p.height = b->height;
    } else {
        auto *v = static_cast<RView *>(o);
        p.text = v->text;
        p.visible = v->visible;
        p.left = v->left, p.top = v->top, p.width = v->width, p.height = v->height;
    }
    QString why;
    // A refusing hook stops the run; its reason becomes the error unless one is already set.
    if (!m_in.beforePrint(p, &why)) {
        if (m_error.isEmpty())
            m_error = why;
        m_stop = true;
        return;
    }
    // Non-finite numbers become 0 and others are clamped to ±1e5; a view's changes are undone
    // after its print, as with its own events.
    auto bound = [](double d) { return std::isfinite(d) ? qBound(-1e5, d, 1e5) : 0.0; };
    if (p.isBand) {
        auto *b = static_cast<RBand *>(o);
        b->visible = p.visible;
        b->height = qMax(0.0, bound(p.height));
    } else {
        auto *v = static_cast<RView *>(o);
        v->text = p.text;
        v->visible = p.visible;
        v->left = bound(p.left), v->top = bound(p.top), v->width = bound(p.width), v->height = bound(p.height);
    }
}

// ---------------------------------------------------------------- objects

void Runner::compileMemo(RView *v)
{
    v->parts.clear();
    v->compiled = true;
    v->compiledFrom = v->text;
    // With expressions disabled, or no opening delimiter in the text, the whole text is one
    // literal part.
    if (!v->allowExpr || !v->text.contains(v->open)) {
        RView::Part p;
        p.literal = v->text;
        v->parts.push_back(p);
    } else {
        bool unbalanced = false;
        const QList<TextPart> parts = SplitMemoText(v->text, v->open, v->close, &unbalanced);
        if (unbalanced)
            warn(QStringLiteral("%1: an expression is not closed; the rest prints as text").arg(v->name));
        for (const TextPart &tp : parts) {
            RView::Part p;
            p.expr = tp.expression;
            if (!tp.expression) {
                p.literal = tp.text;
            } else {
                p.code = compile(tp.text, v, v->band);
                // The inline format letter picks the kind: 'n' numeric, 'd' date and time,
                // anything else boolean.
                if (!tp.formatKind.isNull()) {
                    p.inlineFormat = true;
                    p.format.kind = tp.formatKind == u'n' ? DisplayFormat::Numeric
                        : tp.formatKind == u'd'           ? DisplayFormat::DateTime
                                                          : DisplayFormat::Boolean;
                    p.format.formatStr = tp.formatText;
                    // "%2,2n": the character standing for the point is the separator printed.
                    if (p.format.kind == DisplayFormat::Numeric) {
                        static const QRegularExpression sep(QStringLiteral("%-?\\d*([,\\-])\\d"));
                        auto m = sep.match(tp.formatText);
                        if (m.hasMatch()) {
                            p.format.decimalSeparator = m.captured(1) == u"-" ? QStringLiteral(",") : m.captured(1);
                            p.format.formatStr.replace(m.capturedStart(1), 1, u'.');
                        }
                    }
                }
            }
            v->parts.push_back(p);
        }
    }
    // Compiled with highlight set, so Value in a condition refers to this memo; compiled once per
    // highlight.
    for (RHighlight &h : v->highlights)
        if (!h.code)
            h.code = compile(h.condition, v, v->band, true);
}

// Text of one memo print: a data-field memo shows its field formatted with the first format;
// otherwise each part is evaluated and formatted in turn.
QString Runner::memoText(RView *v)
{
    v->outPlaceholder = false;
    v->outSingleValue = false;
    // A memo bound to a dataset field ignores its text.
    if (!v->dataField.isEmpty() && !v->dataSet.isEmpty()) {
        DataCursor *c = cursor(v->dataSet);
        int field = c ? c->data->fieldIndex(v->dataField) : -1;
        if (!c)
            warn(QStringLiteral("dataset %1 is not available").arg(v->dataSet));
        else if (field < 0)
            warn(QStringLiteral("dataset %1 has no field %2").arg(v->dataSet, v->dataField));
        QVariant value = field >= 0 ? c->data->value(c->row, field) : QVariant();
        v->lastValue = value;
        double d;
        // With HideZeros, a numeric zero prints nothing.
        if (v->hideZeros && ValueToNumber(value, &d) && d == 0)
            return {};
        v->outSingleValue = true;
        v->outFormat = v->formats.value(0);
        return FormatDisplayValue(value, v->outFormat, m_in.locale);
    }
    // Recompiles when an event or script has changed the text since the last compile.
    if (!v->compiled || v->compiledFrom != v->text)
        compileMemo(v);
    // A memo that is plain text skips evaluation entirely.
    if (v->parts.size() == 1 && !v->parts[0].expr)
        return v->parts[0].literal;
    QString out;
    int exprIndex = 0;
    for (const RView::Part &p : v->parts) {
        if (!p.expr) {
            out += p.literal;
            continue;
        }
        QVariant value = eval(p.code);
        // Placeholder parts print their marker and leave lastValue alone, but still use up a
        // format slot.
        if (p.code && p.code->mode == CExpr::Placeholder) {
            v->outPlaceholder = true;
            out += value.toString();
            ++exprIndex;
            continue;
        }
        v->lastValue = value;
        const DisplayFormat &f =
            p.inlineFormat ? p.format : v->formats.value(qMin(exprIndex, int(v->formats.size()) - 1));
        ++exprIndex;
        double d;
        if (v->hideZeros && ValueToNumber(value, &d) && d == 0)
            continue;
        // Only a memo that is exactly one expression keeps a typed value for export.
        if (v->parts.size() == 1) {
            v->outSingleValue = true;
            v->outFormat = f;
        }
        out += FormatDisplayValue(value, f, m_in.locale);
    }
    return out;
}

// Applies the first highlight whose condition holds; later ones are not evaluated.
void Runner::applyHighlight(RView *v)
{
    for (RHighlight &h : v->highlights) {
        if (!h.code || !evalBool(h.code))
            continue;
        if (h.applyFont)
            v->font = h.font;
        if (h.applyFill)
            v->fill = h.fill;
        if (h.applyFrame)
            v->frame = h.frame;
        if (!h.visible)
            v->outVisible = false;
        return;
    }
}

struct SavedView {
    QString text;
    double left, top, width, height;
    RFont font;
    RFrame frame;
    qint64 fill;
    QImage picture;
};

// Computes one object for the current record: OnBeforePrint, the host hook, its data by kind,
// OnAfterData, highlights and repeat suppression, then copies geometry into the out* members that
// layout works on.
void Runner::computeView(RView *v)
{
    v->outCustom.reset();
    callEvent(v->evBefore, v);
    hostBeforePrint(v);
    // Dialog controls never print.
    v->outVisible = v->visible && v->printable && v->kind != ViewKind::Dialog;
    v->outText.clear();
    v->outPlaceholder = false;
    if (!v->outVisible)
        return;
    switch (v->kind) {
    case ViewKind::Memo: v->outText = memoText(v); break;
    case ViewKind::Picture:
        // A picture bound to a field decodes the field's bytes; a null field clears the picture.
        if (!v->dataField.isEmpty()) {
            DataCursor *c = cursor(v->dataSet);
            int field = c ? c->data->fieldIndex(v->dataField) : -1;
            QVariant value = field >= 0 ? c->data->value(c->row, field) : QVariant();
            v->picture = value.isNull() ? QImage() : loadImage(value.toByteArray());
        } else if (!v->fileLink.isEmpty()) {
            QString path = v->fileLink;
            // A FileLink that starts with the opening delimiter is evaluated as memo text through
            // a temporary view, so this view's compiled parts stay as they are.
            if (path.startsWith(v->open)) {
                RView tmp;
                tmp.text = path;
                tmp.name = v->name;
                tmp.band = v->band;
                path = memoText(&tmp);
            }
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                v->picture = loadImage(f.read(64 * 1024 * 1024));
        }
        break;
    case ViewKind::CheckBox:
        // An expression wins over a data field; a number counts as checked when non-zero, text
        // when it is "true".
        if (!v->expression.isEmpty()) {
            if (!v->expressionCode)
                v->expressionCode = compile(v->expression, v, v->band);
            v->checked = evalBool(v->expressionCode);
        } else if (!v->dataField.isEmpty()) {
            DataCursor *c = cursor(v->dataSet);
            int field = c ? c->data->fieldIndex(v->dataField) : -1;
            QVariant value = field >= 0 ? c->data->value(c->row, field) : QVariant();
            double d;
            v->checked =
                ValueToNumber(value, &d) ? d != 0 : value.toString().compare(u"true", Qt::CaseInsensitive) == 0;
        }
        break;
    case ViewKind::Plugged: {
        const ObjectKind *kind = FindObjectKind(v->className);
        QString data;
        // A plugged object takes its data from its expression, else its field, else its memo text.
        if (!v->expression.isEmpty()) {
            if (!v->expressionCode)
                v->expressionCode = compile(v->expression, v, v->band);
            data = PlainValueText(eval(v->expressionCode), m_in.locale);
        } else if (!v->dataField.isEmpty()) {
            DataCursor *c = cursor(v->dataSet);
            int field = c ? c->data->fieldIndex(v->dataField) : -1;
            data = field >= 0 ? PlainValueText(c->data->value(c->row, field), m_in.locale) : QString();
        } else {
            data = memoText(v);
        }
        QSizeF size(v->width, v->height);
        QString problem;
        // The kind's draw function may change the size; it is written back to the design size and
        // undone after the print with the rest.
        if (kind)
            v->outCustom = kind->draw(*v->node, data, &size, &problem);
        // Counts problems per object name; only the first three warn, and run reports the rest as
        // a count.
        if (!problem.isEmpty() && ++m_drawProblems[v->name] <= kDrawProblemExamples)
            warn(QStringLiteral("%1: %2").arg(v->name, problem));
        v->width = size.width();
        v->height = size.height();
        break;
    }
    default: break;
    }
    callEvent(v->evAfterData, v);
    if (v->kind == ViewKind::Memo && !v->highlights.isEmpty())
        applyHighlight(v);
    // Compared after highlights and events, so only the exact same printed text is blanked.
    if (v->suppressRepeated && v->kind == ViewKind::Memo) {
        if (v->outText == v->lastPrinted)
            v->outText.clear();
        else
            v->lastPrinted = v->outText;
    }
    v->outLeft = v->left;
    v->outTop = v->top;
    v->outWidth = v->width;
    v->outHeight = v->height;
}

// Builds the prepared style of a view and returns its index in the prepared report; shape, line
// and picture styles leave the text settings at their defaults.
quint32 Runner::styleFor(RView *v, bool withText)
{
    ItemStyle s;
    s.fontFamily = MappedFontFamily(v->font.name);
    s.fontPixels = float(v->font.height);
    s.fontStyle = quint8(v->font.style);
    s.textColor = reportColor(v->font.color);
    // A colourless font prints black.
    if (!s.textColor.isValid())
        s.textColor = Qt::black;
    s.fill = reportColor(v->fill);
    s.frame.typ = quint8(v->frame.typ);
    s.frame.width = float(v->frame.width);
    s.frame.color = reportColor(v->frame.color);
    // A frame with no colour draws no edges, and a shadow with no colour none.
    if (!s.frame.color.isValid())
        s.frame.typ = 0;
    s.frame.style = quint8(v->frame.style);
    s.frame.shadow = v->frame.shadow;
    s.frame.shadowWidth = float(v->frame.shadowWidth);
    s.frame.shadowColor = reportColor(v->frame.shadowColor);
    if (!s.frame.shadowColor.isValid())
        s.frame.shadow = false;
    if (withText) {
        s.hAlign = v->hAlign;
        s.vAlign = v->vAlign;
        s.wordWrap = v->wordWrap;
        s.html = v->html;
        s.underlines = v->underlines;
        s.rtl = v->rtl;
        s.rotation = qint16(v->rotation);
        s.gapX = float(v->gapX);
        s.gapY = float(v->gapY);
        s.lineSpacing = float(v->lineSpacing);
    }
    // The same style as last time reuses its index without searching the style table.
    if (v->lastStyleIndex != UINT32_MAX && s == v->lastStyle)
        return v->lastStyleIndex;
    v->lastStyle = s;
    v->lastStyleIndex = m_out->addStyle(s);
    return v->lastStyleIndex;
}

// Adds one prepared item for a computed view at band origin (x, y); invisible objects and dialog
// controls add nothing.
void Runner::emitView(RView *v, double x, double y)
{
    if (!v->outVisible)
        return;
    PreparedItem it;
    it.name = v->name;
    it.x = float(x + v->outLeft);
    it.y = float(y + v->outTop);
    it.w = float(v->outWidth);
    it.h = float(v->outHeight);
    switch (v->kind) {
    case ViewKind::Memo:
        it.kind = PreparedItem::Text;
        it.style = styleFor(v, true);
        it.text = v->outText;
        if (v->outPlaceholder)
            it.flags |= PreparedItem::HasPlaceholder;
        else if (v->outSingleValue && !it.text.isEmpty())
            keepValue(v, it);
        break;
    case ViewKind::Line: {
        it.kind = PreparedItem::Line;
        RFrame saved = v->frame;
        if (!v->frame.typ)
            v->frame.typ = 15; // a line draws with its frame's pen whatever the edges say
        it.style = styleFor(v, false);
        v->frame = saved;
        // A straight line keeps its longer side: 100 x 3 becomes a horizontal line with height 0.
        if (!v->diagonal) {
            if (std::fabs(v->outWidth) > std::fabs(v->outHeight))
                it.h = 0;
            else
                it.w = 0;
        }
        break;
    }
    case ViewKind::Shape: {
        it.kind = PreparedItem::Shape;
        RFrame saved = v->frame;
        v->frame.typ = 15;
        it.style = styleFor(v, false);
        v->frame = saved;
        it.shape = quint8(v->shape);
        // Curve 2 gives radius 10; without a curve, a 40 x 20 shape gets 20 / 4 = 5.
        it.curve = float(v->curve > 0 ? v->curve * 5 : std::min(std::fabs(v->outWidth), std::fabs(v->outHeight)) / 4);
        break;
    }
    case ViewKind::Picture: {
        it.kind = PreparedItem::Picture;
        it.style = styleFor(v, false);
        // A missing picture prints as a box in the picture's style.
        if (v->picture.isNull()) {
            it.kind = PreparedItem::Box;
        } else {
            // The image is appended once and reused while the view's picture keeps the same
            // cacheKey; a new picture appends a new image.
            if (v->pictureIndex < 0 || m_out->images[size_t(v->pictureIndex)].cacheKey() != v->picture.cacheKey()) {
                m_out->images.push_back(v->picture);
                v->pictureIndex = int(m_out->images.size() - 1);
            }
            it.index = quint32(v->pictureIndex);
        }
        if (v->stretched)
            it.flags |= PreparedItem::Stretch;
        if (v->keepAspect)
            it.flags |= PreparedItem::KeepAspect;
        if (v->center)
            it.flags |= PreparedItem::Center;
        break;
    }
    case ViewKind::CheckBox: {
        it.kind = PreparedItem::CheckBox;
        RFont saved = v->font;
        v->font.color = v->checkColor;
        it.style = styleFor(v, false);
        v->font = saved;
        if (v->checked)
            it.flags |= PreparedItem::Checked;
        it.extra = quint8(v->checkStyle);
        break;
    }
    case ViewKind::Plugged:
        it.kind = PreparedItem::Custom;
        it.style = styleFor(v, false);
        if (v->outCustom) {
            m_out->customs.push_back(v->outCustom);
            it.index = quint32(m_out->customs.size() - 1);
        } else {
            it.kind = PreparedItem::Box;
        }
        break;
    case ViewKind::Dialog: return;
    case ViewKind::Subreport:
    case ViewKind::Unknown:
        it.kind = PreparedItem::Box;
        it.style = styleFor(v, false);
        // A subreport or unknown object with neither fill nor frame adds no item.
        if (!m_out->styles[it.style].fill.isValid() && !m_out->styles[it.style].frame.typ)
            return;
        break;
    }
    // Items always go to the current sheet.
    m_out->pages[size_t(m_sheet)].items.push_back(std::move(it));
}

// Numbers and dates stay typed for the exports that keep cells (spreadsheets).
void Runner::keepValue(RView *v, PreparedItem &it)
{
    const QVariant &value = v->lastValue;
    // Text values are not kept as cells.
    if (CellKindOf(value) == CellKind::Text)
        return;
    // The view's last format index is the usual answer; the table is searched only when the
    // format changed (a highlight, a script).
    const auto &formats = m_out->formats;
    if (v->outFormatIndex >= formats.size() || !(formats[v->outFormatIndex] == v->outFormat))
        v->outFormatIndex = m_out->addFormat(v->outFormat);
    it.index = quint32(m_out->values.size());
    it.flags |= PreparedItem::HasValue;
    // Links the item to its value and format through HasValue and index.
    m_out->values.push_back({value, v->outFormatIndex});
}

// ---------------------------------------------------------------- bands

double Runner::layoutBand(RBand *b)
{
    for (RView *v : b->views) {
        // Undone after printing: text and geometry as before its own event.
        v->savedText = v->text;
        v->savedLeft = v->left, v->savedTop = v->top, v->savedWidth = v->width, v->savedHeight = v->height;
        computeView(v);
    }
    // A band with no width of its own spans the page width.
    const double bandW = b->width > 0 ? b->width : m_pageWidth;
    // Alignment inside the band, before stretching: left and right slide an object until it
    // touches its neighbour on that side (an object beside it, sharing some of its height) or
    // the band's edge; width stretches it between its neighbours. Objects align in order.
    const auto beside = [&b](RView *v, bool leftSide, double edge) {
        for (RView *o : b->views) {
            if (o == v || !o->outVisible || o->kind == ViewKind::Dialog || o->outTop >= v->outTop + v->outHeight
                || v->outTop >= o->outTop + o->outHeight)
                continue;
            if (leftSide && o->outLeft + o->outWidth <= v->outLeft + 0.01)
                edge = std::max(edge, o->outLeft + o->outWidth);
            else if (!leftSide && o->outLeft >= v->outLeft + v->outWidth - 0.01)
                edge = std::min(edge, o->outLeft);
        }
        return edge;
    };
    for (RView *v : b->views) {
        if (!v->outVisible || !v->align)
            continue;
        switch (v->align) {
        // 1 left, 2 right, 3 centre, 4 width, 5 client (the whole band), 6 bottom.
        case 1: v->outLeft = beside(v, true, 0); break;
        case 2: v->outLeft = beside(v, false, bandW) - v->outWidth; break;
        case 3: v->outLeft = (bandW - v->outWidth) / 2; break;
        case 4: {
            const double left = beside(v, true, 0), right = beside(v, false, bandW);
            v->outLeft = left;
            v->outWidth = std::max(0.0, right - left);
            break;
        }
        case 5: v->outLeft = 0, v->outTop = 0, v->outWidth = bandW, v->outHeight = b->height; break;
        case 6: v->outTop = b->height - v->outHeight; break;
        }
    }
    // Stretch memos and shift what lies below them.
    struct Growth {
        RView *v;
        double top0, bottom0, grow, shift;
    };
    std::vector<Growth> g;
    g.reserve(b->views.size());
    bool anyGrowth = false;
    for (RView *v : b->views) {
        if (!v->outVisible)
            continue;
        double grow = 0;
        // AutoWidth sets the width to the text width plus both gaps and one pixel.
        if (v->kind == ViewKind::Memo && v->autoWidth && !v->outText.isEmpty()) {
            const quint32 si = styleFor(v, true);
            v->outWidth =
                TextWidth(v->html ? StripHtmlTags(v->outText) : v->outText, m_out->styles[si].font()) + 2 * v->gapX + 1;
        }
        // Actual-height stretching: wrapped lines times line height plus both gaps, rounded up.
        // Three lines of 16 px with gapY 1 need 50 px, so a 30 px memo grows by 20.
        if (v->kind == ViewKind::Memo && v->stretchMode == 1) {
            const quint32 si = styleFor(v, true);
            const QFont font = m_out->styles[si].font();
            const QString text = v->html ? StripHtmlTags(v->outText) : v->outText;
            // Sideways text is not stretched.
            const bool sideways = v->rotation == 90 || v->rotation == 270;
            const double avail = (sideways ? v->outHeight : v->outWidth) - 2 * v->gapX;
            if (!sideways && !text.isEmpty()) {
                const qsizetype lines = WrapText(text, font, avail + 0.01, v->wordWrap).size();
                double need = double(lines) * LineHeight(font, v->lineSpacing) + 2 * v->gapY;
                // With frame bit 4 or 8 set, half the frame width is added to the height.
                if (v->frame.typ & 12)
                    need += v->frame.width / 2;
                need = std::ceil(need);
                if (need > v->outHeight) {
                    grow = need - v->outHeight;
                    v->outHeight = need;
                    anyGrowth = true;
                }
            }
        }
        // bottom0 is the bottom before this object grew; shifts are decided against the design
        // layout.
        g.push_back({v, v->outTop, v->outTop + v->outHeight - grow, grow, 0});
    }
    if (anyGrowth) {
        // Objects are taken in order of their original top, so growth passes down in a chain.
        std::stable_sort(g.begin(), g.end(), [](const Growth &a, const Growth &c) { return a.top0 < c.top0; });
        for (size_t i = 0; i < g.size(); ++i) {
            Growth &below = g[i];
            if (below.v->shiftMode == 2)
                continue;
            for (size_t j = 0; j < i; ++j) {
                const Growth &above = g[j];
                // Only an object above that grew or moved, and whose original bottom was at or
                // above this one's top, can push it.
                if (above.grow + above.shift <= 0 || above.bottom0 > below.top0 + 0.01)
                    continue;
                // Shift-when-overlapped needs horizontal overlap and the moved object above
                // reaching past this one's top.
                if (below.v->shiftMode == 1) {
                    const bool overlapX = above.v->outLeft < below.v->outLeft + below.v->outWidth
                        && below.v->outLeft < above.v->outLeft + above.v->outWidth;
                    if (!overlapX || above.bottom0 + above.grow + above.shift <= below.top0)
                        continue;
                }
                // A memo at 0..20 that grows by 15 pushes an object at top 20 down to 35; the
                // largest push from above wins.
                below.shift = std::max(below.shift, above.shift + above.grow);
            }
            below.v->outTop = below.top0 + below.shift;
        }
    }
    double height = b->height;
    // A stretched band takes the lowest object bottom as its height, so it can also shrink; lines
    // of height 0 do not count.
    if (b->stretched) {
        double bottom = 0;
        bool any = false;
        for (const Growth &x : g)
            if (x.v->kind != ViewKind::Line || x.v->outHeight > 0)
                bottom = std::max(bottom, x.v->outTop + x.v->outHeight), any = true;
        if (any)
            height = bottom;
    } else if (anyGrowth) {
        for (const Growth &x : g)
            height = std::max(height, x.v->outTop + x.v->outHeight);
    }
    // Max-height memos reach down to the band's final bottom.
    for (RView *v : b->views)
        if (v->outVisible && v->stretchMode == 2)
            v->outHeight = std::max(v->outHeight, height - v->outTop);
    return height;
}

// The band's box goes first, so its objects draw over it.
void Runner::emitBand(RBand *b, double x, double y, double height)
{
    emitBandBox(b, x, y, height);
    for (RView *v : b->views)
        emitView(v, x, y);
}

// Fill and frame print through a temporary view of unknown kind spanning the band's width (or the
// page width).
void Runner::emitBandBox(RBand *b, double x, double y, double height)
{
    if (reportColor(b->fill).isValid() || b->frame.typ) {
        RView box;
        box.fill = b->fill;
        box.frame = b->frame;
        box.kind = ViewKind::Unknown;
        box.outVisible = true;
        box.outWidth = b->width > 0 ? b->width : m_pageWidth;
        box.outHeight = height;
        emitView(&box, x, y);
    }
}

// A band taller than the space left prints the part that fits here and the rest on the next
// sheets (or page columns): a memo breaks between its lines, other objects move whole, and
// what lay below a break moves down by what the break added.
void Runner::emitSplit(RBand *b, double height)
{
    struct Piece {
        RView *v;
        double top, height;
        QString text;
    };
    // Pieces still to print, in band coordinates, with their text.
    std::vector<Piece> pending;
    for (RView *v : b->views)
        if (v->outVisible)
            pending.push_back({v, v->outTop, v->outHeight, v->outText});
    // Prints a piece by swapping its top, height and text into the view and restoring them
    // afterwards.
    const auto emitPiece = [this](const Piece &p, double x, double y) {
        RView *v = p.v;
        const double top = v->outTop, h = v->outHeight;
        const QString text = v->outText;
        v->outTop = p.top, v->outHeight = p.height, v->outText = p.text;
        emitView(v, x, y);
        v->outTop = top, v->outHeight = h, v->outText = text;
    };
    double offset = 0, bandBottom = height; // band coordinates: the top of this sheet's part, the end
    for (int sheets = 0; !m_stop && sheets < kMaxSheets; ++sheets) {
        // The band coordinate where this sheet's part ends: a 900 px band with 300 px free gets
        // cut 300; on the next sheet, offset 300 and 1000 px free give cut 1300.
        const double cut = offset + std::max(0.0, freeBottom() - m_curY);
        // A part starting at the top of the content area, where nothing could move it further.
        const bool fresh = m_curY <= m_contentTop + 0.5;
        // Sheet y of band coordinate 0, so piece tops map to sheet positions.
        const double y0 = m_curY - offset;
        emitBandBox(b, m_curX, m_curY, std::min(cut, bandBottom) - offset);
        std::vector<Piece> next;
        double shift = 0;
        for (const Piece &p : pending) {
            const bool breaks = p.v->kind == ViewKind::Memo && !p.v->html && !p.v->rotation && !p.text.isEmpty();
            if (p.top + p.height <= cut + 0.01 || (fresh && p.top <= offset + 0.01 && !breaks)) {
                emitPiece(p, m_curX, y0); // fits, or could never fit a sheet: printed as it is
                continue;
            }
            // A piece starting at or below the cut waits for the next sheet unchanged.
            if (p.top >= cut - 0.01) {
                next.push_back(p);
                continue;
            }
            if (breaks) {
                RView *v = p.v;
                const QFont font = m_out->styles[styleFor(v, true)].font();
                const QStringList lines = WrapText(p.text, font, v->outWidth - 2 * v->gapX + 0.01, v->wordWrap);
                const double lh = LineHeight(font, v->lineSpacing);
                // Lines that fit above the cut: with 100 px left, gapY 1, line spacing 2 and 16 px
                // lines, (100 - 2 + 2) / 16 = 6.25 gives 6 lines.
                qsizetype k = qsizetype(std::floor((cut - p.top - 2 * v->gapY + v->lineSpacing) / lh));
                if (fresh && k < 1 && p.top <= offset + 0.01)
                    k = 1; // a line taller than a sheet still prints
                // All lines fit: the piece prints here, cut at the sheet's end.
                if (k >= lines.size()) {
                    emitPiece({v, p.top, cut - p.top, p.text}, m_curX, y0);
                    continue;
                }
                if (k >= 1) {
                    emitPiece({v, p.top, cut - p.top, lines.mid(0, k).join(u'\n')}, m_curX, y0);
                    // Height the remaining lines need; when that exceeds what remained of the
                    // piece below the cut, objects below move down by the difference.
                    const double need = std::ceil(double(lines.size() - k) * lh - v->lineSpacing + 2 * v->gapY + 0.5);
                    const double left = p.top + p.height - cut;
                    next.push_back({v, cut, std::max(need, left), lines.mid(k).join(u'\n')});
                    shift = std::max(shift, need - left);
                    continue;
                }
            }
            // Non-breaking pieces that cross the cut move whole to the next sheet, pushing later
            // objects down by the distance moved.
            next.push_back({p.v, cut, p.height, p.text}); // moves whole below the break
            shift = std::max(shift, cut - p.top);
        }
        // Nothing left: the flow continues below the band's end on this sheet.
        if (next.empty()) {
            m_curY = y0 + bandBottom;
            return;
        }
        // Pieces wholly below the cut move down by the growth caused by the break.
        for (Piece &p : next)
            if (p.top > cut + 0.01)
                p.top += shift;
        // The band's end grows by the same amount and covers every remaining piece.
        bandBottom = std::max(bandBottom + shift, cut);
        for (const Piece &p : next)
            bandBottom = std::max(bandBottom, p.top + p.height);
        pending = std::move(next);
        offset = cut;
        newColumnOrPage();
    }
}

// Prints a band at the current position (or at atX): runs its events, lays it out, moves to a new
// column or page when it does not fit, splits it when allowed, runs its subreports, restores its
// objects and prints its child. Returns false when the band did not print.
bool Runner::printBand(RBand *b, bool exemptNewPage, std::optional<double> atX, double *heightOut, bool advance)
{
    if (!b || m_stop)
        return false;
    if (m_bandDepth >= kMaxBandNesting) {
        warn(QStringLiteral("bands print each other too deeply (%1)").arg(b->name));
        return false;
    }
    // Counts nested printBand calls and undoes the count on every return.
    struct Depth {
        int &d;
        Depth(int &x) : d(x) { ++d; }
        ~Depth() { --d; }
    } depth(m_bandDepth);
    const bool pageBand = b->type == BandType::PageHeader || b->type == BandType::PageFooter
        || b->type == BandType::ColumnHeader || b->type == BandType::ColumnFooter || b->type == BandType::Overlay;
    // StartNewPage does not apply to the first record of a run (exemptNewPage), page-level bands
    // or the report title.
    if (b->startNewPage && b->visible && !exemptNewPage && !m_inPageBand && !pageBand
        && b->type != BandType::ReportTitle)
        newPage(false);
    // Line# in a header, footer or group band refers to its data band; a band whose dataBand is a
    // group header goes one step further.
    RBand *savedLine = m_lineBand;
    if (b->type == BandType::Data)
        m_lineBand = b;
    else if (b->dataBand)
        m_lineBand = b->dataBand->type == BandType::Data ? b->dataBand : b->dataBand->dataBand;
    callEvent(b->evBefore, b);
    hostBeforePrint(b);
    // An invisible band prints nothing and returns false; its child prints only with
    // PrintChildIfInvisible.
    if (m_stop || !b->visible) {
        m_lineBand = savedLine;
        if (!m_stop && b->child && b->printChildIfInvisible)
            printBand(b->child);
        return false;
    }
    // Layout runs after the before-print events, so their changes count.
    double h = layoutBand(b);
    callEvent(b->evAfterCalcHeight, b);
    // Only a band in normal flow without subreports may split; page bands, bands at a fixed x and
    // bands that do not advance never do.
    const bool flows = !m_inPageBand && !pageBand && advance && !atX
        && std::none_of(b->views.begin(), b->views.end(), [](RView *v) { return v->kind == ViewKind::Subreport; });
    const bool splits = flows && b->allowSplit && m_keeps.empty();
    // A band too tall for the space left starts a new column or page, unless it already starts at
    // the content top or may split.
    if (!m_inPageBand && !pageBand && advance && h > freeSpace() + 0.01 && m_curY > m_contentTop + 0.5 && !splits)
        newColumnOrPage();
    const double x = atX ? *atX : m_curX;
    const double y = m_curY;
    // Taken after any page move, so printInColumns gets the row's real top.
    m_lastBandY = y;
    const int sheet = m_sheet;
    double bottom = y + h;
    // The outline entry points at the band's final sheet and y.
    if (!b->outlineText.isEmpty() && !m_inPageBand && !pageBand)
        addOutline(b, sheet, y);
    if (flows && h > freeSpace() + 0.01 && !m_stop) {
        emitSplit(b, h);
        bottom = m_curY;
    } else {
        emitBand(b, x, y, h);
        runSubreports(b, x, y, &bottom);
    }
    // When a split or subreport moved to another sheet, the band ends at the current y there.
    if (m_sheet != sheet)
        bottom = std::max(m_curY, 0.0);
    // Overlays print without advancing the position.
    if (advance)
        m_curY = bottom;
    if (heightOut)
        *heightOut = bottom - y;
    // After-print events see the values of this print; then text and geometry return to their
    // design values.
    for (RView *v : b->views) {
        callEvent(v->evAfterPrint, v);
        v->text = v->savedText;
        v->left = v->savedLeft, v->top = v->savedTop, v->width = v->savedWidth, v->height = v->savedHeight;
    }
    callEvent(b->evAfterPrint, b);
    // Aggregates printed in this band restart for its next print.
    resetAggregates(b);
    m_lineBand = savedLine;
    if (b->child && b->child != b && !m_stop) {
        // KeepChild opens a keep block at the band's start, so a child that moves to a new sheet
        // takes its parent along.
        if (b->keepChild)
            m_keeps.push_back({m_sheet, m_out->pages[size_t(m_sheet)].items.size(), y});
        printBand(b->child, false, atX);
        if (b->keepChild)
            m_keeps.pop_back();
    }
    return true;
}

// Entries nest as the bands do: outer groups, inner groups, the master band's records, then
// their details. A band's rank places it in that order; an entry closes every open entry of
// its rank or deeper and becomes their sibling.
void Runner::addOutline(RBand *b, int sheet, double y)
{
    if (!b->outlineCode)
        b->outlineCode = compile(b->outlineText, nullptr, b);
    const QString text = eval(b->outlineCode).toString();
    if (m_stop || text.isEmpty())
        return;
    // Rank orders nesting: a data band gets level * 100 + 50, a group header level * 100 + its
    // group index. Master level 1 with two groups gives 100, 101 and master records 150; a detail
    // gets 250. Other bands keep -1.
    int rank = -1;
    if (b->type == BandType::Data) {
        rank = b->level * 100 + 50;
    } else if (b->type == BandType::GroupHeader && b->dataBand) {
        const auto &groups = b->dataBand->groups;
        rank = b->dataBand->level * 100 + int(std::find(groups.begin(), groups.end(), b) - groups.begin());
    }
    // Entries of the same or deeper rank close, so the new entry becomes their sibling; rank -1
    // closes all and goes top-level.
    while (!m_outlineRanks.empty() && m_outlineRanks.back() >= rank)
        m_outlineRanks.pop_back();
    // The depth is the number of entries still open.
    m_out->outline.push_back({text, sheet, float(y), int(m_outlineRanks.size())});
    m_outlineRanks.push_back(rank);
}

// Prints each visible subreport object of the band by running its page's data bands at the
// object's position, and lowers the band's bottom below what they printed.
void Runner::runSubreports(RBand *b, double bandX, double bandY, double *bottom)
{
    for (RView *v : b->views) {
        if (v->kind != ViewKind::Subreport || !v->outVisible)
            continue;
        RObj *o = m_byName.value(v->subPage.toLower());
        // A subreport naming the page being run is skipped.
        if (!o || o->cat != RObj::Page || o == m_page)
            continue;
        RPage *sub = static_cast<RPage *>(o);
        const double savedX = m_curX;
        const int sheet = m_sheet;
        m_curX = bandX + v->outLeft;
        m_curY = bandY + v->outTop;
        for (RBand *d : sub->topData)
            runDataBand(d);
        // When the subreport ran onto another sheet, the band ends where the subreport ended.
        if (m_sheet != sheet)
            *bottom = m_curY;
        else
            *bottom = std::max(*bottom, m_curY);
        m_curX = savedX;
    }
}

// ---------------------------------------------------------------- sheets

double Runner::freeBottom() const
{
    double bottom = m_pageHeight;
    if (m_page && m_page->pageFooter && !(m_firstSheetOfPage && !m_page->pageFooter->printOnFirstPage))
        bottom -= m_page->pageFooter->height;
    if (m_page && m_page->columnFooter)
        bottom -= m_page->columnFooter->height;
    return bottom;
}

// Prints the page's loose objects once, at page coordinates, with their events and restore as for
// band objects.
void Runner::printLoose(RPage *p)
{
    for (RView *v : p->loose) {
        if (v->kind == ViewKind::Dialog)
            continue;
        v->savedText = v->text;
        v->savedLeft = v->left, v->savedTop = v->top, v->savedWidth = v->width, v->savedHeight = v->height;
        computeView(v);
        emitView(v, 0, 0);
        callEvent(v->evAfterPrint, v);
        v->text = v->savedText;
        v->left = v->savedLeft, v->top = v->savedTop, v->width = v->savedWidth, v->height = v->savedHeight;
    }
}

// Opens a new sheet of the current page and prints overlay, title, page header, loose objects,
// column header and reprinted bands in that order, then sets the content top.
void Runner::startSheet()
{
    // Past the cap the run stops with an error; a sheet is still started when none exists yet.
    if (int(m_out->pages.size()) >= kMaxSheets) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("the report has more than %1 pages").arg(kMaxSheets);
        m_stop = true;
        if (!m_out->pages.empty())
            return;
    }
    PreparedPage pg;
    pg.paperWidthMm = m_page->paperW;
    pg.paperHeightMm = m_page->paperH;
    pg.leftMm = m_page->lm;
    pg.topMm = m_page->tm;
    pg.rightMm = m_page->rm;
    pg.bottomMm = m_page->bm;
    pg.landscape = m_page->paperW > m_page->paperH;
    m_out->pages.push_back(std::move(pg));
    m_sheet = int(m_out->pages.size() - 1);
    ++m_pageNo;
    m_curY = 0;
    m_column = 0;
    // The first column starts at its listed position when the page has several.
    m_curX = m_page->columns > 1 && !m_page->columnPositions.isEmpty() ? m_page->columnPositions[0] * kPxPerMm : 0;
    const bool saved = m_inPageBand;
    // Page-level bands print with m_inPageBand set, so they never start a new page themselves.
    m_inPageBand = true;
    // The overlay prints underneath at the sheet's start, unless PrintOnTop puts it over
    // everything at endSheet.
    if (m_page->overlay && !m_page->overlay->printOnTop) {
        printBand(m_page->overlay, false, std::nullopt, nullptr, false);
    }
    // The title prints only on the first sheet of the page; TitleBeforeHeader decides its order
    // with the page header.
    RBand *title = m_firstSheetOfPage ? m_page->title : nullptr;
    RBand *header = m_page->pageHeader;
    if (header && m_firstSheetOfPage && !header->printOnFirstPage)
        header = nullptr;
    if (m_page->titleBeforeHeader) {
        printBand(title);
        printBand(header);
    } else {
        printBand(header);
        printBand(title);
    }
    if (m_firstSheetOfPage)
        printLoose(m_page);
    // New columns start below the title and page header.
    m_columnTop = m_curY;
    printBand(m_page->columnHeader);
    m_inPageBand = saved;
    const auto reprint = m_reprint;
    // Reprinted bands are exempt from StartNewPage, so a repeated header never breaks the sheet
    // again.
    for (RBand *b : reprint)
        printBand(b, true);
    m_contentTop = m_curY;
}

// Closes the current sheet: column footer, page footer pinned to the bottom, overlay on top, then
// a progress report.
void Runner::endSheet(bool last)
{
    if (m_sheet < 0)
        return;
    const bool saved = m_inPageBand;
    m_inPageBand = true;
    printBand(m_page->columnFooter);
    RBand *footer = m_page->pageFooter;
    // The page footer skips a first sheet that excludes it and, when last is set, a last sheet
    // that excludes it.
    if (footer && !(m_firstSheetOfPage && !footer->printOnFirstPage) && !(last && !footer->printOnLastPage)) {
        const double y = m_curY;
        // The footer prints at the bottom of the printable area, at x 0, without moving the flow.
        m_curY = m_pageHeight - footer->height;
        printBand(footer, false, 0.0);
        m_curY = y;
    }
    if (m_page->overlay && m_page->overlay->printOnTop) {
        const double y = m_curY;
        m_curY = 0;
        printBand(m_page->overlay, false, 0.0, nullptr, false);
        m_curY = y;
    }
    m_inPageBand = saved;
    m_firstSheetOfPage = false;
    reportProgress();
}

// Ends the sheet and starts another; after an overflow, a keep block that began lower on this
// sheet moves whole to the new sheet below its headers.
void Runner::newPage(bool forOverflow)
{
    // Page bands and a stopped run never break the sheet.
    if (m_inPageBand || m_stop)
        return;
    // A kept block that began lower on this sheet moves whole to the next one.
    std::vector<PreparedItem> moved;
    double blockTop = 0, blockHeight = 0;
    KeepMark *keep = nullptr;
    for (KeepMark &k : m_keeps)
        if (k.sheet == m_sheet) {
            keep = &k;
            break;
        }
    // Only a block that began below the content top moves; one starting at the top would not fit
    // on a new sheet either.
    if (forOverflow && keep && keep->y > m_contentTop + 0.5) {
        auto &items = m_out->pages[size_t(m_sheet)].items;
        if (keep->item <= items.size()) {
            moved.assign(std::make_move_iterator(items.begin() + qsizetype(keep->item)),
                         std::make_move_iterator(items.end()));
            items.erase(items.begin() + qsizetype(keep->item), items.end());
            blockTop = keep->y;
            blockHeight = m_curY - keep->y;
            m_curY = keep->y;
        }
    }
    endSheet(false);
    if (m_stop)
        return;
    startSheet();
    if (!moved.empty()) {
        const double dy = m_curY - blockTop;
        auto &items = m_out->pages[size_t(m_sheet)].items;
        for (KeepMark &k : m_keeps)
            if (k.sheet == m_sheet - 1 && k.y >= blockTop) {
                k.sheet = m_sheet;
                k.item = items.size() + (k.item - keep->item);
                k.y += dy;
            }
        for (PreparedItem &it : moved) {
            it.y += float(dy);
            items.push_back(std::move(it));
        }
        // Outline entries inside the block move with it.
        for (OutlineEntry &e : m_out->outline)
            if (e.page == m_sheet - 1 && e.y >= blockTop - 0.01)
                e.page = m_sheet, e.y += float(dy);
        // The flow continues below the moved block.
        m_curY += blockHeight;
    }
}

// Moves to the next page column when the page has one left, else to a new sheet.
void Runner::newColumnOrPage()
{
    if (m_page->columns > 1 && m_column + 1 < m_page->columns) {
        ++m_column;
        // Column positions are in millimetres; without one, the column starts at column *
        // columnWidth.
        if (m_column < m_page->columnPositions.size())
            m_curX = m_page->columnPositions[m_column] * kPxPerMm;
        else
            m_curX = m_column * m_page->columnWidth * kPxPerMm;
        // A new column starts at the column top and prints the column header again.
        m_curY = m_columnTop;
        const bool saved = m_inPageBand;
        m_inPageBand = true;
        printBand(m_page->columnHeader);
        m_inPageBand = saved;
        m_contentTop = m_curY;
        return;
    }
    newPage(true);
}

// Reports the sheet count to the host after each sheet; a false answer cancels the run.
void Runner::reportProgress()
{
    if (!m_in.progress || m_stop)
        return;
    PrepareProgress p;
    p.pagesDone = int(m_out->pages.size());
    p.firstPageReady = p.pagesDone >= 1;
    p.finalPass = m_finalPass;
    if (!m_in.progress(p)) {
        m_stop = true;
        if (m_error.isEmpty())
            m_error = QStringLiteral("cancelled");
    }
}

// ---------------------------------------------------------------- data bands

void Runner::openRows(RBand *b, DataCursor *c)
{
    c->rows.clear();
    const int n = c->data->recordCount();
    int cap = b && b->rowCount > 0 ? b->rowCount : INT_MAX;
    if (c->link) {
        DataCursor *master = cursor(c->link->master);
        const int mf = master ? master->data->fieldIndex(c->link->masterField) : -1;
        const int df = c->data->fieldIndex(c->link->detailField);
        if (master && mf >= 0 && df >= 0) {
            // Keys compare as text, so 1 and "1" match.
            const QString key = master->data->value(master->row, mf).toString();
            for (int r = 0; r < n && int(c->rows.size()) < cap; ++r)
                if (c->data->value(r, df).toString() == key)
                    c->rows.push_back(r);
            // A working link returns its matching rows even when there are none.
            return;
        }
    }
    for (int r = 0; r < n && r < cap; ++r)
        c->rows.push_back(r);
}

// True when no detail data band of b has any row for the current record.
bool Runner::detailsEmpty(RBand *b)
{
    for (RBand *d : b->details) {
        // A detail without a dataset counts as empty only when its RowCount is 0 and its own
        // details are empty; its answer ends the check.
        if (d->dataSetName.isEmpty())
            return d->rowCount <= 0 && detailsEmpty(d);
        DataCursor *c = cursor(d->dataSetName);
        if (!c)
            continue;
        // Rows and row are saved and restored, so probing a detail does not move a cursor in use.
        const int savedRow = c->row;
        const auto savedRows = c->rows;
        openRows(d, c);
        const bool empty = c->rows.empty();
        c->rows = savedRows;
        c->row = savedRow;
        if (!empty)
            return false;
    }
    return true;
}

// Prints one record of a multi-column data band into the current row, at x offsets column * (width
// + gap): three columns of 200 px with a gap of 10 start at 0, 210 and 420.
bool Runner::printInColumns(RBand *b, bool exemptNewPage, ColumnRow *row)
{
    // Records go across, then down: the first of a row decides whether the row still fits
    // on the sheet, the others print beside it at the same height, and the next row starts
    // below the tallest of them.
    const double width = b->columnWidth > 0 ? b->columnWidth : m_pageWidth / b->columns;
    // A row continues only on the sheet it started on; otherwise the record starts a new row.
    if (row->column > 0 && row->sheet == m_sheet)
        m_curY = row->top;
    else
        row->column = 0;
    // The child band is printed here, below the first column only, once the row's top is known.
    RBand *child = b->child;
    // The child is detached for the band print, so it does not print after every column.
    b->child = nullptr;
    const int sheet = m_sheet;
    const double x = m_curX + row->column * (width + b->columnGap);
    const bool printed = printBand(b, exemptNewPage, x, nullptr, true);
    b->child = child;
    if (!printed) {
        if (row->column > 0)
            m_curY = std::max(m_curY, row->bottom);
        return false;
    }
    // The first column, or a record that moved to a new sheet, starts the row at the band's actual
    // top.
    if (row->column == 0 || m_sheet != sheet) {
        row->top = m_lastBandY;
        row->bottom = m_curY;
        row->column = 0;
    } else {
        row->bottom = std::max(row->bottom, m_curY);
    }
    row->sheet = m_sheet;
    m_curY = row->bottom;
    const bool first = row->column == 0;
    // After the last column the next record wraps to column 0, a new row.
    row->column = (row->column + 1) % b->columns;
    if (first && child && child != b && !m_stop) {
        printBand(child, false, x);
        row->bottom = std::max(row->bottom, m_curY);
        if (m_sheet != row->sheet)
            row->column = 0; // the child went on to a new sheet: start a new row there
    }
    return true;
}

// Runs a data band over its records: opens its rows, prints header and groups once, prints each
// record with its details, closes groups when their value changes, prints footers, and restores
// the cursor for an outer band over the same dataset.
void Runner::runDataBand(RBand *b)
{
    if (m_stop)
        return;
    DataCursor *c = nullptr;
    if (!b->dataSetName.isEmpty()) {
        c = cursor(b->dataSetName);
        if (!c) {
            warn(QStringLiteral("dataset %1 is not available: %2 is skipped").arg(b->dataSetName, b->name));
            return;
        }
    } else if (b->rowCount <= 0) {
        return; // a data band without a dataset prints nothing
    }
    // Another band may be walking the same dataset (a detail over its master's data).
    std::vector<int> savedRows;
    int savedRow = 0;
    if (c) {
        // An outer band may be walking this cursor; its rows and row are saved here and restored
        // at the end.
        savedRows = c->rows;
        savedRow = c->row;
        openRows(b, c);
    }
    const int count = c ? int(c->rows.size()) : b->rowCount;
    b->line = 0;
    b->lineNo = 0;
    bool printedAny = false;
    int previous = -1;
    // Reprint and keep entries added in this run are dropped at its end, down to these sizes.
    const size_t reprintBase = m_reprint.size();
    const size_t keepBase = m_keeps.size();
    // Opens a keep block at the current position on the current sheet.
    auto keepHere = [&]() { m_keeps.push_back({m_sheet, m_out->pages[size_t(m_sheet)].items.size(), m_curY}); };
    // Closes groups from the innermost down to index from: prints each footer and drops the
    // group's reprint entry and keep block.
    auto closeGroups = [&](size_t from) {
        for (size_t gi = b->groups.size(); gi-- > from;) {
            RBand *g = b->groups[gi];
            if (g->groupFooter)
                printBand(g->groupFooter);
            // Drop the group's repeated header and its keep.
            m_reprint.erase(std::remove(m_reprint.begin(), m_reprint.end(), g), m_reprint.end());
            if (g->keepTogether && m_keeps.size() > keepBase)
                m_keeps.pop_back();
        }
    };
    // Opens groups from index from outwards in: stores the group value, opens a keep block when
    // KeepTogether, prints the header, and queues reprinting. Only the first group of the very
    // first record is exempt from StartNewPage.
    auto openGroups = [&](size_t from, bool first) {
        for (size_t gi = from; gi < b->groups.size(); ++gi) {
            RBand *g = b->groups[gi];
            if (!g->conditionCode && !g->condition.isEmpty())
                g->conditionCode = compile(g->condition, nullptr, g);
            g->groupValue = eval(g->conditionCode);
            if (g->keepTogether)
                keepHere();
            printBand(g, first && gi == from);
            if (g->reprintOnNewPage)
                m_reprint.push_back(g);
        }
    };
    if (!b->filterCode && !b->filter.isEmpty())
        b->filterCode = compile(b->filter, nullptr, b);
    ColumnRow row;
    for (int i = 0; i < count && !m_stop; ++i) {
        if (c)
            c->row = c->rows[size_t(i)];
        // Records that fail the filter are skipped entirely, not counted.
        if (b->filterCode && !evalBool(b->filterCode))
            continue;
        // Records whose details are all empty are skipped unless PrintIfDetailEmpty.
        if (!b->printIfDetailEmpty && !b->details.empty() && detailsEmpty(b))
            continue;
        if (!printedAny) {
            if (b->header) {
                if (b->keepHeader)
                    keepHere();
                printBand(b->header);
                if (b->header->reprintOnNewPage)
                    m_reprint.push_back(b->header);
            }
            openGroups(0, true);
        } else {
            // The first group whose value changed closes with every inner group and reopens them:
            // with groups country and city, a new city in the same country closes and reopens only
            // city.
            for (size_t gi = 0; gi < b->groups.size(); ++gi) {
                RBand *g = b->groups[gi];
                if (eval(g->conditionCode).toString() == g->groupValue.toString())
                    continue;
                // Footers print with the previous record current.
                if (c)
                    c->row = previous;
                // The column row restarts, so a new group begins a new row.
                row = ColumnRow();
                closeGroups(gi);
                if (c)
                    c->row = c->rows[size_t(i)];
                // Line counting restarts with each new group.
                b->line = 0;
                openGroups(gi, false);
                break;
            }
        }
        ++b->line;
        ++b->lineNo;
        if (b->keepTogether)
            keepHere();
        bool printed;
        if (b->columns > 1)
            printed = printInColumns(b, !printedAny, &row);
        else
            printed = printBand(b, !printedAny);
        // Aggregates take the record after it printed or failed to print.
        addAggregates(b, printed);
        // Details run with this record current on the master cursor.
        for (RBand *d : b->details)
            runDataBand(d);
        // The record's keep block closes after its details printed with it.
        if (b->keepTogether && m_keeps.size() > keepBase)
            m_keeps.pop_back();
        // The header's keep block closes after the first record, which keeps the header with at
        // least one record.
        if (b->keepHeader && !printedAny && m_keeps.size() > keepBase)
            m_keeps.pop_back();
        if (b->footerAfterEach && b->footer)
            printBand(b->footer);
        printedAny = true;
        previous = c ? c->row : i;
    }
    if (printedAny) {
        // Group footers and the footer print with the last printed record current.
        if (c)
            c->row = previous;
        row = ColumnRow();
        closeGroups(0);
        if (b->footer && !b->footerAfterEach) {
            printBand(b->footer);
        }
    }
    m_reprint.resize(std::min(m_reprint.size(), reprintBase));
    m_keeps.resize(std::min(m_keeps.size(), keepBase));
    // Restored only when an outer run had opened rows on this cursor.
    if (c && !savedRows.empty()) {
        c->rows = savedRows;
        c->row = savedRow;
    }
}

// Runs one report page: sets the sheet sizes, clears per-page stacks, runs its top-level data
// bands and summary, and closes the last sheet.
void Runner::runPage(RPage *p)
{
    m_page = p;
    // Printable width in pixels: 210 mm paper with 10 mm margins gives 190 * 96 / 25.4 = 718.1 px.
    m_pageWidth = (p->paperW - p->lm - p->rm) * kPxPerMm;
    // An endless page is 1e6 px tall, so bands never break the sheet; any height under 10 px
    // becomes 10.
    m_pageHeight = p->endless ? 1e6 : (p->paperH - p->tm - p->bm) * kPxPerMm;
    if (m_pageHeight < 10)
        m_pageHeight = 10;
    // Only the logical page number restarts; PAGE# keeps counting sheets.
    if (p->resetPageNumbers)
        m_pageNo = 0;
    m_firstSheetOfPage = true;
    m_reprint.clear();
    m_keeps.clear();
    m_outlineRanks.clear();
    callEvent(p->evBefore, p);
    if (m_stop)
        return;
    startSheet();
    for (RBand *b : p->topData)
        runDataBand(b);
    if (p->summary && !m_stop)
        printBand(p->summary);
    // The last sheet is closed as last, so a footer excluded from the last page is left out.
    if (!m_stop || m_sheet >= 0)
        endSheet(true);
    callEvent(p->evAfter, p);
}

// Replaces both total-pages placeholders with the final sheet count and the copy name with empty
// text in every flagged item.
void Runner::fillPlaceholders()
{
    const QString total = QString::number(m_out->pages.size());
    for (PreparedPage &pg : m_out->pages)
        for (PreparedItem &it : pg.items)
            if (it.flags & PreparedItem::HasPlaceholder) {
                it.text.replace(PlaceholderTotalPages(), total);
                it.text.replace(PlaceholderTotalPagesLogical(), total);
                it.text.replace(PlaceholderCopyName(), QString());
                it.flags &= ~PreparedItem::HasPlaceholder;
            }
}

// Runs the whole report into out: variables, build, script compile and main block, OnStartReport,
// one or two passes over the pages, OnStopReport, placeholders and summary warnings. Warnings are
// always returned; the error only on failure.
bool Runner::run(PreparedReport *out, QStringList *warnings, QString *error)
{
    m_out = out;
    auto finish = [&](bool ok) {
        if (warnings)
            *warnings = m_warnings;
        if (!ok && error)
            *error = m_error.isEmpty() ? QStringLiteral("the report could not be prepared") : m_error;
        return ok;
    };
    // Category entries of the template's variable list are headings, not variables.
    for (const TemplateVariable &v : m_in.report->variables)
        if (!v.category)
            m_vars.push_back({v.name, v.value, nullptr, false});
    for (const auto &hv : m_in.variables)
        setVariableValue(hv.first, Value::null()), m_vars.back().name = hv.first;
    // Host values replace template values and are compiled as expressions on first use.
    for (const auto &hv : m_in.variables)
        for (Variable &v : m_vars)
            if (v.name.compare(hv.first, Qt::CaseInsensitive) == 0)
                v.value = hv.second, v.code = nullptr;
    if (!build())
        return finish(false);
    if (!setupScript())
        return finish(false);
    // Aggregates are found before the run, so that they count from the first record.
    for (const auto &v : m_views)
        if (v->kind == ViewKind::Memo && v->band && v->dataField.isEmpty())
            compileMemo(v.get());
    // The script's main block runs once, after the objects exist and before any page.
    if (!m_engine.execute()) {
        const auto &err = m_engine.lastError();
        m_error = QStringLiteral("script error at %1: %2")
                      .arg(QString::fromStdString(err.position()), QString::fromStdString(err.message));
        return finish(false);
    }
    callEvent(m_in.report->root->attr(u"OnStartReport"), nullptr);
    const int passes = m_doublePass ? 2 : 1;
    for (int pass = 0; pass < passes && !m_stop; ++pass) {
        m_finalPass = pass == passes - 1;
        if (pass > 0) {
            // The second pass knows the first pass's sheet count and starts from empty output,
            // zeroed aggregates, first rows and no suppressed repeats.
            m_totalPages = int(m_out->pages.size());
            m_out->pages.clear();
            m_out->outline.clear();
            for (Aggregate &a : m_aggs)
                a.reset();
            for (auto &cur : m_cursors)
                cur->row = 0;
            for (auto &v : m_views)
                v->lastPrinted.clear();
        }
        m_pageNo = 0;
        m_sheet = -1;
        for (const auto &p : m_pages) {
            // Hidden, subreport and dialog pages are not run directly.
            if (!p->visible || p->subreport || m_stop)
                continue;
            runPage(p.get());
        }
    }
    callEvent(m_in.report->root->attr(u"OnStopReport"), nullptr);
    m_totalPages = int(m_out->pages.size());
    fillPlaceholders();
    // Objects with more problems than the examples warned about get one counting line each.
    for (const auto &[name, count] : m_drawProblems)
        if (count > kDrawProblemExamples)
            warn(QStringLiteral("%1: %2 more values could not be drawn").arg(name).arg(count - kDrawProblemExamples));
    // An error makes the run fail even when sheets were prepared.
    if (!m_error.isEmpty())
        return finish(false);
    return finish(true);
}

} // namespace

bool RunReport(const RunInput &input, PreparedReport *out, QStringList *warnings, QString *error)
{
    *out = PreparedReport();
    // Without a template there is nothing to run; out is left empty.
    if (!input.report || !input.report->root) {
        if (error)
            *error = QStringLiteral("no template loaded");
        return false;
    }
    // The report title comes from ReportOptions.Name.
    out->title = input.report->root->attr(u"ReportOptions.Name");
    Runner runner(input);
    return runner.run(out, warnings, error);
}

} // namespace reports
