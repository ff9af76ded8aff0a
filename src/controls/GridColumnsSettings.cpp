/*
 * Saves and restores the column count and widths of every record grid on every form in the "Grids"
 * section of an ini file. The keys are "form.grid.ColCount" and "form.grid.index".
 * InstallGridColumnsSettings hands the load and save functions to Settings as its grid-column
 * handlers.
 */
#include "controls/GridColumnsSettings.h"

#include "controls/TAForm.h"
#include "controls/TdbStringGridEx.h"
#include "settings/Settings.h"
#include "util/IniFile.h"

namespace {

const QString Section = QStringLiteral("Grids");

template<class F> void eachGrid(F f)
{
    for (TAForm *form : TAForm::allForms())
        for (QWidget *w : form->components())
            if (auto *g = qobject_cast<TdbStringGridEx *>(w))
                f(form, g);
}

} // namespace

void LoadGridColumnsFrom(const IniFile &ini)
{
    eachGrid([&](TAForm *form, TdbStringGridEx *g) {
        const QString base = form->objectName() + QLatin1Char('.') + g->objectName() + QLatin1Char('.');
        // A grid without a saved count is left as it is.
        if (!ini.hasKey(Section, base + QStringLiteral("ColCount")))
            return;
        // A damaged file must not make the grid allocate without limit.
        const int count = qBound(0, ini.readInteger(Section, base + QStringLiteral("ColCount"), 0), 1000);
        // After adding the saved count of text columns, widths are read for every column the model
        // now has, each clamped to 0..10000. A missing key leaves that column's width unchanged.
        g->addTextColumns(count);
        for (int i = 0; i < g->model().columnCountTotal(); ++i) {
            const QString key = base + QString::number(i);
            if (ini.hasKey(Section, key))
                g->setColumnWidth(i, qBound(0, ini.readInteger(Section, key, 80), 10000));
        }
    });
}

void SaveGridColumnsTo(IniFile &ini)
{
    eachGrid([&](TAForm *form, TdbStringGridEx *g) {
        // Grids whose dbIfUsed is false write nothing.
        if (!g->dbIfUsed)
            return;
        const QString base = form->objectName() + QLatin1Char('.') + g->objectName() + QLatin1Char('.');
        const int n = g->model().columnCountTotal();
        // Form "Main" with grid "Grid1" of three columns writes Main.Grid1.ColCount=3 and widths
        // under Main.Grid1.0 to Main.Grid1.2.
        ini.writeInteger(Section, base + QStringLiteral("ColCount"), n);
        for (int i = 0; i < n; ++i)
            ini.writeInteger(Section, base + QString::number(i), g->columnWidth(i));
    });
}

void InstallGridColumnsSettings()
{
    Settings::SetGridColumnsHandlers([](IniFile &ini) { LoadGridColumnsFrom(ini); },
                                     [](IniFile &ini) { SaveGridColumnsTo(ini); });
}
