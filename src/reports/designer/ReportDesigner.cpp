/*
 * A dialog for editing report templates, made of a toolbar, a tree of data fields and variables to
 * drag, one tab per page canvas plus a Code tab for the script, and a property table with typed
 * editors. Every edit goes through the DesignDocument as a change, insert or removal on its undo
 * stack. Its changed signal drives documentChanged, which prunes m_selection, rebuilds the
 * canvases when pages appear or vanish, and refreshes the table and title. Script text stays in
 * the Code tab until commitScript writes it into ScriptText.Text, and tab switches, saves,
 * previews and close prompts all call it first. TemplateColor and TemplateColorText convert
 * between the files' colour strings and QColor in both directions.
 */
#include "reports/designer/ReportDesigner.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "reports/ReportEngine.h"
#include "reports/TemplateReader.h"
#include "reports/designer/PageCanvas.h"
#include "reports/preview/ReportOutput.h"
#include "settings/AppContext.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace reports::designer {

namespace {

// kExpressionRole holds the bracketed expression that a data-tree item drops as memo text and that
// expressions() later unbrackets. kPropertyRole holds the property name on a value cell, so the
// delegate and propertyEdited can find it.
constexpr int kExpressionRole = Qt::UserRole + 1;
constexpr int kPropertyRole = Qt::UserRole + 2;
// TemplateColorText writes this for an invalid QColor. Because it exceeds 0xFFFFFF, TemplateColor
// reads it back as invalid.
constexpr uint kNoColor = 0x1FFFFFFF; // "clNone"

// A named colour keeps red in its low byte, green in the next byte and blue in the third, which is
// how TemplateColor unpacks it.
struct NamedColor {
    const char *name;
    uint bgr;
};
constexpr NamedColor kColors[] = {
    {"clBlack", 0x000000},  {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
};

// ---- property kinds

enum class PropKind { Text, Number, Integer, Boolean, Choice, Color, FontName };

// Fixed value lists for enumerated properties. They are keyed by the lower-cased property name, so
// lookups ignore the case the file uses, and the table is built once on the first call.
const QHash<QString, QStringList> &choices()
{
    static const QHash<QString, QStringList> table{
        {"halign", {"haLeft", "haRight", "haCenter", "haBlock"}},
        {"valign", {"vaTop", "vaBottom", "vaCenter"}},
        {"stretchmode", {"smDontStretch", "smActualHeight", "smMaxHeight"}},
        {"shiftmode", {"smAlways", "smDontShift", "smWhenOverlapped"}},
        {"orientation", {"poPortrait", "poLandscape"}},
        {"align", {"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baClient"}},
        {"frame.style", {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble"}},
        {"shape",
         {"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle", "skDiamond", "skDiagonal1", "skDiagonal2"}},
        {"displayformat.kind", {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"}},
    };
    return table;
}

// Chooses which editor a property gets, and the order of the tests matters. A value reading True
// or False makes any property Boolean before the name lists are tried. After that come integers,
// numbers, choice lists, any name ending in Color (such as Frame.Color or Fill.BackColor) and
// Font.Name, and everything else is text.
PropKind kindOf(const QString &name, const QString &value)
{
    static const QStringList booleans{
        "WordWrap",
        "Visible",
        "ParentFont",
        "Stretched",
        "StartNewPage",
        "AutoWidth",
        "AllowSplit",
        "KeepTogether",
        "KeepHeader",
        "KeepFooter",
        "KeepChild",
        "PrintOnFirstPage",
        "PrintOnLastPage",
        "ReprintOnNewPage",
        "PrintIfDetailEmpty",
        "HideZeros",
        "Diagonal",
        "AllowHTMLTags",
        "Printable",
        "TitleBeforeHeader",
        "EngineOptions.DoublePass",
        "SuppressRepeated",
        "AllowExpressions",
        "Clipped",
        "PrintChildIfInvisible",
    };
    static const QStringList integers{"PaperSize", "Font.Style", "Font.Charset", "Frame.Typ",
                                      "RowCount",  "Columns",    "Rotation",     "Font.Height"};
    static const QStringList numbers{"Left",        "Top",         "Width",        "Height",      "LeftMargin",
                                     "RightMargin", "TopMargin",   "BottomMargin", "PaperWidth",  "PaperHeight",
                                     "Font.Size",   "Frame.Width", "GapX",         "GapY",        "LineSpacing",
                                     "ColumnWidth", "ColumnGap",   "CharSpacing",  "ParagraphGap"};
    // Names match regardless of case, so both "left" and "Left" count as a number.
    auto in = [&](const QStringList &list) { return list.contains(name, Qt::CaseInsensitive); };
    if (in(booleans) || value.compare(u"True", Qt::CaseInsensitive) == 0
        || value.compare(u"False", Qt::CaseInsensitive) == 0)
        return PropKind::Boolean;
    if (in(integers))
        return PropKind::Integer;
    if (in(numbers))
        return PropKind::Number;
    if (choices().contains(name.toLower()))
        return PropKind::Choice;
    if (name.endsWith(u"Color", Qt::CaseInsensitive))
        return PropKind::Color;
    if (name.compare(u"Font.Name", Qt::CaseInsensitive) == 0)
        return PropKind::FontName;
    return PropKind::Text;
}

// The properties worth offering for a kind of element even where the file leaves them out.
QStringList commonProperties(const Node &n)
{
    // Reports, pages, bands, lines, shapes and text-bearing objects each get their own list, and
    // anything else falls back to the geometry set at the end. A band whose class contains "Data"
    // adds its dataset binding. Any element with a Text attribute counts as a memo, whatever its
    // class.
    if (n.className == u"TfrxReport")
        return {"ScriptLanguage", "EngineOptions.DoublePass", "ReportOptions.Name"};
    if (IsReportPage(n))
        return {"Name",        "PaperWidth", "PaperHeight",  "PaperSize", "Orientation", "LeftMargin",
                "RightMargin", "TopMargin",  "BottomMargin", "Font.Name", "Font.Height", "Columns"};
    if (IsBand(n)) {
        QStringList p{"Name", "Top", "Height", "Stretched", "StartNewPage", "Visible", "Child"};
        if (n.className.contains(u"Data"))
            p << "DataSetName"
              << "RowCount";
        if (n.className == u"TfrxGroupHeader")
            p << "Condition";
        return p;
    }
    if (n.className == u"TfrxLineView")
        return {"Name", "Left", "Top", "Width", "Height", "Diagonal", "Frame.Width", "Frame.Color"};
    if (n.className == u"TfrxShapeView")
        return {"Name", "Left", "Top", "Width", "Height", "Shape", "Frame.Width", "Frame.Color", "Fill.BackColor"};
    if (n.className.contains(u"Memo") || n.has(u"Text"))
        return {"Name",
                "Left",
                "Top",
                "Width",
                "Height",
                "Text",
                "DataSetName",
                "DataField",
                "Font.Name",
                "Font.Height",
                "Font.Style",
                "Font.Color",
                "HAlign",
                "VAlign",
                "WordWrap",
                "Frame.Typ",
                "Frame.Width",
                "Frame.Color",
                "Fill.BackColor",
                "StretchMode",
                "DisplayFormat.Kind",
                "DisplayFormat.FormatStr",
                "Visible"};
    return {"Name", "Left", "Top", "Width", "Height", "Visible"};
}

// A colour: a line to type it in and a button for the colour dialog.
class ColorEditor : public QWidget {
public:
    // The typed text is the value that goes to the model; the button only fills the line. The
    // dialog starts from the current text as parsed by TemplateColor. If the dialog is cancelled,
    // getColor returns an invalid colour and the line is left as it was.
    explicit ColorEditor(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        line = new QLineEdit(this);
        auto *pick = new QToolButton(this);
        pick->setText(QStringLiteral("…"));
        row->addWidget(line, 1);
        row->addWidget(pick);
        // The table gives focus to the editor widget it created, and the proxy passes that focus
        // on to the line so typing can start at once.
        setFocusProxy(line);
        connect(pick, &QToolButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(TemplateColor(line->text()), this);
            if (c.isValid())
                line->setText(TemplateColorText(c));
        });
    }
    QLineEdit *line;
};

class PropertyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor is chosen by kindOf using the cell's current value. Boolean and Choice share a
    // combo box, Number and Integer share a spin box, and Text falls back to the default line
    // edit.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString name = index.data(kPropertyRole).toString();
        switch (kindOf(name, index.data(Qt::EditRole).toString())) {
        case PropKind::Boolean:
        case PropKind::Choice: {
            auto *box = new QComboBox(parent);
            // kindOf is asked again without the value. A choice property whose value happens to
            // read True or False is classed Boolean above, but it must still list its own choices.
            box->addItems(kindOf(name, {}) == PropKind::Choice ? choices().value(name.toLower())
                                                               : QStringList{"True", "False"});
            return box;
        }
        case PropKind::Number:
        case PropKind::Integer: {
            auto *spin = new QDoubleSpinBox(parent);
            spin->setRange(-100000, 100000);
            // Integers show no decimals and other numbers show two; both use the same fixed range.
            spin->setDecimals(kindOf(name, {}) == PropKind::Integer ? 0 : 2);
            return spin;
        }
        case PropKind::Color: return new ColorEditor(parent);
        case PropKind::FontName: return new QFontComboBox(parent);
        case PropKind::Text: break;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    // Combo boxes match the stored text regardless of case. An unmatched value is kept as edit
    // text only in an editable box or the font box; otherwise the box stays on its first item.
    // Spin boxes start at zero when the text is not a number. ColorEditor has no Q_OBJECT, so it
    // is recognised with dynamic_cast rather than qobject_cast.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString value = index.data(Qt::EditRole).toString();
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const int i = box->findText(value, Qt::MatchFixedString);
            if (i >= 0)
                box->setCurrentIndex(i);
            else if (box->isEditable() || qobject_cast<QFontComboBox *>(editor))
                box->setEditText(value);
        } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
            double v = 0;
            ParseTemplateNumber(value, &v);
            spin->setValue(v);
        } else if (auto *color = dynamic_cast<ColorEditor *>(editor))
            color->line->setText(value);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    // The value is read according to the editor's type, and the font box is tested before
    // QComboBox because it is one. The model is written only when the text differs from the old
    // value, so an editor closed without a change sends no edit.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString before = index.data(Qt::EditRole).toString();
        QString value;
        if (auto *font = qobject_cast<QFontComboBox *>(editor))
            value = font->currentFont().family();
        else if (auto *box = qobject_cast<QComboBox *>(editor))
            value = box->currentText();
        else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
            // The spin box shows two decimals; a value left alone keeps all of its digits.
            double old = 0;
            const bool hadNumber = ParseTemplateNumber(before, &old);
            const double factor = std::pow(10.0, spin->decimals());
            // Example: "3.14159" appears as 3.14. The old value gives round(314.159) = 314 and the
            // spin gives round(314) = 314, so nothing is written and all the digits stay.
            if (hadNumber && std::round(old * factor) == std::round(spin->value() * factor))
                return;
            // A changed value is written with FormatNumber, so a spin with no decimals passes a
            // whole number.
            value = FormatNumber(spin->value());
        } else if (auto *color = dynamic_cast<ColorEditor *>(editor))
            value = color->line->text();
        else {
            // Text cells take the default path, which writes without the comparison below.
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (value != before)
            model->setData(index, value, Qt::EditRole);
    }
};

// Fields and variables leave the tree as the text of a memo.
class DataTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Each dragged item contributes its kExpressionRole text. Several items are joined with spaces
    // into one plain text for the drop.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        auto *data = new QMimeData;
        QStringList texts;
        for (const QTreeWidgetItem *item : items)
            texts << item->data(0, kExpressionRole).toString();
        data->setText(texts.join(QLatin1Char(' ')));
        return data;
    }
};

// Builds a detached Node with the given class and attributes in order. The caller owns it until it
// is moved into a tree.
std::unique_ptr<Node> element(const QString &className, QList<QPair<QString, QString>> attrs = {})
{
    auto n = std::make_unique<Node>();
    n->className = className;
    n->attrs = std::move(attrs);
    return n;
}

// Where <Datasets> or <Variables> goes: before the pages.
int collectionIndex(const Node &root, const QString &className)
{
    // Children rank Datasets 0, Variables 1 and anything else 2. The walk stops at the first child
    // ranked above the new node, so the new node goes after collections of equal or lower rank and
    // before the pages. Example: with children Datasets, Page1 and className Variables, Datasets
    // ranks 0 and Page1 ranks 2 > 1, so the result is 1.
    int i = 0;
    const int rank = className == u"Datasets" ? 0 : 1;
    while (i < int(root.children.size())) {
        const QString &c = root.children[size_t(i)]->className;
        const int r = c == u"Datasets" ? 0 : c == u"Variables" ? 1 : 2;
        if (r > rank)
            break;
        ++i;
    }
    return i;
}

} // namespace

// ---- colours

QColor TemplateColor(const QString &text)
{
    // Names are tried first, regardless of case and surrounding spaces. Otherwise "$" introduces
    // hex and anything else is read as decimal. The number keeps red in its low byte: "$0000FF"
    // gives 255, which becomes red 255, green 0, blue 0.
    const QString t = text.trimmed();
    for (const NamedColor &c : kColors)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QColor(int(c.bgr & 0xFF), int((c.bgr >> 8) & 0xFF), int((c.bgr >> 16) & 0xFF));
    bool ok = false;
    qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    if (!ok || v < 0 || v > 0xFFFFFF) // clNone, system colours, junk
        return QColor();
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString TemplateColorText(const QColor &color)
{
    // An invalid colour round-trips as kNoColor, which TemplateColor reads back as invalid.
    if (!color.isValid())
        return QString::number(kNoColor);
    // Red goes in the low byte and blue in the third, so pure red gives "255" and pure blue gives
    // "16711680".
    return QString::number(uint(color.red()) | uint(color.green()) << 8 | uint(color.blue()) << 16);
}

// ---- the memo editor

namespace {

class MemoEditor : public QDialog {
public:
    // The text is shown with plain newlines and text() restores CRLF. The list holds the data
    // tree's expressions without brackets, and double-clicking an entry or pressing the button
    // inserts it.
    MemoEditor(const QString &text, const QStringList &expressions, QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(tr("Memo"));
        setObjectName(QStringLiteral("memoEditor"));
        auto *layout = new QVBoxLayout(this);
        auto *split = new QSplitter(this);
        edit = new QPlainTextEdit(split);
        edit->setObjectName(QStringLiteral("memoText"));
        edit->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        auto *right = new QWidget(split);
        auto *col = new QVBoxLayout(right);
        col->setContentsMargins(0, 0, 0, 0);
        list = new QListWidget(right);
        list->setObjectName(QStringLiteral("expressions"));
        list->addItems(expressions);
        auto *insert = new QPushButton(tr("Insert expression"), right);
        insert->setObjectName(QStringLiteral("insertExpression"));
        col->addWidget(new QLabel(tr("Expressions"), right));
        col->addWidget(list, 1);
        col->addWidget(insert);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        layout->addWidget(split, 1);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(insert, &QPushButton::clicked, this, &MemoEditor::insertCurrent);
        connect(list, &QListWidget::itemDoubleClicked, this, &MemoEditor::insertCurrent);
        resize(560, 320);
    }
    // The chosen expression goes in at the cursor, in brackets as memo text writes it.
    void insertCurrent()
    {
        // Nothing happens when no expression is selected in the list.
        if (QListWidgetItem *item = list->currentItem()) {
            edit->insertPlainText(QLatin1Char('[') + item->text() + QLatin1Char(']'));
            edit->setFocus();
        }
    }
    // Memo texts keep their lines apart as the files write them.
    QString text() const { return edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

    QPlainTextEdit *edit;
    QListWidget *list;
};

} // namespace

// ---- the window

ReportDesigner::ReportDesigner(const DesignerSetup &setup, QWidget *parent)
    : QDialog(parent), m_setup(setup), m_doc(new DesignDocument(this))
{
    setObjectName(QStringLiteral("reportDesigner"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // The folder gets a trailing slash so that saveReport can append a file name to it directly;
    // an empty folder stays empty.
    if (!m_setup.folder.isEmpty() && !m_setup.folder.endsWith(QLatin1Char('/')))
        m_setup.folder += QLatin1Char('/');
    buildUi();
    connect(m_doc, &DesignDocument::changed, this, &ReportDesigner::documentChanged);
    // A reset, meaning a new or loaded report, drops the selection, whose nodes belonged to the
    // old tree. It then rebuilds the pages, data tree, Code tab and table. The script is marked
    // unmodified so that it is not committed back as an edit.
    connect(m_doc, &DesignDocument::reset, this, [this] {
        m_selection.clear();
        rebuildPages();
        rebuildDataTree();
        m_script->setPlainText(m_doc->root().attr(u"ScriptText.Text").replace(QStringLiteral("\r\n"), "\n"));
        m_script->document()->setModified(false);
        refreshProperties();
        updateTitle();
    });
    // The title is redrawn whenever the undo stack enters or leaves its clean state.
    connect(&m_doc->undoStack(), &QUndoStack::cleanChanged, this, &ReportDesigner::updateTitle);
    if (!m_setup.file.isEmpty()) {
        QString error;
        // A file that fails to load is reported and replaced by a new report, so the window still
        // opens with a document.
        if (!m_doc->load(m_setup.file, &error)) {
            Dialogs::instance().messageBox(this, error, tr("Report designer"), Dialogs::Error, Dialogs::Ok);
            m_doc->newReport();
        }
    } else
        m_doc->newReport();
    // This runs after the load, so a new report gets the setup's dataset and a loaded template
    // gets the component variables.
    applyDataSetup();
    resize(1200, 800);
}

ReportDesigner::~ReportDesigner()
{
    // The document is a child and goes after this object is already half destroyed; clearing
    // its undo stack then signals the title's slot on what is no longer a designer.
    QObject::disconnect(&m_doc->undoStack(), nullptr, this, nullptr);
    QObject::disconnect(m_doc, nullptr, this, nullptr);
}

// Each action is added to the window, so its shortcut works anywhere in the dialog. It is also
// kept in m_actions, where action() finds it by object name and the tool handlers scan for names
// ending in "Tool".
QAction *ReportDesigner::addAction(const QString &name, const QString &text, const QString &shortcut)
{
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    QWidget::addAction(a);
    m_actions.append(a);
    return a;
}

// A linear search by object name, returning null when no action has that name.
QAction *ReportDesigner::action(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void ReportDesigner::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    connect(addAction("new", tr("New"), "Ctrl+N"), &QAction::triggered, this, &ReportDesigner::newReport);
    connect(addAction("open", tr("Open…"), "Ctrl+O"), &QAction::triggered, this, &ReportDesigner::openReport);
    connect(addAction("save", tr("Save"), "Ctrl+S"), &QAction::triggered, this, [this] { saveReport(false); });
    connect(addAction("saveAs", tr("Save as…")), &QAction::triggered, this, [this] { saveReport(true); });
    // Undo and redo come from the document's undo stack, which keeps their text and enabled state
    // current. They are registered by hand because addAction would create plain actions.
    QAction *undo = m_doc->undoStack().createUndoAction(this, tr("Undo"));
    undo->setObjectName("undo");
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_doc->undoStack().createRedoAction(this, tr("Redo"));
    redo->setObjectName("redo");
    redo->setShortcut(QKeySequence::Redo);
    QWidget::addAction(undo);
    QWidget::addAction(redo);
    m_actions << undo << redo;
    connect(addAction("preview", tr("Preview"), "Ctrl+P"), &QAction::triggered, this, &ReportDesigner::preview);
    for (const char *name : {"new", "open", "save", "saveAs"})
        bar->addAction(action(name));
    bar->addSeparator();
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();

    // Tools: the next drag on a band draws the object.
    const struct {
        const char *name, *text, *cls;
    } tools[] = {{"memoTool", "Text", "TfrxMemoView"},
                 {"lineTool", "Line", "TfrxLineView"},
                 {"shapeTool", "Shape", "TfrxShapeView"},
                 {"pictureTool", "Picture", "TfrxPictureView"}};
    for (const auto &t : tools) {
        QAction *a = addAction(t.name, tr(t.text));
        a->setCheckable(true);
        const QString cls = QString::fromLatin1(t.cls);
        // Turning a tool on first unchecks the others, and each of those clears the tool on every
        // canvas. Only then is the new class set on all canvases, so this last call wins. Turning
        // the tool off leaves every canvas with no tool.
        connect(a, &QAction::toggled, this, [this, a, cls](bool on) {
            for (QAction *other : m_actions)
                if (other != a && other->objectName().endsWith(u"Tool") && on)
                    other->setChecked(false);
            for (PageCanvas *c : m_canvases)
                c->setTool(on ? cls : QString());
        });
        bar->addAction(a);
    }
    bar->addSeparator();

    auto *bandMenu = new QMenu(this);
    // Each band class gets an action named "add" plus the class. The menu text drops the first
    // four characters, so TfrxGroupHeader would show as "GroupHeader".
    for (const QString &cls : BandClasses()) {
        QAction *a = addAction(QStringLiteral("add") + cls, cls.mid(4));
        connect(a, &QAction::triggered, this, [this, cls] { addBand(cls); });
        bandMenu->addAction(a);
    }
    auto *bandButton = new QToolButton(bar);
    bandButton->setText(tr("Band"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    connect(addAction("bandUp", tr("Band up")), &QAction::triggered, this, [this] { moveBand(-1); });
    connect(addAction("bandDown", tr("Band down")), &QAction::triggered, this, [this] { moveBand(1); });
    bar->addAction(action("bandUp"));
    bar->addAction(action("bandDown"));
    connect(addAction("delete", tr("Delete")), &QAction::triggered, this, &ReportDesigner::deleteSelection);
    bar->addAction(action("delete"));
    bar->addSeparator();

    auto *alignMenu = new QMenu(this);
    const struct {
        const char *how, *text;
    } aligns[] = {{"left", "Left edges"},     {"right", "Right edges"},      {"top", "Top edges"},
                  {"bottom", "Bottom edges"}, {"hcenter", "Centres across"}, {"vcenter", "Centres down"},
                  {"width", "Same width"},    {"height", "Same height"}};
    for (const auto &al : aligns) {
        const QString how = QString::fromLatin1(al.how);
        QAction *a = addAction(QStringLiteral("align-") + how, tr(al.text));
        connect(a, &QAction::triggered, this, [this, how] { align(how); });
        alignMenu->addAction(a);
    }
    auto *alignButton = new QToolButton(bar);
    alignButton->setText(tr("Align"));
    alignButton->setMenu(alignMenu);
    alignButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(alignButton);
    connect(addAction("font", tr("Font…")), &QAction::triggered, this, &ReportDesigner::editFont);
    bar->addAction(action("font"));
    connect(addAction("addPage", tr("New page")), &QAction::triggered, this, [this] {
        // The page is the last root child of a freshly made template. It is renamed to a name
        // unique in this report and appended as one undoable insert.
        auto page = NewReportTemplate();
        std::unique_ptr<Node> p = std::move(page->root->children.back());
        p->setAttr(QStringLiteral("Name"), UniqueName(m_doc->root(), QStringLiteral("Page")));
        m_doc->insertNode(tr("New page"), &m_doc->root(), int(m_doc->root().children.size()), std::move(p));
        rebuildPages();
        // After rebuildPages the Code tab is always last, so count − 2 is the newly added page.
        m_tabs->setCurrentIndex(m_tabs->count() - 2);
    });
    bar->addAction(action("addPage"));
    bar->addSeparator();
    bar->addAction(action("preview"));

    auto *split = new QSplitter(this);
    layout->addWidget(split, 1);
    m_dataTree = new DataTree(split);
    m_dataTree->setObjectName(QStringLiteral("dataTree"));
    m_dataTree->setHeaderLabel(tr("Data"));
    m_dataTree->setDragEnabled(true);
    m_dataTree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tabs = new QTabWidget(split);
    // The script editor has no parent here. The tab widget takes it when rebuildPages adds it as
    // the last tab, and rebuildPages never deletes it.
    m_script = new QPlainTextEdit;
    m_script->setObjectName(QStringLiteral("script"));
    m_script->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_script->setFont(mono);
    // Leaving the Code tab writes any typed script into the document first. The selection belongs
    // to one page, so it is dropped on every tab switch.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        commitScript();
        m_selection.clear();
        refreshProperties();
    });
    m_properties = new QTableWidget(0, 2, split);
    m_properties->setObjectName(QStringLiteral("properties"));
    m_properties->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
    m_properties->horizontalHeader()->setStretchLastSection(true);
    m_properties->verticalHeader()->hide();
    // Only the value column gets the typed editors; name cells are made enabled but not editable.
    m_properties->setItemDelegateForColumn(1, new PropertyDelegate(m_properties));
    // m_refreshing is set while refreshProperties fills the table, so filling cells is not taken
    // for user edits.
    connect(m_properties, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_refreshing && item->column() == 1)
            propertyEdited(item->row());
    });
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 1);
    split->setSizes({220, 760, 280});
    m_status = new QLabel(this);
    m_status->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_status);
}

void ReportDesigner::rebuildPages()
{
    const int current = m_tabs->currentIndex();
    m_canvases.clear();
    // Signals are blocked so that removing and re-adding tabs does not run the currentChanged
    // handler, with its commit and selection clearing, halfway through.
    m_tabs->blockSignals(true);
    while (m_tabs->count() > 0) {
        QWidget *w = m_tabs->widget(0);
        m_tabs->removeTab(0);
        // The old views point into the template they showed: out of sight at once.
        if (w != m_script) {
            w->hide();
            w->deleteLater();
        }
    }
    // One scroll area and canvas per page of the document, each titled with the page name or
    // "Page".
    for (Node *page : ReportPages(m_doc->root())) {
        auto *scroll = new QScrollArea;
        auto *canvas = new PageCanvas(this, page, scroll);
        scroll->setWidget(canvas);
        scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_tabs->addTab(scroll, page->name().isEmpty() ? tr("Page") : page->name());
        m_canvases.append(canvas);
        connect(canvas, &PageCanvas::toolFinished, this, [this] {
            for (QAction *a : m_actions)
                if (a->objectName().endsWith(u"Tool"))
                    a->setChecked(false);
        });
    }
    m_tabs->addTab(m_script, tr("Code"));
    // The old index is kept but clamped to the pages, so a current Code tab becomes the last page.
    // With no pages the index is 0, which is then the Code tab.
    m_tabs->setCurrentIndex(std::clamp(current, 0, std::max(0, int(m_canvases.size()) - 1)));
    m_tabs->blockSignals(false);
}

PageCanvas *ReportDesigner::canvas() const
{
    // Any tab past the pages, in practice the Code tab, yields the first canvas, so page commands
    // keep working there. The result is null only when there are no pages.
    const int i = m_tabs->currentIndex();
    return i >= 0 && i < m_canvases.size() ? m_canvases[i] : (m_canvases.isEmpty() ? nullptr : m_canvases[0]);
}

void ReportDesigner::applyDataSetup()
{
    Node &root = m_doc->root();
    bool touched = false;
    // fresh means the document has no file name yet.
    const bool fresh = m_doc->fileName().isEmpty();
    // A new report knows the player's dataset from the start; a template keeps its own list.
    if (m_setup.data && fresh) {
        // The dataset is registered under the name "Report", the same name preview() binds the
        // setup's data to.
        auto sets = element(QStringLiteral("Datasets"));
        sets->children.push_back(
            element(QStringLiteral("item"), {{"DataSet", "frxDBDataset1"}, {"DataSetName", "Report"}}));
        root.children.insert(root.children.begin() + collectionIndex(root, "Datasets"), std::move(sets));
        touched = true;
    }
    // The variable list is replaced whole. The first Variables child is removed, and a new one
    // holds the category " Components" followed by one item per component, in the setup's order.
    if (!m_setup.components.isEmpty() || (m_setup.withComponents && !fresh)) {
        for (size_t i = 0; i < root.children.size(); ++i)
            if (root.children[i]->className == u"Variables") {
                root.children.erase(root.children.begin() + qsizetype(i));
                break;
            }
        auto vars = element(QStringLiteral("Variables"));
        // A leading space marks a category, which is how rebuildDataTree reads it; the items that
        // follow belong to that category.
        vars->children.push_back(element(QStringLiteral("item"), {{"Name", " Components"}}));
        for (const auto &[name, value] : m_setup.components)
            vars->children.push_back(element(QStringLiteral("item"), {{"Name", name}, {"Value", value}}));
        root.children.insert(root.children.begin() + collectionIndex(root, "Variables"), std::move(vars));
        touched = true;
    }
    // These inserts go straight into the tree, not through the undo stack.
    if (touched) {
        m_doc->report().fileRoot.reset();
        rebuildDataTree();
    }
}

// Dataset names come from the Datasets node first, then from the report's parsed data sets not
// already listed, regardless of case. "Report" is put first when the setup brings data. Only
// "Report" gets field children, taken from the setup's result set, and each field drops as
// [Report."Field"].
void ReportDesigner::rebuildDataTree()
{
    m_dataTree->clear();
    const Node &root = m_doc->root();
    QStringList dataSets;
    if (const Node *sets = root.child(u"Datasets"))
        for (const auto &item : sets->children)
            if (item->has(u"DataSetName"))
                dataSets << item->attr(u"DataSetName");
    for (const TemplateDataSet &d : m_doc->report().dataSets)
        if (!dataSets.contains(d.name, Qt::CaseInsensitive))
            dataSets << d.name;
    if (m_setup.data && !dataSets.contains(QStringLiteral("Report"), Qt::CaseInsensitive))
        dataSets.prepend(QStringLiteral("Report"));
    for (const QString &name : dataSets) {
        auto *set = new QTreeWidgetItem(m_dataTree, {name});
        // Dataset, variable and category rows are only enabled, so they cannot be selected or
        // dragged. The leaves below them carry the expressions.
        set->setFlags(Qt::ItemIsEnabled);
        if (m_setup.data && name.compare(u"Report", Qt::CaseInsensitive) == 0)
            for (int f = 0; f < m_setup.data->fieldCount(); ++f) {
                const QString field = m_setup.data->fieldName(f);
                auto *item = new QTreeWidgetItem(set, {field});
                item->setData(0, kExpressionRole, QStringLiteral("[%1.\"%2\"]").arg(name, field));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            }
        set->setExpanded(true);
    }
    auto *vars = new QTreeWidgetItem(m_dataTree, {tr("Variables")});
    vars->setFlags(Qt::ItemIsEnabled);
    QTreeWidgetItem *category = vars;
    // Each name with a leading space opens a category that takes the following variables until the
    // next category. Variables listed before any category go under the top node.
    if (const Node *list = root.child(u"Variables"))
        for (const auto &item : list->children) {
            const QString name = item->attr(u"Name");
            if (name.startsWith(QLatin1Char(' '))) {
                category = new QTreeWidgetItem(vars, {name.trimmed()});
                category->setFlags(Qt::ItemIsEnabled);
                category->setExpanded(true);
                continue;
            }
            auto *v = new QTreeWidgetItem(category, {name});
            v->setToolTip(0, item->attr(u"Value"));
            v->setData(0, kExpressionRole, QLatin1Char('[') + name + QLatin1Char(']'));
            v->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    // Parsed variables are used only when the tree has no Variables node, and their category
    // entries are skipped.
    for (const TemplateVariable &v : m_doc->report().variables)
        if (!root.child(u"Variables") && !v.category) {
            auto *item = new QTreeWidgetItem(vars, {v.name});
            item->setData(0, kExpressionRole, QLatin1Char('[') + v.name + QLatin1Char(']'));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    vars->setExpanded(true);
    auto *system = new QTreeWidgetItem(m_dataTree, {tr("System variables")});
    system->setFlags(Qt::ItemIsEnabled);
    // System variables drop as their bracketed names, for example [Page#].
    for (const char *name : {"Date", "Time", "Page#", "TotalPages#", "Line#"}) {
        auto *item = new QTreeWidgetItem(system, {QString::fromLatin1(name)});
        item->setData(0, kExpressionRole, QStringLiteral("[%1]").arg(QLatin1String(name)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
}

// Walks every item of the data tree in tree order and keeps the bracketed expressions without
// their brackets, so [Report."Name"] gives Report."Name". Rows with no expression are skipped.
QStringList ReportDesigner::expressions() const
{
    QStringList list;
    for (QTreeWidgetItemIterator it(m_dataTree); *it; ++it) {
        QString e = (*it)->data(0, kExpressionRole).toString();
        if (e.startsWith(QLatin1Char('[')) && e.endsWith(QLatin1Char(']')))
            list << e.mid(1, e.size() - 2);
    }
    return list;
}

// ---- selection and properties

void ReportDesigner::select(const QList<Node *> &nodes)
{
    // Replaces the selection, refreshes the table and status line, and repaints every canvas.
    m_selection = nodes;
    refreshProperties();
    for (PageCanvas *c : m_canvases)
        c->update();
}

Node *ReportDesigner::currentBand() const
{
    // Returns the band of the first selected node: the node itself if it is a band, otherwise its
    // parent on the current page when that parent is a band. The result is null with no selection
    // or no page.
    if (m_selection.isEmpty() || !canvas())
        return nullptr;
    Node *first = m_selection.first();
    if (IsBand(*first))
        return first;
    Node *parent = ParentOf(*canvas()->page(), first);
    return parent && IsBand(*parent) ? parent : nullptr;
}

void ReportDesigner::refreshProperties()
{
    m_refreshing = true;
    m_properties->setRowCount(0);
    // With nothing selected, the table shows the current page, or the report root when there are
    // no pages. The Code tab always shows the root.
    Node *node = m_selection.isEmpty() ? (canvas() ? canvas()->page() : &m_doc->root()) : m_selection.first();
    if (m_tabs->currentWidget() == m_script)
        node = &m_doc->root();
    // Rows list the node's own attributes in file order, then the common properties it lacks.
    // Those lacking ones appear greyed and in italics, with an empty value.
    QStringList names;
    for (const auto &a : node->attrs)
        names << a.first;
    for (const QString &p : commonProperties(*node))
        if (!node->has(p))
            names << p;
    m_properties->setRowCount(int(names.size()));
    for (int row = 0; row < names.size(); ++row) {
        const QString &name = names[row];
        auto *key = new QTableWidgetItem(name);
        key->setFlags(Qt::ItemIsEnabled);
        if (!node->has(name)) {
            QFont f = key->font();
            f.setItalic(true);
            key->setFont(f);
            key->setForeground(QColor(0x80, 0x80, 0x80));
        }
        auto *value = new QTableWidgetItem(node->attr(name));
        value->setData(kPropertyRole, name);
        // A colour cell gets a swatch when its value parses as a colour.
        if (kindOf(name, node->attr(name)) == PropKind::Color) {
            const QColor c = TemplateColor(node->attr(name));
            if (c.isValid())
                value->setData(Qt::DecorationRole, c);
        }
        m_properties->setItem(row, 0, key);
        m_properties->setItem(row, 1, value);
    }
    m_properties->resizeColumnToContents(0);
    m_refreshing = false;
    QString status;
    // A single selection shows its class, name, position and size; a larger selection shows only a
    // count.
    if (m_selection.size() == 1)
        status = m_selection.first()->className + QStringLiteral(" ") + m_selection.first()->name()
            + QStringLiteral("  ")
            + QStringLiteral("%1, %2  %3 × %4")
                  .arg(FormatNumber(m_selection.first()->number(u"Left")),
                       FormatNumber(m_selection.first()->number(u"Top")),
                       FormatNumber(m_selection.first()->number(u"Width")),
                       FormatNumber(m_selection.first()->number(u"Height")));
    else if (m_selection.size() > 1)
        status = tr("%1 objects selected").arg(m_selection.size());
    m_status->setText(status);
}

void ReportDesigner::propertyEdited(int row)
{
    // The edit applies to the whole selection. With nothing selected it applies to the page or
    // root that the table showed. An emptied value is passed as no value, and all targets change
    // in one DesignDocument::change call, so one undo step covers them.
    const QString name = m_properties->item(row, 1)->data(kPropertyRole).toString();
    const QString value = m_properties->item(row, 1)->text();
    QList<Node *> targets = m_selection;
    if (targets.isEmpty())
        targets = {m_tabs->currentWidget() == m_script || !canvas() ? &m_doc->root() : canvas()->page()};
    if (name.compare(u"Name", Qt::CaseInsensitive) == 0) {
        // Names are how scripts, aggregates and child links find objects: one per report.
        targets = {targets.first()};
        // A rename that differs only in case from the current name is accepted. A name found
        // elsewhere is refused, and the queued refresh puts the old value back in the cell.
        if (value.isEmpty()
            || (value.compare(targets.first()->name(), Qt::CaseInsensitive) != 0 && m_doc->root().findByName(value))) {
            Dialogs::instance().messageBox(this, tr("The name \"%1\" is empty or already used.").arg(value),
                                           tr("Report designer"), Dialogs::Warning, Dialogs::Ok);
            QMetaObject::invokeMethod(
                this, [this] { refreshProperties(); }, Qt::QueuedConnection);
            return;
        }
    }
    QList<DesignDocument::Change> changes;
    for (Node *n : targets)
        changes.append({n, name, value.isEmpty() ? std::nullopt : std::optional<QString>(value)});
    // The flag keeps documentChanged from refreshing the table while this edit is under way.
    m_editingProperty = true;
    m_doc->change(tr("Set %1").arg(name), changes);
    m_editingProperty = false;
    // The table is rebuilt after the edit has finished with its item.
    QMetaObject::invokeMethod(
        this, [this] { refreshProperties(); }, Qt::QueuedConnection);
}

void ReportDesigner::documentChanged()
{
    // Undo can take away what was selected.
    QList<Node *> kept;
    for (Node *n : m_selection)
        if (Contains(m_doc->root(), n))
            kept.append(n);
    m_selection = kept;
    // Pages are rebuilt only when their count changes or a shown page has left the tree; otherwise
    // each canvas just lays itself out again.
    bool pagesChanged = ReportPages(m_doc->root()).size() != m_canvases.size();
    for (PageCanvas *c : m_canvases)
        if (!Contains(m_doc->root(), c->page()))
            pagesChanged = true;
    if (pagesChanged)
        rebuildPages();
    for (PageCanvas *c : m_canvases)
        c->relayout();
    const QString script = m_doc->root().attr(u"ScriptText.Text").replace(QStringLiteral("\r\n"), "\n");
    // What is being typed in the code tab stays until it is committed.
    if (!m_script->document()->isModified() && m_script->toPlainText() != script) {
        m_script->setPlainText(script);
        m_script->document()->setModified(false);
    }
    // An edit in the table refreshes it itself once the edit is over.
    if (!m_editingProperty)
        refreshProperties();
    updateTitle();
}

void ReportDesigner::updateTitle()
{
    // A star follows the name while the document reports unsaved changes.
    QString name = m_doc->fileName().isEmpty() ? tr("untitled") : QFileInfo(m_doc->fileName()).fileName();
    setWindowTitle(tr("Report designer - %1%2").arg(name, m_doc->modified() ? QStringLiteral(" *") : QString()));
}

// ---- editing

Node *ReportDesigner::createView(const QString &className, Node *parent, const QRectF &rect, const QString &text)
{
    // Example: "TfrxMemoView" loses "Tfrx" and "View" to give "Memo". UniqueName makes that unique
    // in the report, and it also names the undo step.
    QString base = className.mid(4);
    if (base.endsWith(u"View"))
        base.chop(4);
    auto node = element(className);
    node->setAttr(QStringLiteral("Name"), UniqueName(m_doc->root(), base));
    // New objects start on whole pixels: the mouse gives screen pixels, which fall between the
    // report's where the margins are fractional.
    QRectF r = rect;
    // Only the position is rounded, not the size: a press at 12.4, 7.6 starts the object at 12, 8.
    r.moveTopLeft(QPointF(std::round(r.left()), std::round(r.top())));
    if (className == u"TfrxLineView") {
        // A line is drawn along its longer side.
        if (r.width() >= r.height())
            r.setHeight(0);
        else
            r.setWidth(0);
    }
    node->setAttr(QStringLiteral("Left"), FormatNumber(r.left()));
    node->setAttr(QStringLiteral("Top"), FormatNumber(r.top()));
    // A negative width or height is stored as 0.
    node->setAttr(QStringLiteral("Width"), FormatNumber(std::max(0.0, r.width())));
    node->setAttr(QStringLiteral("Height"), FormatNumber(std::max(0.0, r.height())));
    // A memo gets a full font of its own, with ParentFont False. Its height is stored negative,
    // the form editFont reads back with fabs.
    if (className == u"TfrxMemoView") {
        node->setAttr(QStringLiteral("Font.Charset"), QStringLiteral("1"));
        node->setAttr(QStringLiteral("Font.Color"), QStringLiteral("0"));
        node->setAttr(QStringLiteral("Font.Height"), QString::number(-DefaultFontHeight()));
        node->setAttr(QStringLiteral("Font.Name"), DefaultFontName());
        node->setAttr(QStringLiteral("Font.Style"), QStringLiteral("0"));
        node->setAttr(QStringLiteral("ParentFont"), QStringLiteral("False"));
        node->setAttr(QStringLiteral("Text"), text);
    } else if (className == u"TfrxShapeView")
        node->setAttr(QStringLiteral("Shape"), QStringLiteral("skRectangle"));
    Node *raw = node.get();
    // The node is appended as the parent's last child and then selected alone. The returned
    // pointer is owned by the document from here on.
    m_doc->insertNode(tr("Insert %1").arg(base), parent, int(parent->children.size()), std::move(node));
    select({raw});
    return raw;
}

void ReportDesigner::addBand(const QString &className)
{
    // The new band goes after the current band in the page's band order, or last when none is
    // selected. Example: with bands A, B, C and B selected, at = 2 and the order becomes A, B,
    // new, C.
    PageCanvas *c = canvas();
    if (!c)
        return;
    Node *page = c->page();
    QList<Node *> order = BandsOf(*page);
    Node *after = currentBand();
    const int at = after ? int(order.indexOf(after)) + 1 : int(order.size());
    auto band = element(className);
    band->setAttr(QStringLiteral("Name"), UniqueName(m_doc->root(), className.mid(4)));
    // The height is 6 mm expressed in report pixels, and the width spans the page's printable
    // area.
    band->setAttr(QStringLiteral("Height"), FormatNumber(6 * kPixelsPerMm));
    band->setAttr(QStringLiteral("Left"), QStringLiteral("0"));
    band->setAttr(QStringLiteral("Top"), QStringLiteral("0"));
    band->setAttr(QStringLiteral("Width"), FormatNumber(PrintableRect(*page).width()));
    if (className.contains(u"Data")) {
        // A data band is bound to a dataset when the setup brings data or the report lists
        // datasets. It takes the first listed DataSetName, or "Report".
        const bool report = m_setup.data || m_doc->root().child(u"Datasets");
        if (report) {
            QString name = QStringLiteral("Report");
            if (const Node *sets = m_doc->root().child(u"Datasets"); sets && !sets->children.empty())
                name = sets->children.front()->attr(u"DataSetName", name);
            band->setAttr(QStringLiteral("DataSet"), QStringLiteral("frxDBDataset1"));
            band->setAttr(QStringLiteral("DataSetName"), name);
        }
        band->setAttr(QStringLiteral("RowCount"), QStringLiteral("0"));
    }
    if (className == u"TfrxGroupHeader")
        band->setAttr(QStringLiteral("Condition"), QString());
    Node *raw = band.get();
    order.insert(at, raw);
    // The insert and the restacking are grouped in one macro, so a single undo removes the band
    // and restores the old order.
    m_doc->undoStack().beginMacro(tr("Add band"));
    m_doc->insertNode(tr("Add band"), page, int(page->children.size()), std::move(band));
    m_doc->change(tr("Add band"), m_doc->stackBands(*page, order));
    m_doc->undoStack().endMacro();
    select({raw});
}

void ReportDesigner::moveBand(int step)
{
    // Swaps the current band with its neighbour in the page's band order and applies the restacked
    // order as one change. Nothing happens at either end or when no band is selected.
    Node *band = currentBand();
    if (!band || !canvas())
        return;
    QList<Node *> order = BandsOf(*canvas()->page());
    const int i = int(order.indexOf(band)), j = i + step;
    if (i < 0 || j < 0 || j >= order.size())
        return;
    order.swapItemsAt(i, j);
    m_doc->change(step < 0 ? tr("Band up") : tr("Band down"), m_doc->stackBands(*canvas()->page(), order));
    select({band});
}

void ReportDesigner::deleteSelection()
{
    if (m_selection.isEmpty())
        return;
    QList<Node *> nodes = m_selection;
    bool bands = false;
    for (Node *n : nodes)
        bands = bands || IsBand(*n);
    m_selection.clear();
    // When there are only objects, or no page is shown, they are removed in one step. If any band
    // is among them, the removal and the restacking of the remaining bands share one macro.
    if (!bands || !canvas()) {
        m_doc->removeNodes(tr("Delete"), nodes);
        select({});
        return;
    }
    // The bands below close the gap a deleted band leaves.
    Node *page = canvas()->page();
    QList<Node *> order = BandsOf(*page);
    for (Node *n : nodes)
        order.removeAll(n);
    m_doc->undoStack().beginMacro(tr("Delete"));
    m_doc->removeNodes(tr("Delete"), nodes);
    m_doc->change(tr("Delete"), m_doc->stackBands(*page, order));
    m_doc->undoStack().endMacro();
    select({});
}

void ReportDesigner::nudge(double dx, double dy, double dw, double dh)
{
    // All the changes go into one change, named Resize when a size delta is set and Move
    // otherwise. Example: a memo 1 wide nudged with dw −1 stays 1 wide, while a line becomes 0
    // wide.
    QList<DesignDocument::Change> changes;
    for (Node *n : m_selection) {
        if (IsBand(*n)) {
            if (dh != 0) // a band grows downwards only
                changes.append({n, QStringLiteral("Height"), FormatNumber(std::max(0.0, n->number(u"Height") + dh))});
            continue;
        }
        if (dx != 0 || dy != 0) {
            changes.append({n, QStringLiteral("Left"), FormatNumber(n->number(u"Left") + dx)});
            changes.append({n, QStringLiteral("Top"), FormatNumber(n->number(u"Top") + dy)});
        }
        if (dw != 0 || dh != 0) {
            // Lines may be zero wide or high; boxes keep at least a pixel.
            const double min = n->className == u"TfrxLineView" ? 0 : 1;
            changes.append({n, QStringLiteral("Width"), FormatNumber(std::max(min, n->number(u"Width") + dw))});
            changes.append({n, QStringLiteral("Height"), FormatNumber(std::max(min, n->number(u"Height") + dh))});
        }
    }
    m_doc->change(dw != 0 || dh != 0 ? tr("Resize") : tr("Move"), changes);
}

void ReportDesigner::align(const QString &how)
{
    PageCanvas *c = canvas();
    QList<Node *> views;
    for (Node *n : m_selection)
        if (!IsBand(*n))
            views.append(n);
    if (!c || views.size() < 2)
        return;
    // The first selected object is the reference; positions compare on the page, so objects
    // in different bands line up too.
    const QRectF ref = c->absoluteRect(views.first());
    QList<DesignDocument::Change> changes;
    for (Node *n : views.mid(1)) {
        const QRectF r = c->absoluteRect(n);
        const QPointF origin = c->originOf(n);
        double x = r.left(), y = r.top(), w = r.width(), h = r.height();
        if (how == u"left")
            x = ref.left();
        else if (how == u"right")
            x = ref.right() - w;
        else if (how == u"top")
            y = ref.top();
        else if (how == u"bottom")
            y = ref.bottom() - h;
        else if (how == u"hcenter")
            x = ref.center().x() - w / 2;
        else if (how == u"vcenter")
            y = ref.center().y() - h / 2;
        else if (how == u"width")
            w = ref.width();
        else if (how == u"height")
            h = ref.height();
        // Only values that changed are written, and positions are converted back to the node's own
        // origin. A reference left edge of 50 on the page, with an object whose band starts at x
        // 10, gives Left 40.
        if (x != r.left())
            changes.append({n, QStringLiteral("Left"), FormatNumber(x - origin.x())});
        if (y != r.top())
            changes.append({n, QStringLiteral("Top"), FormatNumber(y - origin.y())});
        if (w != r.width())
            changes.append({n, QStringLiteral("Width"), FormatNumber(w)});
        if (h != r.height())
            changes.append({n, QStringLiteral("Height"), FormatNumber(h)});
    }
    m_doc->change(tr("Align"), changes);
}

bool ReportDesigner::editMemoText(Node *memo)
{
    // Returns false when the node is no longer in the document or the dialog is cancelled.
    // Memo.Text is edited only when the node has it and has no Text.
    if (!memo || !Contains(m_doc->root(), memo))
        return false;
    const QString key =
        memo->has(u"Memo.Text") && !memo->has(u"Text") ? QStringLiteral("Memo.Text") : QStringLiteral("Text");
    MemoEditor editor(memo->attr(key), expressions(), this);
    if (editor.exec() != QDialog::Accepted)
        return false;
    m_doc->change(tr("Edit text"), {{memo, key, editor.text()}});
    return true;
}

void ReportDesigner::editFont()
{
    // Only objects, not bands, take a font, and the dialog opens on the first object's font.
    // Font.Height is pixels at 96 per inch, stored negative. Example: −13 gives 13 × 72 / 96 =
    // 9.75 points, and 9.75 points write back as −13.
    QList<Node *> views;
    for (Node *n : m_selection)
        if (!IsBand(*n))
            views.append(n);
    if (views.isEmpty())
        return;
    const Node &first = *views.first();
    QFont current(first.attr(u"Font.Name", DefaultFontName()));
    current.setPointSizeF(std::fabs(first.number(u"Font.Height", -DefaultFontHeight())) * 72.0 / 96.0);
    // The style bits are 1 for bold, 2 for italic, 4 for underline and 8 for strike-out, the same
    // bits written back below.
    const int style = first.integer(u"Font.Style");
    current.setBold(style & 1);
    current.setItalic(style & 2);
    current.setUnderline(style & 4);
    current.setStrikeOut(style & 8);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, current, this, tr("Font"));
    if (!ok)
        return;
    const int bits = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    QList<DesignDocument::Change> changes;
    // Every selected object receives all four values in a single change, so one undo restores them
    // all.
    for (Node *n : views) {
        changes.append({n, QStringLiteral("Font.Name"), f.family()});
        changes.append({n, QStringLiteral("Font.Height"), QString::number(-std::lround(f.pointSizeF() * 96.0 / 72.0))});
        changes.append({n, QStringLiteral("Font.Style"), QString::number(bits)});
        changes.append({n, QStringLiteral("ParentFont"), QStringLiteral("False")});
    }
    m_doc->change(tr("Font"), changes);
}

void ReportDesigner::commitScript()
{
    // This runs only when the Code tab has been edited since the last load or commit. The flag is
    // cleared before the change, so documentChanged sees the editor in step and leaves its text
    // alone. No change is made when the text equals the stored script.
    if (!m_script->document()->isModified())
        return;
    const QString text = m_script->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m_script->document()->setModified(false);
    if (text != m_doc->root().attr(u"ScriptText.Text"))
        m_doc->change(tr("Edit script"), {{&m_doc->root(), QStringLiteral("ScriptText.Text"), text}});
}

// ---- files and preview

bool ReportDesigner::askToSave()
{
    // Typed script is committed first so that it counts as a change. Cancel returns false and No
    // returns true. Yes returns whether the save succeeded, so cancelling the file dialog also
    // keeps the window open.
    commitScript();
    if (!m_doc->modified())
        return true;
    const int answer =
        Dialogs::instance().messageBox(this, tr("Save the changes to the report?"), tr("Report designer"),
                                       Dialogs::Question, Dialogs::Yes | Dialogs::No | Dialogs::Cancel, Dialogs::Yes);
    if (answer == Dialogs::Cancel)
        return false;
    return answer == Dialogs::No || saveReport(false);
}

void ReportDesigner::newReport()
{
    if (!askToSave())
        return;
    // A new report goes through applyDataSetup like the first one, so it again gets the setup's
    // dataset and variables.
    m_doc->newReport();
    applyDataSetup();
}

void ReportDesigner::openReport()
{
    if (!askToSave())
        return;
    const QString path = Dialogs::instance().openFileName(this, tr("Open report"), m_setup.folder,
                                                          tr("Report templates (*.fr3);;All files (*)"));
    if (!path.isEmpty())
        openFile(path);
}

bool ReportDesigner::openFile(const QString &path)
{
    QString error;
    // Returns false after showing the load error.
    if (!m_doc->load(path, &error)) {
        Dialogs::instance().messageBox(this, error, tr("Report designer"), Dialogs::Error, Dialogs::Ok);
        return false;
    }
    return true;
}

bool ReportDesigner::saveReport(bool askName)
{
    commitScript();
    QString path = m_doc->fileName();
    // The file dialog starts in the setup folder with the current file name, or untitled.fr3. A
    // name without a suffix gets .fr3, so "sales" becomes "sales.fr3".
    if (askName || path.isEmpty()) {
        const QString start =
            m_setup.folder + (path.isEmpty() ? QStringLiteral("untitled.fr3") : QFileInfo(path).fileName());
        path = Dialogs::instance().saveFileName(this, tr("Save report"), start,
                                                tr("Report templates (*.fr3);;All files (*)"));
        if (path.isEmpty())
            return false;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".fr3");
    }
    return saveFile(path);
}

bool ReportDesigner::saveFile(const QString &path)
{
    commitScript();
    QString error;
    // On failure the error is shown and false returned; on success the title is redrawn to drop
    // the star.
    if (!m_doc->save(path, &error)) {
        Dialogs::instance().messageBox(this, error, tr("Report designer"), Dialogs::Error, Dialogs::Ok);
        return false;
    }
    updateTitle();
    return true;
}

void ReportDesigner::preview()
{
    // Previews the document as it is in memory, serialised with toXml rather than read from the
    // saved file. The setup's data is bound under the name "Report".
    commitScript();
    ReportEngine engine;
    QString error;
    const QString name = m_doc->fileName().isEmpty() ? QStringLiteral("untitled.fr3") : m_doc->fileName();
    if (!engine.loadFromData(m_doc->toXml(), name, &error)) {
        Dialogs::instance().messageBox(this, error, tr("Report designer"), Dialogs::Error, Dialogs::Ok);
        return;
    }
    if (m_setup.data)
        engine.setDataSet(QStringLiteral("Report"), m_setup.data);
    PrepareAndPreviewReport(engine, this);
}

void ReportDesigner::closeEvent(QCloseEvent *event)
{
    // The close button and reject, which a QDialog also runs for Esc, both go through askToSave,
    // and a Cancel answer keeps the window open.
    if (askToSave())
        event->accept();
    else
        event->ignore();
}

void ReportDesigner::reject()
{
    if (askToSave())
        QDialog::reject();
}

QByteArray RunReportDesigner(const DesignerSetup &setup, QWidget *owner)
{
    // Returns the document's XML whatever happens, unsaved edits included; in batch mode that is
    // the document as set up, without the window ever showing.
    ReportDesigner designer(setup, owner);
    // Without a person (batch mode) nobody could close the window.
    if (!RunMode::current().batch)
        designer.exec();
    return designer.document().toXml();
}

} // namespace reports::designer

void OpenReportDesigner(QWidget *owner, ResultSet *data)
{
    reports::designer::DesignerSetup setup;
    // When the owner form, or the main form if there is no owner, has a project folder, the
    // designer opens and saves in its Report subfolder.
    const QString project = TAForm::contextOf(owner ? owner : TAForm::mainForm()).ProjectFolder;
    if (!project.isEmpty())
        setup.folder = project + QStringLiteral("Report/");
    // The query has usually been read by the report that ran it: its fields are still known.
    if (data)
        setup.data = reports::BufferResultSet(*data);
    reports::designer::RunReportDesigner(setup, owner);
}
