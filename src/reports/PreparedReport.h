#pragma once
// The engine's output: for each sheet its paper and a flat list of positioned draw items in
// pixels at 96 dpi from the printable origin. Nothing here refers back to datasets or to
// the template. Items are small values; fonts, frames and fills live once in a style table
// that items index, and texts share their storage, so a long report costs a few dozen
// bytes per item plus its text.
#include "reports/DisplayFormat.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace reports {

enum class HAlign : quint8 { Left, Right, Center, Block };
enum class VAlign : quint8 { Top, Bottom, Center };

struct FrameStyle {
    quint8 typ = 0;   // edges: 1 left, 2 right, 4 top, 8 bottom
    quint8 style = 0; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 double
    bool shadow = false;
    float width = 1;
    float shadowWidth = 4;
    QColor color = Qt::black;
    QColor shadowColor = Qt::black;
    bool operator==(const FrameStyle &) const = default;
};

// How an item looks: shared by all items that look alike.
struct ItemStyle {
    QString fontFamily; // already mapped onto an installed family
    float fontPixels = 13;
    quint8 fontStyle = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    QColor textColor = Qt::black;
    QColor fill; // invalid: transparent
    FrameStyle frame;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool html = false;
    bool underlines = false;
    bool rtl = false;
    qint16 rotation = 0;
    float gapX = 2, gapY = 1, lineSpacing = 2, paragraphGap = 0, charSpacing = 0;
    bool operator==(const ItemStyle &) const = default;
    QFont font() const;
};

// Something an object kind draws itself (barcodes, QR codes, add-ons): kept by the item.
class CustomDrawing {
public:
    virtual ~CustomDrawing() = default;
    virtual void paint(QPainter &painter, const QRectF &rect) const = 0;
};

struct PreparedItem {
    enum Kind : quint8 {
        Text,    // a memo: frame, fill and text
        Box,     // frame and fill only (bands with a fill, unknown objects)
        Line,    // from (x, y) to (x + w, y + h), pen from the frame
        Shape,   // `shape` below, outline from the frame, fill
        Picture, // images[index] in the rect
        CheckBox,
        Custom, // customs[index]
    };
    enum Flags : quint8 {
        HasPlaceholder = 1, // text holds a page-count placeholder to fill at output time
        Checked = 2,
        KeepAspect = 4,
        Stretch = 8,
        Center = 16,
        HasValue = 32, // Text: values[index] is the number or date the text shows
    };
    Kind kind = Text;
    quint8 flags = 0;
    quint8 shape = 0; // Shape: 0 rectangle, 1 rounded, 2 ellipse, 3 triangle, 4 diamond, 5/6 diagonals
    quint8 extra = 0; // CheckBox: check style
    quint32 style = 0;
    float x = 0, y = 0, w = 0, h = 0;
    float curve = 0;   // rounded rectangle radius
    quint32 index = 0; // Picture / Custom; Text with HasValue: values
    QString text;
    QString name; // object name, for outlines and tests; shares the template's string
};

struct PreparedPage {
    double paperWidthMm = 210, paperHeightMm = 297;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    bool landscape = false;
    std::vector<PreparedItem> items;
};

// An entry of the preview's outline: a band's OutlineText where it printed.
struct OutlineEntry {
    QString text;
    int page = 0;
    float y = 0;   // from the page's printable origin
    int level = 0; // 0 at the top; an entry's children follow it one level deeper
};

// The number or date a memo of one value shows, for exports that keep typed cells.
struct ItemValue {
    QVariant value;
    quint32 format = 0; // formats[format]
};

// What a kept value is to a spreadsheet cell: anything but a number or a date stays text.
enum class CellKind { Text = 0, Number = 1, Date = 2 };
CellKind CellKindOf(const QVariant &value);

struct PreparedReport {
    QString title;
    std::vector<PreparedPage> pages;
    std::vector<OutlineEntry> outline;
    std::vector<ItemStyle> styles;
    std::vector<QImage> images;
    std::vector<std::shared_ptr<const CustomDrawing>> customs;
    std::vector<ItemValue> values;
    std::vector<DisplayFormat> formats; // distinct display formats of `values`; [0] none

    quint32 addFormat(const DisplayFormat &format);
    // The kind of the value an item keeps (Text when it keeps none).
    CellKind cellKind(const PreparedItem &item) const;

    quint32 addStyle(const ItemStyle &style);
    int pageCount() const { return int(pages.size()); }
    // The texts of a page in drawing order, for tests and searching.
    QStringList pageTexts(int page) const;

private:
    std::vector<std::pair<size_t, quint32>> m_styleIndex; // hash → index, for addStyle
};

// The placeholders a text carries until the page count is known.
inline constexpr QChar kPlaceholderMark = QChar(0xE000);
QString PlaceholderTotalPages();
QString PlaceholderTotalPagesLogical();
QString PlaceholderCopyName();

} // namespace reports
