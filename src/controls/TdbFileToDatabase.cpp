/*
 * Runs the FILE control. The actions added in the constructor first call their script procedure,
 * then LeftButtonClick or RightButtonClick. The popup menu's three entries reach runFile, saveFile
 * and deleteFile, and prepareMenu gives them captions by dbType. dbFileName, dbID and
 * dbFileIsChanged form the shared state: choosing a file sets the name and marks it changed,
 * showValue loads the name and the record id, and saveValue writes only on inserts or changed
 * files. Stored bytes are read back from the database only through storedName and writeStored.
 */
#include "controls/TdbFileToDatabase.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/ScriptSeam.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

namespace {

// The folder chosen last in any linked-folder control: the next one starts there.
QString &lastFolder()
{
    // One value shared by every instance for as long as the process runs; it is never written to
    // disk.
    static QString folder;
    return folder;
}

// A name for a file written from the database: the name part only, so that a stored name
// cannot lead out of the folder it is written into.
QString safeName(const QString &stored)
{
    const QString name = NamePart(stored);
    // Names that reduce to nothing, "." or ".." become "file", so the result can always be
    // appended to a folder path.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    return name;
}

} // namespace

TdbFileToDatabase::TdbFileToDatabase(QWidget *parent) : QLineEdit(parent)
{
    using namespace ControlEvent;
    InstallControlEvents(this, Click | DblClick | Focus | Keys | Mouse);
    setReadOnly(true);
    // The left action sits before the text and the right one after it; the right one stays
    // disabled until a file is chosen or a record is shown.
    m_left = addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::LeadingPosition);
    m_left->setObjectName(QStringLiteral("LeftButton"));
    m_left->setToolTip(Lang().Select_file_stored_in_database);
    m_right = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_right->setObjectName(QStringLiteral("RightButton"));
    m_right->setToolTip(Lang().Saving_or_opening_file_from_database);
    m_right->setEnabled(false);
    connect(m_left, &QAction::triggered, this, [this] {
        // The script procedure runs first when one is named; the built-in action follows it.
        if (!dbOnLeftButtonClick.isEmpty())
            ScriptHost().CallEvent(dbOnLeftButtonClick, this);
        LeftButtonClick();
    });
    connect(m_right, &QAction::triggered, this, [this] {
        if (!dbOnRightButtonClick.isEmpty())
            ScriptHost().CallEvent(dbOnRightButtonClick, this);
        RightButtonClick();
    });
    connect(this, &QLineEdit::textChanged, this, &TdbFileToDatabase::OnChange);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu"));
    // Entries get empty captions here and are found again by object name in prepareMenu, so these
    // names must match those lookups.
    auto entry = [this](const char *name, void (TdbFileToDatabase::*run)()) {
        QAction *a = m_menu->addAction(QString());
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    entry("mniRunFile", &TdbFileToDatabase::runFile);
    entry("mniSaveFile", &TdbFileToDatabase::saveFile);
    m_menu->addSeparator();
    entry("mniDeleteFile", &TdbFileToDatabase::deleteFile);
    // Captions are refreshed here as well as in RightButtonClick, so a menu opened any other way
    // still shows the right words.
    connect(m_menu, &QMenu::aboutToShow, this, &TdbFileToDatabase::prepareMenu);
}

void TdbFileToDatabase::message(const QString &text)
{
    Dialogs::instance().messageBox(window(), text, Lang().Error, Dialogs::Information, Dialogs::Ok);
}

QString TdbFileToDatabase::localPath() const
{
    return LinkedPathOnDisk(dbFileName, LinkedPathBase(TAForm::contextOf(this)));
}

void TdbFileToDatabase::LeftButtonClick()
{
    Dialogs &dialogs = Dialogs::instance();
    if (dbType == tflLinkFolder) {
        // With no dbInitialDir, the dialog starts in the folder picked last by any control of this
        // kind.
        const QString start = dbInitialDir.isEmpty() ? lastFolder() : dbInitialDir;
        const QString folder = dialogs.directory(window(), QStringLiteral("Select Folder"), start);
        // A cancelled dialog, or a path that is not an existing folder, leaves the control
        // unchanged.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        lastFolder() = folder;
        dbFileName = folder;
        setText(folder);
    } else {
        const QString file = dialogs.openFileName(window(), QString(), dbInitialDir, QStringLiteral("All files (*)"));
        if (file.isEmpty())
            return;
        // A problem found with the chosen file stops the choice before dbFileName changes.
        if (const QString problem = LinkedPathProblem(file, false); !problem.isEmpty()) {
            message(problem);
            return;
        }
        dbFileName = file;
        // The full path goes into dbFileName, while the edit shows only the file's name.
        setText(QFileInfo(file).fileName());
    }
    // Marks the file for the next save and enables the menu.
    dbFileIsChanged = true;
    m_right->setEnabled(true);
}

void TdbFileToDatabase::RightButtonClick()
{
    prepareMenu();
    m_menu->popup(QCursor::pos());
}

void TdbFileToDatabase::prepareMenu()
{
    const TLang &lang = Lang();
    QAction *run = m_menu->findChild<QAction *>(QStringLiteral("mniRunFile"));
    QAction *second = m_menu->findChild<QAction *>(QStringLiteral("mniSaveFile"));
    QAction *last = m_menu->findChild<QAction *>(QStringLiteral("mniDeleteFile"));
    // The default case is tflStore, where the entries open, save and delete the stored bytes; the
    // link modes only clear the path, and folder mode hides the second entry.
    switch (dbType) {
    case tflLinkFile:
        run->setText(lang.Open_file);
        second->setText(lang.Open_folder_with_file);
        second->setVisible(true);
        last->setText(lang.Clear);
        break;
    case tflLinkFolder:
        run->setText(lang.Open);
        second->setVisible(false);
        last->setText(lang.Clear);
        break;
    default:
        run->setText(lang.Open_file);
        second->setText(lang.Save_file);
        second->setVisible(true);
        last->setText(lang.Delete_file);
    }
}

bool TdbFileToDatabase::storedName(QString *name)
{
    bool found = false;
    // A SQL error is shown and ends the lookup; a record with no stored file gets the no-file
    // message.
    try {
        found = StoredFileName(TAForm::contextOf(this).db(), dbTable, dbField, dbID, name);
    } catch (const SqlError &e) {
        message(e.message());
        return false;
    }
    if (!found) {
        Dialogs::instance().messageBox(window(), Lang().There_is_no_file_to_save, Lang().Error, Dialogs::Information,
                                       Dialogs::Ok);
        return false;
    }
    return true;
}

bool TdbFileToDatabase::writeStored(const QString &path)
{
    QString error;
    bool written = false;
    try {
        // The progress object lives only inside the try block, so it ends with the read.
        BigValueProgress progress(this, QStringLiteral("Reading \"%1\" from the database…").arg(NamePart(path)));
        written = WriteStoredFile(TAForm::contextOf(this).db(), dbTable, dbField, dbID, path, &error);
    } catch (const SqlError &e) {
        error = e.message();
    }
    if (written)
        return true;
    // A failure with no error text is taken as a record that has no file.
    if (error.isEmpty())
        Dialogs::instance().messageBox(window(), Lang().There_is_no_file_to_save, Lang().Error, Dialogs::Information,
                                       Dialogs::Ok);
    else
        message(error);
    return false;
}

void TdbFileToDatabase::runFile()
{
    Dialogs &dialogs = Dialogs::instance();
    if (dbType == tflStore) {
        // A file chosen but not saved yet is opened where it lies.
        if (dbFileIsChanged && !dbFileName.isEmpty() && QFileInfo(dbFileName).isFile()) {
            if (!dialogs.openWithDesktop(dbFileName))
                message(QStringLiteral("No program opened \"%1\".").arg(dbFileName));
            return;
        }
        QString name;
        if (!storedName(&name))
            return;
        // The stored file is written into the opened-files folder under its cleaned name and then
        // opened from there.
        const QString path = OpenedFilesFolder() + safeName(name);
        if (!writeStored(path))
            return;
        if (!dialogs.openWithDesktop(path))
            message(QStringLiteral("No program opened \"%1\".").arg(path));
        return;
    }
    // The link modes resolve the path against the form's base and check it first, as a folder in
    // folder mode.
    const QString path = localPath();
    if (const QString problem = LinkedPathProblem(path, dbType == tflLinkFolder); !problem.isEmpty()) {
        message(problem);
        return;
    }
    if (!dialogs.openWithDesktop(path))
        message(QStringLiteral("No program opened \"%1\".").arg(path));
}

void TdbFileToDatabase::saveFile()
{
    Dialogs &dialogs = Dialogs::instance();
    if (dbType == tflLinkFile) {
        // The folder that holds the linked file, in the desktop's file manager.
        const QString path = localPath();
        if (const QString problem = LinkedPathProblem(path, false); !problem.isEmpty()) {
            message(problem);
            return;
        }
        // Opens the folder that holds the file, not the file itself.
        if (!dialogs.openWithDesktop(QFileInfo(path).absolutePath()))
            message(QStringLiteral("No program opened \"%1\".").arg(QFileInfo(path).absolutePath()));
        return;
    }
    // Folder mode does nothing here.
    if (dbType != tflStore)
        return;
    QString name;
    if (!storedName(&name))
        return;
    // The dialog suggests the stored name, placed inside dbInitialDir when that is set; a
    // cancelled dialog writes nothing.
    QString start = safeName(name);
    if (!dbInitialDir.isEmpty())
        start = dbInitialDir + QLatin1Char('/') + start;
    const QString file = dialogs.saveFileName(window(), QString(), start, QStringLiteral("All files (*)"));
    if (!file.isEmpty())
        writeStored(file);
}

void TdbFileToDatabase::deleteFile()
{
    if (Dialogs::instance().messageBox(window(), Lang().Do_you_really_want_to_delete_the_file_from_the_database,
                                       Lang().Confirm, Dialogs::Question, Dialogs::Yes | Dialogs::No)
        != Dialogs::Yes)
        return;
    // The record is still the one shown: the save that follows writes the deletion into it.
    const int id = dbID;
    // ClearEx resets dbID to -1 and dbFileIsChanged to false, so both are set again after it; the
    // empty dbFileName then makes saveValue write NULL values.
    ClearEx();
    dbID = id;
    dbFileIsChanged = true;
}

void TdbFileToDatabase::ClearEx()
{
    clear();
    dbFileName.clear();
    // -1 stands for no record shown.
    dbID = -1;
    dbFileIsChanged = false;
    m_right->setEnabled(false);
}

// What the control shows of a record is the companion column: the bytes stay in the
// database until the file is opened or saved.
bool TdbFileToDatabase::boundColumn(QString *table, QString *field) const
{
    *table = dbTable, *field = dbField + QStringLiteral("_filename");
    // The outputs are filled even when it returns false because a name is empty.
    return !dbTable.isEmpty() && !dbField.isEmpty();
}

void TdbFileToDatabase::showValue(const ShownRecord &record, const FieldScope &)
{
    const int c = boundColumnIn(record);
    // A record without the column leaves the control as it was.
    if (c < 0)
        return;
    // A null name keeps the earlier text and dbFileName, while dbID and the flags still move to
    // the new record.
    if (!record.rs.isNull(c)) {
        dbFileName = record.rs.text(c);
        setText(dbType == tflLinkFolder ? dbFileName : NamePart(dbFileName));
    }
    dbID = int(record.id);
    dbFileIsChanged = false;
    // The menu is enabled for any shown record, even one that has no file.
    m_right->setEnabled(true);
}

bool TdbFileToDatabase::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    if (dbTable.isEmpty() || dbField.isEmpty())
        return false;
    // An update with no new choice adds nothing, so the stored bytes are not written again.
    if (!ctx.insert && !dbFileIsChanged)
        return false;
    const SqlDialect &d = scope.app.dialect();
    const QString bytesColumn = d.quote(dbField), nameColumn = d.quote(dbField + QStringLiteral("_filename"));
    const QString null = QStringLiteral("NULL");
    if (dbFileName.isEmpty()) {
        // When the file was removed, an insert or store mode also nulls the bytes column; link
        // modes on an update null only the name column.
        if (ctx.insert || dbType == tflStore)
            ctx.add(bytesColumn, null);
        ctx.add(nameColumn, null);
        return true;
    }
    if (dbType == tflStore) {
        QByteArray bytes;
        QString why;
        // A file that cannot be read refuses the save and gives its reason.
        if (!FileBytesForStatement(dbFileName, &bytes, &why))
            return RefuseSave(ctx, this, why);
        return AddStoredBytes(ctx, this, scope.app, dbField, bytes, dbFileName);
    }
    if (dbType == tflLinkFile) {
        QString stored;
        // In link-file mode the path may be replaced by the one LinkedPathToStore returns, which
        // uses dbCopyTo when that is set; the control keeps the returned path.
        if (!LinkedPathToStore(ctx, this, scope.app, dbFileName, dbCopyTo, &stored))
            return false;
        dbFileName = stored;
    }
    // The link modes store only the path, in the name column.
    ctx.add(nameColumn, d.textLiteral(dbFileName));
    return true;
}

DataField::Required TdbFileToDatabase::checkRequired(const FieldScope &scope)
{
    // Missing only when no file is chosen and the schema marks the field as required.
    return dbFileName.isEmpty() && scope.app.schema.IsRequiredField(dbTable, dbField) ? Required::Missing
                                                                                      : Required::Given;
}
