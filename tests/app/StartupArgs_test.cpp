/*
 * Checks how StartupArgs::parse turns a command line into a debug flag, a batch flag, a project
 * folder, a script file, a password and an error, using tables of cases that each compare every
 * field. parseIn runs the parser from a chosen working directory, so a relative argument such as
 * "-x" is looked up inside a temporary directory. The password cases call ReadPasswordFile
 * directly and then repeat each refusal through --password-file. The last test covers
 * needsFolderChoice and AskForProjectFolder, with scripted dialogs installed before the calls and
 * removed after them.
 */
#include "app/StartupArgs.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// None expects an empty error; Usage and Plain both expect a non-empty error and differ only in
// errorShowsUsage, as the loop below compares.
enum Failure { None, Usage, Plain }; // Usage: the message is followed by the usage text

// The current directory belongs to the whole process, so it is changed only around the one parse
// call and then put back, leaving later tests unaffected.
StartupArgs parseIn(const QString &cwd, const QStringList &args)
{
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd);
    StartupArgs a = StartupArgs::parse(args);
    QDir::setCurrent(before);
    return a;
}

TEST(StartupArgs, DebugSwitchBatchAndProjectFolder)
{
    // The temporary directory and everything made in it is removed when dir goes out of scope at
    // the end of the test.
    QTemporaryDir dir;
    const QString d = dir.path();
    // Folders whose names look like options: as existing folders they are the project.
    ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("-x")));
    ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("--weird")));
    // The expected project is compared as the exact string passed in: "-x" is expected back as
    // "-x", not as d + "/-x".
    struct Case {
        QStringList args;
        bool debug;
        bool batch;
        QString project;
        QString script;
        Failure error;
    } cases[] = {
        {{}, false, false, {}, {}, None},
        {{"/debug"}, true, false, {}, {}, None},
        {{"/DEBUG"}, false, false, {}, {}, Plain}, // not a folder, and not the switch either
        {{"/debug", d}, true, false, d, {}, None},
        {{d, "/debug"}, false, false, d, {}, None}, // only the first argument counts as the switch
        {{"--debug", d}, true, false, d, {}, None},
        {{d, "--debug"}, true, false, d, {}, None},
        {{"--batch", d}, false, true, d, {}, None},
        {{d, "--batch"}, false, true, d, {}, None},
        {{"--batch", "--script", "job.pas", d}, false, true, d, "job.pas", None},
        {{"--batch", "--script", "job.pas"}, false, true, {}, "job.pas", None},
        {{"--script", "job.pas", d}, false, true, d, "job.pas", None}, // a script job is a batch job
        {{"--script=job.pas", d}, false, true, d, "job.pas", None},
        {{"--script", "--batch"}, false, true, {}, "--batch", None}, // the value is taken as it is
        {{"--script"}, false, false, {}, {}, Usage},
        {{"--script="}, false, false, {}, {}, Usage},
        {{"/no/such/folder"}, false, false, {}, {}, Plain},
        {{"--bogus", d}, false, false, {}, {}, Usage},
        {{"-x"}, false, false, "-x", {}, None},
        {{"--weird"}, false, false, "--weird", {}, None},
        {{"-y"}, false, false, {}, {}, Usage},
        {{"--batchx"}, false, false, {}, {}, Usage},
        {{"--", "-x"}, false, false, "-x", {}, None},
        {{"--", "-y"}, false, false, {}, {}, Plain}, // after "--" a missing folder, not an option
        {{"--", "--batch"}, false, false, {}, {}, Plain},
        {{d, "-x"}, false, false, {}, {}, Usage}, // two folders
    };
    // Every case is parsed from inside d, so only "-x" and "--weird" resolve as relative folders
    // there, and "-y" does not.
    for (const Case &c : cases) {
        const StartupArgs a = parseIn(d, c.args);
        // The joined arguments label each failed expectation, e.g. "--batch --script job.pas".
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(a.debug, c.debug) << label;
        EXPECT_EQ(a.batch, c.batch) << label;
        EXPECT_EQ(a.project, c.project) << label;
        EXPECT_EQ(a.scriptFile, c.script) << label;
        // A non-empty error string is the only sign of failure that StartupArgs gives, so both
        // failure kinds are checked through it.
        EXPECT_EQ(!a.error.isEmpty(), c.error != None) << label;
        EXPECT_EQ(a.errorShowsUsage, c.error == Usage) << label;
        // None of these command lines asks for help or version, so both must stay false in every
        // row.
        EXPECT_FALSE(a.help || a.version) << label;
    }
    // With no folder argument, projectFolder falls back to the directory it is given and appends a
    // slash: "/opt/app" becomes "/opt/app/". parse is called directly here because no relative
    // path is involved.
    EXPECT_EQ(StartupArgs::parse(QStringList{}).projectFolder(QStringLiteral("/opt/app")), QStringLiteral("/opt/app/"));
}

// Help and version are expected even next to a missing folder, as in "--batch --help
// /no/such/folder", but an unknown option such as "--bogus" still gives an error.
TEST(StartupArgs, HelpAndVersionWinOverAMissingFolderButNotOverAWrongOption)
{
    struct Case {
        QStringList args;
        bool help;
        bool version;
        bool error;
    } cases[] = {
        {{"--help"}, true, false, false},
        {{"-h"}, true, false, false},
        {{"--version"}, false, true, false},
        {{"--batch", "--help", "/no/such/folder"}, true, false, false},
        {{"--help", "--bogus"}, false, false, true},
        {{"/help"}, false, false, true}, // a path that is not there, not a switch
    };
    // These arguments use absolute or missing paths only, so no working directory needs to be set.
    for (const Case &c : cases) {
        const StartupArgs a = StartupArgs::parse(c.args);
        const std::string label = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(!a.error.isEmpty(), c.error) << label;
        if (c.error)
            continue; // the error is what counts then, whatever else was asked
        // Reached only for rows without an error, where exactly the requested one of help and
        // version must be set.
        EXPECT_EQ(a.help, c.help) << label;
        EXPECT_EQ(a.version, c.version) << label;
    }
}

TEST(StartupArgs, PasswordFileFirstLineOnlyWhenPrivate)
{
    QTemporaryDir dir;
    // The secret holds a non-ASCII letter and a space, so an accepted read must decode UTF-8 and
    // keep the whole first line, not stop at the space.
    const QString secret = QStringLiteral("s3cr\u00e9t pw");
    // Permissions are set only after writing and closing, so even a read-only file such as "noeol"
    // can first be filled. EXPECT is used rather than ASSERT because gtest's ASSERT macros need a
    // function returning void, and this lambda returns the path for use inside the table.
    auto write = [&](const QString &name, const QByteArray &content, QFile::Permissions perms) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        EXPECT_TRUE(QFile::setPermissions(path, perms));
        return path;
    };
    // Owner read and write only, i.e. mode 0600, the mode the refusal messages ask for.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    // Two lines, of which only the first is expected to be taken as the password.
    const QByteArray content = secret.toUtf8() + "\nsecond line\n";
    // A null errorPart means the file must be accepted. In the "everyone" row the mode is 0400 +
    // 0200 + 0040 + 0004 = 0644, which the message is expected to quote.
    struct Case {
        QString path;
        QString password;      // expected when accepted
        const char *errorPart; // expected in the message when refused
    } cases[] = {
        {write("lf", content, owner), secret, nullptr},
        {write("crlf", secret.toUtf8() + "\r\nx", owner), secret, nullptr},
        {write("noeol", secret.toUtf8(), QFile::ReadOwner), secret, nullptr},
        {write("empty", "", owner), QString(), nullptr},
        {write("exec", content, owner | QFile::ExeOwner), secret, nullptr},
        {write("groupread", content, owner | QFile::ReadGroup), {}, "chmod 600"},
        {write("worldread", content, owner | QFile::ReadOther), {}, "chmod 600"},
        {write("groupwrite", content, owner | QFile::WriteGroup), {}, "chmod 600"},
        {write("everyone", content, owner | QFile::ReadGroup | QFile::ReadOther), {}, "permissions 0644"},
        {dir.filePath("missing"), {}, "cannot read"},
        {dir.path(), {}, "not a regular file"},
    };
    for (const Case &c : cases) {
        const std::string label = c.path.toStdString();
        // The sentinel shows whether an accepted read writes the password: the empty file must
        // turn it into an empty string, not leave "unchanged".
        QString password = QStringLiteral("unchanged");
        QString error;
        const bool ok = ReadPasswordFile(c.path, &password, &error);
        // The error text is printed with the result so that a wrongly refused file shows why.
        EXPECT_EQ(ok, c.errorPart == nullptr) << label << ": " << error.toStdString();
        if (ok) {
            EXPECT_EQ(password, c.password) << label;
            continue;
        }
        // A refusal must give the hint from the table, name the file, and never include the secret
        // itself.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << label << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();

        // The same through the command line: an error that names the file, no usage, and
        // the password nowhere.
        const StartupArgs a = StartupArgs::parse({QStringLiteral("--password-file"), c.path});
        // The command line must report the same refusal without the usage text and must leave
        // password empty.
        EXPECT_TRUE(a.error.contains(c.path)) << a.error.toStdString();
        EXPECT_FALSE(a.error.contains(secret)) << a.error.toStdString();
        EXPECT_FALSE(a.errorShowsUsage);
        EXPECT_TRUE(a.password.isEmpty());
    }

    // The "lf" file was written with mode 0600 above, so it is accepted.
    const QString good = dir.filePath(QStringLiteral("lf"));
    // Both the separate-value form and the "=" form are tried, with the option placed before and
    // after --batch.
    for (const QStringList &args :
         {QStringList{"--password-file", good, "--batch"}, QStringList{"--batch", "--password-file=" + good}}) {
        const StartupArgs a = StartupArgs::parse(args);
        EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
        EXPECT_TRUE(a.batch);
        EXPECT_EQ(a.passwordFile, good);
        EXPECT_EQ(a.password, secret);
        // The value of --password-file must not also be taken as the project folder.
        EXPECT_TRUE(a.project.isEmpty()); // the file is the option's value, not the project
    }
    // --password-file with no value is a usage error, unlike an unreadable file, which is not.
    const StartupArgs missing = StartupArgs::parse({QStringLiteral("--password-file")});
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_TRUE(missing.errorShowsUsage);
}

TEST(StartupArgs, FolderDialogOnlyWhenNoProjectCanBeFound)
{
    QTemporaryDir withProject;
    QTemporaryDir withoutProject;
    // An empty forms.xml is all that makes withProject count as a project beside the executable in
    // the cases below.
    QFile forms(QDir(withProject.path()).filePath(QStringLiteral("forms.xml")));
    ASSERT_TRUE(forms.open(QIODevice::WriteOnly));
    forms.close();
    const QString given = withoutProject.path();
    struct Case {
        QStringList args;
        QString exeDir;
        bool asks;
    } cases[] = {
        {{}, withoutProject.path(), true},           // e.g. /usr/bin
        {{}, withProject.path(), false},             // the project beside the player
        {{given}, withoutProject.path(), false},     // a folder was given
        {{"--batch"}, withoutProject.path(), false}, // nobody to ask
        {{"--script", "x.pas"}, withoutProject.path(), false},
        {{"/debug"}, withoutProject.path(), true},
    };
    // Only an interactive start without a given folder, and with no forms.xml beside the
    // executable, is expected to ask.
    for (const Case &c : cases)
        EXPECT_EQ(StartupArgs::parse(c.args).needsFolderChoice(c.exeDir), c.asks) << c.args.join(' ').toStdString();

    // Scripted answers are used in order: the first call gets the given folder, the second an
    // empty string, which stands for a cancelled dialog.
    ScriptedDialogs *dialogs = ScriptedDialogs::install();
    dialogs->inputs = {given, QString()};
    EXPECT_EQ(AskForProjectFolder(), given);
    EXPECT_EQ(AskForProjectFolder(), QString()); // cancelled
    // Each call must show exactly one dialog, and the first must be a folder chooser.
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[0].kind, QStringLiteral("folder"));
    // Scripted dialogs are uninstalled so that later tests do not receive these recorded answers.
    Dialogs::install(nullptr);
}

} // namespace
