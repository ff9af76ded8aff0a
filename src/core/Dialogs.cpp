/*
 * Holds the one process-wide dialog service and its two implementations. The service is created
 * lazily as widget dialogs unless another was installed. Widget dialogs turn the service's button
 * bit set into a QMessageBox and map the pressed Qt button back to a bit. Batch dialogs never
 * block: they answer with the default button or a cancel, and write each box to stderr through
 * formatBatchMessage. The base class reduces timed boxes and positioned hints to their plain
 * forms, so an implementation overrides them only when it can do more.
 */
#include "core/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <cstdio>

// Owns the installed service. Replacing it through install destroys the previous one, so
// references obtained from instance() before then dangle.
static std::unique_ptr<Dialogs> g_dialogs;

Dialogs &Dialogs::instance()
{
    // When nothing is installed, first use creates widget dialogs; after install(nullptr) empties
    // the pointer, the next call creates them again.
    if (!g_dialogs)
        g_dialogs = std::make_unique<WidgetDialogs>();
    return *g_dialogs;
}

void Dialogs::install(std::unique_ptr<Dialogs> dialogs) { g_dialogs = std::move(dialogs); }

// Default for services without positioned hints: the position is dropped and the hint shows at the
// control.
void Dialogs::balloonHintAt(QWidget *control, const QPoint &, const QString &title, const QString &text)
{
    balloonHint(control, title, text);
}

// The default ignores the time limit, so the box waits like messageBox and never returns TimedOut.
int Dialogs::timedMessageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                             int defaultButton, int)
{
    return messageBox(owner, text, caption, icon, buttons, defaultButton);
}

void Dialogs::showMessage(const QString &text, QWidget *owner)
{
    // The caption is the application's display name, Ok is the only button and the default, and
    // the answer is discarded.
    messageBox(owner, text, QApplication::applicationDisplayName(), NoIcon, Ok, Ok);
}

int Dialogs::firstButton(int buttons)
{
    // Bits are checked in a fixed priority, not bit order. Example: Yes|No|Cancel (0x4|0x8|0x2)
    // gives Yes, and 0 or only unknown bits give Ok.
    for (int b : {Ok, Yes, No, Cancel, Abort, Retry, Ignore})
        if (buttons & b)
            return b;
    return Ok;
}

QString Dialogs::iconName(Icon icon)
{
    switch (icon) {
    case Information: return QStringLiteral("information");
    case Warning: return QStringLiteral("warning");
    case Error: return QStringLiteral("error");
    case Question: return QStringLiteral("question");
    // NoIcon and any value outside the enum print as message.
    default: return QStringLiteral("message");
    }
}

QString Dialogs::buttonName(int button)
{
    switch (button) {
    case Ok: return QStringLiteral("OK");
    case Cancel: return QStringLiteral("Cancel");
    case Yes: return QStringLiteral("Yes");
    case No: return QStringLiteral("No");
    case Abort: return QStringLiteral("Abort");
    case Retry: return QStringLiteral("Retry");
    case Ignore: return QStringLiteral("Ignore");
    }
    // A combination of bits or an unknown value such as TimedOut gives an empty name.
    return QString();
}

// ---- widget dialogs

static QMessageBox::StandardButton toQt(int b)
{
    // Only single known bits map; a combined set or TimedOut gives NoButton.
    switch (b) {
    case Dialogs::Ok: return QMessageBox::Ok;
    case Dialogs::Cancel: return QMessageBox::Cancel;
    case Dialogs::Yes: return QMessageBox::Yes;
    case Dialogs::No: return QMessageBox::No;
    case Dialogs::Abort: return QMessageBox::Abort;
    case Dialogs::Retry: return QMessageBox::Retry;
    case Dialogs::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

namespace {

// The Qt box for every message box; with a time limit a timer closes it with TimedOut.
int runMessageBox(QWidget *owner, const QString &text, const QString &caption, Dialogs::Icon icon, int buttons,
                  int defaultButton, int milliseconds)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    // NoIcon and unknown icons leave the box without an icon.
    switch (icon) {
    case Dialogs::Information: box.setIcon(QMessageBox::Information); break;
    case Dialogs::Warning: box.setIcon(QMessageBox::Warning); break;
    case Dialogs::Error: box.setIcon(QMessageBox::Critical); break;
    case Dialogs::Question: box.setIcon(QMessageBox::Question); break;
    default: break;
    }
    static const int all[] = {Dialogs::Ok,    Dialogs::Yes,   Dialogs::No,    Dialogs::Cancel,
                              Dialogs::Abort, Dialogs::Retry, Dialogs::Ignore};
    QMessageBox::StandardButtons set;
    // Unknown bits in buttons are dropped; a set with no known bit falls back to a single Ok.
    for (int b : all)
        if (buttons & b)
            set |= toQt(b);
    if (!set)
        set = QMessageBox::Ok;
    box.setStandardButtons(set);
    // With defaultButton 0 the default is the first of the set in firstButton's order, e.g.
    // No|Cancel gives No.
    box.setDefaultButton(toQt(defaultButton ? defaultButton : Dialogs::firstButton(buttons)));
    if (milliseconds > 0) {
        // A box that closes itself stays in front, as the user was meant to see it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // The box is the timer's context, so if the user answers first, the box's destruction
        // drops the pending call and done() never reaches a dead box.
        QTimer::singleShot(milliseconds, &box, [&box] { box.done(Dialogs::TimedOut); });
    }
    const int r = box.exec();
    // TimedOut is trusted only when a limit was set, before the result is mapped back to a bit.
    if (milliseconds > 0 && r == Dialogs::TimedOut)
        return Dialogs::TimedOut;
    // Each known button is tried against the Qt result; a result that matches none, as when the
    // window is closed, falls through to the fallback below: Yes|No gives No, Ok alone gives Ok.
    for (int b : all)
        if (r == toQt(b))
            return b;
    // Closing the box with the window button counts as Cancel, or No when there is no Cancel.
    return (buttons & Dialogs::Cancel) ? Dialogs::Cancel
        : (buttons & Dialogs::No)      ? Dialogs::No
                                       : Dialogs::firstButton(buttons);
}

} // namespace

int WidgetDialogs::messageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                              int defaultButton)
{
    // Zero milliseconds means no timer, so this box closes only by an answer.
    return runMessageBox(owner, text, caption, icon, buttons, defaultButton, 0);
}

int WidgetDialogs::timedMessageBox(QWidget *owner, const QString &text, const QString &caption, Icon icon, int buttons,
                                   int defaultButton, int milliseconds)
{
    // A limit of 0 or less is raised to 1 ms, so a timed box always gets a timer and may close
    // almost at once.
    return runMessageBox(owner, text, caption, icon, buttons, defaultButton, std::max(1, milliseconds));
}

bool WidgetDialogs::inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value)
{
    // On cancel, value is left unchanged, so callers keep their previous text.
    bool ok = false;
    const QString r = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = r;
    return ok;
}

QString WidgetDialogs::openFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    // Qt's file dialog returns an empty string on cancel, which matches the service's contract.
    return QFileDialog::getOpenFileName(owner, caption, dir, filter);
}

QString WidgetDialogs::saveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(owner, caption, dir, filter);
}

QString WidgetDialogs::directory(QWidget *owner, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(owner, caption, dir);
}

void WidgetDialogs::balloonHint(QWidget *control, const QString &title, const QString &text)
{
    // Without a control there is no hint, since the position is taken from it.
    if (!control)
        return;
    // Title and text are escaped before going into the rich-text tip, so markup characters in them
    // show as typed; without a title the text goes in as it is.
    const QString tip =
        title.isEmpty() ? text : QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    // Anchored at the bottom centre of the control in global coordinates and hidden after 2000 ms.
    QToolTip::showText(control->mapToGlobal(QPoint(control->width() / 2, control->height())), tip, control, QRect(),
                       2000);
}

void WidgetDialogs::balloonHintAt(QWidget *control, const QPoint &globalPos, const QString &title, const QString &text)
{
    // Same tip text as balloonHint; the position comes from the caller, so control is not checked
    // here.
    const QString tip =
        title.isEmpty() ? text : QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    QToolTip::showText(globalPos, tip, control, QRect(), 2000);
}

bool WidgetDialogs::openWithDesktop(const QString &pathOrUrl)
{
    // An existing path becomes a file URL, so characters such as '#' in a file name are not read
    // as URL parts; anything else is parsed as user input, which lets a bare host name get a
    // scheme.
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl::fromUserInput(pathOrUrl);
    return QDesktopServices::openUrl(url);
}

// ---- batch dialogs

void BatchDialogs::print(const QString &kind, const QString &caption, const QString &text)
{
    // Written as UTF-8 with fwrite and flushed at once, so the lines of successive boxes appear in
    // order even when stderr is redirected.
    const QByteArray bytes = formatBatchMessage(kind, caption, text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString BatchDialogs::formatBatchMessage(const QString &kind, const QString &caption, const QString &text)
{
    // Boxes break their lines with CR (as message texts always have), LF or both; a mail from
    // a batch job shows each of them as a line of its own, indented under the caption.
    QString normal = text;
    // CR LF is replaced before lone CR so that the pair becomes one break, not two. Example: a CR
    // LF b CR c becomes the three lines a, b and c.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!normal.contains(QLatin1Char('\n')))
        return QStringLiteral("[%1] %2: %3\n").arg(kind, caption, normal);
    QString out = QStringLiteral("[%1] %2:\n").arg(kind, caption);
    // A line of only whitespace stays empty, without the indent. Each line, including a trailing
    // empty one, ends with a line feed.
    for (const QString &line : normal.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            out += QLatin1String("    ") + line;
        out += QLatin1Char('\n');
    }
    return out;
}

int BatchDialogs::messageBox(QWidget *, const QString &text, const QString &caption, Icon icon, int buttons,
                             int defaultButton)
{
    // Counted before answering, so every box with an error icon counts, whatever the answer.
    if (icon == Error)
        ++m_errors;
    // Same rule as the widget box: the given default, else the first of the set. The chosen answer
    // is printed after the text, following " -> ".
    const int answer = defaultButton ? defaultButton : firstButton(buttons);
    print(iconName(icon), caption, text + QStringLiteral(" -> ") + buttonName(answer));
    return answer;
}

bool BatchDialogs::inputQuery(QWidget *, const QString &caption, const QString &prompt, QString &value)
{
    // Confirms at once with value untouched, so the caller goes on with its preset text.
    print(QStringLiteral("input"), caption, prompt + QStringLiteral(" -> ") + value);
    return true;
}

QString BatchDialogs::openFileName(QWidget *, const QString &caption, const QString &, const QString &)
{
    // File and folder dialogs count as cancelled and return empty, so callers take their cancel
    // path.
    print(QStringLiteral("open file"), caption, QStringLiteral("cancelled"));
    return QString();
}

QString BatchDialogs::saveFileName(QWidget *, const QString &caption, const QString &, const QString &)
{
    print(QStringLiteral("save file"), caption, QStringLiteral("cancelled"));
    return QString();
}

QString BatchDialogs::directory(QWidget *, const QString &caption, const QString &)
{
    print(QStringLiteral("folder"), caption, QStringLiteral("cancelled"));
    return QString();
}

void BatchDialogs::balloonHint(QWidget *, const QString &title, const QString &text)
{
    // The hint's title takes the caption's place in the printed line.
    print(QStringLiteral("hint"), title, text);
}

bool BatchDialogs::openWithDesktop(const QString &pathOrUrl)
{
    // A file a person would have seen opened is announced as written, one line a job can read.
    const QFileInfo file(pathOrUrl);
    // Only an existing regular file gets the "written:" line with its absolute path and returns
    // true. Directories, URLs and missing paths are printed as an open request and return false.
    if (file.isFile()) {
        const QByteArray line = "written: " + file.absoluteFilePath().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return true;
    }
    print(QStringLiteral("open"), QStringLiteral("desktop"), pathOrUrl);
    return false;
}
