#include "reports/preview/ReportPreview.h"

#include "core/Dialogs.h"
#include "reports/ReportEngine.h"
#include "reports/ReportRenderer.h"
#include "reports/export/ReportExport.h"
#include "reports/preview/ReportOutput.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace reports {

namespace {
constexpr double kPxPerMm = 96.0 / 25.4;
constexpr int kGap = 12; // between pages, in screen pixels
} // namespace

// The pages one under the other, painted only where they show.
class PageView : public QWidget {
public:
    PageView(const PreparedReport &report, QWidget *parent) : QWidget(parent), m_report(report)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setScale(double scale)
    {
        m_scale = scale;
        m_tops.clear();
        int y = kGap;
        int width = 0;
        for (const PreparedPage &pg : m_report.pages) {
            m_tops.push_back(y);
            y += pageSize(pg).height() + kGap;
            width = std::max(width, pageSize(pg).width());
        }
        resize(width + 2 * kGap, std::max(y, kGap * 2));
        update();
    }
    double scale() const { return m_scale; }
    QSize pageSize(const PreparedPage &pg) const
    {
        return QSize(int(pg.paperWidthMm * kPxPerMm * m_scale), int(pg.paperHeightMm * kPxPerMm * m_scale));
    }
    int pageTop(int page) const { return page >= 0 && page < int(m_tops.size()) ? m_tops[size_t(page)] : 0; }
    int pageAt(int y) const
    {
        int page = 0;
        for (int i = 0; i < int(m_tops.size()); ++i)
            if (m_tops[size_t(i)] <= y + kGap)
                page = i;
        return page;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), palette().color(QPalette::Dark));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Only the pages laid out by the last setScale: more may be coming in while preparing.
        for (int i = 0; i < int(m_tops.size()) && i < m_report.pageCount(); ++i) {
            const PreparedPage &pg = m_report.pages[size_t(i)];
            const QRect r(QPoint((width() - pageSize(pg).width()) / 2, m_tops[size_t(i)]), pageSize(pg));
            if (!r.intersects(event->rect()))
                continue;
            p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 60));
            p.fillRect(r, Qt::white);
            p.save();
            p.setClipRect(r);
            p.translate(r.topLeft());
            p.scale(m_scale, m_scale);
            p.translate(pg.leftMm * kPxPerMm, pg.topMm * kPxPerMm);
            RenderPage(m_report, i, p);
            p.restore();
        }
    }

private:
    const PreparedReport &m_report;
    double m_scale = 1;
    std::vector<int> m_tops;
};

ReportPreview::ReportPreview(ReportEngine &engine, QWidget *parent) : QDialog(parent), m_engine(engine)
{
    setWindowTitle(engine.prepared().title.isEmpty() ? tr("Preview") : engine.prepared().title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    // Most of the screen: a page is read at a useful size from the start.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(screen->availableSize() * 0.85);
    else
        resize(900, 700);

    auto *bar = new QToolBar(this);
    m_waitForPages << bar->addAction(tr("Print"), this, &ReportPreview::printPages);
    m_waitForPages << bar->addAction(tr("PDF"), this, &ReportPreview::exportPdf);
    auto *exportMenu = new QMenu(this);
    const std::pair<QString, ExportFormat> formats[] = {
        {tr("Excel spreadsheet (*.xlsx)"), ExportFormat::Xlsx},
        {tr("OpenDocument spreadsheet (*.ods)"), ExportFormat::Ods},
        {tr("OpenDocument text (*.odt)"), ExportFormat::Odt},
        {tr("Rich text (*.rtf)"), ExportFormat::Rtf},
        {tr("Web page (*.html)"), ExportFormat::Html},
        {tr("JPEG images (*.jpg)"), ExportFormat::Jpeg},
        {tr("TIFF image (*.tif)"), ExportFormat::Tiff},
    };
    for (const auto &[label, format] : formats)
        exportMenu->addAction(label, this, [this, label = label, format = format] { exportAs(format, label); });
    QAction *exportAction = bar->addAction(tr("Export"));
    exportAction->setMenu(exportMenu);
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(exportAction)))
        button->setPopupMode(QToolButton::InstantPopup);
    m_waitForPages << exportAction;
    bar->addSeparator();
    bar->addAction(tr("First"), this, [this] { showPage(0); });
    bar->addAction(tr("Previous"), this, [this] { showPage(currentPage() - 1); });
    m_page = new QSpinBox(bar);
    m_page->setRange(1, std::max(1, engine.pageCount()));
    bar->addWidget(m_page);
    m_pageCount = new QLabel(QStringLiteral(" / %1 ").arg(engine.pageCount()), bar);
    bar->addWidget(m_pageCount);
    bar->addAction(tr("Next"), this, [this] { showPage(currentPage() + 1); });
    bar->addAction(tr("Last"), this, [this] { showPage(m_engine.pageCount() - 1); });
    bar->addSeparator();
    m_zoom = new QComboBox(bar);
    m_zoom->addItem(tr("Page width"), QStringLiteral("width"));
    m_zoom->addItem(tr("Whole page"), QStringLiteral("page"));
    for (int percent : {50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), QString::number(percent));
    bar->addWidget(m_zoom);
    bar->addSeparator();
    m_find = new QLineEdit(bar);
    m_find->setPlaceholderText(tr("Find text"));
    m_find->setMaximumWidth(200);
    bar->addWidget(m_find);
    bar->addAction(tr("Find next"), this, [this] {
        if (!m_find->text().isEmpty() && findNext(m_find->text()) < 0)
            Dialogs::instance().messageBox(this, tr("The text was not found."), windowTitle(), Dialogs::Information,
                                           Dialogs::Ok);
    });
    bar->addSeparator();
    m_status = new QLabel(bar);
    m_cancel = bar->addAction(tr("Cancel"), this, [this] { m_cancelled = true; });
    bar->addWidget(m_status);
    m_cancel->setVisible(false);
    bar->addAction(tr("Close"), this, [this] {
        if (m_preparing)
            m_cancelled = true;
        accept();
    });

    m_view = new PageView(engine.prepared(), this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);

    m_outline = new QTreeWidget(this);
    m_outline->setHeaderHidden(true);
    m_outline->setVisible(false);
    auto *split = new QSplitter(this);
    split->addWidget(m_outline);
    split->addWidget(m_scroll);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 800});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(split);
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        showPosition(item->data(0, Qt::UserRole).toInt(), item->data(0, Qt::UserRole + 1).toDouble());
    });
    rebuildOutline();

    connect(m_page, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != currentPage())
            showPage(v - 1);
    });
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { setZoom(m_zoom->currentData().toString()); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(m_find->text()); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportPreview::updatePageLabel);
    m_scroll->viewport()->installEventFilter(this);
    applyZoom();
}

double ReportPreview::zoom() const { return m_view->scale(); }

void ReportPreview::setPreparing(bool preparing)
{
    m_preparing = preparing;
    for (QAction *a : m_waitForPages)
        a->setEnabled(!preparing);
    m_cancel->setVisible(preparing);
    m_status->setVisible(preparing);
    refresh();
}

void ReportPreview::refresh()
{
    const PreparedReport &r = m_engine.prepared();
    if (!r.title.isEmpty())
        setWindowTitle(r.title);
    const int pages = m_engine.pageCount();
    m_page->setRange(1, std::max(1, pages));
    m_pageCount->setText(QStringLiteral(" / %1 ").arg(pages));
    if (m_preparing)
        m_status->setText(tr("Preparing: %1 pages ").arg(pages));
    const int page = currentPage();
    m_view->setScale(m_view->scale());
    if (r.outline.size() != m_outlineShown)
        rebuildOutline();
    if (page > 0)
        showPage(page);
    updatePageLabel();
}

void ReportPreview::rebuildOutline()
{
    const std::vector<OutlineEntry> &entries = m_engine.prepared().outline;
    m_outline->clear();
    std::vector<QTreeWidgetItem *> open; // the last item of each level
    for (const OutlineEntry &e : entries) {
        const size_t level = std::min(size_t(std::max(0, e.level)), open.size());
        open.resize(level);
        auto *item = level ? new QTreeWidgetItem(open.back()) : new QTreeWidgetItem(m_outline);
        item->setText(0, e.text);
        item->setData(0, Qt::UserRole, e.page);
        item->setData(0, Qt::UserRole + 1, double(e.y));
        open.push_back(item);
    }
    m_outline->setVisible(!entries.empty());
    m_outlineShown = entries.size();
}

void ReportPreview::showPosition(int page, double y)
{
    const PreparedReport &r = m_engine.prepared();
    if (page < 0 || page >= int(r.pages.size()))
        return;
    const PreparedPage &pg = r.pages[size_t(page)];
    const double offset = (pg.topMm * kPxPerMm + y) * m_view->scale();
    m_scroll->verticalScrollBar()->setValue(m_view->pageTop(page) + int(offset) - kGap);
    updatePageLabel();
}

void ReportPreview::closeEvent(QCloseEvent *event)
{
    if (m_preparing)
        m_cancelled = true; // the preparing stops; the window goes when it has
    QDialog::closeEvent(event);
}

void ReportPreview::reject()
{
    if (m_preparing)
        m_cancelled = true;
    QDialog::reject();
}

void ReportPreview::setZoom(const QString &zoom)
{
    m_zoomMode = zoom;
    const int index = m_zoom->findData(zoom);
    if (index >= 0 && index != m_zoom->currentIndex()) {
        const QSignalBlocker block(m_zoom);
        m_zoom->setCurrentIndex(index);
    }
    applyZoom();
}

void ReportPreview::applyZoom()
{
    const int page = currentPage();
    const PreparedReport &r = m_engine.prepared();
    const PreparedPage pg = r.pages.empty() ? PreparedPage() : r.pages[size_t(std::max(0, page))];
    const QSize area = m_scroll->viewport()->size() - QSize(2 * kGap, 2 * kGap);
    const double w = pg.paperWidthMm * kPxPerMm, h = pg.paperHeightMm * kPxPerMm;
    double scale = 1;
    if (m_zoomMode == QLatin1String("width"))
        scale = area.width() / w;
    else if (m_zoomMode == QLatin1String("page"))
        scale = std::min(area.width() / w, area.height() / h);
    else
        scale = m_zoomMode.toDouble() / 100.0;
    m_view->setScale(std::clamp(scale, 0.1, 8.0));
    showPage(page);
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Page width and whole page follow the visible area, which is known once it is laid out.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize
        && (m_zoomMode == QLatin1String("width") || m_zoomMode == QLatin1String("page")))
        applyZoom();
    return QDialog::eventFilter(watched, event);
}

int ReportPreview::currentPage() const { return m_view->pageAt(m_scroll->verticalScrollBar()->value()); }

void ReportPreview::showPage(int page)
{
    page = std::clamp(page, 0, std::max(0, m_engine.pageCount() - 1));
    m_scroll->verticalScrollBar()->setValue(m_view->pageTop(page) - kGap);
    updatePageLabel();
}

void ReportPreview::updatePageLabel()
{
    const QSignalBlocker block(m_page);
    m_page->setValue(currentPage() + 1);
}

int ReportPreview::findNext(const QString &text)
{
    const int n = m_engine.pageCount();
    for (int step = 1; step <= n; ++step) {
        const int page = (currentPage() + step) % n;
        for (const QString &t : m_engine.prepared().pageTexts(page))
            if (t.contains(text, Qt::CaseInsensitive)) {
                showPage(page);
                return page;
            }
    }
    return -1;
}

void ReportPreview::printPages() { PrintReportPages(m_engine, this, true, CurrentReportPrintOptions()); }

void ReportPreview::exportAs(ExportFormat format, const QString &filter)
{
    QString path = Dialogs::instance().saveFileName(this, tr("Export the report"), QString(), filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + ExportExtension(format);
    ExportReportPages(m_engine, format, this, path);
}

void ReportPreview::exportPdf()
{
    const QString path =
        Dialogs::instance().saveFileName(this, tr("Save as PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!m_engine.exportPdf(path, &error)) {
        Dialogs::instance().messageBox(this, error, windowTitle(), Dialogs::Error, Dialogs::Ok);
        return;
    }
    Dialogs::instance().openWithDesktop(path);
}

} // namespace reports
