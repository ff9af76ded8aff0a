// A chart a script fills with 100,000 points and saves as PNG, against the same script loop
// without the chart (the engine's own cost of 100,000 iterations with a host call each), and
// against the same points handed to Qt Charts one append at a time.
#include "controls/TAForm.h"
#include "script/host/ChartClasses.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"

#include "../BenchTools.h"

#include <QApplication>
#include <QLineSeries>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

using namespace orvanta::script;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Engine engine;
    HostObjects objects(engine);
    objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
    objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
    RegisterStandardClasses(engine, objects);
    RegisterChartClasses(engine, objects);
    engine.addVariable("Dir", "string", Value::string(dir.path().toStdU16String()));
    engine.addFunction("procedure Touch(X, Y: Double)", [](HostCall &) {});

    auto run = [&](const char *source) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!engine.compile(source) || !engine.execute()) {
            std::fprintf(stderr, "%s\n", engine.lastError().message.c_str());
            std::exit(1);
        }
        return msSince(t0);
    };
    const double chart = run("var C: TChart; S: TFastLineSeries; I: Integer;\n"
                             "begin C := TChart.Create(nil); C.Width := 800; C.Height := 400;\n"
                             "  S := TFastLineSeries.Create(C);\n"
                             "  for I := 0 to 99999 do S.AddXY(I, Sin(I / 1000) * 100);\n"
                             "  C.SaveToBitmapFile(Dir + '/many.png'); end.");
    const double loop = run("var I: Integer;\n"
                            "begin for I := 0 to 99999 do Touch(I, Sin(I / 1000) * 100); end.");

    // Qt Charts fed one point at a time, as a chart without the buffer would be.
    QChartView view;
    view.resize(800, 400);
    auto *series = new QLineSeries;
    view.chart()->addSeries(series);
    view.chart()->createDefaultAxes();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i)
        series->append(i, std::sin(i / 1000.0) * 100);
    const double appends = msSince(t0);

    std::printf("100,000 AddXY and one PNG save: %.0f ms\n", chart);
    std::printf("  the same script loop with an empty host call: %.0f ms\n", loop);
    std::printf("  Qt Charts, 100,000 appends to a series on a chart (no drawing): %.0f ms\n", appends);
    return 0;
}
