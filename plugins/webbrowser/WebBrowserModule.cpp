// The web browser module: Qt WebEngine behind the player's small browser interface.
#include "script/host/WebBrowserApi.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

class EngineBrowser : public webbrowser::Browser {
public:
    explicit EngineBrowser(QWidget *parent) : m_view(new QWebEngineView(parent))
    {
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [this] {
            m_state = 1;
            if (m_cb.downloadBegin)
                m_cb.downloadBegin();
        });
        QObject::connect(m_view, &QWebEngineView::loadProgress, m_view, [this](int p) {
            if (m_state < 3 && p > 0)
                m_state = 3;
            if (m_cb.progress)
                m_cb.progress(p, 100);
        });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool) {
            m_state = 4;
            if (m_cb.statusText)
                m_cb.statusText(QStringLiteral("Done"));
        });
        QObject::connect(m_view->page(), &QWebEnginePage::linkHovered, m_view, [this](const QString &url) {
            if (m_cb.statusText)
                m_cb.statusText(url);
        });
    }
    ~EngineBrowser() override { delete m_view.data(); }

    QWidget *widget() override { return m_view; }
    void setCallbacks(webbrowser::Callbacks callbacks) override { m_cb = std::move(callbacks); }
    void navigate(const QUrl &url) override
    {
        m_state = 1;
        m_view->load(url);
    }
    void refresh() override { m_view->reload(); }
    void stop() override { m_view->stop(); }
    void goBack() override { m_view->back(); }
    void goForward() override { m_view->forward(); }

    bool call(const QString &functionBody, const QString &argsJson, QString *result, QString *error,
              int timeoutMs) override
    {
        // The arguments are a JSON literal; the function is ours. The result comes back as text.
        const QString js = QStringLiteral("(function(args){%1})(%2)").arg(functionBody, argsJson);
        bool done = false;
        QString got;
        QEventLoop loop;
        QPointer<QWebEngineView> view = m_view;
        m_view->page()->runJavaScript(js, [&](const QVariant &v) {
            got = v.toString();
            done = true;
            loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!done) {
            if (error)
                *error = QStringLiteral("The page did not answer in time");
            return false;
        }
        if (result)
            *result = got;
        return true;
    }

    int readyState() const override { return m_state; }
    QString locationUrl() const override { return m_view->url().toString(); }
    QString locationName() const override { return m_view->title(); }

private:
    QPointer<QWebEngineView> m_view;
    webbrowser::Callbacks m_cb;
    int m_state = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT webbrowser::Browser *orvanta_create_web_browser(QWidget *parent, const QString &userAgent,
                                                                          QString *error)
{
    try {
        if (!userAgent.isEmpty())
            QWebEngineProfile::defaultProfile()->setHttpUserAgent(userAgent);
        return new EngineBrowser(parent);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return nullptr;
    }
}
