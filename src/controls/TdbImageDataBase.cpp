/*
 * Shows and edits a picture bound to a database field, keeping both the decoded QImage for drawing
 * and the raw bytes for saving. A picture arrives through loadPicture (a file), setPictureBytes
 * (bytes from a record) or loadLinked (a stored path resolved on disk); showValue and
 * LoadFromDatabase choose between stored bytes and a linked name. dbImageIsChanged is set by user
 * actions and cleared when a record is shown, and saveValue writes on update only when it is set.
 * A hover tool bar offers Open, Save and Delete, and a click can open the preview.
 */
#include "controls/TdbImageDataBase.h"

#include "controls/TAForm.h"
#include "controls/TfrmVornImageViewer.h"
#include "core/Dialogs.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "settings/AppContext.h"
#include "settings/Lang.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStyle>
#include <QToolButton>

namespace {

// The picture in `bytes`, by what the bytes are rather than by any name. Big pictures are
// allowed: a photo of a modern camera is far above Qt's default allocation limit.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The buffer must be open before QImageReader reads it, and the format is then detected from
    // the bytes.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Auto-transform applies the orientation stored in the image, so a rotated camera photo is
    // drawn upright.
    reader.setAutoTransform(true);
    // Returns a null QImage on failure, which every caller tests with isNull.
    return reader.read();
}

QString where(const QWidget *w)
{
    const TAForm *form = TAForm::ownerForm(w);
    // Gives "Form.Control" for messages, or just the control's name when no owning form is found.
    return (form ? form->objectName() + QLatin1Char('.') : QString()) + w->objectName();
}

} // namespace

TdbImageDataBase::TdbImageDataBase(QWidget *parent) : QWidget(parent)
{
    using namespace ControlEvent;
    InstallControlEvents(this, Click | DblClick | Mouse);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);

    // The bar is a child outside any layout, so placeBar positions it by hand over the picture.
    m_bar = new QWidget(this);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // Each button gets an object name and its own arrow cursor, which overrides the control's
    // pointing hand.
    auto button = [&](QStyle::StandardPixmap icon, const QString &hint, const char *name) {
        auto *b = new QToolButton(m_bar);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setCursor(Qt::ArrowCursor);
        row->addWidget(b);
        return b;
    };
    m_open = button(QStyle::SP_DialogOpenButton, Lang().Open_image_to_save_the_database, "btnOpen");
    m_save = button(QStyle::SP_DialogSaveButton, Lang().Export_image_from_database, "btnSave");
    m_delete = button(QStyle::SP_TrashIcon, Lang().Delete_Image, "btnDelete");
    connect(m_open, &QToolButton::clicked, this, &TdbImageDataBase::openPicture);
    connect(m_save, &QToolButton::clicked, this, &TdbImageDataBase::savePictureAs);
    connect(m_delete, &QToolButton::clicked, this, &TdbImageDataBase::deletePicture);
    // The bar is sized now and stays hidden until enterEvent shows it.
    m_bar->adjustSize();
    m_bar->hide();

    // A click previews only when EnablePreview is set and a picture is shown.
    connect(this, &TdbImageDataBase::OnClick, this, [this] {
        if (EnablePreview && !isEmpty())
            showPreview();
    });
}

// The script entry point, which collects no error text.
bool TdbImageDataBase::LoadPicture(const QString &fileName) { return loadPicture(fileName, nullptr); }

bool TdbImageDataBase::loadPicture(const QString &fileName, QString *error)
{
    // A non-empty answer from LinkedPathProblem is the reason, passed up unchanged before any file
    // is opened.
    const QString problem = LinkedPathProblem(fileName, false);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString());
        return false;
    }
    // The whole file is kept as read, so a later save writes these exact bytes rather than a
    // re-encoded image.
    const QByteArray bytes = file.readAll();
    const QImage image = decode(bytes);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a picture this program can read.").arg(fileName);
        return false;
    }
    // State changes only after decoding succeeds, so a failed load leaves the previous picture and
    // name in place.
    m_bytes = bytes;
    m_picture = image;
    dbFileName = fileName; // the whole path: a linked picture needs it, a stored one keeps its name part
    dbImageIsChanged = true;
    if (m_autoSize)
        resize(m_picture.size());
    update();
    return true;
}

bool TdbImageDataBase::setPictureBytes(const QByteArray &bytes)
{
    // Bytes are kept only when they decode, so m_bytes and m_picture are empty together.
    m_picture = decode(bytes);
    m_bytes = m_picture.isNull() ? QByteArray() : bytes;
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.size());
    update();
    // Unlike loadPicture, this leaves dbFileName and dbImageIsChanged alone; callers set those.
    return !m_picture.isNull();
}

void TdbImageDataBase::damaged(const QString &what)
{
    // Shown as an information box naming form and control, so the user can tell which picture
    // failed.
    Dialogs::instance().messageBox(window(),
                                   QStringLiteral("The picture of %1 cannot be shown: %2").arg(where(this), what),
                                   Lang().Error, Dialogs::Information, Dialogs::Ok);
}

void TdbImageDataBase::loadLinked(const QString &stored, const AppContext &app)
{
    // LinkedPathOnDisk turns the record's text into a disk path, using LinkedPathBase(app) as the
    // base.
    const QString path = LinkedPathOnDisk(stored, LinkedPathBase(app));
    QString error;
    if (!loadPicture(path, &error))
        damaged(error);
    // Shown from the record, not chosen: the record keeps its path as it is, also when the
    // file has gone.
    dbFileName = stored;
    // loadPicture marked the control changed; this undoes that because the picture came from the
    // record, not from the user.
    dbImageIsChanged = false;
}

bool TdbImageDataBase::LoadFromDatabase(const QString &table, const QString &field, int id)
{
    const AppContext &app = TAForm::contextOf(this);
    // An unknown field returns false with no query and no message.
    if (!app.schema.FieldExists(table, field))
        return false;
    const SqlDialect &d = app.dialect();
    // Both the bytes column and field + "_filename" are read, quoted by the dialect; for example,
    // field Photo and id 7 select Photo and Photo_filename WHERE id=7. The id is numeric, so it is
    // appended unquoted.
    const QString sql = QStringLiteral("SELECT ") + d.quote(field) + QStringLiteral(", ")
        + d.quote(field + QStringLiteral("_filename")) + QStringLiteral(" FROM ") + d.quote(table)
        + QStringLiteral(" WHERE id=") + QString::number(id);
    try {
        auto rs = app.db().query(sql);
        // No row for that id returns false and leaves the control as it was.
        if (rs->eof())
            return false;
        // Stored bytes take precedence: the name column then only supplies dbFileName, and true is
        // returned only when the bytes decode.
        if (!rs->isNull(0)) {
            if (!rs->isNull(1))
                dbFileName = rs->text(1);
            if (!setPictureBytes(rs->value(0).toByteArray())) {
                damaged(QStringLiteral("the stored bytes are no picture this program can read."));
                return false;
            }
            return true;
        }
        // Without bytes, a name is a linked file loaded from disk, yet the result stays false
        // because nothing stored was read.
        if (!rs->isNull(1))
            loadLinked(rs->text(1), app);
        return false;
    } catch (const SqlError &e) {
        // Lines are joined with bare carriage returns; answering Yes shows the SQL text in a
        // second box.
        const QString CR = QStringLiteral("\r");
        const QString text = QStringLiteral("Error message: ") + CR + e.message() + CR + CR
            + QStringLiteral("Component: ") + CR + where(this) + CR + CR + QStringLiteral("Script:") + CR
            + QStringLiteral("function LoadFromDatabase") + CR + CR
            + QStringLiteral("Display the SQL query for debugging?");
        if (Dialogs::instance().messageBox(window(), text, QStringLiteral("Error"), Dialogs::Error,
                                           Dialogs::Yes | Dialogs::No)
            == Dialogs::Yes)
            Dialogs::instance().messageBox(window(), sql, QStringLiteral("SQL"), Dialogs::Information, Dialogs::Ok);
        return false;
    }
}

bool TdbImageDataBase::SavePicture(const QString &fileName)
{
    // An empty control or an empty name writes nothing.
    if (isEmpty() || fileName.isEmpty())
        return false;
    QSaveFile out(fileName);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any existing
    // file untouched.
    return out.open(QIODevice::WriteOnly) && out.write(m_bytes) == m_bytes.size() && out.commit();
}

void TdbImageDataBase::Clear()
{
    // dbImageIsChanged is left as it is; deletePicture sets it itself after clearing.
    m_picture = QImage();
    m_bytes.clear();
    dbFileName.clear();
    update();
}

void TdbImageDataBase::openPicture()
{
    // The dialog starts in dbInitialDir; "All files" lets any file through, and decode then judges
    // it by content.
    const QString file = Dialogs::instance().openFileName(
        window(), QString(), dbInitialDir,
        QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.webp *.ico *.svg);;All files (*)"));
    if (file.isEmpty())
        return;
    QString error;
    if (!loadPicture(file, &error)) {
        Dialogs::instance().messageBox(window(), error, Lang().Error, Dialogs::Information, Dialogs::Ok);
        return;
    }
    dbFileName = file;
    dbImageIsChanged = true;
}

void TdbImageDataBase::savePictureAs()
{
    if (isEmpty())
        return;
    // The dialog proposes only the name part of dbFileName; its extension becomes the first
    // filter, so "cat.png" gives "*.png".
    const QString name = NamePart(dbFileName);
    const QString suffix = QFileInfo(name).suffix();
    const QString file = Dialogs::instance().saveFileName(
        window(), QString(), name,
        suffix.isEmpty() ? QStringLiteral("All files (*)") : QStringLiteral("*.%1;;All files (*)").arg(suffix));
    if (file.isEmpty())
        return;
    if (!SavePicture(file))
        Dialogs::instance().messageBox(window(), QStringLiteral("Cannot write the file \"%1\".").arg(file),
                                       Lang().Error, Dialogs::Information, Dialogs::Ok);
}

void TdbImageDataBase::deletePicture()
{
    // There is nothing to delete only when there is neither a name nor a picture, so a linked name
    // whose file failed to load can still be removed.
    if (dbFileName.isEmpty() && isEmpty())
        return;
    if (Dialogs::instance().messageBox(window(), Lang().Are_you_sure_you_want_to_delete_the_image_from_the_database,
                                       Lang().Confirm, Dialogs::Information, Dialogs::Yes | Dialogs::No)
        != Dialogs::Yes)
        return;
    // Clear also empties the name, so saveValue later writes NULL to both columns.
    Clear();
    dbImageIsChanged = true;
}

void TdbImageDataBase::showPreview()
{
    if (isEmpty())
        return;
    // When instance() returns null, nothing is shown.
    if (TfrmVornImageViewer *viewer = TfrmVornImageViewer::instance())
        viewer->ShowImageViewer(m_picture);
}

void TdbImageDataBase::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on && !isEmpty())
        resize(m_picture.size());
}

QRect TdbImageDataBase::pictureRect() const
{
    if (isEmpty())
        return {};
    QSize s = m_picture.size();
    // A picture larger than the box is always shrunk, even without Proportional; for example,
    // 800x600 in a 400x400 box becomes 400x300 when Stretch is off.
    const bool larger = s.width() > width() || s.height() > height();
    if (Stretch && !Proportional)
        s = size();
    else if (Stretch || larger)
        s = s.scaled(size(), Qt::KeepAspectRatio); // a picture never spills out of its box
    QRect r(QPoint(0, 0), s);
    // The rectangle is always centred in the control.
    r.moveCenter(rect().center());
    return r;
}

void TdbImageDataBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (isEmpty()) {
        // The empty look: the button face with a dotted frame.
        p.fillRect(rect(), palette().color(QPalette::Button));
        QPen pen(palette().color(QPalette::Mid));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        // The -1 adjustment keeps the right and bottom dotted lines inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_picture);
}

void TdbImageDataBase::placeBar()
{
    m_bar->adjustSize();
    // adjustSize runs first so the width reflects the buttons; the bar is centred horizontally,
    // one pixel below the top edge.
    m_bar->move((width() - m_bar->width()) / 2, 1);
}

void TdbImageDataBase::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // With dbShowButtons off the bar is never shown, while leaveEvent hides it regardless.
    if (!dbShowButtons)
        return;
    // Save and Delete are re-enabled on each entry, since the picture may have changed since the
    // last hover.
    m_save->setEnabled(!isEmpty());
    m_delete->setEnabled(!isEmpty());
    placeBar();
    m_bar->show();
    m_bar->raise();
}

void TdbImageDataBase::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_bar->hide();
}

void TdbImageDataBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar is re-centred only while it is visible; enterEvent places it before showing it
    // anyway.
    if (m_bar->isVisible())
        placeBar();
}

bool TdbImageDataBase::boundColumn(QString *table, QString *field) const
{
    *table = dbTable, *field = dbField;
    return !dbTable.isEmpty() && !dbField.isEmpty();
}

void TdbImageDataBase::showValue(const ShownRecord &record, const FieldScope &scope)
{
    const int bytesColumn = boundColumnIn(record);
    // A negative column means the record does not carry this field, and the control is left
    // untouched.
    if (bytesColumn < 0)
        return;
    const int nameColumn = record.column(dbTable, dbField + QStringLiteral("_filename"));
    // The name is empty when the _filename column is absent from the record or NULL.
    const QString name = nameColumn >= 0 && !record.rs.isNull(nameColumn) ? record.rs.text(nameColumn) : QString();
    // Cleared first, so a shown record never counts as a user change; loadLinked clears it again
    // after its own load.
    dbImageIsChanged = false;
    if (!record.rs.isNull(bytesColumn)) {
        dbFileName = name;
        if (!setPictureBytes(record.rs.value(bytesColumn).toByteArray()))
            damaged(QStringLiteral("the stored bytes are no picture this program can read."));
        return;
    }
    if (!name.isEmpty())
        loadLinked(name, scope.app);
}

bool TdbImageDataBase::saveValue(SaveContext &ctx, const FieldScope &scope, QString *)
{
    if (dbTable.isEmpty() || dbField.isEmpty())
        return false;
    // On update the field is skipped unless the user changed the picture; an insert always writes
    // it.
    if (!ctx.insert && !dbImageIsChanged)
        return false;
    const SqlDialect &d = scope.app.dialect();
    const QString bytesColumn = d.quote(dbField), nameColumn = d.quote(dbField + QStringLiteral("_filename"));
    const QString null = QStringLiteral("NULL");
    // No name, or a stored-mode control without a picture, writes NULL to both columns; a linked
    // control keeps its path even when its file could not be read.
    if (dbFileName.isEmpty() || (dbType != tflLinkFile && isEmpty())) {
        ctx.add(bytesColumn, null);
        ctx.add(nameColumn, null);
        return true;
    }
    if (dbType == tflLinkFile) {
        QString stored;
        // dbCopyTo is passed along to LinkedPathToStore; a false result leaves the field out
        // entirely.
        if (!LinkedPathToStore(ctx, this, scope.app, dbFileName, dbCopyTo, &stored))
            return false;
        // dbFileName takes the stored form, so later saves and the shown name match the column.
        dbFileName = stored;
        // On update the bytes column is not listed, so it keeps its value; only an insert sets it
        // to NULL.
        if (ctx.insert)
            ctx.add(bytesColumn, null);
        ctx.add(nameColumn, d.textLiteral(stored));
        return true;
    }
    // Stored mode hands the raw bytes and the name to AddStoredBytes, which adds the columns.
    return AddStoredBytes(ctx, this, scope.app, dbField, m_bytes, dbFileName);
}

DataField::Required TdbImageDataBase::checkRequired(const FieldScope &scope)
{
    // Missing is judged by dbFileName alone, not by whether a picture is shown.
    return dbFileName.isEmpty() && scope.app.schema.IsRequiredField(dbTable, dbField) ? Required::Missing
                                                                                      : Required::Given;
}
