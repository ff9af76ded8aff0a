/*
 * A top-level window that shows one image on a black background, either fitted to the window or at
 * a chosen zoom. The most recently constructed viewer is kept in a guarded pointer that instance()
 * returns, and it turns null once that viewer is destroyed. ShowImageViewer sets the picture,
 * resets the zoom and sizes the window. pictureRect derives the drawn rectangle from m_zoom and
 * m_stretch, and painting, the zoom keys and the wheel all work from it. Closing releases the
 * image.
 */
#include "controls/TfrmVornImageViewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <cmath>

namespace {
QPointer<TfrmVornImageViewer> &current()
{
    static QPointer<TfrmVornImageViewer> viewer;
    return viewer;
}
} // namespace

TfrmVornImageViewer::TfrmVornImageViewer(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmVornImageViewer"));
    setWindowTitle(QStringLiteral("Image Viewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(664, 481);
    // A later viewer replaces this one as the instance.
    current() = this;
}

TfrmVornImageViewer::~TfrmVornImageViewer() = default;

TfrmVornImageViewer *TfrmVornImageViewer::instance() { return current(); }

void TfrmVornImageViewer::ShowImageViewer(const QImage &picture)
{
    m_picture = picture;
    m_zoom = 0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a fixed size stands in for the available area.
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1280, 1024);
    // The window is maximized only when the picture exceeds the available area by more than 20 px.
    // Example: 1300 px wide against 1280 available gives 1280, which is not greater, so the window
    // takes the picture's size.
    m_stretch = picture.width() - 20 > available.width() || picture.height() - 20 > available.height();
    if (m_stretch) {
        showMaximized();
    } else {
        showNormal();
        // expandedTo keeps a null picture from resizing the window to zero.
        resize(picture.size().expandedTo(QSize(1, 1)));
        if (screen) {
            QRect r(QPoint(0, 0), frameGeometry().size());
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    raise();
    activateWindow();
    update();
}

void TfrmVornImageViewer::setZoom(double zoom)
{
    // Zero or less means fit mode; any other value is clamped to 5% to 1600%.
    m_zoom = zoom <= 0 ? 0 : qBound(0.05, zoom, 16.0);
    update();
}

QRect TfrmVornImageViewer::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    QSize s = m_picture.size();
    if (m_zoom > 0)
        s = (QSizeF(s) * m_zoom).toSize();
    else if (m_stretch || s.width() > width() || s.height() > height())
        s = s.scaled(size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), s);
    r.moveCenter(rect().center());
    return r;
}

void TfrmVornImageViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_picture.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_picture);
}

void TfrmVornImageViewer::keyPressEvent(QKeyEvent *event)
{
    // Zoom steps start from the scale currently shown. Example: a 2000 px picture fitted to 1000
    // px is at 0.5, so + sets 0.625.
    const double shown = m_picture.isNull() ? 1 : double(pictureRect().width()) / m_picture.width();
    if (event->matches(QKeySequence::ZoomIn) || event->key() == Qt::Key_Plus)
        setZoom(shown * 1.25);
    else if (event->matches(QKeySequence::ZoomOut) || event->key() == Qt::Key_Minus)
        setZoom(shown / 1.25);
    else if (event->key() == Qt::Key_0)
        setZoom(0);
    else
        QWidget::keyPressEvent(event);
}

void TfrmVornImageViewer::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyReleaseEvent(event);
}

void TfrmVornImageViewer::mouseDoubleClickEvent(QMouseEvent *) { close(); }

void TfrmVornImageViewer::wheelEvent(QWheelEvent *event)
{
    if (m_picture.isNull())
        return;
    const double shown = double(pictureRect().width()) / m_picture.width();
    // One wheel notch is 120 units; deltas smaller than a notch round to 0 and are ignored.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        setZoom(shown * std::pow(1.25, steps));
}

void TfrmVornImageViewer::closeEvent(QCloseEvent *event)
{
    m_picture = QImage(); // a big photo should not stay in memory behind a hidden window
    QWidget::closeEvent(event);
}
