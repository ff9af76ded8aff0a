// File and folder functions of the script library. Paths written for Windows keep working as
// far as they can: a backslash counts as a folder separator in the path-string functions.
#include "script/lib/LibCommon.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "db/SqlLiterals.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvanta::lib {

namespace {

bool isSep(QChar ch) { return ch == QLatin1Char('/') || ch == QLatin1Char('\\'); }

// Length of a leading "C:" or "\\server\share" (either slash), else 0.
qsizetype driveLength(const QString &p)
{
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter())
        return 2;
    if (p.size() >= 2 && isSep(p.at(0)) && isSep(p.at(1))) {
        qsizetype i = 2, parts = 0;
        while (i < p.size()) {
            if (isSep(p.at(i)) && ++parts == 2)
                break;
            ++i;
        }
        return i;
    }
    return 0;
}

// Index just after the last separator or drive colon; 0 when there is none.
qsizetype nameStart(const QString &p)
{
    for (qsizetype i = p.size() - 1; i >= 0; --i)
        if (isSep(p.at(i)) || (i == 1 && p.at(i) == QLatin1Char(':') && driveLength(p) == 2))
            return i + 1;
    return 0;
}

// Position of the extension's dot, or -1.
qsizetype extensionDot(const QString &p)
{
    const qsizetype dot = p.lastIndexOf(QLatin1Char('.'));
    return dot >= nameStart(p) ? dot : -1;
}

[[noreturn]] void osError(const QString &what, const QString &path, int err = errno)
{
    fail(QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err))), "EOSError");
}

// A Windows wildcard: '*' and '?', "*.*" for every name, letter case ignored.
QRegularExpression wildcard(QString pattern)
{
    if (pattern.isEmpty() || pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

QString folderArg(HostCall &c, size_t i)
{
    QString path = arg(c, i);
    while (path.size() > 1 && isSep(path.back()))
        path.chop(1);
    return path;
}

// Every entry of `dir` and its subfolders that matches, folders first listed in name order,
// each folder's own entries before those of its subfolders.
void listTree(const QString &dir, const QRegularExpression &re, QDir::Filters kind, QString &out, int depth = 0)
{
    if (depth > 256)
        return; // a link loop; the folders below were listed already
    QDir d(dir);
    for (const QFileInfo &fi : d.entryInfoList(kind | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
        if (re.match(fi.fileName()).hasMatch())
            out += QDir::cleanPath(fi.absoluteFilePath()) + QStringLiteral("\r\n");
    for (const QFileInfo &sub : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (!sub.isSymLink())
            listTree(sub.absoluteFilePath(), re, kind, out, depth + 1);
}

// Copies every file of `from` into `to`, creating folders; raises at the first failure.
void copyTree(const QString &from, const QString &to)
{
    const QString src = QFileInfo(from).canonicalFilePath();
    if (src.isEmpty() || !QFileInfo(src).isDir())
        fail(QStringLiteral("The folder \"%1\" does not exist").arg(from), "EDirectoryNotFoundException");
    const QString dst = QFileInfo(to).absoluteFilePath();
    if (dst == src || dst.startsWith(src + QLatin1Char('/')))
        fail(QStringLiteral("Cannot copy the folder \"%1\" into itself").arg(from), "EInOutError");
    if (!QDir().mkpath(dst))
        osError(QStringLiteral("Cannot create the folder"), dst);
    QDirIterator it(src, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        const QString target = dst + QLatin1Char('/') + QDir(src).relativeFilePath(fi.filePath());
        if (fi.isDir() && !fi.isSymLink()) {
            if (!QDir().mkpath(target))
                osError(QStringLiteral("Cannot create the folder"), target);
        } else {
            QFile::remove(target);
            if (!QFile::copy(fi.filePath(), target))
                fail(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(fi.filePath(), target), "EInOutError");
        }
    }
}

void fileTime(HostCall &c, QFileDevice::FileTime which, bool viaVar)
{
    const QString path = arg(c, 0);
    QFileInfo fi(path);
    QDateTime t;
    if (fi.exists())
        t = fi.fileTime(which).toLocalTime();
    if (viaVar) {
        c.args.at(1) = Value::number(t.isValid() ? ToTDateTime(t) : 0.0);
        c.result = Value::boolean(t.isValid());
        return;
    }
    if (!fi.exists())
        osError(QStringLiteral("Cannot read the times of"), path, ENOENT);
    if (!t.isValid())
        fail(QStringLiteral("The file system does not record that time for \"%1\"").arg(path), "EOSError");
    c.result = Value::number(ToTDateTime(t));
}

// Pack entries: 32-bit little-endian integers, names in 8-bit text, one zlib stream per file.
void putInt(QByteArray &out, qint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(v) >> (8 * i)) & 0xFF));
}

void writePack(const QString &packFile, const QList<QPair<QString, QString>> &entries)
{
    if (entries.isEmpty())
        return;
    QByteArray out;
    putInt(out, qint32(entries.size()));
    for (const auto &[name, path] : entries) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()), "EFOpenError");
        const QByteArray data = f.readAll();
        if (data.size() > INT32_MAX / 2)
            fail(QStringLiteral("The file \"%1\" is too large to pack").arg(path), "EInOutError");
        const QByteArray n = name.toLocal8Bit();
        putInt(out, qint32(n.size()));
        out += n;
        putInt(out, qint32(data.size()));
        uLongf size = compressBound(uLong(data.size()));
        QByteArray z(qsizetype(size), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                      uLong(data.size()), Z_BEST_COMPRESSION)
            != Z_OK)
            fail(QStringLiteral("Cannot compress \"%1\"").arg(path), "EZCompressionError");
        out.append(z.constData(), qsizetype(size));
    }
    // Written aside and renamed, so a failure leaves any earlier pack of that name intact.
    QSaveFile save(packFile);
    if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit())
        fail(QStringLiteral("Cannot create file \"%1\". %2").arg(packFile, save.errorString()), "EFCreateError");
}

} // namespace

void OpenFile(HostCall &c)
{
    const QString file = arg(c, 0), with = arg(c, 1);
    if (with.isEmpty())
        Dialogs::instance().openWithDesktop(file);
    else if (!QProcess::startDetached(with, {file}))
        fail(QStringLiteral("Cannot start \"%1\"").arg(with), "EOSError");
}

void OpenURL(HostCall &c) { Dialogs::instance().openWithDesktop(arg(c, 0)); }

void FileExists(HostCall &c)
{
    const QString p = arg(c, 0);
    c.result = Value::boolean(!p.isEmpty() && QFileInfo(p).isFile());
}

void DirectoryExists(HostCall &c)
{
    const QString p = arg(c, 0);
    c.result = Value::boolean(!p.isEmpty() && QFileInfo(p).isDir());
}

void GetFilesList(HostCall &c)
{
    QString out;
    const QString dir = folderArg(c, 0);
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        listTree(dir, wildcard(arg(c, 1)), QDir::Files, out);
    c.result = sval(out);
}

void GetDirectories(HostCall &c)
{
    QString out;
    const QString dir = folderArg(c, 0);
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        listTree(dir, wildcard(arg(c, 1)), QDir::Dirs, out);
    c.result = sval(out);
}

void RemoveDir(HostCall &c)
{
    const QString p = arg(c, 0);
    c.result = Value::boolean(!p.isEmpty() && QFileInfo(p).isDir() && QDir().rmdir(p));
}

void CopyFile(HostCall &c)
{
    const QString from = arg(c, 0), to = arg(c, 1);
    const bool failIfExists = c.args.at(2).toBool();
    c.result = Value::boolean(false);
    const QFileInfo src(from), dst(to);
    if (from.isEmpty() || to.isEmpty() || !src.isFile() || dst.isDir())
        return;
    if (dst.exists() && (failIfExists || src.canonicalFilePath() == dst.canonicalFilePath()))
        return;
    // Copied aside first, so that a failed copy never costs the old target.
    QTemporaryFile tmp(dst.absolutePath() + QStringLiteral("/.copy-XXXXXX"));
    if (!tmp.open())
        return;
    const QString tmpName = tmp.fileName();
    tmp.close();
    QFile::remove(tmpName);
    if (!QFile::copy(from, tmpName))
        return;
    if (std::rename(QFile::encodeName(tmpName).constData(), QFile::encodeName(dst.absoluteFilePath()).constData())
        != 0) {
        QFile::remove(tmpName);
        return;
    }
    c.result = Value::boolean(true);
}

void DeleteFile(HostCall &c)
{
    const QString p = arg(c, 0);
    const QFileInfo fi(p);
    c.result = Value::boolean(!p.isEmpty() && (fi.isFile() || fi.isSymLink()) && !fi.isDir() && QFile::remove(p));
}

void RenameFile(HostCall &c)
{
    const QString from = arg(c, 0), to = arg(c, 1);
    // An existing target is never replaced.
    c.result = Value::boolean(!from.isEmpty() && !to.isEmpty() && QFileInfo::exists(from) && !QFileInfo::exists(to)
                              && QDir().rename(from, to));
}

void ExtractFilePath(HostCall &c)
{
    const QString p = arg(c, 0);
    c.result = sval(p.left(nameStart(p)));
}

void ExtractFileDir(HostCall &c)
{
    const QString p = arg(c, 0);
    qsizetype n = nameStart(p);
    // The trailing separator goes, unless it is the root's own.
    if (n > 0 && isSep(p.at(n - 1)) && n - 1 > driveLength(p) && n > 1)
        --n;
    c.result = sval(p.left(n));
}

void ExtractFileDrive(HostCall &c)
{
    const QString p = arg(c, 0);
    c.result = sval(p.left(driveLength(p)));
}

void ExtractFileName(HostCall &c)
{
    const QString p = arg(c, 0);
    c.result = sval(p.mid(nameStart(p)));
}

void ExtractFileExt(HostCall &c)
{
    const QString p = arg(c, 0);
    const qsizetype dot = extensionDot(p);
    c.result = sval(dot < 0 ? QString() : p.mid(dot));
}

void ChangeFileExt(HostCall &c)
{
    const QString p = arg(c, 0);
    const qsizetype dot = extensionDot(p);
    c.result = sval((dot < 0 ? p : p.left(dot)) + arg(c, 1));
}

void SelectDirectory(HostCall &c)
{
    const QString caption = arg(c, 0), root = arg(c, 1), start = arg(c, 2);
    const QString chosen = Dialogs::instance().directory(TAForm::mainForm(), caption, start.isEmpty() ? root : start);
    c.args.at(2) = sval(chosen);
    c.result = Value::boolean(!chosen.isEmpty());
}

void WriteLnToFile(HostCall &c)
{
    const QString path = arg(c, 0);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()), "EFOpenError");
    // The line break of this platform.
    const QByteArray line = arg(c, 1).toUtf8() + '\n';
    if (f.write(line) != line.size())
        fail(QStringLiteral("Cannot write to \"%1\". %2").arg(path, f.errorString()), "EWriteError");
}

void GetTempFileName(HostCall &c)
{
    // The file is created, so that the name stays unique until the script uses it.
    QTemporaryFile f(QDir::tempPath() + QStringLiteral("/orv-XXXXXX.tmp"));
    f.setAutoRemove(false);
    if (!f.open())
        fail(QStringLiteral("Cannot create a temporary file. %1").arg(f.errorString()), "EOSError");
    c.result = sval(f.fileName());
}

void CreatedFileTime(HostCall &c) { fileTime(c, QFileDevice::FileBirthTime, true); }
void ModifiedFileTime(HostCall &c) { fileTime(c, QFileDevice::FileModificationTime, true); }
void AccessedFileTime(HostCall &c) { fileTime(c, QFileDevice::FileAccessTime, true); }
void GetFileCreationTime(HostCall &c) { fileTime(c, QFileDevice::FileBirthTime, false); }
void GetFileLastWriteTime(HostCall &c) { fileTime(c, QFileDevice::FileModificationTime, false); }
void GetFileLastAccessTime(HostCall &c) { fileTime(c, QFileDevice::FileAccessTime, false); }

void GetFileSize(HostCall &c)
{
    const QFileInfo fi(arg(c, 0));
    c.result = Value::integer(fi.exists() && !fi.isDir() ? fi.size() : -1);
}

void DirectoryCopy(HostCall &c) { copyTree(arg(c, 0), arg(c, 1)); }

void DirectoryMove(HostCall &c)
{
    const QString from = arg(c, 0), to = arg(c, 1);
    if (!QFileInfo(from).isDir())
        fail(QStringLiteral("The folder \"%1\" does not exist").arg(from), "EDirectoryNotFoundException");
    if (QFileInfo::exists(to))
        fail(QStringLiteral("The folder \"%1\" exists already").arg(to), "EInOutError");
    if (QDir().rename(from, to))
        return;
    // Another file system: the source goes only once the copy is complete.
    copyTree(from, to);
    if (!QDir(from).removeRecursively())
        fail(QStringLiteral("The folder \"%1\" was copied but could not be removed").arg(from), "EInOutError");
}

void CreateDir(HostCall &c)
{
    const QString p = arg(c, 0);
    c.result = Value::boolean(!p.isEmpty() && !QFileInfo::exists(p) && QDir().mkdir(p));
}

void ForceDirectories(HostCall &c)
{
    const QString p = arg(c, 0);
    if (p.isEmpty())
        fail(QStringLiteral("Unable to create directory"), "EInOutError");
    c.result = Value::boolean(QDir().mkpath(p));
}

void CompressDirectory(HostCall &c)
{
    const QString dir = folderArg(c, 0), pack = arg(c, 1);
    if (!QFileInfo(dir).isDir())
        fail(QStringLiteral("The folder \"%1\" does not exist").arg(dir), "EDirectoryNotFoundException");
    const QString packPath = QFileInfo(pack).absoluteFilePath();
    QList<QPair<QString, QString>> entries;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    const QDir base(dir);
    for (const QString &f : files) {
        if (QFileInfo(f).absoluteFilePath() == packPath)
            continue; // the pack itself, when it is written into the folder it packs
        QString name = base.relativeFilePath(f);
        name.replace(QLatin1Char('/'), QLatin1Char('\\'));
        entries.append({name, f});
    }
    writePack(pack, entries);
}

void CompressFile(HostCall &c)
{
    const QString file = arg(c, 0);
    if (!QFileInfo(file).isFile())
        fail(QStringLiteral("Cannot open file \"%1\"").arg(file), "EFOpenError");
    writePack(arg(c, 1), {{QFileInfo(file).fileName(), file}});
}

void DecompressFiles(HostCall &c)
{
    const QString packPath = arg(c, 0), dest = folderArg(c, 1);
    QFile f(packPath);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(packPath, f.errorString()), "EFOpenError");
    const QByteArray pack = f.readAll();
    const auto *p = reinterpret_cast<const unsigned char *>(pack.constData());
    qsizetype pos = 0;
    auto corrupt = [&]() { fail(QStringLiteral("The pack \"%1\" is damaged").arg(packPath), "EZDecompressionError"); };
    auto getInt = [&]() -> qint32 {
        if (pack.size() - pos < 4)
            corrupt();
        const quint32 v =
            quint32(p[pos]) | quint32(p[pos + 1]) << 8 | quint32(p[pos + 2]) << 16 | quint32(p[pos + 3]) << 24;
        pos += 4;
        return qint32(v);
    };
    const qint32 count = getInt();
    if (count < 0)
        corrupt();
    const QString root = QDir(dest).absolutePath();
    for (qint32 i = 0; i < count; ++i) {
        const qint32 nameLen = getInt();
        if (nameLen < 0 || nameLen > pack.size() - pos)
            corrupt();
        QString name = QString::fromLocal8Bit(pack.mid(pos, nameLen));
        pos += nameLen;
        const qint32 size = getInt();
        // Deflate packs at most about 1032 to 1: a larger claim is damage, not a big file.
        if (size < -1 || qint64(size) > (pack.size() - pos) * 1032 + 64)
            corrupt();
        // Names come from the file: they stay inside the destination whatever they say.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString clean = QDir::cleanPath(name);
        if (clean.isEmpty() || clean == QLatin1String(".") || clean.startsWith(QLatin1String("../"))
            || clean == QLatin1String("..") || QDir::isAbsolutePath(clean) || clean.contains(QLatin1Char(':')))
            fail(QStringLiteral("The pack entry \"%1\" leads outside the folder").arg(name), "EZDecompressionError");
        QByteArray data;
        if (size > 0) {
            data.resize(size);
            z_stream zs{};
            if (inflateInit(&zs) != Z_OK)
                corrupt();
            zs.next_in = const_cast<Bytef *>(p + pos);
            zs.avail_in = uInt(pack.size() - pos);
            zs.next_out = reinterpret_cast<Bytef *>(data.data());
            zs.avail_out = uInt(size);
            const int rc = inflate(&zs, Z_FINISH);
            const bool ok = rc == Z_STREAM_END && zs.total_out == uLong(size);
            pos += qsizetype(zs.total_in);
            inflateEnd(&zs);
            if (!ok)
                corrupt();
        } else if (size == 0) {
            // An empty file still has its (empty) zlib stream.
            z_stream zs{};
            Bytef dummy;
            if (inflateInit(&zs) != Z_OK)
                corrupt();
            zs.next_in = const_cast<Bytef *>(p + pos);
            zs.avail_in = uInt(pack.size() - pos);
            zs.next_out = &dummy;
            zs.avail_out = 1;
            const int rc = inflate(&zs, Z_FINISH);
            pos += qsizetype(zs.total_in);
            inflateEnd(&zs);
            if (rc != Z_STREAM_END || zs.total_out != 0)
                corrupt();
        }
        const QString target = root + QLatin1Char('/') + clean;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            osError(QStringLiteral("Cannot create the folder"), QFileInfo(target).absolutePath());
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            fail(QStringLiteral("Cannot create file \"%1\". %2").arg(target, out.errorString()), "EFCreateError");
    }
}

void GetHardDiskSerial(HostCall &c)
{
    // The Linux counterpart of a volume serial: the UUID of the file system mounted where the
    // path lies. A bare drive letter means the root file system.
    QString path = arg(c, 0);
    if (path.isEmpty()
        || (path.size() <= 3 && path.size() >= 1 && path.at(0).isLetter()
            && (path.size() == 1 || path.at(1) == QLatin1Char(':'))))
        path = QStringLiteral("/");
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        c.result = sval(QString());
        return;
    }
    // The device numbers that may stand for the file system: its own, and that of the block
    // device /proc/self/mountinfo names as its source (btrfs and others give files an
    // anonymous device number of their own).
    QList<dev_t> devices{st.st_dev};
    QFile mi(QStringLiteral("/proc/self/mountinfo"));
    if (mi.open(QIODevice::ReadOnly)) {
        const QByteArray want = QStringLiteral("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev)).toLatin1();
        for (const QByteArray &line : mi.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() < 3 || f.at(2) != want)
                continue;
            const qsizetype dash = f.indexOf("-");
            struct stat src { };
            if (dash >= 0 && dash + 2 < f.size() && f.at(dash + 2).startsWith('/')
                && ::stat(f.at(dash + 2).constData(), &src) == 0 && S_ISBLK(src.st_mode))
                devices.append(src.st_rdev);
            break;
        }
    }
    QString result;
    // Every link in /dev/disk/by-uuid names a block device and its UUID.
    QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    for (const QFileInfo &fi : byUuid.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        struct stat dst { };
        if (::stat(QFile::encodeName(fi.absoluteFilePath()).constData(), &dst) == 0 && S_ISBLK(dst.st_mode)
            && devices.contains(dst.st_rdev)) {
            result = fi.fileName();
            break;
        }
    }
    c.result = sval(result);
}

} // namespace orvanta::lib
