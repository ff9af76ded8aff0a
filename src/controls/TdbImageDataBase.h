#pragma once
// The picture of an "IMAGE" field. In stored mode (dbType tflStore) the picture file's bytes go
// into the column and its name into the column + "_filename"; in linked mode (tflLinkFile) only
// the path is kept, and with dbCopyTo the file is first copied beside the database (StoredFile.h).
//
// The bytes are kept as they came from the file or the database, so a saved picture is the
// very file the user chose, in its own format. Any format Qt's image plug-ins read is shown;
// a picture that does not decode leaves the empty look and says so.
//
// Visible effects: Proportional, Stretch, Center, AutoSize (as the static picture),
// EnablePreview (a click opens the image viewer), dbShowButtons (the Open, Save and Delete bar
// over the picture while the mouse is on it), dbInitialDir (where the open dialog starts).
// Stored without effect: Transparent (pictures keep their own transparency).
#include "controls/ControlEvents.h"
#include "controls/DataField.h"
#include "controls/StoredFile.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

class QToolButton;

class TdbImageDataBase : public QWidget, public DataField {
    Q_OBJECT
    Q_INTERFACES(DataField)
    Q_PROPERTY(QString dbTable MEMBER dbTable)
    Q_PROPERTY(QString dbField MEMBER dbField)
    Q_PROPERTY(QString dbFileName MEMBER dbFileName)
    Q_PROPERTY(bool dbImageIsChanged MEMBER dbImageIsChanged)
    Q_PROPERTY(bool EnablePreview MEMBER EnablePreview)
    Q_PROPERTY(int dbType MEMBER dbType)
    Q_PROPERTY(QString dbCopyTo MEMBER dbCopyTo)
    Q_PROPERTY(QString dbInitialDir MEMBER dbInitialDir)
    Q_PROPERTY(bool dbShowButtons MEMBER dbShowButtons)
    Q_PROPERTY(bool Proportional MEMBER Proportional)
    Q_PROPERTY(bool Stretch MEMBER Stretch)
    Q_PROPERTY(bool Transparent MEMBER Transparent)
    Q_PROPERTY(bool Center MEMBER Center)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool IsEmpty READ isEmpty)

    Q_PROPERTY(QString dbOnClick MEMBER dbOnClick)
    Q_PROPERTY(QString dbOnDoubleClick MEMBER dbOnDoubleClick)
    Q_PROPERTY(QString dbOnMouseDown MEMBER dbOnMouseDown)
    Q_PROPERTY(QString dbOnMouseEnter MEMBER dbOnMouseEnter)
    Q_PROPERTY(QString dbOnMouseLeave MEMBER dbOnMouseLeave)
    Q_PROPERTY(QString dbOnMouseMove MEMBER dbOnMouseMove)
    Q_PROPERTY(QString dbOnMouseUp MEMBER dbOnMouseUp)

    ORVANTA_CONTROL_EVENTS

public:
    explicit TdbImageDataBase(QWidget *parent = nullptr);

    QString dbTable, dbField, dbFileName, dbCopyTo, dbInitialDir;
    bool dbImageIsChanged = false;
    bool EnablePreview = false;
    int dbType = tflStore;
    bool dbShowButtons = true;
    bool Proportional = false, Stretch = false, Transparent = false, Center = false;
    QString dbOnClick, dbOnDoubleClick, dbOnMouseDown, dbOnMouseEnter, dbOnMouseLeave, dbOnMouseMove, dbOnMouseUp;

    // Loads a picture file chosen by the user; marks the control changed and keeps the file's
    // name. False (nothing changes) for a missing file or one that does not decode; the reason
    // goes to `error` when given.
    Q_INVOKABLE bool LoadPicture(const QString &fileName);
    bool loadPicture(const QString &fileName, QString *error);
    // Shows a picture from its bytes (the format is read from the bytes). False when they do
    // not decode: the control is then empty.
    bool setPictureBytes(const QByteArray &bytes);
    // Reads the picture of record `id` (false when there is no stored one; a linked one is
    // loaded from its file).
    Q_INVOKABLE bool LoadFromDatabase(const QString &table, const QString &field, int id);
    // Writes the picture, as loaded, to a file; false when there is none or it cannot be written.
    Q_INVOKABLE bool SavePicture(const QString &fileName);
    // Empty, without marking the control changed.
    Q_INVOKABLE void Clear();

    // The tool bar's buttons, as a click on them runs them.
    void openPicture();
    void savePictureAs();
    void deletePicture();
    void showPreview();

    bool isEmpty() const { return m_picture.isNull(); }
    QImage picture() const { return m_picture; }
    QByteArray pictureBytes() const { return m_bytes; }
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    QRect pictureRect() const;
    QWidget *toolBar() const { return m_bar; }

    bool boundColumn(QString *table, QString *field) const override;
    void clearValue() override { Clear(); }
    void showValue(const ShownRecord &record, const FieldScope &scope) override;
    void setDefault(const FieldScope &) override { Clear(); }
    bool saveValue(SaveContext &ctx, const FieldScope &scope, QString *error) override;
    Required checkRequired(const FieldScope &scope) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadLinked(const QString &stored, const AppContext &app);
    void damaged(const QString &what);
    void placeBar();

    QImage m_picture;
    QByteArray m_bytes;
    bool m_autoSize = false;
    QWidget *m_bar = nullptr;
    QToolButton *m_open = nullptr, *m_save = nullptr, *m_delete = nullptr;
};
