// Report template fuzz target: whatever the bytes, reading must not crash or hang, a template
// that reads must write back to a template that reads the same, and preparing it must end.
#include "reports/ReportEngine.h"
#include "reports/TemplateReader.h"

#include <QFile>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_report: %s\n", what);
        std::abort();
    }
}

size_t countNodes(const reports::Node &n)
{
    size_t k = 1;
    for (const auto &c : n.children)
        k += countNodes(*c);
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_report";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    auto t = reports::ReadTemplate(bytes, QStringLiteral("fuzz.fr3"), &error);
    if (!t) {
        check(error.startsWith(QStringLiteral("fuzz.fr3: ")), "error does not name the file");
        return 0;
    }
    const QByteArray written = reports::WriteTemplate(*t);
    auto back = reports::ReadTemplate(written, QStringLiteral("fuzz.fr3"), &error);
    check(back != nullptr, "a written template does not read");
    check(countNodes(*back->root) == countNodes(*t->root), "a written template reads differently");
    // FUZZ_REPORT_DUMP=1 keeps both writings of a failing input for comparison.
    if (qEnvironmentVariableIsSet("FUZZ_REPORT_DUMP")) {
        QFile a(QStringLiteral("/tmp/fuzz_a.fr3")), b(QStringLiteral("/tmp/fuzz_b.fr3"));
        a.open(QIODevice::WriteOnly), a.write(written);
        b.open(QIODevice::WriteOnly), b.write(reports::WriteTemplate(*back));
    }
    check(reports::WriteTemplate(*back) == written, "writing is not stable");

    // Small inputs also run through the engine (big ones would only measure layout).
    if (size < 4096) {
        reports::ReportEngine engine;
        if (engine.loadFromData(bytes, QStringLiteral("fuzz.fr3"), &error))
            engine.prepare([](const reports::PrepareProgress &p) { return p.pagesDone < 20; }, &error);
    }
    return 0;
}
