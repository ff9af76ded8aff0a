#pragma once
// The preview window: the prepared pages at their true proportions, one under the other, with
// zoom (page width, whole page, percent), page navigation, find text, print and PDF export.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace reports {

class ReportEngine;
class PageView;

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyZoom();
    void updatePageLabel();
    void printPages();
    void exportPdf();

    ReportEngine &m_engine;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpinBox *m_page = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoom = nullptr;
    QLineEdit *m_find = nullptr;
    QString m_zoomMode = QStringLiteral("width");
};

} // namespace reports
