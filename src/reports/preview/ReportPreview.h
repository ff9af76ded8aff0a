#pragma once
// The preview window: the prepared pages at their true proportions, one under the other, with
// zoom (page width, whole page, percent), page navigation, find text, print and PDF export,
// and the report's outline beside them when it has one. It can open while the report is still
// being prepared: the pages so far show, and Cancel stops the preparing.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QAction;
class QTreeWidget;

namespace reports {

class ReportEngine;
class PageView;
enum class ExportFormat;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(ReportEngine &engine, QWidget *parent = nullptr);

    int currentPage() const; // 0-based: the page at the top of the view
    void showPage(int page);
    // Zoom by name: "width", "page", or a percentage.
    void setZoom(const QString &zoom);
    double zoom() const;
    // Finds the next page (after the current one, wrapping) whose texts contain `text`; -1 when
    // none does.
    int findNext(const QString &text);

    // While the engine prepares: the pages so far are shown, printing and export wait, and
    // Cancel (or closing the window) asks the preparing to stop.
    void setPreparing(bool preparing);
    bool cancelled() const { return m_cancelled; }
    bool preparing() const { return m_preparing; }
    // Takes in the pages (and outline entries) the engine has added since the last call.
    void refresh();
    // Scrolls to `y` (report pixels from the printable origin) on `page`.
    void showPosition(int page, double y);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyZoom();
    void rebuildOutline();
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void updatePageLabel();
    void printPages();
    void exportPdf();
    void exportAs(ExportFormat format, const QString &filter);

    ReportEngine &m_engine;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpinBox *m_page = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoom = nullptr;
    QLineEdit *m_find = nullptr;
    QTreeWidget *m_outline = nullptr;
    QLabel *m_status = nullptr;
    QList<QAction *> m_waitForPages; // print, PDF: only for finished pages
    QAction *m_cancel = nullptr;
    bool m_preparing = false, m_cancelled = false;
    size_t m_outlineShown = 0;
    QString m_zoomMode = QStringLiteral("width");
};

} // namespace reports
