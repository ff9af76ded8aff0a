/*
 * Holds the report template being edited as a tree of Node and routes every edit through a
 * QUndoStack. change, insertNode, removeNodes and moveNodes build command objects that keep raw
 * Node pointers into that tree. On redo and undo, these commands edit attrs or children and then
 * call notifyChanged. Because of those pointers, the stack is cleared before the tree is replaced
 * or destroyed. Free helpers create a new template, classify nodes by class name, find parents and
 * unique names, and turn page sizes in millimetres into pixels through kPixelsPerMm.
 */
#include "reports/designer/DesignDocument.h"

#include "reports/TemplateReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace reports::designer {

namespace {

// Matches attribute names case-insensitively and returns the index of the first match, or -1.
int attrIndex(const Node &node, const QString &name)
{
    for (int i = 0; i < node.attrs.size(); ++i)
        if (node.attrs[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::unique_ptr<Node> element(const QString &className, QList<QPair<QString, QString>> attrs = {})
{
    auto n = std::make_unique<Node>();
    n->className = className;
    n->attrs = std::move(attrs);
    return n;
}

// ---- undo steps

class ChangeCommand : public QUndoCommand {
public:
    // An unset before or after means the attribute is absent. Redo with an empty after removes the
    // attribute, and undo with an empty before removes it again.
    struct Entry {
        Node *node;
        QString name;
        std::optional<QString> before, after;
        // Holds the index the attribute had when the change was made, or -1 for a new attribute,
        // which is then appended.
        int position; // where a removed attribute goes back, to keep the file's order
    };
    ChangeCommand(DesignDocument *doc, const QString &text, QList<Entry> entries, QUndoCommand *group = nullptr)
        : QUndoCommand(text, group), m_doc(doc), m_entries(std::move(entries))
    { }
    void redo() override
    {
        for (const Entry &e : m_entries)
            apply(e, e.after);
        m_doc->notifyChanged();
    }
    void undo() override
    {
        // Undo walks the entries backwards, so several entries on one attribute unwind to the
        // oldest value.
        for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
            apply(*it, it->before);
        m_doc->notifyChanged();
    }

private:
    // An existing attribute is updated in place, keeping its spelling and position. A missing one
    // goes back at its recorded position when that is still in range, and is appended otherwise.
    static void apply(const Entry &e, const std::optional<QString> &value)
    {
        const int i = attrIndex(*e.node, e.name);
        if (!value) {
            if (i >= 0)
                e.node->attrs.removeAt(i);
        } else if (i >= 0)
            e.node->attrs[i].second = *value;
        else if (e.position >= 0 && e.position <= e.node->attrs.size())
            e.node->attrs.insert(e.position, {e.name, *value});
        else
            e.node->attrs.append({e.name, *value});
    }

    DesignDocument *m_doc;
    QList<Entry> m_entries;
};

class InsertCommand : public QUndoCommand {
public:
    // The node is held in m_held until redo moves it into the tree, and undo takes it back out.
    // index must lie between 0 and the child count; insertNode clamps it.
    InsertCommand(DesignDocument *doc, const QString &text, Node *parent, int index, std::unique_ptr<Node> node,
                  QUndoCommand *group = nullptr)
        : QUndoCommand(text, group), m_doc(doc), m_parent(parent), m_index(index), m_held(std::move(node))
    { }
    void redo() override
    {
        m_parent->children.insert(m_parent->children.begin() + m_index, std::move(m_held));
        m_doc->notifyChanged();
    }
    void undo() override
    {
        // Relies on the stack's order: when this undo runs, the child at m_index is the one redo
        // inserted.
        m_held = std::move(m_parent->children[size_t(m_index)]);
        m_parent->children.erase(m_parent->children.begin() + m_index);
        m_doc->notifyChanged();
    }

protected:
    DesignDocument *m_doc;
    Node *m_parent;
    int m_index;
    std::unique_ptr<Node> m_held;
};

// A removal is an insertion run backwards.
class RemoveCommand : public InsertCommand {
public:
    // Built with no node. The first redo takes the child at index into m_held, so the removed
    // subtree is owned by the command while it sits on the stack.
    RemoveCommand(DesignDocument *doc, Node *parent, int index, QUndoCommand *group)
        : InsertCommand(doc, QString(), parent, index, nullptr, group)
    { }
    void redo() override { InsertCommand::undo(); }
    void undo() override { InsertCommand::redo(); }
};

// An object taken from one parent into another (a memo dragged onto another band).
class ReparentCommand : public QUndoCommand {
public:
    // No text of its own; the group's text names the step.
    ReparentCommand(DesignDocument *doc, Node *from, int fromIndex, Node *to, int toIndex, QUndoCommand *group)
        : QUndoCommand(group), m_doc(doc), m_from(from), m_to(to), m_fromIndex(fromIndex), m_toIndex(toIndex)
    { }
    void redo() override { move(m_from, m_fromIndex, m_to, m_toIndex); }
    void undo() override { move(m_to, m_toIndex, m_from, m_fromIndex); }

private:
    void move(Node *from, int fromIndex, Node *to, int toIndex)
    {
        // Undo moves the node back to its recorded index in the old parent.
        std::unique_ptr<Node> node = std::move(from->children[size_t(fromIndex)]);
        from->children.erase(from->children.begin() + fromIndex);
        to->children.insert(to->children.begin() + toIndex, std::move(node));
        m_doc->notifyChanged();
    }
    DesignDocument *m_doc;
    Node *m_from, *m_to;
    int m_fromIndex, m_toIndex;
};

} // namespace

QString DefaultFontName() { return QStringLiteral("Arial"); }
// 13 points at 96 pixels per inch: 13 * 96 / 72 = 17.33, rounded to 17. The template stores it
// negated as Font.Height.
int DefaultFontHeight() { return int(std::lround(13 * 96.0 / 72.0)); }

// Builds a report root with an empty script body, a data page, and one report page of 210 by 297
// with 10 on each margin.
std::unique_ptr<ReportTemplate> NewReportTemplate()
{
    auto report = std::make_unique<ReportTemplate>();
    report->fileName = QStringLiteral("untitled.fr3");
    report->root =
        element(QStringLiteral("TfrxReport"),
                {{"Version", "6.0"}, {"ScriptLanguage", "PascalScript"}, {"ScriptText.Text", "begin\r\n\r\nend."}});
    report->root->children.push_back(
        element(QStringLiteral("TfrxDataPage"),
                {{"Name", "Data"}, {"Height", "1000"}, {"Left", "0"}, {"Top", "0"}, {"Width", "1000"}}));
    report->root->children.push_back(element(QStringLiteral("TfrxReportPage"),
                                             {{"Name", "Page1"},
                                              {"Font.Charset", "1"},
                                              {"Font.Color", "0"},
                                              {"Font.Height", QString::number(-DefaultFontHeight())},
                                              {"Font.Name", DefaultFontName()},
                                              {"Font.Style", "0"},
                                              {"PaperWidth", "210"},
                                              {"PaperHeight", "297"},
                                              {"PaperSize", "9"},
                                              {"LeftMargin", "10"},
                                              {"RightMargin", "10"},
                                              {"TopMargin", "10"},
                                              {"BottomMargin", "10"}}));
    return report;
}

const QStringList &BandClasses()
{
    // A function-local static, built once on first use.
    static const QStringList bands{
        "TfrxReportTitle",  "TfrxReportSummary", "TfrxPageHeader",  "TfrxPageFooter",    "TfrxHeader",
        "TfrxFooter",       "TfrxMasterData",    "TfrxDetailData",  "TfrxSubdetailData", "TfrxDataBand4",
        "TfrxDataBand5",    "TfrxDataBand6",     "TfrxGroupHeader", "TfrxGroupFooter",   "TfrxChild",
        "TfrxColumnHeader", "TfrxColumnFooter",  "TfrxOverlay",
    };
    return bands;
}

bool IsBand(const Node &node) { return BandClasses().contains(node.className); }
bool IsReportPage(const Node &node) { return node.className == u"TfrxReportPage"; }

// Nodes without a Name attribute are never views, and neither are bands or classes ending in
// "Page".
bool IsView(const Node &node)
{
    return node.className.startsWith(u"Tfrx") && !IsBand(node) && !node.className.endsWith(u"Page")
        && node.has(u"Name");
}

QList<Node *> BandsOf(const Node &page)
{
    QList<Node *> bands;
    for (const auto &c : page.children)
        if (IsBand(*c))
            bands.append(c.get());
    // stable_sort keeps bands with equal Top in file order.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const Node *a, const Node *b) { return a->number(u"Top") < b->number(u"Top"); });
    return bands;
}

QList<Node *> ReportPages(const Node &root)
{
    QList<Node *> pages;
    for (const auto &c : root.children)
        if (IsReportPage(*c))
            pages.append(c.get());
    return pages;
}

namespace {
// Names are lowercased, so uniqueness is checked without regard to case.
void collectNames(const Node &n, QSet<QString> &names)
{
    if (n.has(u"Name"))
        names.insert(n.name().toLower());
    for (const auto &c : n.children)
        collectNames(*c, names);
}
} // namespace

QString UniqueName(const Node &root, const QString &base)
{
    QSet<QString> names;
    collectNames(root, names);
    // Tries base1, base2 and so on; for example, with "memo1" and "Memo2" taken, base "Memo" gives
    // "Memo3". The loop ends because the set of names is finite.
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!names.contains(name.toLower()))
            return name;
    }
}

QRectF GeometryOf(const Node &node)
{
    return QRectF(node.number(u"Left"), node.number(u"Top"), node.number(u"Width"), node.number(u"Height"));
}

// Example: 12.5 becomes "12.50000", then "12.5"; 3 becomes "3.00000", then "3"; -0.000001 becomes
// "-0.00000", then "-0", then "0". Infinities and NaN are written as "0".
QString FormatNumber(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QString s = QString::number(value, 'f', 5);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

QRectF PaperRect(const Node &page)
{
    // The test is written negated so that NaN, which fails every comparison, also falls back.
    double w = page.number(u"PaperWidth", 210), h = page.number(u"PaperHeight", 297);
    // Sizes the view cannot draw fall back to A4.
    if (!(w > 1 && w < 10000) || !(h > 1 && h < 10000))
        w = 210, h = 297;
    return QRectF(0, 0, w * kPixelsPerMm, h * kPixelsPerMm);
}

QRectF PrintableRect(const Node &page)
{
    const QRectF paper = PaperRect(page);
    // Each margin is clamped to 0 through 1000 mm. Margins that leave less than one pixel give the
    // whole paper instead.
    auto margin = [&](QStringView name) { return std::clamp(page.number(name, 0), 0.0, 1000.0) * kPixelsPerMm; };
    QRectF r =
        paper.adjusted(margin(u"LeftMargin"), margin(u"TopMargin"), -margin(u"RightMargin"), -margin(u"BottomMargin"));
    if (r.width() < 1 || r.height() < 1)
        r = paper;
    return r;
}

bool Contains(const Node &root, const Node *node)
{
    // The root counts as containing itself, which moveNodes relies on to refuse moving a node into
    // itself.
    if (&root == node)
        return true;
    for (const auto &c : root.children)
        if (Contains(*c, node))
            return true;
    return false;
}

// Returns nullptr for the root itself or for a node not in the tree.
Node *ParentOf(Node &root, const Node *node)
{
    for (const auto &c : root.children) {
        if (c.get() == node)
            return &root;
        if (Node *p = ParentOf(*c, node))
            return p;
    }
    return nullptr;
}

// ---- the document

DesignDocument::DesignDocument(QObject *parent) : QObject(parent), m_report(NewReportTemplate())
{
    // An inherited template is written as its file held it only while nothing changed; an
    // edited one is written whole (its parent's objects included), which prints the same.
    connect(&m_undo, &QUndoStack::indexChanged, this, [this] {
        // Index 0 means every step is undone. Once any step is done, fileRoot is gone for good;
        // undoing back to 0 does not restore it.
        if (m_undo.index() != 0)
            m_report->fileRoot.reset();
    });
}

DesignDocument::~DesignDocument()
{
    // The undo steps point into the tree: they go first.
    m_undo.clear();
}

void DesignDocument::newReport()
{
    // The stack is cleared before m_report is replaced, because its commands point into the old
    // tree.
    m_undo.clear();
    m_report = NewReportTemplate();
    m_fileName.clear();
    emit reset();
}

void DesignDocument::setTemplate(std::unique_ptr<ReportTemplate> report, const QString &fileName)
{
    // A null report or one without a root is ignored, and the current document stays as it is.
    if (!report || !report->root)
        return;
    m_undo.clear();
    m_report = std::move(report);
    m_fileName = fileName;
    emit reset();
}

bool DesignDocument::load(const QString &path, QString *error)
{
    ReadOptions options;
    // Gives inherited templates the file's folder, where their parent is looked for.
    options.baseDir = QFileInfo(path).absolutePath();
    auto report = ReadTemplateFile(path, error, options);
    // On failure the error text comes from ReadTemplateFile and the open document is untouched.
    if (!report || !report->root)
        return false;
    setTemplate(std::move(report), path);
    return true;
}

QByteArray DesignDocument::toXml() const { return WriteTemplate(*m_report); }

bool DesignDocument::save(const QString &path, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file in place.
    QSaveFile f(path);
    const QByteArray data = toXml();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    m_fileName = path;
    // Marks the current undo position as the saved state.
    m_undo.setClean();
    return true;
}

// The undo entries of attribute changes: each with the value it replaces; a change to the
// value already there is left out.
static QList<ChangeCommand::Entry> changeEntries(const QList<DesignDocument::Change> &changes)
{
    // Example: "top" holds "10" at index 2. Setting Top to "10" adds nothing; setting it to "20"
    // records name "top", before "10", position 2. A missing attribute records an empty before and
    // position -1.
    QList<ChangeCommand::Entry> entries;
    for (const DesignDocument::Change &c : changes) {
        const int i = attrIndex(*c.node, c.name);
        std::optional<QString> before;
        if (i >= 0)
            before = c.node->attrs[i].second;
        if (before != c.value)
            entries.append({c.node, i >= 0 ? c.node->attrs[i].first : c.name, before, c.value, i});
    }
    return entries;
}

void DesignDocument::change(const QString &text, const QList<Change> &changes)
{
    QList<ChangeCommand::Entry> entries = changeEntries(changes);
    // No undo step is pushed when nothing would change.
    if (!entries.isEmpty())
        m_undo.push(new ChangeCommand(this, text, std::move(entries)));
}

void DesignDocument::insertNode(const QString &text, Node *parent, int index, std::unique_ptr<Node> node)
{
    // An out-of-range index is clamped, so the node is placed first or last.
    index = std::clamp(index, 0, int(parent->children.size()));
    m_undo.push(new InsertCommand(this, text, parent, index, std::move(node)));
}

// Nodes that are not in the tree, or that sit inside another node being removed, get no step of
// their own.
void DesignDocument::removeNodes(const QString &text, const QList<Node *> &nodes)
{
    struct Place {
        Node *parent;
        int index;
    };
    QList<Place> places;
    for (Node *n : nodes) {
        // A node inside another one that goes is taken along with it.
        bool inside = false;
        for (Node *other : nodes)
            if (other != n && Contains(*other, n))
                inside = true;
        Node *parent = inside ? nullptr : ParentOf(root(), n);
        if (!parent)
            continue;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == n)
                places.append({parent, int(i)});
    }
    if (places.isEmpty())
        return;
    // Later siblings first, so that the indexes of the earlier ones still hold.
    std::sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
        return a.parent != b.parent ? a.parent < b.parent : a.index > b.index;
    });
    // The removal commands are created as children of the group, which owns them. Pushing the
    // group runs each child's redo in order.
    auto *group = new QUndoCommand(text);
    for (const Place &p : places)
        new RemoveCommand(this, p.parent, p.index, group);
    m_undo.push(group);
}

void DesignDocument::moveNodes(const QString &text, const QList<Reparent> &moves, const QList<Change> &changes)
{
    auto *group = new QUndoCommand(text);
    for (const Reparent &m : moves) {
        Node *from = ParentOf(root(), m.node);
        // Skips nodes not in the tree, moves to the same parent, and moves into the node's own
        // subtree, which includes the node itself.
        if (!from || from == m.to || Contains(*m.node, m.to))
            continue;
        int index = 0;
        while (from->children[size_t(index)].get() != m.node)
            ++index;
        // The node is appended after the new parent's current children.
        new ReparentCommand(this, from, index, m.to, int(m.to->children.size()), group);
    }
    QList<ChangeCommand::Entry> entries = changeEntries(changes);
    // A group with no work is deleted, since it was never pushed.
    if (group->childCount() == 0 && entries.isEmpty()) {
        delete group;
        return;
    }
    // The new places, relative to the new parents, come after the moves.
    new ChangeCommand(this, text, std::move(entries), group);
    m_undo.push(group);
}

// Builds Top values only; the caller applies them, for example through change. Example with
// heights 20 and 30: the first band gets kBandGap, the second 2 * kBandGap + 20. Negative heights
// count as 0.
QList<DesignDocument::Change> DesignDocument::stackBands(const Node &page, const QList<Node *> &order) const
{
    QList<Change> changes;
    double y = 0;
    for (Node *band : order) {
        y += kBandGap;
        changes.append({band, QStringLiteral("Top"), FormatNumber(y)});
        y += std::max(0.0, band->number(u"Height"));
    }
    return changes;
}

} // namespace reports::designer
