// Developer tool: shows the report designer on a template for a few seconds, for looking at
// it (run it under xvfb-run and take a picture of the screen meanwhile).
//   orvanta-designer-shot TEMPLATE [OBJECT_TO_SELECT] [SECONDS]
#include "reports/designer/ReportDesigner.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: orvanta-designer-shot TEMPLATE [OBJECT_TO_SELECT] [SECONDS]\n");
        return 2;
    }
    reports::designer::DesignerSetup setup;
    setup.file = args[0];
    reports::designer::ReportDesigner designer(setup);
    if (args.size() > 1)
        if (reports::Node *node = designer.document().root().findByName(args[1]))
            designer.select({node});
    designer.resize(1280, 800);
    designer.move(0, 0);
    designer.show();
    QTimer::singleShot(int(1000 * (args.size() > 2 ? args[2].toDouble() : 5.0)), &app, &QApplication::quit);
    return app.exec();
}
