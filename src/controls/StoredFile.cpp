/*
 * Handles files that a record keeps in one of two ways: as bytes in a field, with a companion
 * "<field>_filename" column, or as a linked path. A path that begins with a single backslash is
 * relative to the database file's folder (or the project folder) and uses backslashes; any other
 * path is used as it stands. Copying a linked file into a copy folder picks a name that is not yet
 * taken by adding (1), (2) and so on. Saving a large value shows a progress dialog that replaces
 * the process-wide value-progress callback while the dialog exists.
 */
#include "controls/StoredFile.h"

#include "controls/DataField.h"
#include "core/Dialogs.h"
#include "settings/Lang.h"

#include "db/Connection.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

const QChar Backslash = QLatin1Char('\\');
const QChar Slash = QLatin1Char('/');

// An empty folder stays empty, so it never turns into the root "/".
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(Slash))
        folder += Slash;
    return folder;
}

// "a.pdf" -> "a(1).pdf"; the extension is what follows the last point of the name.
QString numbered(const QString &path, int n)
{
    const int slash = int(path.lastIndexOf(Slash));
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    const QString tag = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
    // The point must lie inside the name and must not be its first character. "/x/a.pdf" becomes
    // "/x/a(1).pdf", while "/x/.bashrc" and "/x.y/a" only get "(1)" at the end.
    if (dot > slash + 1)
        return path.left(dot) + tag + path.mid(dot);
    return path + tag;
}

bool isWindowsAbsolute(const QString &p)
{
    return p.startsWith(QStringLiteral("\\\\")) || (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter());
}

} // namespace

QString LinkedPathBase(const AppContext &app)
{
    // Relative links resolve against the folder that holds the database file, or against the
    // project folder when there is no database file.
    if (!app.DatabaseFile.isEmpty())
        return withSlash(QFileInfo(app.DatabaseFile).absolutePath());
    return withSlash(app.ProjectFolder);
}

bool IsRelativeLinkedPath(const QString &stored)
{
    // A double backslash starts a network share, which counts as absolute, not relative.
    return stored.startsWith(Backslash) && !stored.startsWith(QStringLiteral("\\\\"));
}

QString LinkedPathOnDisk(const QString &stored, const QString &baseFolder)
{
    if (!IsRelativeLinkedPath(stored))
        return stored;
    QString rest = stored.mid(1);
    rest.replace(Backslash, Slash);
    return withSlash(baseFolder) + rest;
}

QString NamePart(const QString &path)
{
    // Whichever separator comes last cuts off the name. With neither separator both searches give
    // -1, and the whole path is the name.
    const qsizetype cut = qMax(path.lastIndexOf(Slash), path.lastIndexOf(Backslash));
    return path.mid(cut + 1);
}

CopyDestination CopyDestinationFor(const QString &source, const QString &baseFolder, const QString &copyTo)
{
    CopyDestination d;
    const QString name = NamePart(source);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        d.error = QStringLiteral("\"%1\" names no file.").arg(source);
        return d;
    }
    QString c = copyTo.trimmed();
    if (c.isEmpty()) {
        d.error = QStringLiteral("No folder to copy into.");
        return d;
    }
    if (isWindowsAbsolute(c)) {
        // A drive letter or a network share of another system has no meaning here.
        d.error = QStringLiteral("The copy folder \"%1\" is a Windows path, which this system cannot reach.").arg(c);
        return d;
    }
    QString folder;    // local, '/' separated, with a trailing '/'
    QString storedDir; // as the record keeps it, with a trailing separator
    // A folder rooted at "/" and longer than "/" is local and absolute, and the record stores it
    // as it is.
    if (c.startsWith(Slash) && c.size() > 1) {
        folder = withSlash(c);
        storedDir = folder;
    } else {
        // "/" and "\" stand for the database's own folder; every other folder is relative
        // to it, written with backslashes in the record.
        if (c == QStringLiteral("/"))
            c = Backslash;
        if (!c.startsWith(Backslash))
            c.prepend(Backslash);
        c.replace(Slash, Backslash);
        if (!c.endsWith(Backslash))
            c += Backslash;
        storedDir = c;
        QString rest = c.mid(1);
        rest.replace(Backslash, Slash);
        folder = withSlash(baseFolder) + rest;
    }
    if (!QDir().mkpath(folder)) {
        d.error = QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
        return d;
    }
    QString target = folder + name;
    // An existing entry and a dangling symlink (for which exists is false) both count as taken. n
    // grows until a free name turns up, and the stored path uses that final name.
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = numbered(folder + name, n);
    d.target = target;
    d.stored = storedDir + NamePart(target);
    return d;
}

bool CopyToDestination(const QString &source, const CopyDestination &dest, QString *error)
{
    // An empty target means CopyDestinationFor failed, so its error is passed on.
    if (dest.target.isEmpty()) {
        *error = dest.error;
        return false;
    }
    // QFile::copy never replaces an existing file.
    QFile in(source);
    if (!in.copy(dest.target)) {
        *error = QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(source, dest.target, in.errorString());
        return false;
    }
    return true;
}

QString LinkedPathProblem(const QString &localPath, bool wantFolder)
{
    const QFileInfo info(localPath);
    if (localPath.isEmpty() || !info.exists())
        return QStringLiteral("The linked %1 \"%2\" does not exist.")
            .arg(wantFolder ? QStringLiteral("folder") : QStringLiteral("file"), localPath);
    if (wantFolder) {
        if (!info.isDir())
            return QStringLiteral("The linked path \"%1\" is a file, not a folder.").arg(localPath);
        return QString();
    }
    if (info.isDir())
        return QStringLiteral("The linked path \"%1\" is a folder, not a file.").arg(localPath);
    if (!info.isReadable())
        return QStringLiteral("The linked file \"%1\" cannot be read.").arg(localPath);
    return QString();
}

bool FileBytesForStatement(const QString &path, QByteArray *bytes, QString *error)
{
    auto file = std::make_shared<QFile>(path);
    const QFileInfo info(path);
    // A folder is refused with its own reason rather than with the open error.
    if (info.isDir() || !file->open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the file \"%1\": %2")
                     .arg(path, info.isDir() ? QStringLiteral("it is a folder") : file->errorString());
        return false;
    }
    const qint64 size = file->size();
    if (size == 0) {
        *bytes = QByteArray("", 0); // an empty file is stored as an empty value, not as NULL
        return true;
    }
    // Read, not mapped: a mapped file that another program shortens while the statement runs
    // takes the process down, and the bound value is one copy either way.
    *bytes = file->readAll();
    if (file->error() != QFile::NoError) {
        *error = QStringLiteral("Cannot read the file \"%1\": %2").arg(path, file->errorString());
        return false;
    }
    return true;
}

bool StoredFileName(Connection &db, const QString &table, const QString &field, qint64 id, QString *storedName)
{
    // An id of -1 has no row to look up, so the result is false and storedName is left untouched.
    if (id == -1)
        return false;
    const SqlDialect &d = db.dialect();
    auto rs =
        db.query(QStringLiteral("SELECT ") + d.quote(field + QStringLiteral("_filename")) + QStringLiteral(" FROM ")
                 + d.quote(table) + QStringLiteral(" WHERE id=") + QString::number(id));
    if (rs->eof())
        return false;
    *storedName = rs->isNull(0) ? QString() : rs->text(0);
    return true;
}

bool WriteStoredFile(Connection &db, const QString &table, const QString &field, qint64 id, const QString &path,
                     QString *error)
{
    error->clear();
    // QSaveFile writes to a temporary file and replaces path only on commit. A failed copy
    // therefore leaves any existing file at path as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write the file \"%1\": %2").arg(path, out.errorString());
        return false;
    }
    if (!db.copyValueTo(table, field, id, out)) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = QStringLiteral("Cannot write the file \"%1\": %2").arg(path, out.errorString());
        return false;
    }
    return true;
}

bool RefuseSave(SaveContext &ctx, QWidget *owner, const QString &why)
{
    // refused tells the caller that the save was abandoned. The result is always false, so callers
    // can return it directly.
    ctx.refused = true;
    Dialogs::instance().messageBox(owner ? owner->window() : nullptr, why, Lang().Error, Dialogs::Error, Dialogs::Ok);
    return false;
}

bool AddStoredBytes(SaveContext &ctx, QWidget *owner, const AppContext &app, const QString &field,
                    const QByteArray &bytes, const QString &fileName)
{
    const QString name = NamePart(fileName);
    // The size check runs before anything is added to ctx, so a refused value leaves ctx without
    // its blob or its name.
    if (const QString tooBig = TooBigForDatabase(app.db(), name, bytes.size()); !tooBig.isEmpty())
        return RefuseSave(ctx, owner, tooBig);
    const SqlDialect &d = app.dialect();
    // ctx.keep holds the progress object for as long as ctx holds it. For a value below BigValue
    // the object does nothing.
    ctx.keep.append(std::make_shared<BigValueProgress>(owner, bytes.size(), name));
    ctx.addBlob(d.quote(field), field, bytes);
    ctx.add(d.quote(field + QStringLiteral("_filename")), d.textLiteral(name));
    return true;
}

bool LinkedPathToStore(SaveContext &ctx, QWidget *owner, const AppContext &app, const QString &path,
                       const QString &copyTo, QString *stored)
{
    *stored = path;
    // Nothing is copied when no copy folder is set or when the path is already stored relative to
    // the base folder.
    if (copyTo.isEmpty() || IsRelativeLinkedPath(path))
        return true;
    const CopyDestination dest = CopyDestinationFor(path, LinkedPathBase(app), copyTo);
    QString why;
    if (!CopyToDestination(path, dest, &why))
        return RefuseSave(ctx, owner, why);
    *stored = dest.stored;
    return true;
}

QString TooBigForDatabase(Connection &db, const QString &name, qint64 bytes)
{
    const qint64 largest = db.largestValueBytes();
    // A limit of zero or less is taken as no limit, so any size passes.
    if (largest <= 0 || bytes <= largest)
        return QString();
    // Example: 20971520 bytes divided by 1048576 reads as "20.0".
    const auto mb = [](qint64 n) { return QString::number(double(n) / (1 << 20), 'f', 1); };
    return QStringLiteral("\"%1\" is %2 MB (%3 bytes), but the database accepts at most %4 MB (%5 bytes) in one "
                          "value%6. Nothing was saved.")
        .arg(name, mb(bytes))
        .arg(bytes)
        .arg(mb(largest))
        .arg(largest)
        .arg(db.largestValueSetting().isEmpty() ? QString()
                                                : QStringLiteral(", a limit set by %1").arg(db.largestValueSetting()));
}

namespace {
QString &openedFilesOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString OpenedFilesFolder()
{
    // A folder set through SetOpenedFilesFolder takes precedence over the temporary one.
    if (!openedFilesOverride().isEmpty())
        return withSlash(openedFilesOverride());
    // The folder is created once, on first use. The static initialiser turns off auto-removal only
    // once, so the folder and the files opened into it are not deleted when dir is destroyed.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orvanta-files-XXXXXX"));
    static const bool kept = (dir.setAutoRemove(false), true);
    Q_UNUSED(kept);
    // If the temporary folder could not be created, the system temp folder itself is used.
    return dir.isValid() ? withSlash(dir.path()) : withSlash(QDir::tempPath());
}

void SetOpenedFilesFolder(const QString &folder) { openedFilesOverride() = folder; }

// Below this a value moves in well under a second on either database.
constexpr qint64 BigValue = 16 << 20;

struct BigValueProgress::Impl {
    std::unique_ptr<QProgressDialog> dialog;
    ValueProgress previous;
    bool hooked = false;

    // The dialog has no cancel button and shows at once. Processing events without user input lets
    // it paint before the transfer blocks.
    void open(QObject *owner, const QString &text)
    {
        auto *parent = qobject_cast<QWidget *>(owner);
        dialog = std::make_unique<QProgressDialog>(parent ? parent->window() : nullptr);
        dialog->setWindowTitle(QStringLiteral("Please wait"));
        dialog->setLabelText(text);
        dialog->setCancelButton(nullptr);
        dialog->setRange(0, 100);
        dialog->setMinimumDuration(0);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setValue(0);
        dialog->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void hook(std::function<void(qint64, qint64)> onProgress)
    {
        // The callback that was in force is saved so the destructor can put it back. hooked tells
        // the destructor whether there is anything to restore.
        previous = CurrentValueProgress();
        hooked = true;
        SetValueProgress(std::move(onProgress));
    }
};

namespace {
bool canShow() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }
void advance(QProgressDialog *dialog, qint64 sent, qint64 total)
{
    // Example: 8 MB sent of 32 MB gives 25. Computing in qint64 keeps sent*100 from overflowing
    // for any file size.
    if (total > 0)
        dialog->setValue(int(sent * 100 / total));
    // Repaint only: a click now would reach a form whose work is half done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

BigValueProgress::BigValueProgress(QObject *owner, qint64 bytes, const QString &name) : d(std::make_unique<Impl>())
{
    // For a value below BigValue, or when there is no QApplication to own widgets, the object
    // stays inert: no dialog opens and the callback is not touched.
    if (bytes < BigValue || !canShow())
        return;
    // bytes >> 20 rounds down to whole MB, so 20.5 MB reads as 20.
    d->open(owner, QStringLiteral("Saving \"%1\" (%2 MB) to the database…").arg(name).arg(bytes >> 20));
    QProgressDialog *dialog = d->dialog.get();
    d->hook([dialog](qint64 sent, qint64 total) { advance(dialog, sent, total); });
}

BigValueProgress::BigValueProgress(QObject *owner, const QString &text) : d(std::make_unique<Impl>())
{
    if (!canShow())
        return;
    Impl *impl = d.get();
    // Here the size is not known in advance. The dialog therefore opens on the first report whose
    // total reaches BigValue, and smaller transfers never show one. impl stays valid until the
    // destructor takes this callback away.
    d->hook([impl, owner, text](qint64 sent, qint64 total) {
        if (!impl->dialog) {
            if (total < BigValue)
                return;
            impl->open(owner, text);
        }
        advance(impl->dialog.get(), sent, total);
    });
}

BigValueProgress::~BigValueProgress()
{
    // Puts back the callback saved by hook. Nested objects restore correctly only when they are
    // destroyed in the reverse order of their creation.
    if (d->hooked)
        SetValueProgress(std::move(d->previous));
}
