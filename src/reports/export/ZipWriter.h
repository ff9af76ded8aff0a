#pragma once
// A zip package (OpenDocument files) written with libzip: entries in the order added, the
// first one ("mimetype") stored uncompressed as the format requires.
#include <QByteArray>
#include <QString>
#include <list>

struct zip;

namespace reports::exporting {

class ZipWriter {
public:
    explicit ZipWriter(const QString &path);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    bool add(const QString &name, const QByteArray &data, bool compress = true);
    // Writes the package; false with the reason in *error.
    bool close(QString *error);

private:
    zip *m_zip = nullptr;
    QString m_path;
    QString m_error;
    std::list<QByteArray> m_data; // libzip reads the buffers when the package is closed
};

} // namespace reports::exporting
