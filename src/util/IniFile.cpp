#include "util/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>

namespace {

// Delphi's Trim: everything up to and including the space character counts as blank.
// A stray byte-order mark is invisible too and would turn into a BOM when written first.
inline bool isBlank(QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0xFEFF; }

QString trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString decode(const QByteArray &data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.constData() + 3, data.size() - 3);
    // UTF-16 text may hold unpaired surrogates; a trip through UTF-8 turns them into
    // replacement characters so that what is read is exactly what would be written.
    if (data.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return QString::fromUtf8(QString(dec(QByteArrayView(data).sliced(2))).toUtf8());
    }
    if (data.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return QString::fromUtf8(QString(dec(QByteArrayView(data).sliced(2))).toUtf8());
    }
    return QString::fromUtf8(data);
}

// A line break inside a written name or value would start a new line on the next read
// (and could forge a section); it is written as a space instead.
QString oneLine(const QString &s)
{
    if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')))
        return s;
    QString r = s;
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

} // namespace

int StrToIntDef(const QString &text, int def)
{
    const QString s = trimBlanks(text);
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && s[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0')
               && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return def;
    if (hex) {
        quint64 v = 0;
        for (; i < n; ++i) {
            const char16_t c = s[i].unicode();
            const int d = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f')         ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')         ? c - 'A' + 10
                                                 : -1;
            if (d < 0)
                return def;
            v = v * 16 + quint64(d);
            if (v > 0xFFFFFFFFull)
                return def;
        }
        // Hexadecimal covers all 32 bits: $FFFFFFFF is -1.
        const qint32 r = qint32(quint32(v));
        return negative ? qint32(0u - quint32(r)) : r;
    }
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < '0' || c > '9')
            return def;
        v = v * 10 + (c - '0');
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            return def;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return def;
    return int(v);
}

IniFile::IniFile(const QString &path) { load(path); }

bool IniFile::load(const QString &path, QString *error)
{
    m_path = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        loadFromData(QByteArray());
        if (error)
            *error = f.errorString();
        return false;
    }
    loadFromData(f.readAll());
    return true;
}

void IniFile::loadFromData(const QByteArray &utf8)
{
    m_sections.clear();
    m_preamble.clear();
    m_crlf = false;

    const QString text = decode(utf8);
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    const qsizetype firstCr = text.indexOf(QLatin1Char('\r'));
    if (firstCr >= 0 && (firstBreak < 0 || firstCr < firstBreak))
        m_crlf = firstCr + 1 < text.size() && text[firstCr + 1] == QLatin1Char('\n');

    Section *current = nullptr;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end;
        if (pos < n && text[pos] == QLatin1Char('\r'))
            ++pos;
        if (pos < n && text[pos] == QLatin1Char('\n'))
            ++pos;

        const QString trimmed = trimBlanks(line);
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = trimmed.size();
            const QString name = trimBlanks(QStringView(trimmed).mid(1, close - 1));
            current = findSection(name);
            if (!current) {
                m_sections.push_back(Section{name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        if (!current) {
            // Windows ignores anything before the first section; it is kept for writing back.
            m_preamble.append(trimmed);
            continue;
        }
        if (trimmed.startsWith(QLatin1Char(';')) || eq < 0) {
            current->entries.push_back(Entry{trimmed, QString(), true});
            continue;
        }
        current->entries.push_back(
            Entry{trimBlanks(QStringView(trimmed).left(eq)), trimBlanks(QStringView(trimmed).mid(eq + 1)), false});
    }
}

QByteArray IniFile::toData() const
{
    const QByteArray eol = lineEnding();
    QByteArray out;
    for (const QString &line : m_preamble)
        out += oneLine(line).toUtf8() + eol;
    bool first = true;
    for (const Section &s : m_sections) {
        if (!first)
            out += eol;
        first = false;
        out += '[' + oneLine(s.name).toUtf8() + ']' + eol;
        for (const Entry &e : s.entries) {
            if (e.raw)
                out += oneLine(e.key).toUtf8() + eol;
            else
                out += oneLine(e.key).toUtf8() + '=' + oneLine(e.value).toUtf8() + eol;
        }
    }
    return out;
}

bool IniFile::save(QString *error) const { return saveAs(m_path, error); }

bool IniFile::saveAs(const QString &path, QString *error) const
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file name given for the ini file.");
        return false;
    }
    // Written beside the file and renamed over it, so that a full disk or a crash half-way
    // leaves the old settings whole rather than a cut file. A folder that only lets the file
    // itself be written gets it written in place.
    QSaveFile f(path);
    f.setDirectWriteFallback(true);
    const QByteArray data = toData();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    for (const Entry &e : s->entries)
        if (!e.raw && sameName(e.key, key))
            return &e;
    return nullptr;
}

QStringList IniFile::sections() const
{
    QStringList r;
    r.reserve(qsizetype(m_sections.size()));
    for (const Section &s : m_sections)
        r.append(s.name);
    return r;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList r;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (!e.raw)
                r.append(e.key);
    return r;
}

std::vector<std::pair<QString, QString>> IniFile::entries(const QString &section) const
{
    std::vector<std::pair<QString, QString>> r;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (!e.raw)
                r.emplace_back(e.key, e.value);
    return r;
}

bool IniFile::hasSection(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::hasKey(const QString &section, const QString &key) const { return findEntry(section, key) != nullptr; }

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Entry *e = findEntry(section, key);
    return e ? e->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Entry *e = findEntry(section, key);
    return e ? StrToIntDef(e->value, def) : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    for (Entry &e : s->entries) {
        if (!e.raw && sameName(e.key, key)) {
            e.value = value;
            return;
        }
    }
    s->entries.push_back(Entry{key, value, false});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString &section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (sameName(it->name, section)) {
            m_sections.erase(it);
            return;
        }
    }
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (!it->raw && sameName(it->key, key)) {
            s->entries.erase(it);
            return;
        }
    }
}
