#pragma once
// What the picture and file controls of a record share: the three storage modes, where a
// linked path points on this machine, where a linked file is copied on save, and reading a
// file's bytes for a statement without holding a second copy of it.
//
// Linked paths keep the form the database has always held: a path that starts with one
// backslash lies below the folder of the database file (the project folder when the database
// is a MySQL server), written with backslashes; any other path is taken as it is.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QFile;
class QObject;
class Connection;
class SqlDialect;
class QWidget;
struct SaveContext;
struct AppContext;

// The storage modes, in their stored order.
enum TTypeFileDatabase { tflStore = 0, tflLinkFile = 1, tflLinkFolder = 2 };

// The folder that relative linked paths start from, with a trailing '/'.
QString LinkedPathBase(const AppContext &app);
// Whether a stored path is relative to that folder (one backslash, not two, in front).
bool IsRelativeLinkedPath(const QString &stored);
// The local path of a stored linked path.
QString LinkedPathOnDisk(const QString &stored, const QString &baseFolder);
// The name part of a path written with either slash.
QString NamePart(const QString &path);

// Where a linked file is copied when the record is saved.
struct CopyDestination {
    QString target; // local path of the copy ('/' separated); empty when none can be made
    QString stored; // what the record keeps: relative ("\files\a.pdf") or absolute
    QString error;  // why there is no target
};
// The destination for `source` under `copyTo` (the control's dbCopyTo): a folder relative to
// `baseFolder`, or an absolute folder of this machine. The folder is created when missing,
// and a free name is found by putting "(1)", "(2)", … before the extension: an existing file
// is never overwritten.
CopyDestination CopyDestinationFor(const QString &source, const QString &baseFolder, const QString &copyTo);
// Copies `source` to the destination; false with `error` set when the copy failed.
bool CopyToDestination(const QString &source, const CopyDestination &dest, QString *error);

// A linked path that cannot be used gives one of these texts; empty when it can.
// `wantFolder` asks for a folder, otherwise a readable file is wanted.
QString LinkedPathProblem(const QString &localPath, bool wantFolder);

// The bytes of a file, read whole to be bound to a statement (the binding does not copy them
// again). False with `error` set when the file cannot be read.
bool FileBytesForStatement(const QString &path, QByteArray *bytes, QString *error);

// The stored name of a record's file (its "_filename" column). False when there is no such
// record; a statement failure throws SqlError.
bool StoredFileName(Connection &db, const QString &table, const QString &field, qint64 id, QString *storedName);
// Writes a record's stored file to `path`, replacing what is there only once the whole file is
// written. False with `error` empty when the record has no stored file, with `error` set when
// writing failed; a statement failure throws SqlError.
bool WriteStoredFile(Connection &db, const QString &table, const QString &field, qint64 id, const QString &path,
                     QString *error);

// Stops a save with a message box that says why; false, for `return Refuse(...)`.
bool RefuseSave(SaveContext &ctx, QWidget *owner, const QString &why);
// The message when a value is bigger than the database takes; empty when it fits.
QString TooBigForDatabase(Connection &db, const QString &name, qint64 bytes);

// The two save steps both stored-file controls share. Each refuses the save with a message
// (and returns false) when it cannot be done.
// Stored bytes: the value of `field` with a progress window for big ones, and the file's name
// (the name only: a path of this machine means nothing to the next one) in "<field>_filename".
bool AddStoredBytes(SaveContext &ctx, QWidget *owner, const AppContext &app, const QString &field,
                    const QByteArray &bytes, const QString &fileName);
// A linked file: copied first where `copyTo` says (never over another file), unless the link
// is relative; `stored` is the path to keep.
bool LinkedPathToStore(SaveContext &ctx, QWidget *owner, const AppContext &app, const QString &path,
                       const QString &copyTo, QString *stored);

// A private folder of this run for stored files opened with the desktop's programs. It is
// kept after the run: the program that opened a file may still read it.
QString OpenedFilesFolder();
// Puts those files into `folder` instead (tests, which clean up after themselves); an empty
// text goes back to the private folder.
void SetOpenedFilesFolder(const QString &folder);

// Shows a progress window while a big value goes to or comes from the database; nothing for
// small ones. The window lives as long as the object.
class BigValueProgress {
public:
    // A value of `bytes` is sent; the window shows at once for a big one.
    BigValueProgress(QObject *owner, qint64 bytes, const QString &name);
    // A value of a size not known yet is read: the window shows once it is known to be big.
    BigValueProgress(QObject *owner, const QString &text);
    ~BigValueProgress();
    BigValueProgress(const BigValueProgress &) = delete;
    BigValueProgress &operator=(const BigValueProgress &) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
