#pragma once
// The window that shows a record's picture. A picture that fits the screen is shown at its
// own size in a window of that size; a bigger one fills a maximized window, scaled to fit.
// Besides: the wheel (or Ctrl with +, - and 0) zooms around the picture's centre and back to
// the fitted size. Escape or a double-click closes it. It is shown without being modal.
#include <QImage>
#include <QWidget>

class TfrmVornImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit TfrmVornImageViewer(QWidget *parent = nullptr);
    ~TfrmVornImageViewer() override;

    // The viewer of the running player (the one made last), or null.
    static TfrmVornImageViewer *instance();

    void ShowImageViewer(const QImage &picture);
    QImage picture() const { return m_picture; }
    // 0 means fitted to the window (scaled down only); otherwise the drawing scale.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // Where the picture is drawn.
    QRect pictureRect() const;
    // Whether ShowImageViewer chose the maximized, scaled view.
    bool stretched() const { return m_stretch; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QImage m_picture;
    double m_zoom = 0;
    bool m_stretch = false;
};
