#include "app/StartupArgs.h"

#include <QDir>
#include <QFileInfo>

StartupArgs StartupArgs::parse(int argc, char **argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return parse(list);
}

StartupArgs StartupArgs::parse(const QStringList &a)
{
    StartupArgs r;
    r.debug = !a.isEmpty() && a.first() == QLatin1String("/debug");
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString &s = a[i];
        if (s == QLatin1String("--batch")) {
            r.batch = true;
        } else if (s == QLatin1String("--script")) {
            if (i + 1 >= a.size()) {
                r.error = QStringLiteral("--script needs a file name");
                return r;
            }
            r.scriptFile = a[++i];
            // A script job is a batch job: it runs once start-up is done and its Halt code
            // ends the program, with no window waiting for a user.
            r.batch = true;
        }
    }
    // The last argument names the project folder when it is one.
    if (!a.isEmpty()) {
        const QString last = a.last();
        // "/debug" anywhere but first is neither the switch nor a folder.
        const bool isOption = last.startsWith(QLatin1String("--")) || last == QLatin1String("/debug")
            || (a.size() >= 2 && a[a.size() - 2] == QLatin1String("--script"));
        if (!isOption) {
            if (QFileInfo(last).isDir())
                r.project = last;
            else
                r.error = QStringLiteral("Project folder not found: ") + last;
        }
    }
    return r;
}

QString StartupArgs::projectFolder(const QString &executableDir) const
{
    QString folder = QDir(project.isEmpty() ? executableDir : project).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
