#include "reports/word/Package.h"
#include "reports/export/ZipWriter.h"

#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace reports::word {

namespace {

// Far above any letter or contract; a package that claims more is refused before it is read.
constexpr zip_uint64_t kMaxTotal = 256ull * 1024 * 1024;
constexpr zip_int64_t kMaxEntries = 20000;

} // namespace

bool Package::read(const QString &path, QString *error)
{
    m_entries.clear();
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("The file %1 does not exist").arg(path);
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *error = QStringLiteral("%1 is not a .docx or .odt document, or it is damaged (%2)")
                     .arg(path, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return false;
    }
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("%1 is damaged: %2").arg(path, why);
        zip_discard(z);
        m_entries.clear();
        return false;
    };
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count < 0 || count > kMaxEntries)
        return fail(QStringLiteral("it holds too many parts"));
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE))
            return fail(QString::fromUtf8(zip_strerror(z)));
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(QLatin1Char('/')))
            continue; // folders are implied by the names of the parts in them
        total += st.size;
        if (st.size > kMaxTotal || total > kMaxTotal)
            return fail(QStringLiteral("its parts unpack to more than %1 MB").arg(kMaxTotal >> 20));
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f)
            return fail(name + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(z)));
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t got = 0;
        // One byte more than the directory says: a part longer than announced is damage too.
        char extra = 0;
        got = st.size ? zip_fread(f, data.data(), st.size) : 0;
        const zip_int64_t more = got == zip_int64_t(st.size) ? zip_fread(f, &extra, 1) : 0;
        const QString fileError = QString::fromUtf8(zip_file_strerror(f));
        zip_fclose(f);
        if (got != zip_int64_t(st.size) || more != 0)
            return fail(name + QStringLiteral(": ") + fileError);
        m_entries.push_back({name, data});
    }
    zip_discard(z);
    return true;
}

bool Package::write(const QString &path, QString *error) const
{
    exporting::ZipWriter zip(path);
    if (!zip.isOpen())
        return zip.close(error);
    // A part that cannot be added leaves the writer unclosed: it discards everything, and
    // the file on disk stays as it was.
    auto failed = [&](const QString &name) {
        *error = QStringLiteral("%1: cannot add the part %2").arg(path, name);
        return false;
    };
    const QByteArray *mimetype = find(QStringLiteral("mimetype"));
    if (mimetype && !zip.add(QStringLiteral("mimetype"), *mimetype, false))
        return failed(QStringLiteral("mimetype"));
    for (const Entry &e : m_entries) {
        if (e.name == QLatin1String("mimetype"))
            continue;
        if (!zip.add(e.name, e.data))
            return failed(e.name);
    }
    return zip.close(error);
}

const QByteArray *Package::find(const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.name == name)
            return &e.data;
    return nullptr;
}

void Package::set(const QString &name, const QByteArray &data)
{
    for (Entry &e : m_entries)
        if (e.name == name) {
            e.data = data;
            return;
        }
    m_entries.push_back({name, data});
}

} // namespace reports::word
