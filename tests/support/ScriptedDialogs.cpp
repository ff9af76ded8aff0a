#include "support/ScriptedDialogs.h"

ScriptedDialogs *ScriptedDialogs::install()
{
    auto d = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs *raw = d.get();
    Dialogs::install(std::move(d));
    return raw;
}

int ScriptedDialogs::messageBox(QWidget *, const QString &text, const QString &caption, Icon icon, int buttons,
                                int defaultButton)
{
    shown.append({QStringLiteral("message"), caption, text, icon, buttons});
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    return defaultButton ? defaultButton : firstButton(buttons);
}

QString ScriptedDialogs::nextInput()
{
    if (inputs.empty())
        return QString();
    QString s = inputs.front();
    inputs.pop_front();
    return s;
}

bool ScriptedDialogs::inputQuery(QWidget *, const QString &caption, const QString &prompt, QString &value)
{
    shown.append({QStringLiteral("input"), caption, prompt + QStringLiteral("|") + value});
    if (inputs.empty())
        return false;
    value = nextInput();
    return true;
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &caption, const QString &, const QString &)
{
    shown.append({QStringLiteral("open"), caption, QString()});
    return nextInput();
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &caption, const QString &, const QString &)
{
    shown.append({QStringLiteral("save"), caption, QString()});
    return nextInput();
}

QString ScriptedDialogs::directory(QWidget *, const QString &caption, const QString &)
{
    shown.append({QStringLiteral("folder"), caption, QString()});
    return nextInput();
}

void ScriptedDialogs::balloonHint(QWidget *, const QString &title, const QString &text)
{
    shown.append({QStringLiteral("hint"), title, text});
}

void ScriptedDialogs::balloonHintAt(QWidget *, const QPoint &globalPos, const QString &title, const QString &text)
{
    ShownBox box{QStringLiteral("hint"), title, text};
    box.at = globalPos;
    shown.append(box);
}

bool ScriptedDialogs::openWithDesktop(const QString &pathOrUrl)
{
    shown.append({QStringLiteral("desktop"), QString(), pathOrUrl});
    return true;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList list;
    for (const ShownBox &b : shown)
        list << b.text;
    return list;
}
