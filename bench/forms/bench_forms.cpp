// Start-up of a project with 5,000 components on 20 forms: LoadForms on a generated
// forms.xml against creating the same widgets directly in C++, in the same run.
#include "app/TfrmMainVorn.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbCheckBox.h"
#include "controls/TdbEdit.h"
#include "controls/TdbLabel.h"
#include "controls/TdbMemo.h"
#include "controls/TdbPanel.h"
#include "core/Dialogs.h"
#include "loader/FormsLoader.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int Forms = 20;
constexpr int PanelsPerForm = 25;
constexpr int ControlsPerPanel = 9; // plus the panel: 10 components per group, 250 per form

const char *kindOf(int i)
{
    static const char *kinds[] = {"TdbLabel", "TdbEdit",   "TdbLabel", "TdbEdit", "TdbCheckBox",
                                  "TdbMemo",  "TdbButton", "TdbEdit",  "TdbLabel"};
    return kinds[i % ControlsPerPanel];
}

QByteArray generate()
{
    QByteArray xml = "<main>\n<frmMain Caption=\"Bench\" Width=\"800\" Height=\"600\"/>\n";
    for (int f = 0; f < Forms; ++f) {
        xml += "<frm" + QByteArray::number(f) + " Caption=\"Form\" Width=\"800\" Height=\"600\">\n";
        for (int p = 0; p < PanelsPerForm; ++p) {
            const QByteArray pn = "p" + QByteArray::number(p);
            xml += "<TdbPanel Name=\"" + pn + "\" Left=\"" + QByteArray::number((p % 5) * 160) + "\" Top=\""
                + QByteArray::number((p / 5) * 120) + "\" Width=\"150\" Height=\"110\" dbAnchors=\"2200\">\n";
            for (int c = 0; c < ControlsPerPanel; ++c) {
                const QByteArray name = pn + "c" + QByteArray::number(c);
                xml += QByteArray("<") + kindOf(c) + " Name=\"" + name + "\" Left=\"4\" Top=\""
                    + QByteArray::number(c * 12) + "\" Width=\"140\" Height=\"11\" Caption=\"" + name
                    + "\" dbTable=\"t\" dbField=\"" + name + "\" TabOrder=\"" + QByteArray::number(c)
                    + "\" TabStop=\"True\" FontSize=\"8\"/>\n";
            }
            xml += "</TdbPanel>\n";
        }
        xml += "</frm" + QByteArray::number(f) + ">\n";
    }
    xml += "</main>\n";
    return xml;
}

QWidget *createDirect(const char *kind, QWidget *parent)
{
    const QByteArray k(kind);
    if (k == "TdbLabel")
        return new TdbLabel(parent);
    if (k == "TdbEdit")
        return new TdbEdit(parent);
    if (k == "TdbCheckBox")
        return new TdbCheckBox(parent);
    if (k == "TdbMemo")
        return new TdbMemo(parent);
    return new TdbButton(parent);
}

// The same widgets, names, geometry, fonts and properties, set from C++.
void buildDirect(TfrmMainVorn *main)
{
    for (int f = 0; f < Forms; ++f) {
        auto form = new TAForm(main);
        form->setWindowFlag(Qt::Window);
        form->setObjectName(QStringLiteral("frm%1").arg(f));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(800, 600);
        for (int p = 0; p < PanelsPerForm; ++p) {
            auto panel = new TdbPanel(form);
            panel->setObjectName(QStringLiteral("p%1").arg(p));
            panel->setGeometry((p % 5) * 160, (p / 5) * 120, 150, 110);
            for (int c = 0; c < ControlsPerPanel; ++c) {
                QWidget *w = createDirect(kindOf(c), panel);
                const QString name = QStringLiteral("p%1c%2").arg(p).arg(c);
                w->setObjectName(name);
                w->setGeometry(4, c * 12, 140, 11);
                w->setProperty("Caption", name);
                w->setProperty("dbTable", QStringLiteral("t"));
                w->setProperty("dbField", name);
                QFont font = w->font();
                font.setPixelSize(11);
                w->setFont(font);
                w->setFocusPolicy(Qt::StrongFocus);
            }
        }
    }
}

double seconds(const std::chrono::steady_clock::time_point &t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dialogs::install(std::make_unique<BatchDialogs>());
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/forms.xml");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(generate());
    }
    std::vector<double> loaded, direct;
    for (int round = 0; round < 5; ++round) {
        {
            TfrmMainVorn main;
            const auto t0 = std::chrono::steady_clock::now();
            buildDirect(&main);
            direct.push_back(seconds(t0));
        }
        {
            TfrmMainVorn main;
            QString error;
            const auto t0 = std::chrono::steady_clock::now();
            if (!LoadForms(&main, path, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            loaded.push_back(seconds(t0));
        }
    }
    std::sort(loaded.begin(), loaded.end());
    std::sort(direct.begin(), direct.end());
    const double l = loaded[loaded.size() / 2], d = direct[direct.size() / 2];
    std::printf("%d components on %d forms (median of 5 rounds)\n", Forms * PanelsPerForm * (ControlsPerPanel + 1),
                Forms);
    std::printf("%-36s %10.1f ms\n", "LoadForms from forms.xml", l * 1000);
    std::printf("%-36s %10.1f ms\n", "the same widgets created in C++", d * 1000);
    std::printf("%-36s %10.2fx\n", "ratio", l / d);
    return 0;
}
