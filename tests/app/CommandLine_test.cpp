// The player's command line as a user meets it: --help and --version, wrong options, the
// password file, and the manual page and README, which must say what --help says.
#include "app/StartupArgs.h"
#include "db/mysql/MysqlConnection.h"
#include "support/MariaDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The outcome of one player run; exitCode stays -1 when the run timed out or did not end normally,
// so such a run fails every exit-code expectation in the tests below.
struct PlayerRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built player with the given arguments and waits up to 60 seconds. Stdout and stderr are
// read as UTF-8 only after it exits; on a timeout a default PlayerRun with empty output comes
// back.
PlayerRun player(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ORVANTA_PLAYER_EXE), args);
    PlayerRun r;
    // The child is killed and then waited for, so the QProcess is not destroyed while the process
    // still runs.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash reports -1 instead of whatever exitCode() would hold for an abnormal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A file that cannot be opened is recorded as a test failure, yet an empty string is still
// returned, so the calling test carries on.
QString readText(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Reduces manual-page and help text to comparable words. Font escapes are removed, an escaped dash
// becomes a dash, the zero-width "\&" is dropped, and whitespace runs collapse. For example
// "\fB\-\-help\fR" becomes "--help".
QString simplified(QString s)
{
    // The troff of the manual page: font changes and escaped dashes.
    static const QRegularExpression fonts(QStringLiteral(R"(\\f[BIRP])"));
    s.remove(fonts);
    s.replace(QLatin1String("\\-"), QLatin1String("-"));
    s.remove(QLatin1String("\\&"));
    return s.simplified();
}

// A section of a help text or manual page: its entries, each a term and what it says.
using Entries = QList<QPair<QString, QString>>;

// "Options:" and the like, each followed by "  TERM   text" lines and deeper continuations.
QMap<QString, Entries> helpSections(const QString &help)
{
    // A heading such as "Exit status:" opens a section keyed in upper case, "EXIT STATUS", to
    // match the manual's .SH names. A blank line closes the section, and lines after it are
    // ignored until the next heading.
    QMap<QString, Entries> sections;
    static const QRegularExpression heading(QStringLiteral(R"(^(\w[\w ]*):$)"));
    // Two spaces, then the term up to the first run of two or more spaces, then its text. The text
    // part is optional, so a term alone on its line starts with empty text that continuation lines
    // then fill.
    static const QRegularExpression entry(QStringLiteral(R"(^  (\S.*?)(?: {2,}(\S.*))?$)"));
    Entries *current = nullptr;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (const auto m = heading.match(line); m.hasMatch()) {
            current = &sections[m.captured(1).toUpper()];
        } else if (line.isEmpty()) {
            current = nullptr;
        } else if (current && line.startsWith(QLatin1String("    "))) {
            // A continuation line that comes before any entry of its section is dropped.
            if (!current->isEmpty())
                current->last().second = simplified(current->last().second + QLatin1Char(' ') + line);
        } else if (const auto e = entry.match(line); current && e.hasMatch()) {
            current->append({e.captured(1), simplified(e.captured(2))});
        }
    }
    return sections;
}

// The ".SH" sections of a manual page with their ".TP" entries.
QMap<QString, Entries> manSections(const QString &man)
{
    QMap<QString, Entries> sections;
    Entries *current = nullptr;
    // After a .TP, term makes the next line the entry's term; inEntry makes the plain lines after
    // that term add to its text.
    bool term = false;
    bool inEntry = false;
    for (const QString &line : man.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH "))) {
            QString name = line.mid(4).trimmed();
            name.remove(QLatin1Char('"'));
            // Quotes are removed, so .SH "EXIT STATUS" is keyed as EXIT STATUS, the same key
            // helpSections gives.
            current = &sections[name];
            inEntry = false;
        } else if (line == QLatin1String(".TP")) {
            term = true;
        } else if (line.startsWith(QLatin1Char('.')) && !term) {
            inEntry = false; // .PP and the like end an entry
        } else if (current && term) {
            QString t = line;
            if (t.startsWith(QLatin1String(".B ")))
                t = t.mid(3);
            current->append({simplified(t), QString()});
            term = false;
            inEntry = true;
        } else if (current && inEntry) {
            current->last().second = simplified(current->last().second + QLatin1Char(' ') + line);
        }
    }
    return sections;
}

// The lines of a manual page section up to the first .PP or .SH, macros unwrapped.
QString manParagraph(const QString &man, const QString &section)
{
    const QStringList lines = man.split(QLatin1Char('\n'));
    // A missing section gives start -1; the loop condition start >= 0 then stops at once, and the
    // result is an empty string.
    const qsizetype start = lines.indexOf(QStringLiteral(".SH ") + section);
    QString text;
    for (qsizetype i = start + 1; start >= 0 && i < lines.size(); ++i) {
        const QString &l = lines[i];
        if (l.startsWith(QLatin1String(".SH")) || l.startsWith(QLatin1String(".PP")))
            break;
        // Only ".B " is unwrapped here; inline font escapes are removed afterwards by simplified.
        text += QLatin1Char(' ') + (l.startsWith(QLatin1String(".B ")) ? l.mid(3) : l);
    }
    return simplified(text);
}

TEST(CommandLine, HelpVersionAndWrongArguments)
{
    const QString usage = StartupArgs::usage();
    ASSERT_TRUE(usage.startsWith(QLatin1String("Usage: orvanta-player ")));
    // Help and version must exit 0 and usage errors 2. For each case the whole of stdout is fixed,
    // and the test states whether the usage text must also appear on stderr. A missing project
    // folder exits 2 without usage.
    struct Case {
        QStringList args;
        int exitCode;
        QString out;     // the whole of stdout
        QString errPart; // part of stderr; empty: stderr must be empty
        bool errHasUsage;
    } cases[] = {
        {{"--help"}, 0, usage, {}, false},
        {{"-h", "--batch"}, 0, usage, {}, false},
        {{"--version"}, 0, QStringLiteral("orvanta-player " ORVANTA_VERSION "\n"), {}, false},
        {{"--bogus"}, 2, {}, "orvanta-player: unknown option '--bogus'", true},
        {{"--batch", "-q", "/tmp"}, 2, {}, "unknown option '-q'", true},
        {{"--script"}, 2, {}, "--script needs a file name", true},
        {{"--batch", "/no/such/folder"}, 2, {}, "Project folder not found: /no/such/folder", false},
    };
    for (const Case &c : cases) {
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
        const PlayerRun r = player(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.err.toStdString();
        EXPECT_EQ(r.out, c.out) << label;
        // An empty errPart requires stderr to be empty. Otherwise containment is enough, because
        // the startsWith test is implied by contains.
        if (c.errPart.isEmpty())
            EXPECT_EQ(r.err, QString()) << label;
        else
            EXPECT_TRUE(r.err.startsWith(c.errPart) || r.err.contains(c.errPart)) << label << "\n"
                                                                                  << r.err.toStdString();
        // This is checked for every case, so help, version and the missing-folder case must not
        // print the usage on stderr.
        EXPECT_EQ(r.err.contains(usage), c.errHasUsage) << label << "\n" << r.err.toStdString();
    }
}

TEST(CommandLine, OpenPasswordFileRefusedWithoutShowingThePassword)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mysql.pw"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hunter2-secret\n");
    f.close();
    // The password file is made readable by group and others. The player must refuse it with exit
    // 2, name the file, suggest chmod 600, and keep the file's contents out of both streams.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const PlayerRun r = player({QStringLiteral("--batch"), QStringLiteral("--password-file"), path, dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("chmod 600"))) << r.err.toStdString();
    EXPECT_FALSE((r.out + r.err).contains(QLatin1String("hunter2"))) << r.err.toStdString();
}

// A cron job on MySQL: the password comes from a file only its owner may read, the login
// uses it, and it is neither printed nor stored.
TEST(CommandLine, BatchJobOnMySqlLogsInWithThePasswordFile)
{
    REQUIRE_MARIADB();
    MysqlConnection admin;
    QString database;
    // connectFresh creates a new database whose name settings.ini then points at. dropDatabase
    // removes it at the end of the test.
    testdb::connectFresh(admin, &database);
    const MysqlLogin login = testdb::serverLogin(nullptr);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("job/"));
    QDir().mkpath(project + QStringLiteral("Script"));
    auto write = [](const QString &path, const QByteArray &text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(project + QStringLiteral("forms.xml"), "<main><frmMain Caption='Job' Width='200' Height='100'/></main>");
    write(project + QStringLiteral("tables.ini"), "[jobs]\n-title=TEXT\n");
    // The settings give host, port, user and database but no password, so only the password file
    // can supply it.
    write(project + QStringLiteral("settings.ini"),
          QStringLiteral("[Options]\nDBMS=mysql\n[mysql]\nhost=%1\nport=%2\n"
                         "username=%3\ndatabase=%4\n")
              .arg(login.host)
              .arg(login.port)
              .arg(login.user, database)
              .toUtf8());
    // The script inserts one row and prints the count. "rows=1" on stdout therefore shows that the
    // login worked and the script ran against that database.
    write(project + QStringLiteral("job.pas"),
          "begin SQLExecute('INSERT INTO jobs (title) VALUES (''nightly'')'); "
          "WriteLn('rows=' + VarToStr(SQLExecute('SELECT count(*) FROM jobs'))); "
          "end.");
    const QString pw = dir.filePath(QStringLiteral("mysql.pw"));
    write(pw, login.password.toUtf8() + "\n");
    // Owner-only read and write is the mode the refusal message asks for.
    ASSERT_TRUE(QFile::setPermissions(pw, QFile::ReadOwner | QFile::WriteOwner));

    const QStringList job = {QStringLiteral("--batch"), QStringLiteral("--script"),
                             project + QStringLiteral("job.pas")};
    // The project folder stays the last argument, after the password-file option and its path.
    const PlayerRun r = player(job + QStringList{QStringLiteral("--password-file"), pw, project});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("rows=1"))) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE((r.out + r.err).contains(login.password));
    // settings.ini is read back after the run to check that the password was not written into it.
    EXPECT_FALSE(readText(project + QStringLiteral("settings.ini")).contains(login.password));

    // Without it nobody can log in: the job fails instead of waiting for a person.
    const PlayerRun without = player(job + QStringList{project});
    EXPECT_NE(without.exitCode, 0);
    testdb::dropDatabase(database);
}

TEST(CommandLine, ManualPageAndReadmeSayWhatHelpSays)
{
    const QString usage = StartupArgs::usage();
    const QString man = readText(QStringLiteral(ORVANTA_MAN_PAGE));
    ASSERT_FALSE(man.isEmpty());

    // The one version.
    EXPECT_TRUE(man.contains(QStringLiteral("\"orvanta-player " ORVANTA_VERSION "\"")));

    // The synopsis and the first paragraph.
    const QStringList lines = usage.split(QLatin1Char('\n'));
    // The manual's SYNOPSIS must equal the first usage line without its "Usage: " prefix.
    EXPECT_EQ(manParagraph(man, QStringLiteral("SYNOPSIS")).toStdString(),
              lines[0].mid(QStringLiteral("Usage: ").size()).toStdString());
    QStringList intro;
    // The description is the usage lines after the first, up to the first blank line, joined and
    // simplified.
    for (qsizetype i = 1; i < lines.size() && !lines[i].isEmpty(); ++i)
        intro << lines[i];
    EXPECT_EQ(manParagraph(man, QStringLiteral("DESCRIPTION")).toStdString(),
              simplified(intro.join(QLatin1Char(' '))).toStdString());

    // Every section of the help, entry by entry.
    const QMap<QString, Entries> help = helpSections(usage);
    const QMap<QString, Entries> page = manSections(man);
    ASSERT_TRUE(help.contains(QStringLiteral("OPTIONS")));
    ASSERT_TRUE(help.contains(QStringLiteral("EXIT STATUS")));
    // The terms are joined with " | ", so a difference in names or order shows up as one readable
    // mismatch.
    auto terms = [](const Entries &entries) {
        QStringList t;
        for (const auto &e : entries)
            t << e.first;
        return t.join(QStringLiteral(" | ")).toStdString();
    };
    // Only the help's sections are walked, so manual-only sections such as SYNOPSIS are not
    // compared. The terms are asserted first, so got[i] below is never read past its end.
    for (auto it = help.begin(); it != help.end(); ++it) {
        const Entries &want = it.value();
        const Entries got = page.value(it.key());
        ASSERT_EQ(terms(got), terms(want)) << it.key().toStdString();
        for (qsizetype i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[i].second.toStdString(), want[i].second.toStdString()) << want[i].first.toStdString();
    }

    // The README's "Running" shows the help as it is.
    const QString readme = readText(QStringLiteral(ORVANTA_SOURCE_DIR "/README.md"));
    // The usage must appear verbatim in a text fence, with the closing fence directly after its
    // last character.
    EXPECT_TRUE(readme.contains(QStringLiteral("```text\n") + usage + QStringLiteral("```")))
        << "README.md's Running section should show the output of orvanta-player --help";
}

} // namespace
