#pragma once
// Ini files as the builder writes them and as Windows profile functions read them:
// section and key order are kept, keys may start with marker characters
// ("_", "-", ">", "%", "@1", ...), names compare case-insensitively, files are UTF-8.
// QSettings is not used because it reorders and escapes keys.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    // Loads `path`; a missing or unreadable file gives an empty ini bound to that path.
    explicit IniFile(const QString &path);

    bool load(const QString &path, QString *error = nullptr);
    void loadFromData(const QByteArray &utf8);
    // Writes to path(); false and a message when the file cannot be written.
    bool save(QString *error = nullptr) const;
    bool saveAs(const QString &path, QString *error = nullptr) const;
    QByteArray toData() const;

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    QStringList sections() const;                         // file order
    QStringList keys(const QString &section) const;       // file order, as written
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Integer with the "$" hex form; text that does not convert gives def.
    int readInteger(const QString &section, const QString &key, int def) const;
    // As Windows ini classes: an integer, non-zero is true; a missing or non-numeric value gives def.
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" / "0"
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; std::vector<Entry> entries; };
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);

    QString m_path;
    std::vector<Section> m_sections;
};
