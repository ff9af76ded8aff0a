#pragma once
// A zip package (.docx, .odt) held in memory: every entry's name and bytes in the order of
// the file. Parts nobody changed are written back with the same bytes.
#include <QByteArray>
#include <QString>
#include <vector>

namespace reports::word {

class Package {
public:
    struct Entry {
        QString name;
        QByteArray data;
    };

    // False with a reason fit for a message in *error: not a zip file, damaged, too large.
    bool read(const QString &path, QString *error);
    // Writes the whole package; libzip writes a temporary file beside `path` and renames it
    // over the old file only when everything was written, so a failed save leaves the old
    // file as it was. "mimetype" (OpenDocument) is stored uncompressed and first.
    bool write(const QString &path, QString *error) const;

    bool contains(const QString &name) const { return find(name) != nullptr; }
    const QByteArray *find(const QString &name) const;
    // Replaces the entry's bytes, or adds the entry at the end.
    void set(const QString &name, const QByteArray &data);
    const std::vector<Entry> &entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace reports::word
