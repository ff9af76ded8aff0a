#include "support/ZipFixture.h"

#include <QFile>
#include <list>
#include <zip.h>

bool WriteZip(const QString &path, const ZipEntries &entries)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    std::list<QByteArray> keep;
    bool first = true;
    for (const auto &[name, data] : entries) {
        keep.push_back(data);
        zip_source_t *s = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t i = zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(i), first ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        first = false;
    }
    return zip_close(z) == 0;
}

ZipEntries ReadZip(const QString &path)
{
    ZipEntries out;
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        out.append({QString::fromUtf8(st.name), data});
    }
    zip_discard(z);
    return out;
}

QByteArray ZipPart(const QString &path, const QString &name)
{
    for (const auto &[n, data] : ReadZip(path))
        if (n == name)
            return data;
    return {};
}
