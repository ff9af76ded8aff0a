/*
 * Writes an OpenDocument-style zip package through libzip, truncating any existing file at `path`.
 * The constructor opens the archive or keeps libzip's reason in `m_error`. `add` copies each
 * buffer into `m_data` and registers it as an entry. `close` writes the archive or discards it and
 * reports the path with a reason. An archive never closed is discarded by the destructor, so
 * nothing reaches disk unless `close` succeeds; after `close`, `add` returns false.
 */
#include "reports/export/ZipWriter.h"

#include <QFile>
#include <zip.h>

namespace reports::exporting {

ZipWriter::ZipWriter(const QString &path) : m_path(path)
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        m_error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
    }
}

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipWriter::add(const QString &name, const QByteArray &data, bool compress)
{
    if (!m_zip)
        return false;
    // Pushing onto a `std::list` never moves earlier elements, so the pointers already handed to
    // libzip stay valid.
    m_data.push_back(data);
    zip_source_t *source = zip_source_buffer(m_zip, m_data.back().constData(), zip_uint64_t(m_data.back().size()), 0);
    if (!source)
        return false;
    const zip_int64_t index =
        zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // A source that was not added to the archive still belongs to the caller, so it is freed
        // here.
        zip_source_free(source);
        m_error = QString::fromUtf8(zip_strerror(m_zip));
        return false;
    }
    zip_set_file_compression(m_zip, zip_uint64_t(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    return true;
}

bool ZipWriter::close(QString *error)
{
    if (m_zip && zip_close(m_zip) == 0) {
        m_zip = nullptr;
        return true;
    }
    if (m_zip) {
        m_error = QString::fromUtf8(zip_strerror(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    *error = m_path + QStringLiteral(": ") + (m_error.isEmpty() ? QStringLiteral("cannot write the file") : m_error);
    return false;
}

} // namespace reports::exporting
