#include "app/StartupArgs.h"

#include "core/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral("orvanta-player");

QString quoted(const QString &s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

// "--name VALUE" or "--name=VALUE"; advances i past the value. False when it is missing.
bool optionValue(const QStringList &a, qsizetype &i, const QString &name, QString *value)
{
    const QString &s = a[i];
    if (s.size() > name.size() && s.startsWith(name) && s[name.size()] == QLatin1Char('=')) {
        *value = s.mid(name.size() + 1);
        return true;
    }
    if (i + 1 >= a.size())
        return false;
    *value = a[++i];
    return true;
}

bool hasValueForm(const QString &s, const QString &name)
{
    return s == name || (s.startsWith(name) && s.size() > name.size() && s[name.size()] == QLatin1Char('='));
}

} // namespace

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
    auto fail = [&r](const QString &message, bool showUsage) {
        r.error = Program + QStringLiteral(": ") + message;
        r.errorShowsUsage = showUsage;
        return r;
    };
    QStringList folders;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString &s = a[i];
        if (optionsEnded) {
            folders << s;
        } else if (s == QLatin1String("--")) {
            optionsEnded = true;
        } else if (s == QLatin1String("/debug")) {
            // Only first is it the switch; elsewhere it is neither the switch nor a folder.
            r.debug = r.debug || i == 0;
        } else if (s == QLatin1String("--debug")) {
            r.debug = true;
        } else if (s == QLatin1String("--batch")) {
            r.batch = true;
        } else if (s == QLatin1String("--help") || s == QLatin1String("-h")) {
            r.help = true;
        } else if (s == QLatin1String("--version")) {
            r.version = true;
        } else if (hasValueForm(s, QStringLiteral("--script"))) {
            if (!optionValue(a, i, QStringLiteral("--script"), &r.scriptFile) || r.scriptFile.isEmpty())
                return fail(QStringLiteral("--script needs a file name"), true);
            // A script job is a batch job: it runs once start-up is done and its Halt code
            // ends the program, with no window waiting for a user.
            r.batch = true;
        } else if (hasValueForm(s, QStringLiteral("--password-file"))) {
            if (!optionValue(a, i, QStringLiteral("--password-file"), &r.passwordFile) || r.passwordFile.isEmpty())
                return fail(QStringLiteral("--password-file needs a file name"), true);
            QString why;
            if (!ReadPasswordFile(r.passwordFile, &r.password, &why))
                return fail(why, false);
        } else if (s.startsWith(QLatin1Char('-')) && s.size() > 1 && !QFileInfo(s).isDir()) {
            return fail(QStringLiteral("unknown option ") + quoted(s), true);
        } else {
            folders << s;
        }
    }
    if (r.help || r.version)
        return r;
    if (folders.size() > 1)
        return fail(QStringLiteral("only one project folder can be opened, not ") + folders.join(QStringLiteral(", ")),
                    true);
    if (!folders.isEmpty()) {
        if (!QFileInfo(folders.first()).isDir())
            return fail(QStringLiteral("Project folder not found: ") + folders.first(), false);
        r.project = folders.first();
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

bool StartupArgs::needsFolderChoice(const QString &executableDir) const
{
    return project.isEmpty() && !batch && !QFileInfo::exists(QDir(executableDir).filePath(QStringLiteral("forms.xml")));
}

QString StartupArgs::versionText() { return Program + QStringLiteral(" ") + QStringLiteral(ORVANTA_VERSION); }

QString StartupArgs::usage()
{
    // Kept in step with docs/orvanta-player.1.in and the README's "Running".
    return QStringLiteral("Usage: orvanta-player [OPTION]... [PROJECT_DIR]\n"
                          "Runs the database application that the project folder PROJECT_DIR describes.\n"
                          "Without PROJECT_DIR the player opens its own folder when that holds a project\n"
                          "(forms.xml), and otherwise asks for the folder in a dialog.\n"
                          "\n"
                          "Options:\n"
                          "  /debug, --debug       also hand script compile errors to a form builder that\n"
                          "                        listens for them; /debug counts only as the first\n"
                          "                        argument\n"
                          "  --batch               run the start-up without a window: every message box is\n"
                          "                        answered with its default button and printed to stderr\n"
                          "  --script FILE         a batch start-up that then runs the main block of the\n"
                          "                        script FILE with the project's forms\n"
                          "  --password-file FILE  the MySQL password is the first line of FILE, which\n"
                          "                        only its owner may read or write (chmod 600 FILE)\n"
                          "  -h, --help            print this help and exit\n"
                          "  --version             print the version and exit\n"
                          "  --                    the next argument is the project folder, even when it\n"
                          "                        starts with a dash\n"
                          "\n"
                          "Exit status:\n"
                          "  0                     the player ended normally\n"
                          "  1                     a batch start-up reported an error, or a script did not\n"
                          "                        compile or failed while running\n"
                          "  2                     the command line is wrong\n"
                          "  N                     a --script job called Halt(N)\n");
}

bool ReadPasswordFile(const QString &path, QString *password, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // Opened before it is checked, so that the file checked is the file read; non-blocking,
    // so that a FIFO cannot hold up the start.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot read the password file ") + quoted(path) + QStringLiteral(": ")
            + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st { };
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("the password file ") + quoted(path) + QStringLiteral(" is not a regular file");
        ok = false;
    } else if (ok && (st.st_mode & 077) != 0) {
        // Like ssh with its keys: a password others can read is no longer a secret, and
        // one others can write could be swapped.
        *error = QStringLiteral("the password file %1 is open to other users (permissions %2); "
                                "make it private with: chmod 600 %1")
                     .arg(quoted(path), QString::number(st.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0')));
        ok = false;
    }
    QByteArray data;
    if (ok) {
        char buf[4096];
        // The first line is all that is wanted; a long file is not read to its end.
        while (data.size() < 65536 && !data.contains('\n')) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *error = QStringLiteral("cannot read the password file ") + quoted(path) + QStringLiteral(": ")
                    + QString::fromLocal8Bit(std::strerror(errno));
                ok = false;
                break;
            }
            if (n == 0)
                break;
            data.append(buf, n);
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    const qsizetype end = data.indexOf('\n');
    QByteArray line = end < 0 ? data : data.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromUtf8(line);
    data.fill('\0');
    line.fill('\0');
    return true;
}

QString AskForProjectFolder()
{
    return Dialogs::instance().directory(nullptr, QStringLiteral("Open a project folder"), QDir::homePath());
}
