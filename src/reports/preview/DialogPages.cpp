/*
 * Builds a modal Qt dialog from a dialog page's child nodes, with one widget for each known
 * control class, placed at the node's Left/Top/Width/Height. Each editable control registers a
 * commit closure that holds its widget and a reference to its node. The closures run only after
 * the dialog is accepted, while the widgets still exist, so a cancel leaves every node as it was.
 * Buttons with ModalResult 1 or 2 accept or reject the dialog, and a page with neither kind gets a
 * generated OK button.
 */
#include "reports/preview/DialogPages.h"

#include "reports/DisplayFormat.h"
#include "reports/ReportModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <functional>
#include <vector>

namespace reports {

namespace {

QString trueFalse(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Items.Text and Lines.Text keep one entry per line.
QStringList lines(const Node &n, QStringView attr)
{
    // Any of the three line-break styles splits the text; empty parts are kept, so blank lines and
    // a trailing break survive a round trip.
    return n.attr(attr).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::KeepEmptyParts);
}

} // namespace

bool ShowDialogPage(Node &page)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(page.attr(u"Caption", page.name()));
    // The bounds of 50 to 4000 keep a broken template usable as a window; w and h also place the
    // fallback OK button.
    const int w = qBound(50, page.integer(u"Width", 300), 4000);
    const int h = qBound(50, page.integer(u"Height", 200), 4000);
    // The designer's size is the window's outer size; the client area is a little smaller.
    dialog.resize(w, h - 30);

    // What OK writes back, control by control.
    std::vector<std::function<void()>> commit;
    // Set only by a button that accepts or rejects; a button with any other ModalResult does not
    // count.
    bool hasButton = false;
    for (const auto &child : page.children) {
        Node &c = *child;
        // A missing Width or Height defaults to 80 × 21, and a zero or negative one becomes 1, so
        // every widget gets a valid rectangle.
        const QRect geometry(c.integer(u"Left"), c.integer(u"Top"), qMax(1, c.integer(u"Width", 80)),
                             qMax(1, c.integer(u"Height", 21)));
        QWidget *widget = nullptr;
        const QString &cls = c.className;
        if (cls == u"TfrxLabelControl") {
            widget = new QLabel(c.attr(u"Caption"), &dialog);
        } else if (cls == u"TfrxEditControl") {
            auto *e = new QLineEdit(c.attr(u"Text"), &dialog);
            if (!c.attr(u"PasswordChar").isEmpty())
                e->setEchoMode(QLineEdit::Password);
            // The node is captured by reference, so the page's children must stay in place while
            // the dialog is open or the closure would write to a destroyed node.
            commit.push_back([e, &c] { c.setAttr(QStringLiteral("Text"), e->text()); });
            widget = e;
        } else if (cls == u"TfrxMemoControl") {
            auto *m = new QPlainTextEdit(lines(c, u"Lines.Text").join(QLatin1Char('\n')), &dialog);
            commit.push_back([m, &c] {
                // Lines are shown with \n and written back with \r\n, so "a\r\nb" is shown as two
                // lines and returns as "a\r\nb"; a lone \r in the template also comes back as
                // \r\n.
                c.setAttr(QStringLiteral("Lines.Text"),
                          m->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
            });
            widget = m;
        } else if (cls == u"TfrxCheckBoxControl") {
            auto *b = new QCheckBox(c.attr(u"Caption"), &dialog);
            b->setChecked(c.boolean(u"Checked", false));
            commit.push_back([b, &c] { c.setAttr(QStringLiteral("Checked"), trueFalse(b->isChecked())); });
            widget = b;
        } else if (cls == u"TfrxRadioButtonControl") {
            auto *b = new QRadioButton(c.attr(u"Caption"), &dialog);
            b->setAutoExclusive(false); // groups are not known here: each keeps its own state
            b->setChecked(c.boolean(u"Checked", false));
            commit.push_back([b, &c] { c.setAttr(QStringLiteral("Checked"), trueFalse(b->isChecked())); });
            widget = b;
        } else if (cls == u"TfrxComboBoxControl") {
            auto *b = new QComboBox(&dialog);
            b->addItems(lines(c, u"Items.Text"));
            // Any Style other than csDropDownList, a missing one included, leaves the box
            // editable.
            const bool editable = c.attr(u"Style", QStringLiteral("csDropDown")) != u"csDropDownList";
            b->setEditable(editable);
            const int index = c.integer(u"ItemIndex", -1);
            // An ItemIndex past the last item clears the selection instead of picking an item.
            b->setCurrentIndex(index >= 0 && index < b->count() ? index : -1);
            // Only a negative stored index shows the stored Text in an editable box; an index that
            // is too large leaves the edit field empty.
            if (editable && index < 0)
                b->setEditText(c.attr(u"Text"));
            commit.push_back([b, &c] {
                // Both the index and the shown text are written back.
                c.setAttr(QStringLiteral("ItemIndex"), QString::number(b->currentIndex()));
                c.setAttr(QStringLiteral("Text"), b->currentText());
            });
            widget = b;
        } else if (cls == u"TfrxDateEditControl") {
            auto *d = new QDateEdit(&dialog);
            d->setCalendarPopup(true);
            d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
            const double days = c.number(u"Date", 0);
            // Date holds a day count; zero or less means no date was set, and today's date is
            // shown instead.
            d->setDate(days > 0 ? DateTimeFromDays(days).date() : QDate::currentDate());
            commit.push_back([d, &c] {
                c.setAttr(QStringLiteral("Date"),
                          QString::number(DaysFromDateTime(QDateTime(d->date(), QTime(0, 0))), 'f', 0));
            });
            widget = d;
        } else if (cls == u"TfrxButtonControl" || cls == u"TfrxBitBtnControl") {
            auto *b = new QPushButton(c.attr(u"Caption"), &dialog);
            const int result = c.integer(u"ModalResult", 0);
            // ModalResult 1 accepts and becomes the default button for Enter, and 2 rejects; any
            // other value gives a button that does nothing.
            if (result == 1) {
                QObject::connect(b, &QPushButton::clicked, &dialog, &QDialog::accept);
                b->setDefault(true);
                hasButton = true;
            } else if (result == 2) {
                QObject::connect(b, &QPushButton::clicked, &dialog, &QDialog::reject);
                hasButton = true;
            }
            widget = b;
        }
        if (!widget)
            continue; // a control this dialog does not show (lookup lists, grids): it keeps its values
        // The widgets are parented to the dialog, so they are deleted with it when the function
        // returns.
        widget->setGeometry(geometry);
        widget->setVisible(c.boolean(u"Visible", true));
        widget->setEnabled(c.boolean(u"Enabled", true));
    }
    // A page without an OK button still needs a way on.
    if (!hasButton) {
        auto *ok = new QPushButton(QObject::tr("OK"), &dialog);
        ok->setDefault(true);
        // Placed 100 pixels from the right and 70 from the bottom of the design size; e.g. a 300 ×
        // 200 page puts it at 200, 130.
        ok->setGeometry(w - 100, h - 70, 80, 26);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    }
    // Rejecting the dialog in any way skips every commit, so the nodes keep their design values.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Commits run in the order of the page's children.
    for (const auto &f : commit)
        f();
    return true;
}

} // namespace reports
