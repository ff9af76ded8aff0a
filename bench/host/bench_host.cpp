// The script host's costs, against the engine's own host call in the same run:
// 100,000 events routed to an empty script procedure, 1,000,000 reads of Form.Edit.Text from
// a script (a Qt property through the binding) against 1,000,000 reads of a property the
// engine serves from a plain C++ callback, and the start-up cost of a 5,000-line script
// (registration plus compile) against compiling the same text alone.
#include "app/TfrmMainVorn.h"
#include "controls/TdbEdit.h"
#include "core/Dialogs.h"
#include "loader/FormsLoader.h"
#include "script/host/TScript.h"
#include "settings/AppContext.h"

#include "../BenchTools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace orvanta::script;

namespace {
template<class F> double median(F f)
{
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        t.push_back(msSince(t0));
    }
    std::sort(t.begin(), t.end());
    return t[2];
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::Dialogs::install(std::make_unique<BatchDialogs>());
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Script")));
    auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    };
    write(QStringLiteral("forms.xml"),
          "<main><frmMain ScriptEnabled='True'>"
          "<TdbEdit Name='Edit' Left='0' Top='0' Width='80' Height='22' dbOnEnter='Nothing'/>"
          "</frmMain></main>");
    write(QStringLiteral("Script/script.pas"),
          "procedure Nothing(Sender: TObject); begin end;\n"
          "function ReadMany: Integer; var i, n: Integer; s: string; begin n := 0;\n"
          "  for i := 1 to 1000000 do begin s := frmMain.Edit.Text; n := n + Length(s); end; Result := n; end;\n"
          "begin end.\n");
    TfrmMainVorn main;
    main.context()->ProjectFolder = dir.path() + QLatin1Char('/');
    QString error;
    LoadForms(&main, dir.filePath(QStringLiteral("forms.xml")), &error);
    auto host = std::make_unique<TScript>();
    TScript *script = host.get();
    InstallScriptHost(std::move(host));
    script->RunScript();
    auto *edit = main.findChild<TdbEdit *>(QStringLiteral("Edit"));
    edit->setText(QStringLiteral("abc"));

    // Baseline: the engine calling a routine and reading a host property with no Qt between.
    Engine plain;
    struct Counter {
        int v = 3;
    } counter;
    plain.addClass("TCounter", "TObject")
        .property("Value", "Integer",
                  [](HostCall &c) { c.result = Value::integer(static_cast<Counter *>(c.instance)->v); })
        .property("Text", "string", [](HostCall &c) { c.result = Value::string(u"abc"); });
    plain.addObject("C", plain.registerObject(&counter, "TCounter"));
    plain.compile("procedure Nothing(Sender: Integer); begin end;\n"
                  "function ReadMany: Integer; var i, n: Integer; begin n := 0;\n"
                  "  for i := 1 to 1000000 do n := n + C.Value; Result := n; end;\n"
                  "function ReadManyTexts: Integer; var i, n: Integer; s: string; begin n := 0;\n"
                  "  for i := 1 to 1000000 do begin s := C.Text; n := n + Length(s); end; Result := n; end;\n"
                  "begin end.");
    plain.execute();

    const double routed = median([&] {
        for (int i = 0; i < 100000; ++i)
            emit edit->OnEnter();
    });
    const double direct = median([&] {
        for (int i = 0; i < 100000; ++i)
            plain.call("Nothing", {Value::integer(1)});
    });
    std::printf("100,000 events to an empty procedure (median of 5)\n");
    std::printf("%-44s %8.1f ms\n", "router -> script procedure", routed);
    std::printf("%-44s %8.1f ms\n", "engine call from C++", direct);
    std::printf("%-44s %8.2fx\n", "ratio", routed / direct);

    const double reads = median([&] { script->engine().call("ReadMany", {}); });
    const double plainReads = median([&] { plain.call("ReadMany", {}); });
    const double plainTexts = median([&] { plain.call("ReadManyTexts", {}); });
    // The text baseline runs the same loop body (a string kept in a variable, its length
    // added), so that the ratio is what the Qt binding adds; the integer one is the leanest
    // host read there is.
    std::printf("\n1,000,000 property reads from a script (median of 5)\n");
    std::printf("%-44s %8.1f ms\n", "frmMain.Edit.Text (Qt property)", reads);
    std::printf("%-44s %8.1f ms\n", "C.Text (plain host callback, same loop)", plainTexts);
    std::printf("%-44s %8.1f ms\n", "C.Value (plain host callback, integer)", plainReads);
    std::printf("%-44s %8.2fx\n", "ratio to C.Text", reads / plainTexts);
    std::printf("%-44s %8.2fx\n", "ratio to C.Value", reads / plainReads);

    // Start-up of a 5,000-line script.
    QByteArray big = "var Total: Integer;\n";
    for (int i = 0; i < 1000; ++i)
        big += "procedure P" + QByteArray::number(i) + "(Sender: TObject);\nvar x: Integer;\nbegin\n  x := "
            + QByteArray::number(i) + ";\n  Total := Total + x; end;\n";
    big += "begin Total := 0; end.\n";
    write(QStringLiteral("Script/script.pas"), big);
    const double start = median([&] {
        TScript s;
        s.RunScript();
    });
    const double compileOnly = median([&] {
        Engine e;
        e.compile(std::string_view(big.constData(), size_t(big.size())));
    });
    // The same start-up with an empty script: what registering the vocabulary costs.
    write(QStringLiteral("Script/script.pas"), "begin end.\n");
    const double registration = median([&] {
        TScript s;
        s.RunScript();
    });
    std::printf("\nStart-up with a %d-line script (median of 5)\n", int(big.count('\n')));
    std::printf("%-44s %8.1f ms\n", "RunScript (registration, compile, main block)", start);
    std::printf("%-44s %8.1f ms\n", "compiling the same text alone", compileOnly);
    std::printf("%-44s %8.1f ms\n", "added by the host", start - compileOnly);
    std::printf("%-44s %8.1f ms\n", "of which registering the vocabulary", registration);
    InstallScriptHost(nullptr);
    return 0;
}
