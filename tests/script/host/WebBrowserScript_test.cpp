// Web pages in scripts: a page from a file and one from a server on 127.0.0.1, read and
// filled through the DOM helpers (the script's values reach the page as data), the events,
// and the clear error where the browser cannot start.
#include "controls/TAForm.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"
#include "script/host/WebBrowserClass.h"
#include "support/TinyHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

const char *Page = R"(<html><head><title>Order form</title></head><body>
<h1>Orders</h1><ul><li>Tea</li><li></li><li>Coffee</li></ul>
<a id='home' href='https://example.invalid/home'>Home</a>
<input id='who' type='text' value='old'><input id='agree' name='agree' type='checkbox'>
<select id='size'><option value='S'>S</option><option value='L'>L</option></select>
<textarea name='note'></textarea>
<p id='ua'></p><p id='clicked'></p>
<button onclick="document.getElementById('clicked').textContent = 'yes'">Send</button>
<script>document.getElementById('ua').textContent = navigator.userAgent;</script>
</body></html>)";

class WebBrowserScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The browser engine refuses root with its sandbox on; tests run as root in CI.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(engine, objects);
        RegisterWebBrowserClass(engine, objects);
        host.resize(640, 480);
        engine.addVariable("Host", "TComponent", Value::object(objects.handleOf(&host)));
    }
    QString text(const char *v) { return QString::fromStdU16String(engine.variable(v).toStr()); }
    QString call(const char *routine)
    {
        engine.clearError();
        const Value v = engine.call(routine, {});
        EXPECT_TRUE(engine.lastError().ok) << routine << ": " << engine.lastError().message;
        return QString::fromStdU16String(v.toStr());
    }
    bool waitLoaded()
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (engine.evaluate("B.ReadyState").toInt() == 4)
                return true;
        }
        return false;
    }

    QWidget host;
    Engine engine;
    HostObjects objects{engine};
};

const char *Script = R"(
var B: TWebBrowser; Log, Status: string; Steps: Integer;
procedure Began(Sender: TObject); begin Log := Log + 'begin;'; end;
procedure Progress(Sender: TObject; P, Max: Integer); begin Steps := Steps + 1; end;
procedure StatusText(Sender: TObject; Text: string); begin Status := Text; end;
procedure Open(Url: string);
begin
  B := TWebBrowser.Create(Host);
  B.OnDownloadBegin := @Began;
  B.OnProgressChange := @Progress;
  B.OnStatusTextChange := @StatusText;
  B.Navigate(Url);
end;
function ReadPage: string;
begin
  Result := B.LocationName + '|' + B.GetAllInnerText('li') + '|' + B.GetElementById('home', 'href') + '|'
    + BoolToStr(Pos('<h1>Orders</h1>', B.GetHTMLBody) > 0, True) + '|' + B.GetElementById('ua', 'textContent');
end;
function FillPage: string;
begin
  Result := BoolToStr(B.FillElementByID('who', 'Ann "); alert(1); //'), True)
    + BoolToStr(B.FillElementByName('agree', 'Yes'), True)
    + BoolToStr(B.FillElementByID('size', 'L'), True)
    + BoolToStr(B.FillElementByName('note', 'line'), True)
    + BoolToStr(B.FillElementByID('nothere', 'x'), True)
    + BoolToStr(B.FillElementByID('home', 'x'), True) + '|'
    + B.GetElementById('who', 'value') + '|' + B.GetElementById('agree', 'checked')
    + B.GetElementById('size', 'value') + '|'
    + BoolToStr(B.ClickElement('button', 'Send'), True) + BoolToStr(B.ClickElement('button', 'Nope'), True) + '|'
    + B.GetElementById('clicked', 'textContent');
end;
begin
end.
)";

TEST_F(WebBrowserScript, FilePageReadAndFilledThroughTheDom)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Page);
    f.close();
    ASSERT_TRUE(engine.compile(Script)) << engine.lastError().message;
    ASSERT_TRUE(engine.execute());
    engine.clearError();
    engine.call("Open", {Value::string(f.fileName().toStdU16String())});
    ASSERT_TRUE(engine.lastError().ok) << engine.lastError().message;
    ASSERT_TRUE(waitLoaded());
    const QStringList read = call("ReadPage").split(QLatin1Char('|'));
    ASSERT_EQ(read.size(), 5) << read.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(read[0], QStringLiteral("Order form"));
    EXPECT_EQ(read[1], QStringLiteral("Tea\r\nCoffee")); // the empty item is left out
    EXPECT_EQ(read[2], QStringLiteral("https://example.invalid/home"));
    EXPECT_EQ(read[3], QStringLiteral("True"));
    EXPECT_TRUE(read[4].contains(QStringLiteral("Windows NT 6.1"))) << read[4].toStdString();
    // The quote in the value stays text: nothing runs, the field holds it as typed.
    EXPECT_EQ(call("FillPage").toStdString(), "TrueTrueTrueTrueFalseFalse|Ann \"); alert(1); //|trueL|TrueFalse|yes");
    EXPECT_TRUE(text("Log").startsWith(QStringLiteral("begin;")));
    EXPECT_GT(engine.variable("Steps").toInt(), 0);
}

TEST_F(WebBrowserScript, PageFromALocalServer)
{
    TinyHttpServer server([](const QByteArray &target) {
        HttpAnswer a;
        a.contentType = "text/html; charset=utf-8";
        a.body = target == "/orders" ? QByteArray(Page) : QByteArray("<html><body>other</body></html>");
        return a;
    });
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(engine.compile(Script)) << engine.lastError().message;
    ASSERT_TRUE(engine.execute());
    engine.call("Open", {Value::string((server.base() + QStringLiteral("/orders")).toStdU16String())});
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(call("ReadPage").startsWith(QStringLiteral("Order form|Tea\r\nCoffee|")));
    EXPECT_EQ(engine.evaluate("B.LocationURL").toUtf8(), (server.base() + QStringLiteral("/orders")).toStdString());
}

TEST_F(WebBrowserScript, RootWithTheSandboxOnIsAClearError)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root meets the sandbox refusal";
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ASSERT_TRUE(engine.compile("var S: string; B: TWebBrowser;\n"
                               "begin try B := TWebBrowser.Create(nil); except S := ExceptionMessage; end; end."));
    ASSERT_TRUE(engine.execute()) << engine.lastError().message;
    EXPECT_TRUE(text("S").contains(QStringLiteral("sandbox"))) << text("S").toStdString();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!flags.isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace
