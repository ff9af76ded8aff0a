#include "loader/FormsLoader.h"

#include "app/Globals.h"
#include "app/TAForm.h"
#include "app/TfrmMainVorn.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>

namespace FormValue {

int toInteger(const QString &text, int def)
{
    const QString t = text.trimmed();
    bool ok = false;
    int v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = int(t.mid(1).toUInt(&ok, 16));
    else if (t.startsWith(QLatin1String("-$")))
        v = -int(t.mid(2).toUInt(&ok, 16));
    else
        v = t.toInt(&ok);
    return ok ? v : def;
}

bool toBoolean(const QString &text, bool def)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? d != 0 : def;
}

bool exactTrue(const QString &text) { return text == QLatin1String("True"); }

} // namespace FormValue

namespace {

void sizeForm(TAForm *form, const QDomElement &e)
{
    const int w = FormValue::toInteger(e.attribute(QStringLiteral("Width")), 640);
    const int h = FormValue::toInteger(e.attribute(QStringLiteral("Height")), 480);
    form->clientArea()->resize(w, h);
    form->resize(form->sizeHint().expandedTo(QSize(w, h)));
    if (form->clientArea() == form)
        form->resize(w, h);
}

} // namespace

bool LoadForms(TfrmMainVorn *mainForm, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(&file, &message, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 is not a valid forms file: %2 (line %3, column %4)")
                         .arg(path, message)
                         .arg(line)
                         .arg(column);
        return false;
    }
    const QDomElement root = doc.documentElement();
    bool first = true;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (first) {
            first = false;
            sizeForm(mainForm, e);
            G().ScriptEnabled = FormValue::toBoolean(e.attribute(QStringLiteral("ScriptEnabled")), false);
            if (G().ScriptEnabled
                && e.attribute(QStringLiteral("Directives")).contains(QLatin1String("{$MySQL disable_connectdialog}")))
                G().ConnectDialogDisabled = true;
            mainForm->setWindowTitle(e.attribute(QStringLiteral("Caption")));
            mainForm->setObjectName(e.tagName());
            continue;
        }
        auto form = new TAForm(nullptr);
        form->setObjectName(e.tagName());
        form->setWindowTitle(e.attribute(QStringLiteral("Caption")));
        sizeForm(form, e);
        form->setParent(mainForm, Qt::Window); // owned with the application, a window of its own
    }
    return true;
}
