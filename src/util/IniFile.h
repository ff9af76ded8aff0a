#pragma once
// Ini files as the builder writes them and as Windows profile functions read them:
// section and key order are kept, keys may start with marker characters
// ("_", "-", ">", "%", "@1", ...), names compare case-insensitively, files are UTF-8.
// QSettings is not used because it reorders and escapes keys.
//
// Reading rules: a line whose first non-blank character is '[' names a section (up to the
// first ']'); a line with '=' is a key (everything before the first '=') and its value
// (everything after it), both with surrounding blanks removed; lines starting with ';',
// and lines that are neither, are kept as they are but are not keys. Sections that repeat
// are merged into the first one; when a key repeats, the first one wins. A UTF-8 BOM is
// skipped; UTF-16 files with a BOM are read too. CR, LF and CRLF all end a line.
//
// Writing: UTF-8 without BOM, sections separated by one blank line, comments kept. The
// line ending is the one of the file that was loaded (the first line break decides), LF
// for a new file; every line of one file gets the same ending.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Delphi's StrToIntDef: optional sign, then decimal digits or "$" / "0x" hexadecimal
// (up to 32 bits, taken as a signed 32-bit value); anything else, or an out-of-range
// decimal, gives def. Blanks around the number are ignored.
int StrToIntDef(const QString &text, int def);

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

    QStringList sections() const;                   // file order
    QStringList keys(const QString &section) const; // file order, as written
    // Every key of the section with its own value, file order (repeated keys included,
    // each with the value written on its line).
    std::vector<std::pair<QString, QString>> entries(const QString &section) const;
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

    // "\r\n" or "\n": what save() and toData() end lines with.
    QByteArray lineEnding() const { return m_crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n"); }
    void setLineEnding(bool crlf) { m_crlf = crlf; }

private:
    // A line of a section: a key with its value, or (raw) a comment or a line that is
    // not a key, kept only to be written back.
    struct Entry {
        QString key;
        QString value;
        bool raw = false;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    const Entry *findEntry(const QString &section, const QString &key) const;

    QString m_path;
    std::vector<Section> m_sections;
    QStringList m_preamble; // comment lines before the first section
    bool m_crlf = false;
};
