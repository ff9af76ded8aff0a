/*
 * Keeps a list of every live project form and answers questions about it: which form a control
 * sits on, which project context applies, and which named components a form owns. Contexts and
 * owner forms are found by walking the parent chain upwards. Minimising a form with MinimizeToTray
 * set hides every form behind one tray icon and records each form's visibility in PreviousVisible;
 * a click on the icon shows the same forms again. Placement runs once, on first show, and
 * ShowModal reads the result a script left in the "_orvModalResult" property.
 */
#include "controls/TAForm.h"

#include "controls/ModalForms.h"
#include "settings/AppContext.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindowStateChangeEvent>

namespace {
// Function-local static, so the list exists before the first form is built; QPointer entries turn
// null once their form is gone, so every reader skips null entries.
QList<QPointer<TAForm>> &registry()
{
    static QList<QPointer<TAForm>> forms;
    return forms;
}
} // namespace

// With WA_DeleteOnClose off, closing a form only hides it, so the form, its registry entry and its
// state stay available for a later show.
TAForm::TAForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // A top-level window of its own gets its own task-bar entry, even beside the main form.
    setAttribute(Qt::WA_DeleteOnClose, false);
    registry().append(this);
}

TAForm::~TAForm()
{
    registry().removeAll(this);
    // Also drops any entry that has already gone null, so the list does not keep dead slots.
    registry().removeAll(nullptr);
}

namespace {
QPointer<TAForm> g_mainForm;
}

AppContext *TAForm::context() const
{
    // The first context set on this form or on any form above it wins, so a form without its own
    // context takes the one of the form it sits on.
    for (const QObject *o = this; o; o = o->parent())
        if (auto *f = qobject_cast<const TAForm *>(o); f && f->m_context)
            return f->m_context;
    return nullptr;
}

// Stops at the nearest form even when it has no context and falls back to a static default
// AppContext, so the returned reference is always valid.
const AppContext &TAForm::contextOf(const QObject *control)
{
    // The nearest form's context() already looks further up.
    for (const QObject *o = control; o; o = o->parent())
        if (auto *f = qobject_cast<const TAForm *>(o)) {
            if (AppContext *c = f->context())
                return *c;
            break;
        }
    static const AppContext none;
    return none;
}

// Null again once the main form is destroyed, because g_mainForm is a QPointer.
TAForm *TAForm::mainForm() { return g_mainForm.data(); }

void TAForm::setMainForm(TAForm *form) { g_mainForm = form; }

QList<TAForm *> TAForm::allForms()
{
    // A copy of the live forms, so callers can show, hide or create forms while looping over it.
    QList<TAForm *> list;
    for (const auto &f : registry())
        if (f)
            list << f.data();
    return list;
}

void TAForm::setClientSize(int width, int height)
{
    QWidget *client = clientArea();
    if (client == this) {
        resize(width, height);
        return;
    }
    // The menu bar sits above the client area.
    const int menuH = layout() && layout()->menuBar() ? layout()->menuBar()->sizeHint().height() : 0;
    // Example: with a menu bar whose size hint is 20 high, setClientSize(400, 300) makes the
    // window 400x320 and the client area 400x300.
    resize(width, height + menuH);
    client->resize(width, height);
}

QSize TAForm::clientSize() { return clientArea()->size(); }

void TAForm::SetFocusNextControl()
{
    QWidget *current = focusWidget();
    // When nothing on this form has focus, Qt's own next-child step is used instead.
    if (!current || !isAncestorOf(current)) {
        focusNextChild();
        return;
    }
    // Walk the focus chain from the active control; wrap past the last one.
    QWidget *w = current->nextInFocusChain();
    // The loop ends on coming back to the current control, so when no other control qualifies the
    // focus stays where it is.
    while (w && w != current) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        w = w->nextInFocusChain();
    }
}

QString TAForm::trayTip() const { return windowTitle().left(127); }

void TAForm::IconTray(int command, const QIcon &icon)
{
    switch (command) {
    case 1:
        // The icon is made once and reused; a null icon falls back to the application's window
        // icon.
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(this);
            connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a left click or a double click restores; other activity on the icon is ignored.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    restoreFromTray();
            });
        }
        m_tray->setIcon(icon.isNull() ? QApplication::windowIcon() : icon);
        m_tray->setToolTip(trayTip());
        m_tray->show();
        break;
    case 2:
        if (m_tray) {
            m_tray->hide();
            m_tray->deleteLater();
            m_tray = nullptr;
        }
        break;
    case 3:
        if (m_tray) {
            // Command 3 with a null icon keeps the current image and refreshes only the tip.
            if (!icon.isNull())
                m_tray->setIcon(icon);
            m_tray->setToolTip(trayTip());
        }
        break;
    default: break;
    }
}

void TAForm::minimizeToTray()
{
    IconTray(1, QApplication::windowIcon());
    for (TAForm *f : allForms()) {
        // Each form's visibility is recorded before it is hidden, so restoreFromTray shows exactly
        // the forms that were showing.
        f->PreviousVisible = f->isVisible();
        f->hide();
    }
}

void TAForm::restoreFromTray()
{
    // The icon goes first; forms that were showing but still minimised get their minimised state
    // cleared so they come back as normal windows.
    IconTray(2);
    for (TAForm *f : allForms()) {
        f->setVisible(f->PreviousVisible);
        if (f->PreviousVisible && (f->windowState() & Qt::WindowMinimized))
            f->setWindowState(f->windowState() & ~Qt::WindowMinimized);
    }
}

void TAForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && MinimizeToTray && (windowState() & Qt::WindowMinimized)) {
        auto *e = static_cast<QWindowStateChangeEvent *>(event);
        // Only the step into the minimised state hides the forms, so a later state change while
        // already minimised does not run it again.
        if (!(e->oldState() & Qt::WindowMinimized))
            minimizeToTray();
    }
}

void TAForm::placeOnFirstShow()
{
    // m_placed limits placement to the first show; later shows keep wherever the user moved the
    // window.
    if (m_placed)
        return;
    m_placed = true;
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    QWidget *centreOn = nullptr;
    switch (Position) {
    case 4: // poScreenCenter
    case 5: // poDesktopCenter
        break;
    case 6:   // poMainFormCenter
    case 7: { // poOwnerFormCenter
        // Centres on the first visible, parentless TAForm other than this one; failing that, on
        // the window of the parent widget.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && qobject_cast<TAForm *>(w) && !w->parentWidget()) {
                centreOn = w;
                break;
            }
        if (!centreOn)
            centreOn = parentWidget() ? parentWidget()->window() : nullptr;
        break;
    }
    default: return; // designed or default placement: the window system decides
    }
    // Without a visible window to centre on, the screen's available area is used; an invalid rect
    // leaves the position alone.
    const QRect area = centreOn && centreOn->isVisible() ? centreOn->frameGeometry()
                                                         : (screen ? screen->availableGeometry() : QRect());
    if (area.isValid()) {
        QRect g = frameGeometry();
        g.moveCenter(area.center());
        move(g.topLeft());
    }
}

void TAForm::showEvent(QShowEvent *event)
{
    // Placed before the base handler and OnShow, so handlers already see the final position.
    placeOnFirstShow();
    QWidget::showEvent(event);
    emit OnShow();
}

void TAForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit OnClose();
}

void TAForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit OnResize();
}

TAForm *TAForm::findForm(const QString &name)
{
    for (TAForm *f : allForms())
        if (f->objectName() == name)
            return f;
    return nullptr;
}

QWidget *TAForm::findComponent(const QString &name) const
{
    // The name set lets unknown names return at once, without scanning the children.
    if (name.isEmpty() || !componentNames.contains(name))
        return nullptr;
    for (QWidget *w : findChildren<QWidget *>(name))
        if (w->property("_orvKind").isValid() && ownerForm(w) == this)
            return w;
    return nullptr;
}

QList<QWidget *> TAForm::components() const
{
    QList<QWidget *> out;
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property("_orvKind").isValid() && ownerForm(w) == this)
            out << w;
    return out;
}

TAForm *TAForm::ownerForm(const QObject *control)
{
    // Starts at the control's parent, so a form passed in yields the form it sits on, not itself.
    for (QObject *p = control ? control->parent() : nullptr; p; p = p->parent())
        if (auto *f = qobject_cast<TAForm *>(p))
            return f;
    return nullptr;
}

int TAForm::ShowModal()
{
    // The result a script or a button set while the form was open; a form closed otherwise
    // reports mrCancel (2), as closing a modal window does.
    setProperty("_orvModalResult", 0);
    if (!ShowModalForm(this))
        return 0;
    const int result = property("_orvModalResult").toInt();
    return result != 0 ? result : 2;
}
