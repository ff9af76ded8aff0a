/*
 * Shows a project form modally by running a local event loop until the form is hidden, closed or
 * destroyed. A process-wide hook, when one is set, replaces that wait: the form is shown, handed
 * to the hook, and hidden afterwards if it is still visible. A batch run returns at once.
 * Otherwise the form is made application-modal only for the wait, and its previous modality is put
 * back afterwards.
 */
#include "controls/ModalForms.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/RunMode.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace {
// Ends the wait when the form is hidden, closed or destroyed, whichever way that happens.
class HideWatcher : public QObject {
public:
    HideWatcher(QEventLoop *loop) : m_loop(loop) { }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Close)
            m_loop->quit();
        // Returning false lets the form still receive the Hide or Close event itself.
        return false;
    }

private:
    QEventLoop *m_loop;
};

ModalHook &hook()
{
    static ModalHook h;
    return h;
}
} // namespace

void SetModalHook(ModalHook h) { hook() = std::move(h); }

bool ShowModalForm(TAForm *form)
{
    if (!form)
        return false;
    if (form->isVisible()) {
        Dialogs::instance().messageBox(form, QStringLiteral("Cannot make a visible window modal."),
                                       QStringLiteral("Error"), Dialogs::Error, Dialogs::Ok);
        return false;
    }
    // The form may be deleted while the hook or the loop runs. f then becomes null, so every later
    // access goes through it.
    QPointer<TAForm> f(form);
    if (hook()) {
        form->show();
        hook()(form);
        if (f && f->isVisible())
            f->hide();
        return true;
    }
    if (RunMode::current().batch) // nobody to close it: a batch run passes straight through
        return true;
    const Qt::WindowModality before = form->windowModality();
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(&loop);
    form->installEventFilter(&watcher);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    // A Close event that the form ignores still quits the loop while the form stays visible, so
    // the loop is entered again until the form is really hidden or gone.
    while (f && f->isVisible())
        loop.exec();
    if (f)
        f->removeEventFilter(&watcher);
    if (f)
        f->setWindowModality(before);
    return true;
}
