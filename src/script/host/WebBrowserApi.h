#pragma once
// The interface between the player and its web browser module (liborvanta-webbrowser.so,
// built from plugins/webbrowser). The browser engine is large and cannot run everywhere, so
// the player loads the module only when a script creates its first TWebBrowser; without
// it, or where the engine cannot start, TWebBrowser.Create is a script error and nothing
// else changes. Header only: the module links nothing of the player.
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace webbrowser {

// What the page tells the player; set before navigating.
struct Callbacks {
    std::function<void()> downloadBegin;
    std::function<void(const QString &text)> statusText;
    std::function<void(int progress, int maximum)> progress;
};

class Browser {
public:
    virtual ~Browser() = default;
    virtual QWidget *widget() = 0;
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void navigate(const QUrl &url) = 0;
    virtual void refresh() = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Runs `function(args) { ... }` (its body is `functionBody`) in the page with `argsJson`
    // as its argument (JSON: the script's values go in as data, never as code) and waits
    // for the result at most `timeoutMs`. False with `error` set when it could not run.
    virtual bool call(const QString &functionBody, const QString &argsJson, QString *result, QString *error,
                      int timeoutMs) = 0;
    // READYSTATE_UNINITIALIZED 0, LOADING 1, LOADED 2, INTERACTIVE 3, COMPLETE 4.
    virtual int readyState() const = 0;
    virtual QString locationUrl() const = 0;
    virtual QString locationName() const = 0;
};

// The module's one exported function: a browser as a child of `parent`, with the user agent
// for every page of the run, or null with `error` set.
using CreateFn = Browser *(*)(QWidget *parent, const QString &userAgent, QString *error);
constexpr const char *CreateSymbol = "orvanta_create_web_browser";

} // namespace webbrowser
