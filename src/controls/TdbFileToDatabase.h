#pragma once
// The file of a "FILE" field: a read-only edit with a button on each side. The left button
// chooses a file (or, in linked-folder mode, a folder); the right one opens the file menu:
// open, save to a file or open its folder, and delete or clear.
//
// Modes (dbType): tflStore keeps the file's bytes in the column and its name in the column
// + "_filename"; tflLinkFile keeps only the path (copied first into dbCopyTo when that is set,
// StoredFile.h); tflLinkFolder keeps the path of a folder. A stored file is read from the
// database only when it is opened or saved, never when the record is shown.
//
// Visible effects: ReadOnly (the text is never typed in; kept for scripts), TextHint,
// MaxLength, CharCase, AutoSelect. Stored without effect: AutoSize, HideSelection.
#include "controls/ControlEvents.h"
#include "controls/DataField.h"
#include "controls/StoredFile.h"

#include <QLineEdit>

class QAction;
class QMenu;

class TdbFileToDatabase : public QLineEdit, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbFileName MEMBER dbFileName)
    Q_PROPERTY(int dbID MEMBER dbID)
    Q_PROPERTY(bool dbFileIsChanged MEMBER dbFileIsChanged)
    Q_PROPERTY(int dbType MEMBER dbType)
    Q_PROPERTY(QString dbCopyTo MEMBER dbCopyTo)
    Q_PROPERTY(QString dbInitialDir MEMBER dbInitialDir)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool AutoSelect MEMBER AutoSelect)
    Q_PROPERTY(bool AutoSize MEMBER AutoSize)
    Q_PROPERTY(bool HideSelection MEMBER HideSelection)
    Q_PROPERTY(int CharCase MEMBER CharCase)
    Q_PROPERTY(int MaxLength READ vclMaxLength WRITE setVclMaxLength)
    Q_PROPERTY(QString TextHint READ placeholderText WRITE setPlaceholderText)
    Q_PROPERTY(QString Text READ text WRITE setText)

    Q_PROPERTY(QString dbOnChange MEMBER dbOnChange)
    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnEnter MEMBER dbOnEnter)
    Q_PROPERTY(QString dbOnExit MEMBER dbOnExit)
    Q_PROPERTY(QString dbOnKeyDown MEMBER dbOnKeyDown)
    Q_PROPERTY(QString dbOnKeyPress MEMBER dbOnKeyPress)
    Q_PROPERTY(QString dbOnKeyUp MEMBER dbOnKeyUp)
    Q_PROPERTY(QString dbOnLeftButtonClick MEMBER dbOnLeftButtonClick)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)
    Q_PROPERTY(QString dbOnRightButtonClick MEMBER dbOnRightButtonClick)

    ORVANTA_CONTROL_EVENTS

Q_SIGNALS:
    void OnChange();

public:
    explicit TdbFileToDatabase(QWidget *parent = nullptr);

    QString dbTable, dbField, dbFileName, dbCopyTo, dbInitialDir;
    int dbID = -1;
    bool dbFileIsChanged = false;
    int dbType = tflStore;
    bool AutoSelect = true, AutoSize = true, HideSelection = true;
    int CharCase = 0;
    QString dbOnChange, dbOnClick, dbOnDoubleClick, dbOnEnter, dbOnExit, dbOnKeyDown, dbOnKeyPress, dbOnKeyUp,
        dbOnLeftButtonClick, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp,
        dbOnRightButtonClick;

    // The two buttons as a click runs them (after the script procedure of each).
    Q_INVOKABLE void LeftButtonClick();
    Q_INVOKABLE void RightButtonClick();
    // Empties the control and forgets the record (the file menu is off until a record is shown).
    Q_INVOKABLE void ClearEx();

    // The file menu: its captions follow the mode when it opens.
    QMenu *popupMenu() const { return m_menu; }
    void prepareMenu();
    // The menu's entries: open; save or open the folder; delete or clear.
    void runFile();
    void saveFile();
    void deleteFile();

    QAction *leftButton() const { return m_left; }
    QAction *rightButton() const { return m_right; }
    int vclMaxLength() const { return maxLength() == 32767 ? 0 : maxLength(); }
    void setVclMaxLength(int length) { setMaxLength(length > 0 ? length : 32767); }

    bool boundColumn(QString *table, QString *field) const override;
    void clearValue() override { ClearEx(); }
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &) override { ClearEx(); }
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    Required checkRequired(const FieldScope &scope) override;

private:
    // Where a linked path points on this machine.
    QString localPath() const;
    // The stored file's name; false (after the message) when the record has none.
    bool storedName(QString *name);
    // Writes the stored file to `path`; false after a message.
    bool writeStored(const QString &path);
    void message(const QString &text);

    QAction *m_left = nullptr;
    QAction *m_right = nullptr;
    QMenu *m_menu = nullptr;
};
