#pragma once
// The template a designer window edits: the element tree as read (every attribute kept, so
// what the designer does not know survives a save), the undo stack every change goes
// through, and the geometry helpers the page view and the tests share.
#include "reports/ReportModel.h"

#include <QObject>
#include <QRectF>
#include <QUndoCommand>
#include <QUndoStack>
#include <memory>
#include <optional>

namespace reports::designer {

constexpr double kPixelsPerMm = 96.0 / 25.4;
// Room between stacked bands in the page view, where each band's caption is drawn.
constexpr double kBandGap = 20;

// A blank report as a new design starts: A4 portrait, 10 mm margins, Arial 13, one page.
std::unique_ptr<ReportTemplate> NewReportTemplate();
// The font new objects get: Arial at 13 points.
QString DefaultFontName();
int DefaultFontHeight(); // pixels, written negative as the format stores character heights

bool IsBand(const Node &node);
bool IsReportPage(const Node &node);
// Objects placed on a band or a page: memos, lines, pictures, shapes, barcodes…
bool IsView(const Node &node);
// The band classes the designer offers, in menu order.
const QStringList &BandClasses();

// Bands of a page in their designed order (by Top).
QList<Node *> BandsOf(const Node &page);
QList<Node *> ReportPages(const Node &root);
// A name not yet used in the report: base + the first free number.
QString UniqueName(const Node &root, const QString &base);
// Left, Top, Width, Height of a band or an object, in report pixels.
QRectF GeometryOf(const Node &node);
// Numbers as the designer writes them: a decimal point, no more digits than needed.
QString FormatNumber(double value);
// The page's paper and its printable area (paper minus margins) in report pixels.
QRectF PaperRect(const Node &page);
QRectF PrintableRect(const Node &page);
// True when `node` still belongs to the tree under `root`.
bool Contains(const Node &root, const Node *node);
Node *ParentOf(Node &root, const Node *node);

class DesignDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignDocument(QObject *parent = nullptr);
    ~DesignDocument() override;

    // A new report with the designer's defaults; the file name is cleared.
    void newReport();
    // Takes over a template read elsewhere (the file name is the one it is saved to).
    void setTemplate(std::unique_ptr<ReportTemplate> report, const QString &fileName);
    bool load(const QString &path, QString *error);
    bool save(const QString &path, QString *error);
    // The template as it would be saved.
    QByteArray toXml() const;

    ReportTemplate &report() { return *m_report; }
    Node &root() { return *m_report->root; }
    QString fileName() const { return m_fileName; }
    QUndoStack &undoStack() { return m_undo; }
    bool modified() const { return !m_undo.isClean(); }

    // One attribute change; nullopt removes the attribute.
    struct Change {
        Node *node;
        QString name;
        std::optional<QString> value;
    };
    // Applies the changes as one undo step (nothing when no value differs).
    void change(const QString &text, const QList<Change> &changes);
    void insertNode(const QString &text, Node *parent, int index, std::unique_ptr<Node> node);
    void removeNodes(const QString &text, const QList<Node *> &nodes);

    // Objects taken into other parents (appended there) with the attribute changes that
    // place them, as one undo step.
    struct Reparent {
        Node *node;
        Node *to;
    };
    void moveNodes(const QString &text, const QList<Reparent> &moves, const QList<Change> &changes);

    // Puts the bands of a page one under the other in the given order, kBandGap apart.
    QList<Change> stackBands(const Node &page, const QList<Node *> &order) const;

    // Called by the undo commands after they changed the tree.
    void notifyChanged() { emit changed(); }

signals:
    void changed();
    void reset(); // a new template replaced the old one

private:
    std::unique_ptr<ReportTemplate> m_report;
    QString m_fileName;
    QUndoStack m_undo;
};

} // namespace reports::designer
