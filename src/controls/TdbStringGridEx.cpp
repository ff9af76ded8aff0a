/*
 * Implements a table view over a GridModel. It adds a header that can show an input row under the
 * captions, a footer bar of per-column totals, and a delegate that draws an indented tree column
 * with fold marks. Options, colours and sizes map onto Qt view settings in setOptions and
 * applyPalette, and updateGeometries reserves a bottom viewport margin where the footer bar is
 * placed. Fills run through the shared queries hooks, and finishFill then rebuilds the footers,
 * restores widths, sort and selection, and fires OnChange. Row moves, child rows and folding all
 * go through rebuildRows and applyCollapsedRows, nested between beginRowHiding and endRowHiding. A
 * record grid also acts as a data field whose value is the id in the last column of its selected
 * row.
 */
#include "controls/TdbStringGridEx.h"

#include "db/Schema.h"
#include "db/SqlDialect.h"

#include "controls/GridSearchSql.h"
#include "db/Connection.h"
#include "settings/AppContext.h"
#include "util/FormatFloat.h"
#include "util/VclColor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QtMath>
#include <climits>

QStringList GridOptionNames()
{
    return {QStringLiteral("goArrowKeyExitEdit"),
            QStringLiteral("goCanHideColumn"),
            QStringLiteral("goDisableColumnMoving"),
            QStringLiteral("goEscClearEdit"),
            QStringLiteral("goFooter"),
            QStringLiteral("goGrid"),
            QStringLiteral("goHeader"),
            QStringLiteral("goIndicator"),
            QStringLiteral("goInput"),
            QStringLiteral("goLockFixedCols"),
            QStringLiteral("goMultiSelect"),
            QStringLiteral("goRowMoving"),
            QStringLiteral("goRowResizing"),
            QStringLiteral("goSecondClickEdit"),
            QStringLiteral("goSelectFullRow"),
            QStringLiteral("goUseDefaultValues"),
            QStringLiteral("goInputExitEdit"),
            QStringLiteral("goRowIndicator")};
}

QStringList GridAppearanceOptionNames()
{
    return {QStringLiteral("aoAlphaBlendedSelection"), QStringLiteral("aoBoldTextSelection"),
            QStringLiteral("aoDontFillCells"),         QStringLiteral("aoHideFocus"),
            QStringLiteral("aoHideSelection"),         QStringLiteral("aoHighlightSlideCells"),
            QStringLiteral("aoIndicateSelectedCell"),  QStringLiteral("aoIndicateSortedColumn"),
            QStringLiteral("aoInputCaption")};
}

// The header, with the input row drawn below the captions when the grid shows one. Editing in
// the input row belongs to the grid's editing support; here it shows what a column accepts.
class GridHeader : public QHeaderView {
public:
    // The header is a child of the grid and keeps a plain pointer back to it, which it uses for
    // the model, the input values and opening editors.
    GridHeader(TdbStringGridEx *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) { }
    // Height in pixels of the input row below the captions. At 0, every override here falls back
    // to plain header behaviour. setOptions sets it from goInput and the grid's input size.
    int inputHeight = 0;
    // Minimum height of the caption part; setHeaderSize keeps it equal to the grid's header size.
    int captionHeight = 18;

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        // Example: captionHeight 18, a style hint of 20 and an input row of 22 give 20 + 22 = 42.
        s.setHeight(qMax(captionHeight, s.height()) + inputHeight);
        return s;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (inputHeight <= 0) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        QRect top = rect;
        // The base class paints only the top part, so its caption and sort indicator stay above
        // the input row.
        top.setHeight(rect.height() - inputHeight);
        // The base painting may change the painter's pen and brush; save and restore keep those
        // changes out of the input row.
        painter->save();
        QHeaderView::paintSection(painter, top, logicalIndex);
        painter->restore();
        const QRect input(rect.left(), top.bottom() + 1, rect.width(), inputHeight);
        const auto &col = m_grid->model().column(logicalIndex);
        painter->save();
        // A column with noInput is drawn in the button colour with its input caption greyed out.
        // Any other column is drawn in the base colour with its current input value.
        painter->fillRect(input, palette().color(col.noInput ? QPalette::Button : QPalette::Base));
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawRect(input.adjusted(0, 0, -1, -1));
        if (col.noInput) {
            painter->setPen(palette().color(QPalette::Disabled, QPalette::Text));
            painter->drawText(input.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, col.inputCaption);
        } else if (const QString v = m_grid->inputValue(logicalIndex); !v.isEmpty()) {
            // A list column's input is an item number; it shows as the item.
            QString shown = v;
            if (col.kind == GridModel::Kind::List) {
                // Example: with items A, B, C, the value 1 shows B, while 5 or -1 shows nothing. A
                // value that is not a number converts to 0 and shows the first item.
                const int item = v.toInt();
                shown = item >= 0 && item < col.items.size() ? col.items[item] : QString();
            }
            painter->setPen(palette().color(QPalette::Text));
            painter->drawText(input.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        painter->restore();
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // A press in the input row neither sorts nor selects: it opens the cell's editor.
        if (inputHeight > 0 && e->position().y() >= height() - inputHeight) {
            // logicalIndexAt maps the x position through column moves and scrolling to a model
            // column, and gives -1 outside every section.
            const int c = logicalIndexAt(int(e->position().x()));
            if (c >= 0)
                m_grid->openInputEditor(c);
            return;
        }
        QHeaderView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The matching release is swallowed too, so a press and release in the input row never
        // reach the base class's click handling.
        if (inputHeight > 0 && e->position().y() >= height() - inputHeight)
            return;
        QHeaderView::mouseReleaseEvent(e);
    }

private:
    TdbStringGridEx *m_grid;
};

// The footer row: each footer's text under its column, following scrolling and widths.
class GridFooterBar : public QWidget {
public:
    // A child of the grid. The grid places it in updateGeometries and shows it only when goFooter
    // is set and the footer size is positive.
    GridFooterBar(TdbStringGridEx *grid) : QWidget(grid), m_grid(grid) { setAutoFillBackground(true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        QHeaderView *h = m_grid->horizontalHeader();
        // Section positions are relative to the viewport, so the row indicator's width is added to
        // line each footer up with its column.
        const int x0 = m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0;
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            // sectionViewportPosition already includes horizontal scrolling, which is why the grid
            // repaints this bar whenever the scroll bar moves.
            const QRect cell(x0 + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(cell.right(), 1, cell.right(), height());
            const QString text = m_grid->footerText(c);
            if (text.isEmpty())
                continue;
            const auto &col = m_grid->model().column(c);
            // Number columns right-align their footer text; every other kind left-aligns it.
            const Qt::Alignment align = col.kind == GridModel::Kind::Number ? Qt::AlignRight | Qt::AlignVCenter
                                                                            : Qt::AlignLeft | Qt::AlignVCenter;
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(cell.adjusted(3, 0, -4, 0), int(align), text);
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        QHeaderView *h = m_grid->horizontalHeader();
        const int x0 = m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0;
        // The same offset used in painting is removed before looking up the column. Clicks left of
        // the first column or past the last one give -1 and emit nothing.
        const int c = h->logicalIndexAt(int(e->position().x()) - x0);
        if (c >= 0)
            emit m_grid->OnFooterClick(c);
    }

private:
    TdbStringGridEx *m_grid;
};

// Draws the tree column: each cell indented by its row's level, with a box mark (+ folded,
// - unfolded) before rows that have children; a press on the mark folds or unfolds the row.
// Other cells draw as usual, their colours and fonts coming from the model's roles.
class GridCellDelegate : public QStyledItemDelegate {
public:
    explicit GridCellDelegate(TdbStringGridEx *grid) : QStyledItemDelegate(grid), m_grid(grid) { }
    // Pixels per tree level. The text also skips one extra Indent to make room for the mark.
    static constexpr int Indent = 14;

    static QRect markRect(const QRect &cell, int level)
    {
        // Example: a cell whose left edge is at 100, at level 2, gets a 9-by-9 mark at x 130,
        // centred vertically.
        return QRect(cell.left() + level * Indent + 2, cell.center().y() - 4, 9, 9);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!isTree(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int level = index.data(GridModel::LevelRole).toInt();
        // The first pass draws background, selection and focus across the whole cell but no text,
        // so the indent area keeps the row's colours.
        QStyleOptionViewItem full = option;
        initStyleOption(&full, index);
        const QString text = full.text;
        full.text.clear();
        QStyle *style = full.widget ? full.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &full, painter, full.widget);
        // The second pass draws only the text, in a rect that starts after the indent and the
        // mark.
        QStyleOptionViewItem shifted = option;
        initStyleOption(&shifted, index);
        shifted.text = text;
        // Example: at level 1 the text starts at left + 2 × 14 + 2 = left + 30.
        shifted.rect.setLeft(option.rect.left() + (level + 1) * Indent + 2);
        // Focus and background were already drawn by the first pass; clearing them keeps them from
        // being drawn twice.
        shifted.state &= ~QStyle::State_HasFocus;
        shifted.backgroundBrush = Qt::NoBrush;
        // A column narrower than the indent draws no text at all.
        if (shifted.rect.width() > 0)
            style->drawControl(QStyle::CE_ItemViewItem, &shifted, painter, shifted.widget);
        if (index.data(GridModel::HasChildrenRole).toBool()) {
            const QRect m = markRect(option.rect, level);
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->setBrush(option.palette.color(QPalette::Base));
            painter->drawRect(m);
            painter->setPen(option.palette.color(QPalette::Text));
            const QPoint c = m.center();
            painter->drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
            // The vertical stroke turns the minus into a plus for a folded row.
            if (!index.data(GridModel::ExpandedRole).toBool())
                painter->drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
            painter->restore();
        }
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Only a left press on a tree cell that has children can toggle it; every other event goes
        // to the normal delegate handling.
        if (isTree(index) && event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && index.data(GridModel::HasChildrenRole).toBool()) {
            const int level = index.data(GridModel::LevelRole).toInt();
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // The hit area is the mark grown by 3 pixels on each side, giving a 15-by-15 target.
            if (markRect(option.rect, level).adjusted(-3, -3, 3, 3).contains(at)) {
                m_grid->setRowExpanded(index.row(), !m_grid->isRowExpanded(index.row()));
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // The tree column's text starts after its row's indent and fold mark: fitting a column to
    // its contents counts them.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (isTree(index))
            s.setWidth(s.width() + (index.data(GridModel::LevelRole).toInt() + 1) * Indent + 2);
        return s;
    }

    // Cell editing: the grid makes the editor of the column's kind and decides what an
    // accepted text does; the model is never written directly.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The row is not passed on, so the editor depends only on the column.
        return m_grid->createCellEditor(parent, index.column());
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The editor is filled from the grid's editText, not from the model's display role.
        TdbStringGridEx::setEditorText(editor, m_grid->editText(index.row(), index.column()));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const QString text = TdbStringGridEx::editorText(editor);
        // Unchanged text commits nothing, so an editor closed without edits never reaches
        // commitCellEdit.
        if (text != m_grid->editText(index.row(), index.column()))
            m_grid->commitCellEdit(index.column(), index.row(), text);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The editor covers the whole cell, including a tree cell's indent.
        editor->setGeometry(option.rect);
    }

private:
    bool isTree(const QModelIndex &index) const
    {
        // Indices past the model's total column count are never tree columns, which keeps column()
        // from being asked for an out-of-range index.
        return index.isValid() && index.column() < m_grid->model().columnCountTotal()
            && m_grid->model().column(index.column()).tree;
    }
    TdbStringGridEx *m_grid;
};

TdbStringGridEx::TdbStringGridEx(QWidget *parent) : QTableView(parent)
{
    // m_header keeps the typed pointer, which is needed to set inputHeight and captionHeight
    // later.
    m_header = new GridHeader(this);
    setHorizontalHeader(m_header);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Allows sections down to 0 pixels wide; restoreView gives the last column a width of 0.
    m_header->setMinimumSectionSize(0);
    // The model is a member, so it lives exactly as long as the grid.
    setModel(&m_model);
    setItemDelegate(new GridCellDelegate(this));
    // Rows come back unhidden after the model rebuilds them; folded children hide again.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { applyCollapsedRows(); });
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, [this] { applyCollapsedRows(); });
    // A toggled check box is reported as a cell change, with the column first as in the other cell
    // events.
    connect(&m_model, &GridModel::checkToggled, this, [this](int row, int column) { emit OnCellChange(column, row); });
    // goRowMoving: a row dragged by its indicator moves in the store, not just on screen, so
    // the header's own move is undone and the row moves through moveRow with its events.
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        {
            const QSignalBlocker block(verticalHeader());
            // Blocking the header's signals keeps this undo move from re-entering the slot.
            verticalHeader()->moveSection(newVisual, oldVisual);
        }
        // After the undo, visual order matches logical order again, so the visual positions serve
        // as row numbers. moveRow may still refuse through OnRowMove.
        moveRow(oldVisual, newVisual);
    });
    // Uniform rows: the view never measures a row, so a million rows scroll as fast as ten.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Matches the lower limit that setDefaultRowHeight enforces.
    verticalHeader()->setMinimumSectionSize(4);
    setDefaultRowHeight(18);
    setWordWrap(false);
    applyEditTriggers();
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Horizontal scrolling moves by pixels, vertical scrolling by whole rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_footerBar = new GridFooterBar(this);
    m_footerBar->hide();
    // setOptions must come after the footer bar is created, because layoutBars dereferences it.
    setOptions(goGrid | goHeader | goSelectFullRow | goDisableColumnMoving | goSecondClickEdit);

    connect(m_header, &QHeaderView::sectionClicked, this, [this](int c) {
        emit OnHeaderClick(c);
        // OnHeaderClick fires for every click, but only a valid, visible column gets sorted.
        if (c < 0 || c >= m_model.columnCountTotal() || !m_model.column(c).visible)
            return;
        // A second click on the sorted column reverses its order; a click on any other column
        // sorts it ascending.
        sortColumn(c, m_sortedColumn == c ? !m_sortAscending : true);
    });
    connect(m_header, &QHeaderView::sectionDoubleClicked, this, [this](int c) { emit OnHeaderDoubleClick(c); });
    connect(m_header, &QHeaderView::sectionResized, this, [this](int c) {
        m_footerBar->update();
        emit OnColumnResize(c);
    });
    // The footer follows horizontal scrolling, because its cells are placed from viewport
    // positions.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footerBar, qOverload<>(&QWidget::update));
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { emit OnCellClick(i.column(), i.row()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &i) { emit OnCellDoubleClick(i.column(), i.row()); });
    buildMenu();
    // The viewport is watched as well, because mouse events over the cells arrive there rather
    // than on the grid.
    InstallControlEvents(this,
                         ControlEvent::Click | ControlEvent::DblClick | ControlEvent::Focus | ControlEvent::Keys
                             | ControlEvent::Mouse | ControlEvent::Resize)
        ->watch(viewport(), true);
}

TdbStringGridEx::~TdbStringGridEx() = default;

bool TdbStringGridEx::isRecordGrid(const QWidget *w)
{
    // A record grid is this class marked as TdbStringGrid in its _orvKind property. Other kinds
    // built on this class are not record grids.
    return qobject_cast<const TdbStringGridEx *>(w)
        && w->property("_orvKind").toString() == QLatin1String("TdbStringGrid");
}

// ---- Settings with a visible effect

int TdbStringGridEx::defaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }
// Row heights below 4 pixels are raised to 4.
void TdbStringGridEx::setDefaultRowHeight(int h) { verticalHeader()->setDefaultSectionSize(qMax(4, h)); }

void TdbStringGridEx::setCaption(const QString &c) { m_caption = c; }

void TdbStringGridEx::setFooterSize(int h)
{
    m_footerSize = qMax(0, h);
    layoutBars();
}

void TdbStringGridEx::setHeaderSize(int h)
{
    m_headerSize = qMax(0, h);
    // The header's fixed height is the caption height plus the input row height set by setOptions.
    // updateGeometries then moves the viewport below it.
    m_header->captionHeight = m_headerSize;
    m_header->setFixedHeight(m_headerSize + m_header->inputHeight);
    updateGeometries();
}

void TdbStringGridEx::setInputSize(int h)
{
    m_inputSize = qMax(0, h);
    setOptions(m_options); // the input row's height follows
}

void TdbStringGridEx::setGridLinesColor(int c)
{
    m_gridLinesColor = c;
    applyPalette();
}
void TdbStringGridEx::setHighlightedTextColor(int c)
{
    m_highlightedTextColor = c;
    applyPalette();
}
void TdbStringGridEx::setInactiveSelectionColor(int c)
{
    m_inactiveSelectionColor = c;
    applyPalette();
}
void TdbStringGridEx::setSelectionColor(int c)
{
    m_selectionColor = c;
    applyPalette();
}

// A colour that toQColor reports as invalid leaves the palette's current role unchanged.
void TdbStringGridEx::applyPalette()
{
    QPalette p = palette();
    const QColor sel = VclColor::toQColor(m_selectionColor, p);
    const QColor text = VclColor::toQColor(m_highlightedTextColor, p);
    const QColor inactive = VclColor::toQColor(m_inactiveSelectionColor, p);
    if (sel.isValid())
        p.setColor(QPalette::Active, QPalette::Highlight, sel);
    if (text.isValid())
        p.setColor(QPalette::HighlightedText, text);
    if (inactive.isValid())
        p.setColor(QPalette::Inactive, QPalette::Highlight, inactive);
    setPalette(p);
    // Grid lines take the colour through the style sheet, the one way Qt offers.
    const QColor lines = VclColor::toQColor(m_gridLinesColor, p);
    // An empty style sheet removes any grid-line colour set earlier.
    setStyleSheet(lines.isValid() ? QStringLiteral("QTableView { gridline-color: %1; }").arg(lines.name()) : QString());
}

void TdbStringGridEx::setHideScrollBar(bool on)
{
    m_hideScrollBar = on;
    // Scroll bars appear only when needed; without the option they always show.
    const Qt::ScrollBarPolicy p = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    setVerticalScrollBarPolicy(p);
    setHorizontalScrollBarPolicy(p);
}

void TdbStringGridEx::setOptions(unsigned o)
{
    m_options = o;
    setShowGrid(o & goGrid);
    horizontalHeader()->setVisible(o & goHeader);
    // The row indicator shows when either goIndicator or goRowIndicator is set.
    verticalHeader()->setVisible(o & (goIndicator | goRowIndicator));
    setSelectionBehavior((o & goSelectFullRow) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode((o & goMultiSelect) ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    horizontalHeader()->setSectionsMovable(!(o & goDisableColumnMoving));
    verticalHeader()->setSectionsMovable(o & goRowMoving);
    verticalHeader()->setSectionResizeMode((o & goRowResizing) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // With goInput off, the input row height becomes 0, which turns off the header's input
    // painting and hit testing.
    m_header->inputHeight = (o & goInput) ? m_inputSize : 0;
    applyEditTriggers();
    m_header->setFixedHeight(m_headerSize + m_header->inputHeight);
    layoutBars();
    updateGeometries();
    viewport()->update();
}

// ---- Footer and geometry

void TdbStringGridEx::layoutBars()
{
    // The footer shows only with goFooter and a positive size. setUpFooters turns goFooter on
    // whenever any footer has a formula.
    const bool footer = (m_options & goFooter) && m_footerSize > 0;
    m_footerBar->setVisible(footer);
    updateGeometries();
}

// The table view sets its viewport margins for the headers on every layout; the footer row
// takes a strip below the rows by adding a bottom margin afterwards. The view's own guard
// against re-entry makes the nested layout this causes settle at once.
void TdbStringGridEx::updateGeometries()
{
    QTableView::updateGeometries();
    // Base-class code calls updateGeometries during construction, before the footer bar exists.
    if (!m_footerBar)
        return;
    // isVisibleTo reflects setVisible even before the grid itself is shown, so the margin is
    // reserved for a grid that is not on screen yet.
    const int want = m_footerBar->isVisibleTo(this) ? m_footerSize : 0;
    const QMargins m = viewportMargins();
    // Margins are reset only when they differ, so the nested pass through here changes nothing.
    if (m.bottom() != want)
        setViewportMargins(m.left(), m.top(), m.right(), want);
    if (want > 0) {
        const QRect vp = viewport()->geometry();
        const int left = frameWidth();
        // The bar sits right under the viewport and spans the frame's inside width. Example: a
        // grid 300 wide with a 1-pixel frame gets a bar 298 wide starting at x 1.
        m_footerBar->setGeometry(left, vp.bottom() + 1, width() - 2 * left, want);
        // Raising it keeps the bar above the scroll area's other children.
        m_footerBar->raise();
        m_footerBar->update();
    }
}

void TdbStringGridEx::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The base resize does its own layout; running updateGeometries again keeps the footer bar
    // under the resized viewport.
    updateGeometries();
}

QString TdbStringGridEx::footerText(int column) const
{
    auto set = m_footerValues.constFind(column);
    if (set != m_footerValues.constEnd()) {
        // A script's value, shown as the formula's would be.
        GridFooter footer;
        // When several footers name the same column, the last one provides the text shown before
        // and after the value.
        for (const GridFooter &f : m_footers)
            if (f.column == column)
                footer = f;
        const GridModel::Column *col =
            column >= 0 && column < m_model.columnCountTotal() ? &m_model.column(column) : nullptr;
        // A number column with a format mask uses FormatFloat, and any other column in the model
        // uses the model's plain number form. A column index outside the model falls back to the
        // locale with 15 significant digits.
        const QString shown = col && col->kind == GridModel::Kind::Number && !col->formatMask.isEmpty()
            ? FormatFloat(col->formatMask, *set)
            : col ? GridModel::plainNumber(*col, *set)
                  : QLocale().toString(*set, 'g', 15);
        return footer.textBefore + shown + footer.textAfter;
    }
    // Without a script value, the first footer with a formula for the column is rendered by
    // GridFooterText.
    for (const GridFooter &f : m_footers)
        if (f.column == column && f.formula != FooterFormula::None)
            return GridFooterText(m_model, f);
    return QString();
}

double TdbStringGridEx::footerValue(int column) const
{
    // A value set by a script takes precedence over any formula.
    auto set = m_footerValues.constFind(column);
    if (set != m_footerValues.constEnd())
        return *set;
    FooterFormula formula = FooterFormula::None;
    // The last footer that names the column decides the formula.
    for (const GridFooter &f : m_footers)
        if (f.column == column)
            formula = f.formula;
    if (formula == FooterFormula::None || column < 0 || column >= m_model.columnCountTotal())
        return 0.0;
    const bool numeric = m_model.column(column).kind == GridModel::Kind::Number;
    double sum = 0, min = 0, max = 0;
    int filled = 0;
    QSet<QString> distinct;
    for (int r = 0; r < m_model.rowCount(); ++r) {
        // Empty cells are skipped, so Count and Average count only filled cells.
        if (m_model.isEmpty(r, column))
            continue;
        ++filled;
        if (formula == FooterFormula::Distinct) {
            distinct.insert(m_model.text(r, column));
            continue;
        }
        const double v = numeric ? m_model.number(r, column) : m_model.text(r, column).toDouble();
        sum += v;
        // The first filled cell seeds min and max, so an all-negative column gets a negative
        // maximum. Example: cells 3, empty, 5 and -1 give Sum 7, Count 3, Average 7/3, Maximum 5
        // and Minimum -1.
        min = filled == 1 ? v : std::min(min, v);
        max = filled == 1 ? v : std::max(max, v);
    }
    switch (formula) {
    case FooterFormula::Sum: return sum;
    case FooterFormula::Count: return filled;
    case FooterFormula::Average: return filled ? sum / filled : 0.0;
    case FooterFormula::Maximum: return max;
    case FooterFormula::Minimum: return min;
    case FooterFormula::Distinct: return distinct.size();
    case FooterFormula::None: break;
    }
    return 0.0;
}

void TdbStringGridEx::setFooterValue(int column, double value)
{
    // The value replaces the formula's result for this column until setUpFooters, dbClear or
    // clearColumns drops it.
    m_footerValues.insert(column, value);
    m_footerBar->update();
}

void TdbStringGridEx::setUpFooters()
{
    // Footers are parsed from dbListFooters against the current column count, and every script-set
    // value is dropped.
    m_footers = ParseGridFooters(dbListFooters, m_model.columnCountTotal());
    m_footerValues.clear();
    bool any = false;
    for (const GridFooter &f : m_footers)
        any = any || f.formula != FooterFormula::None;
    // A formula turns the footer row on; this method never turns it off.
    if (any && !(m_options & goFooter))
        setOptions(m_options | goFooter);
    m_footerBar->update();
}

// ---- Rows, selection, keys

int TdbStringGridEx::selectedRow() const
{
    const QModelIndex i = currentIndex();
    // The current cell counts only if its whole row is selected. Otherwise the result is -1, as it
    // is when there is no current cell.
    if (!i.isValid() || !selectionModel() || !selectionModel()->isRowSelected(i.row(), QModelIndex()))
        return -1;
    return i.row();
}

void TdbStringGridEx::selectRow(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    // Keeps the current column, using column 0 when there is no current cell.
    const int col = qMax(0, currentIndex().column());
    setCurrentIndex(m_model.index(row, col));
    // Setting the current index may select only one cell; selecting the row makes selectedRow
    // report it.
    QTableView::selectRow(row);
    scrollTo(m_model.index(row, col));
}

int TdbStringGridEx::dbIndexToID(int row) const
{
    // The record id is stored as text in the last column. Example: "42" gives 42; an empty cell,
    // "4x" or a grid with no columns gives -1.
    const int key = m_model.columnCountTotal() - 1;
    if (key < 0 || row < 0 || row >= m_model.rowCount())
        return -1;
    bool ok = false;
    const int id = m_model.text(row, key).toInt(&ok);
    return ok ? id : -1;
}

int TdbStringGridEx::itemId() const { return dbIndexToID(selectedRow()); }

void TdbStringGridEx::setItemId(int id)
{
    // The first row with a matching id is selected; when no row matches, nothing changes.
    for (int r = 0; r < m_model.rowCount(); ++r)
        if (dbIndexToID(r) == id) {
            selectRow(r);
            return;
        }
}

QList<qint64> TdbStringGridEx::selectedIds() const
{
    QList<qint64> ids;
    if (!selectionModel())
        return ids;
    QList<int> rows;
    // These are the fully selected rows; when there are none, the current row from selectedRow is
    // tried instead.
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty() && selectedRow() >= 0)
        rows << selectedRow();
    // Sorting makes the ids come out in row order rather than selection order.
    std::sort(rows.begin(), rows.end());
    for (int r : rows) {
        const int id = dbIndexToID(r);
        // Rows without a valid id are left out.
        if (id != -1)
            ids << id;
    }
    return ids;
}

QString TdbStringGridEx::sqlValue() const
{
    const int id = itemId();
    // With no selection this gives the SQL literal NULL; otherwise it gives the id as a number.
    return id == -1 ? QStringLiteral("NULL") : QString::number(id);
}

QString TdbStringGridEx::fkTable() const
{
    // dbGeneralTable splits at its first point: "a.b" gives fkTable "a" and fkName "b". Without a
    // point, both are empty.
    const qsizetype dot = dbGeneralTable.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : dbGeneralTable.left(dot);
}

QString TdbStringGridEx::fkName() const
{
    const qsizetype dot = dbGeneralTable.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : dbGeneralTable.mid(dot + 1);
}

void TdbStringGridEx::dbClear()
{
    m_model.clear();
    m_footers.clear();
    m_footerValues.clear();
    m_footerBar->update();
}

void TdbStringGridEx::dbFillColumnsName()
{
    // Rows are cleared but columns are kept. Without names, the old captions stay.
    m_model.clearRows();
    if (dbListFieldsNames.isEmpty())
        return;
    // split keeps empty parts and does not trim, so "A, B" gives a second caption with a leading
    // space. Names beyond the model's column count are ignored.
    const QStringList names = dbListFieldsNames.split(QLatin1Char(','));
    for (int i = 0; i < names.size() && i < m_model.columnCountTotal(); ++i)
        m_model.setHeaderData(i, Qt::Horizontal, names[i]);
}

void TdbStringGridEx::FreeGraphicCells()
{
    for (int c = 0; c < m_model.columnCountTotal(); ++c) {
        auto &col = m_model.column(c);
        // Pictures are replaced by null images rather than removed, so each graphic column keeps
        // the same number of entries.
        if (col.kind == GridModel::Kind::Graphic)
            std::fill(col.pictures.begin(), col.pictures.end(), QImage());
    }
    viewport()->update();
}

void TdbStringGridEx::addTextColumns(int count)
{
    for (int i = 0; i < count; ++i)
        m_model.addColumn(GridModel::Column{});
}

void TdbStringGridEx::sortColumn(int column, bool ascending)
{
    if (column < 0 || column >= m_model.columnCountTotal())
        return;
    // OnSortColumn fires before the rows are reordered, and OnAfterSort fires after.
    emit OnSortColumn(column, ascending);
    // The selected record is found again by id after sorting, so the selection follows the record
    // rather than the row number.
    const int id = itemId();
    m_model.sortRows(column, ascending);
    m_sortedColumn = column;
    m_sortAscending = ascending;
    m_header->setSortIndicatorShown(true);
    m_header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (id != -1)
        setItemId(id);
    emit OnAfterSort(column);
}

// ---- Filling

TdbStringGridEx::View TdbStringGridEx::rememberView() const
{
    View v;
    for (int c = 0; c < m_model.columnCountTotal(); ++c)
        v.widths << columnWidth(c);
    // hadColumns tells restoreView whether to reuse these widths or to fit the columns afresh.
    v.hadColumns = m_model.columnCountTotal() > 0;
    v.row = selectedRow();
    // The sort is remembered only with KeepUserSort; otherwise the View's sort fields keep their
    // defaults.
    if (KeepUserSort && m_sortedColumn >= 0) {
        v.sortColumn = m_sortedColumn;
        v.sortAscending = m_sortAscending;
    }
    return v;
}

void TdbStringGridEx::restoreView(const View &v, bool search)
{
    const int n = m_model.columnCountTotal();
    // The last column holds the record id, and a search fill gives it a width of 0.
    const int key = n - 1;
    for (int c = 0; c < n; ++c)
        setColumnHidden(c, !m_model.column(c).visible);
    if (search) {
        if (v.hadColumns) {
            // Widths come back by position for every column except the key column. The saved
            // list's last entry is skipped, and new columns get 80. Example: saved [120, 60, 0]
            // with four columns now gives 120, 60, 80 and a key column of 0.
            for (int c = 0; c < key; ++c)
                setColumnWidth(c, c < v.widths.size() - 1 ? v.widths[c] : 80);
        } else {
            for (int c = 0; c < key; ++c) {
                // Fit to the header and the rows in view; a full scan of a million rows would
                // cost more than the fill itself.
                resizeColumnToContents(c);
                const int footer = fontMetrics().horizontalAdvance(footerText(c)) + 8;
                // Example: content 70 and footer text 50 + 8 = 58 give a width of 70 + 15 = 85.
                setColumnWidth(c, qMax(columnWidth(c), footer) + 15);
            }
        }
        if (key >= 0)
            setColumnWidth(key, 0);
    } else {
        // A plain fill restores every saved width by position, including the key column; columns
        // beyond the saved list keep their current widths.
        for (int c = 0; c < n && c < v.widths.size(); ++c)
            setColumnWidth(c, v.widths[c]);
    }
    // The sort state is reset because new rows arrive unsorted. It is applied again only if
    // KeepUserSort kept a column that still exists.
    m_sortedColumn = -1;
    m_header->setSortIndicatorShown(false);
    if (KeepUserSort && v.sortColumn >= 0 && v.sortColumn < n)
        sortColumn(v.sortColumn, v.sortAscending);
    const int rows = m_model.rowCount();
    if (rows > 0 && v.row >= 0)
        selectRow(rows - 1 < v.row ? rows - 1 : v.row);
}

void TdbStringGridEx::finishFill(const View &v, bool search)
{
    // Footers are parsed before restoreView so that fitted widths include footer text, and
    // OnChange fires last, once the view is final.
    dbIfUsed = true;
    setUpFooters();
    restoreView(v, search);
    DoOnGridChange();
}

// The grid-change event; its router calls the procedure named in dbOnChange.
void TdbStringGridEx::DoOnGridChange() { emit OnChange(); }

void TdbStringGridEx::refresh()
{
    // With free SQL, the statement actually run is kept in dbGetSqlStatement. It comes from the
    // freeSql hook, or is dbSQL itself when no hook is set.
    if (!dbSQL.isEmpty())
        dbGetSqlStatement = dbSQLExecute();
    else
        dbExecute();
}

TdbStringGridEx::Queries &TdbStringGridEx::queries()
{
    // One set of hooks is shared by every grid; as a function-local static, it is created on first
    // use.
    static Queries q;
    return q;
}

void TdbStringGridEx::footersChanged() { m_footerBar->update(); }

void TdbStringGridEx::setQueries(const Queries &q) { queries() = q; }

void TdbStringGridEx::dbExecute()
{
    // Without a search hook, dbExecute does nothing.
    if (queries().search)
        queries().search(*this);
}

QString TdbStringGridEx::dbSQLExecute() { return queries().freeSql ? queries().freeSql(*this) : dbSQL; }

// ---- Columns, rows and trees changed by scripts

void TdbStringGridEx::remapColumns(const std::function<int(int)> &map)
{
    QList<GridFooter> footers;
    // map gives each old column index its new index, or a negative value to drop the column.
    // Footers, script values and the sort column are all renumbered with the same map.
    for (GridFooter f : m_footers) {
        f.column = map(f.column);
        if (f.column >= 0)
            footers << f;
    }
    m_footers = footers;
    QHash<int, double> values;
    for (auto it = m_footerValues.constBegin(); it != m_footerValues.constEnd(); ++it)
        if (map(it.key()) >= 0)
            values.insert(map(it.key()), it.value());
    m_footerValues = values;
    if (m_sortedColumn >= 0) {
        m_sortedColumn = map(m_sortedColumn);
        // A sort on a dropped column loses its indicator.
        m_header->setSortIndicatorShown(m_sortedColumn >= 0);
        if (m_sortedColumn >= 0)
            m_header->setSortIndicator(m_sortedColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    m_footerBar->update();
}

void TdbStringGridEx::insertColumn(int pos, const GridModel::Column &column)
{
    // Positions past the end append the column; negative positions insert it first.
    pos = std::clamp(pos, 0, m_model.columnCountTotal());
    // Remapping runs before the model changes, while the stored indices still refer to the old
    // columns.
    remapColumns([pos](int c) { return c >= pos ? c + 1 : c; });
    m_model.insertColumnAt(pos, column);
    setColumnHidden(pos, !column.visible);
    // New columns start 40 pixels wide for check boxes and 80 for anything else.
    setColumnWidth(pos, column.checkBox ? 40 : 80);
}

void TdbStringGridEx::removeColumn(int column)
{
    if (column < 0 || column >= m_model.columnCountTotal())
        return;
    // Example: removing column 2 drops it, turns 3 into 2, and leaves 0 and 1 alone.
    remapColumns([column](int c) { return c == column ? -1 : c > column ? c - 1 : c; });
    m_model.removeColumnAt(column);
}

void TdbStringGridEx::moveColumn(int from, int to)
{
    const int n = m_model.columnCountTotal();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // Widths are read before the move and moved by the same rule, because the view keeps section
    // widths by index while the model's columns move.
    QList<int> widths;
    for (int c = 0; c < n; ++c)
        widths << columnWidth(c);
    widths.move(from, to);
    // Old index -> new: the moved column lands on `to`, the ones between shift by one.
    auto map = [from, to](int c) {
        // Example: moving 1 to 3 maps 1 to 3, 2 to 1 and 3 to 2, and leaves 0 and 4 alone.
        if (c == from)
            return to;
        if (from < to && c > from && c <= to)
            return c - 1;
        if (to < from && c >= to && c < from)
            return c + 1;
        return c;
    };
    remapColumns(map);
    m_model.moveColumn(from, to);
    for (int c = 0; c < n; ++c) {
        // Visibility and width are applied again at every index, so each follows its moved column.
        setColumnHidden(c, !m_model.column(c).visible);
        setColumnWidth(c, widths[c]);
    }
}

void TdbStringGridEx::clearColumns()
{
    m_model.clear();
    m_footers.clear();
    m_footerValues.clear();
    m_sortedColumn = -1;
    m_header->setSortIndicatorShown(false);
    m_footerBar->update();
}

void TdbStringGridEx::rebuildRows(const std::vector<int> &sources)
{
    // sources[r] names the old row that becomes new row r. Any value outside the old rows, such as
    // -1, inherits no hidden state.
    const int selected = selectedRow();
    // The view keeps hidden rows by index across the rebuild; they follow their rows instead.
    const int before = m_model.rowCount();
    std::vector<bool> hidden(size_t(before), false);
    bool anyHidden = false;
    for (int r = 0; r < before; ++r)
        if (isRowHidden(r)) {
            hidden[size_t(r)] = true;
            anyHidden = true;
        }
    m_model.rebuildRows(sources);
    for (int c = 0; c < m_model.columnCountTotal(); ++c)
        setColumnHidden(c, !m_model.column(c).visible);
    beginRowHiding();
    // When no row was hidden, the loop is skipped because the rebuilt rows are already shown.
    if (anyHidden)
        for (int r = 0; r < m_model.rowCount(); ++r) {
            // sources must have at least as many entries as the rebuilt model has rows.
            const int from = sources[size_t(r)];
            setRowHidden(r, from >= 0 && from < before && hidden[size_t(from)]);
        }
    // Folding is applied last, so folded children hide again even if they were shown before.
    applyCollapsedRows();
    endRowHiding();
    // The selection is restored by row number, not by record.
    if (selected >= 0 && selected < m_model.rowCount())
        selectRow(selected);
}

void TdbStringGridEx::applyCollapsedRows()
{
    if (!m_model.hasTree())
        return;
    // One pass: below a folded row every deeper row hides, until the level comes back up.
    beginRowHiding();
    // Example: levels 0, 1, 2, 1, 0 with row 0 folded hide rows 1 to 3; row 4, back at level 0,
    // resets the rule. This pass only ever hides rows.
    int hideDeeper = INT_MAX;
    for (int r = 0; r < m_model.rowCount(); ++r) {
        const int l = m_model.level(r);
        if (l > hideDeeper) {
            setRowHidden(r, true);
            continue;
        }
        // hideDeeper is reset only on rows that stay visible, so an expanded row inside a folded
        // one stays hidden along with its children.
        hideDeeper = m_model.isExpanded(r) ? INT_MAX : l;
    }
    endRowHiding();
}

void TdbStringGridEx::beginRowHiding()
{
    // Calls nest through a counter. Only the outermost pair toggles header updates and relayouts,
    // so many setRowHidden calls cost a single layout.
    if (m_rowHiding++ == 0)
        verticalHeader()->setUpdatesEnabled(false);
}

void TdbStringGridEx::endRowHiding()
{
    if (--m_rowHiding > 0)
        return;
    verticalHeader()->setUpdatesEnabled(true);
    updateGeometries();
    viewport()->update();
}

bool TdbStringGridEx::moveRow(int from, int to)
{
    const int n = m_model.rowCount();
    if (from < 0 || from >= n || to < 0 || to >= n)
        return false;
    bool accept = true;
    // Handlers can set accept to false to cancel the move.
    emit OnRowMove(from, to, accept);
    if (!accept)
        return false;
    // The handler may have changed the rows; the move applies to what is there now.
    if (from >= m_model.rowCount() || to >= m_model.rowCount())
        return false;
    if (from != to) {
        std::vector<int> order;
        order.reserve(size_t(m_model.rowCount()));
        for (int r = 0; r < m_model.rowCount(); ++r)
            if (r != from)
                order.push_back(r);
        // Example: with 5 rows, moving 1 to 3 builds 0, 2, 3, 4, then inserts 1 at index 3 to give
        // 0, 2, 3, 1, 4.
        order.insert(order.begin() + to, from);
        const int selected = selectedRow();
        rebuildRows(order);
        // rebuildRows restores the selection by row number, so a moved selected row is selected
        // again at its new place.
        if (selected == from)
            selectRow(to);
    }
    emit OnAfterRowMove(from, to);
    return true;
}

int TdbStringGridEx::addChildRow(int parent, bool last)
{
    const int n = m_model.rowCount();
    if (parent < 0 || parent >= n)
        return -1;
    const int level = m_model.level(parent) + 1;
    // With last, the child goes after the parent's whole subtree; otherwise it goes directly under
    // the parent.
    const int pos = last ? m_model.subtreeEnd(parent) : parent + 1;
    std::vector<int> order;
    order.reserve(size_t(n + 1));
    // -1 in the order stands for the new row; when pos equals n, the new row goes at the end.
    for (int r = 0; r < n; ++r) {
        if (r == pos)
            order.push_back(-1);
        order.push_back(r);
    }
    if (pos == n)
        order.push_back(-1);
    rebuildRows(order);
    // The level is set after the rebuild, and folding is then reapplied so that a child under a
    // folded parent hides.
    m_model.setLevel(pos, level);
    applyCollapsedRows();
    viewport()->update();
    return pos;
}

void TdbStringGridEx::setRowExpanded(int row, bool expanded)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const bool was = m_model.isExpanded(row);
    m_model.setExpanded(row, expanded);
    const int end = m_model.subtreeEnd(row);
    // Within the subtree, rows deeper than a folded row hide and all others show; a nested folded
    // row hides its own children in turn.
    int hideDeeper = expanded ? INT_MAX : m_model.level(row);
    beginRowHiding();
    for (int r = row + 1; r < end; ++r) {
        const int l = m_model.level(r);
        if (l > hideDeeper) {
            setRowHidden(r, true);
            continue;
        }
        hideDeeper = m_model.isExpanded(r) ? INT_MAX : l;
        setRowHidden(r, false);
    }
    endRowHiding();
    // OnExpand fires only when a folded row opens, not on folding or on expanding a row that is
    // already open.
    if (expanded && !was)
        emit OnExpand(row);
}

QSize TdbStringGridEx::clientSize() const
{
    // What the scroll area's layout leaves for the viewport; computed rather than read so
    // that a grid not shown yet answers for the size it will have.
    const QMargins m = viewportMargins();
    int w = contentsRect().width() - m.left() - m.right();
    int h = contentsRect().height() - m.top() - m.bottom();
    // A scroll bar that is set visible takes its hinted width or height from the client area.
    if (verticalScrollBar()->isVisibleTo(this))
        w -= verticalScrollBar()->sizeHint().width();
    if (horizontalScrollBar()->isVisibleTo(this))
        h -= horizontalScrollBar()->sizeHint().height();
    // A grid too small for its margins reports 0 rather than a negative size.
    return QSize(qMax(0, w), qMax(0, h));
}

void TdbStringGridEx::setClientSize(const QSize &wanted)
{
    // A new size may bring or take away a scroll bar, which changes the viewport again; a few
    // rounds settle it. A grid not shown yet lays itself out now rather than when shown.
    for (int round = 0; round < 3; ++round) {
        const QSize now = clientSize();
        if (now == wanted)
            return;
        // Example: a client area 200 wide, 250 wanted and a grid 220 wide lead to a resize to 270.
        resize(qMax(0, width() + wanted.width() - now.width()), qMax(0, height() + wanted.height() - now.height()));
        if (!isVisible()) {
            // Sending the resize event directly runs the layout that a hidden widget would
            // otherwise postpone until it is shown.
            QResizeEvent layout(size(), size());
            QCoreApplication::sendEvent(this, &layout);
        }
    }
}

bool TdbStringGridEx::askBeforeEdit(int column, int row)
{
    // accept starts true, so with no handler the edit goes ahead. A directly connected handler can
    // set it to false.
    bool accept = true;
    emit OnBeforeEdit(column, row, accept);
    return accept;
}

QString TdbStringGridEx::applyEditText(int column, int row, const QString &value)
{
    // Handlers can rewrite the text through the reference, and the final text is returned.
    QString v = value;
    emit OnApplyEditText(column, row, v);
    return v;
}

bool TdbStringGridEx::askEditAccept(int column, int row, const QString &value)
{
    // As with askBeforeEdit, the value is accepted unless a handler clears accept.
    bool accept = true;
    emit OnEditAccept(column, row, value, accept);
    return accept;
}

bool TdbStringGridEx::askInputAccept()
{
    // The input row is accepted unless a handler clears accept.
    bool accept = true;
    emit OnInputAccept(accept);
    return accept;
}

void TdbStringGridEx::inputSelectCell(int column) { emit OnInputSelectCell(column); }

// ---- Data field: a record grid stands for the link to its selected record. A tree view,
// which shares this class, is none.

namespace {
// The link column of another table to the grid's table: the part after a point in
// dbGeneralTable ("table.link"), or "id_" + the table.
QString linkColumn(const QString &generalTable)
{
    const qsizetype dot = generalTable.indexOf(QLatin1Char('.'));
    // Example: "client.id_owner" gives "id_owner"; "client" gives "id_client".
    return dot >= 0 ? generalTable.mid(dot + 1) : QStringLiteral("id_") + generalTable;
}
} // namespace

void TdbStringGridEx::showValue(const ShownRecord &record, const FieldScope &)
{
    if (!isRecordGrid(this) || dbListFields.isEmpty() || dbGeneralTable.isEmpty())
        return;
    // With dbAutoExecute, the grid refills using its own settings. Otherwise it first takes the
    // shown record as its parent and clears dbListControls.
    if (dbAutoExecute) {
        dbFillColumnsName();
        dbExecute();
    } else {
        // The grid now lists the children of the shown record.
        dbParentTable = record.parentTable;
        dbParentTableId = record.parentTableId;
        dbListControls.clear();
        dbExecute();
    }
    const QString key = linkColumn(dbGeneralTable);
    // The record's non-null column named like the link column selects the grid row with that id;
    // without such a column, the selection is left as the refill set it.
    for (int c = 0; c < record.rs.columnCount(); ++c)
        if (record.rs.columnName(c) == key && !record.rs.isNull(c))
            setItemId(int(record.rs.integer(c)));
}

void TdbStringGridEx::setDefault(const FieldScope &)
{
    if (!isRecordGrid(this))
        return;
    // Columns are renamed and the rows cleared; they are refilled only with dbAutoExecute.
    dbFillColumnsName();
    if (dbAutoExecute)
        dbExecute();
}

bool TdbStringGridEx::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    if (!isRecordGrid(this) || dbGeneralTable.isEmpty())
        return false;
    // The field's value is the link column set to the selected id, or to NULL when nothing is
    // selected.
    const QString key = linkColumn(dbGeneralTable);
    // The INSERT quotes the link column, the UPDATE writes it bare.
    ctx.add(ctx.insert ? scope.app.dialect().quote(key) : key, sqlValue());
    return true;
}

bool TdbStringGridEx::sqlPlaceholder(QString *out, const FieldScope &)
{
    // Unlike sqlValue, this writes -1 when nothing is selected.
    if (!isRecordGrid(this))
        return false;
    *out = QString::number(itemId());
    return true;
}

DataField::Required TdbStringGridEx::checkRequired(const FieldScope &scope)
{
    // A record grid reports the field as not given only when no row is selected and the schema
    // marks the link field required.
    return isRecordGrid(this) && itemId() == -1 && scope.app.schema.IsRequiredField(fkTable(), fkName())
        ? Required::Missing
        : Required::Given;
}

void TdbStringGridEx::addSearch(SearchControls &out, const SearchScope &scope)
{
    // An empty _orvKind is accepted here, unlike in isRecordGrid.
    const QString kind = property("_orvKind").toString();
    if (kind != QLatin1String("TdbStringGrid") && !kind.isEmpty())
        return; // the exact class only (a tree view shares the grid's base)
    if (itemId() == -1)
        return;
    // With a selection, the search gets an entry for the grid table's id and a condition built
    // from every selected id.
    out.entries << dbGeneralTable + QStringLiteral(".id");
    out.conditions << GridSelectionCondition(scope.gridTable, dbGeneralTable, selectedIds(), scope.dialect);
}

// Only a record grid searches as soon as it is clicked.
int TdbStringGridEx::liveSearchOn() const { return isRecordGrid(this) ? SearchOnClick : NoLiveSearch; }
