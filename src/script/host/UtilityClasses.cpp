#include "script/host/UtilityClasses.h"

#include "db/SqlLiterals.h"
#include "script/host/MemberTable.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <vector>

using namespace orvanta::script;

namespace {

QString qstr(const Value &v) { return QString::fromStdU16String(v.toStr()); }
Value sval(const QString &s) { return Value::string(s.toStdU16String()); }

// ---- TRegExp

struct RegExpObj {
    Engine *engine = nullptr;
    QString expression;
    pcre2_code *code = nullptr;
    QString input;
    std::vector<std::vector<QString>> matches; // each: the whole match, then its groups
    size_t index = 0;
    uint32_t matchList = 0; // the TStringList the object owns and shows as Match
    std::vector<QString> current;

    ~RegExpObj()
    {
        if (code)
            pcre2_code_free(code);
    }
};

RegExpObj &rx(HostCall &c) { return *static_cast<RegExpObj *>(c.instance); }

// Every non-overlapping match from left to right. After an empty match the next try starts
// at the same place but may not be empty there, as Perl does; failing that, one character on.
std::vector<std::vector<QString>> allMatches(const RegExpObj &r)
{
    std::vector<std::vector<QString>> found;
    const auto *subject = reinterpret_cast<PCRE2_SPTR>(r.input.utf16());
    const PCRE2_SIZE length = PCRE2_SIZE(r.input.size());
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(r.code, nullptr), pcre2_match_data_free);
    uint32_t groups = 0;
    pcre2_pattern_info(r.code, PCRE2_INFO_CAPTURECOUNT, &groups);
    PCRE2_SIZE start = 0;
    uint32_t options = 0;
    while (start <= length) {
        const int rc = pcre2_match(r.code, subject, length, start, options, md.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH && options != 0) {
            options = 0;
            ++start;
            // Do not stop inside a surrogate pair.
            if (start < length && QChar::isLowSurrogate(r.input.at(qsizetype(start)).unicode()))
                ++start;
            continue;
        }
        if (rc < 0)
            break;
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md.get());
        std::vector<QString> m;
        m.reserve(groups + 1);
        for (uint32_t g = 0; g <= groups; ++g) {
            if (g < uint32_t(rc) && ov[2 * g] != PCRE2_UNSET)
                m.push_back(r.input.mid(qsizetype(ov[2 * g]), qsizetype(ov[2 * g + 1] - ov[2 * g])));
            else
                m.push_back(QString()); // a group that took no part
        }
        found.push_back(std::move(m));
        if (ov[1] == ov[0]) {
            start = ov[1];
            options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        } else {
            start = ov[1];
            options = 0;
        }
    }
    return found;
}

void showMatch(HostCall &c, RegExpObj &r, const std::vector<QString> &m)
{
    r.current = m;
    if (r.matchList && c.engine.isValid(r.matchList)) {
        std::vector<std::u16string> lines;
        for (const QString &s : m)
            lines.push_back(s.toStdU16String());
        c.engine.writeStrings(Value::object(r.matchList), lines);
    }
}

void regExpCreate(HostCall &c)
{
    auto r = std::make_unique<RegExpObj>();
    r->engine = &c.engine;
    r->expression = qstr(c.args.at(0));
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The script's text is UTF-16; a lone surrogate in it must not stop the search.
    r->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(r->expression.utf16()), PCRE2_SIZE(r->expression.size()),
                            PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (!r->code) {
        PCRE2_UCHAR buffer[256];
        const int n = pcre2_get_error_message(error, buffer, 256);
        const QString text = n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n) : QString();
        throw ScriptError(QStringLiteral("Error in the regular expression at offset %1: %2")
                              .arg(qulonglong(offset))
                              .arg(text)
                              .toStdString(),
                          "ERegularExpressionError");
    }
    Engine *engine = &c.engine;
    const Value list = c.engine.evaluate("TStringList.Create");
    r->matchList = list.isObject() ? list.rawHandle() : 0;
    c.result = Value::object(c.engine.registerObject(r.release(), "TRegExp", [engine](void *p) {
        auto *obj = static_cast<RegExpObj *>(p);
        if (obj->matchList)
            engine->freeObject(obj->matchList); // the list is the object's own
        delete obj;
    }));
}

void regExpExec(HostCall &c)
{
    RegExpObj &r = rx(c);
    auto found = allMatches(r);
    if (found.empty()) {
        c.result = Value::boolean(false); // Match and the index stay as they were
        return;
    }
    r.matches = std::move(found);
    r.index = 0;
    showMatch(c, r, r.matches.front());
    c.result = Value::boolean(true);
}

void regExpExecNext(HostCall &c)
{
    RegExpObj &r = rx(c);
    if (r.index + 1 >= r.matches.size()) {
        c.result = Value::boolean(false);
        return;
    }
    ++r.index;
    showMatch(c, r, r.matches[r.index]);
    c.result = Value::boolean(true);
}

const ScriptMember kRegExpMembers[] = {
    ScriptMember::constructor("constructor Create(const RegExp: string)", regExpCreate),
    ScriptMember::property(
        "InputString", "String", [](HostCall &c) { c.result = sval(rx(c).input); },
        [](HostCall &c) { rx(c).input = qstr(c.args.back()); }),
    ScriptMember::method("function Exec: boolean", regExpExec),
    ScriptMember::method("function ExecNext: boolean", regExpExecNext),
    ScriptMember::property("Match", "TStringList", [](HostCall &c) { c.result = Value::object(rx(c).matchList); }),
    ScriptMember::method("procedure Destroy", [](HostCall &c) { c.engine.freeObject(c.self); }),
};

// ---- TSearchObj

// The Windows attribute bits scripts filter and read.
constexpr int faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faDirectory = 0x10, faArchive = 0x20,
              faSymLink = 0x400;
// Windows' own error numbers, which scripts written for it compare with.
constexpr int ErrorFileNotFound = 2, ErrorPathNotFound = 3, ErrorNoMoreFiles = 18;

struct SearchObj {
    QFileInfoList entries;
    qsizetype next = 0;
    bool open = false;
    QString name;
    qint64 size = 0;
    int attr = 0;
    qint32 time = 0;
    int filter = 0;
};

SearchObj &so(HostCall &c) { return *static_cast<SearchObj *>(c.instance); }

int attributesOf(const QFileInfo &fi, const QString &name)
{
    int a = 0;
    if (fi.isSymLink())
        a |= faSymLink;
    if (fi.isDir())
        a |= faDirectory;
    else if (fi.isFile())
        a |= faArchive;
    else
        a |= faSysFile; // devices, sockets, pipes
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        a |= faHidden;
    if (!fi.isWritable())
        a |= faReadOnly;
    return a;
}

// Takes the next entry that passes the filter: hidden, system and folder entries only when
// the filter asks for them, all others always.
int advance(SearchObj &s)
{
    const int excluded = (faHidden | faSysFile | faDirectory) & ~s.filter;
    while (s.next < s.entries.size()) {
        const QFileInfo &fi = s.entries.at(s.next++);
        const QString name = fi.fileName().isEmpty() ? fi.filePath().section(QLatin1Char('/'), -1) : fi.fileName();
        const int a = attributesOf(fi, name);
        if (a & excluded)
            continue;
        s.name = name;
        s.size = fi.isDir() ? 0 : fi.size();
        s.attr = a;
        s.time = DosDateTime(fi.lastModified());
        return 0;
    }
    return ErrorNoMoreFiles;
}

void searchFindFirst(HostCall &c)
{
    SearchObj &s = so(c);
    s = SearchObj();
    QString path = qstr(c.args.at(0));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    s.filter = int(c.args.at(1).toInt());
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString mask = path.mid(slash + 1);
    const QDir dir(folder);
    if (!dir.exists() || mask.isEmpty()) {
        c.result = Value::integer(ErrorPathNotFound);
        return;
    }
    // Masks were written for a file system that ignores case.
    const QRegularExpression whole(
        QRegularExpression::wildcardToRegularExpression(mask, QRegularExpression::DefaultWildcardConversion),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::DirsFirst);
    // A folder search has always listed "." and ".." first (but at the root).
    if (dir.absolutePath() != QLatin1String("/"))
        names = QStringList{QStringLiteral("."), QStringLiteral("..")} + names;
    for (const QString &n : names)
        if (whole.match(n).hasMatch())
            s.entries.append(QFileInfo(dir.filePath(n)));
    s.open = true;
    const int rc = advance(s);
    c.result = Value::integer(rc == ErrorNoMoreFiles ? ErrorFileNotFound : rc);
}

void searchFindNext(HostCall &c)
{
    SearchObj &s = so(c);
    c.result = Value::integer(s.open ? advance(s) : ErrorNoMoreFiles);
}

void ignoreWrite(HostCall &) { } // the fields describe the entry found; writing changes nothing

const ScriptMember kSearchMembers[] = {
    ScriptMember::constructor("constructor Create",
                              [](HostCall &c) {
                                  c.result =
                                      Value::object(c.engine.registerObject(new SearchObj, "TSearchObj", [](void *p) {
                                          delete static_cast<SearchObj *>(p);
                                      }));
                              }),
    ScriptMember::method("function FindFirst(const Path: string; Attr: Integer): Integer", searchFindFirst),
    ScriptMember::method("function FindNext: Integer", searchFindNext),
    ScriptMember::method("procedure FindClose",
                         [](HostCall &c) {
                             SearchObj &s = so(c);
                             s.entries.clear();
                             s.open = false;
                         }),
    ScriptMember::property(
        "Name", "String", [](HostCall &c) { c.result = sval(so(c).name); }, ignoreWrite),
    ScriptMember::property(
        "Size", "Int64", [](HostCall &c) { c.result = Value::integer(so(c).size); }, ignoreWrite),
    ScriptMember::property(
        "Attr", "Integer", [](HostCall &c) { c.result = Value::integer(so(c).attr); }, ignoreWrite),
    ScriptMember::property(
        "Time", "Integer", [](HostCall &c) { c.result = Value::integer(so(c).time); }, ignoreWrite),
    ScriptMember::property(
        "DateTime", "TDateTime",
        [](HostCall &c) { c.result = Value::number(ToTDateTime(DosDateTimeToLocal(so(c).time))); }, ignoreWrite),
};

} // namespace

qint32 DosDateTime(const QDateTime &local)
{
    const QDateTime t = local.toLocalTime();
    const QDate d = t.date();
    if (!d.isValid() || d.year() < 1980)
        return qint32((1u << 5 | 1u) << 16);
    if (d.year() > 2107)
        return qint32(quint32(127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u));
    const QTime tm = t.time();
    const quint32 date = quint32(d.year() - 1980) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    const quint32 time = quint32(tm.hour()) << 11 | quint32(tm.minute()) << 5 | quint32(tm.second() / 2);
    return qint32(date << 16 | time);
}

QDateTime DosDateTimeToLocal(qint32 packed)
{
    const auto v = quint32(packed);
    const QDate d(int(v >> 25) + 1980, int(v >> 21 & 0x0F), int(v >> 16 & 0x1F));
    const QTime t(int(v >> 11 & 0x1F), int(v >> 5 & 0x3F), int(v & 0x1F) * 2);
    return QDateTime(d.isValid() ? d : QDate(1980, 1, 1), t.isValid() ? t : QTime(0, 0));
}

void RegisterUtilityClasses(Engine &e, HostObjects &)
{
    AddMembers(e.addClass("TRegExp", "TObject"), kRegExpMembers);
    AddMembers(e.addClass("TSearchObj", "TObject"), kSearchMembers);
}
