// The standard classes that need no GUI: TObject, exceptions, TList,
// TStrings/TStringList, streams and ini files. They are registered through
// the public class interface, exactly as a host registers its own classes.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "script/engine/internal.h"

namespace orvanta::script {

// The code page of the *Ansi file methods (Engine::setAnsiCodePage).
int &ansiCodePage()
{
    // A function-local static shared by every engine in the process; 1252 holds until it is
    // changed. ansiHighHalf falls back to Latin-1 for any value other than 1251 or 1252.
    static int cp = 1252;
    return cp;
}

namespace {

using A = HostCall;

// Handles also reach host objects (a form, a control's line list) wherever a script passes
// one, so a pointer from a handle is only treated as one of ours when it is known to be one.
std::unordered_set<const void *> &liveStdObjects()
{
    // StdObject's constructor adds to this set and its destructor removes from it, so it holds the
    // addresses of the standard objects now alive.
    static std::unordered_set<const void *> live;
    return live;
}

struct StdObject {
    // Registration happens in the base class, so every derived object is recorded without code of
    // its own, and the virtual destructor removes it again.
    StdObject() { liveStdObjects().insert(this); }
    StdObject(const StdObject &) = delete;
    StdObject &operator=(const StdObject &) = delete;
    virtual ~StdObject() { liveStdObjects().erase(this); }
};

// A pointer missing from the registry yields null, so a host object behind a handle is never cast
// to a StdObject.
StdObject *asStd(void *p) { return p && liveStdObjects().count(p) ? static_cast<StdObject *>(p) : nullptr; }

struct ExceptionObj : StdObject {
    std::u16string message;
};

// A list that would grow past the cap: a script error rather than a process that eats the
// machine's memory (a loop that adds without end).
void roomForOneMore(size_t count)
{
    // The check runs before the insert, so with maxList items present the next add fails. Each
    // accepted item charges two Values' worth of memory.
    if (count >= valueCaps.maxList)
        rtError("Out of memory: a list may hold at most " + std::to_string(valueCaps.maxList) + " items",
                "EOutOfMemory");
    chargeMemory(sizeof(Value) * 2);
}

struct ListObj : StdObject {
    std::vector<Value> items;
};

struct StringListObj : StdObject {
    // Each line carries a Value beside its text, its Objects entry, which is nil when none is
    // given.
    std::vector<std::pair<std::u16string, Value>> items;
    // sorted keeps items in compare order and makes add insert in place; strict turns off blank
    // splitting and blank quoting in DelimitedText.
    bool sorted = false, caseSensitive = false, strict = false;
    int duplicates = 1; // dupIgnore 0, dupAccept 1, dupError 2
    char16_t delimiter = ',', quote = '"';
    // Without case sensitivity both sides are lowered before comparing; the result is folded to
    // -1, 0 or 1.
    int compare(const std::u16string &a, const std::u16string &b) const
    {
        int r = caseSensitive ? a.compare(b) : lowerStr(a).compare(lowerStr(b));
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    // Binary search for the lower bound: index ends at the first item not less than s, found or
    // not. For a, b, b, c and "b": mid 1 matches, so hi becomes 0; mid 0 is less, so lo becomes 1;
    // the result is index 1, found. The answer has meaning only when items are in compare order.
    bool find(const std::u16string &s, int64_t &index) const
    {
        int64_t lo = 0, hi = (int64_t)items.size() - 1;
        bool found = false;
        while (lo <= hi) {
            int64_t mid = (lo + hi) / 2;
            int c = compare(items[(size_t)mid].first, s);
            if (c < 0)
                lo = mid + 1;
            else {
                hi = mid - 1;
                if (c == 0)
                    found = true;
            }
        }
        index = lo;
        return found;
    }
    int64_t indexOf(const std::u16string &s) const
    {
        // A sorted list uses the binary search, which also lands on the first equal item, as the
        // linear scan does.
        if (sorted) {
            int64_t i;
            return find(s, i) ? i : -1;
        }
        for (size_t i = 0; i < items.size(); ++i)
            if (compare(items[i].first, s) == 0)
                return (int64_t)i;
        return -1;
    }
    // Duplicates applies only to a sorted list; an unsorted list appends anything. The result is
    // the new item's index, or the existing one under dupIgnore.
    int64_t add(const std::u16string &s, Value obj)
    {
        roomForOneMore(items.size());
        if (sorted) {
            int64_t i;
            if (find(s, i)) {
                if (duplicates == 0)
                    return i;
                if (duplicates == 2)
                    rtError("String list does not allow duplicates", "EStringListError");
            }
            // Under dupAccept a new duplicate goes in at the lower bound, before the equal items
            // already present.
            items.insert(items.begin() + i, {s, std::move(obj)});
            return i;
        }
        items.emplace_back(s, std::move(obj));
        return (int64_t)items.size() - 1;
    }
    void sort()
    {
        // stable_sort keeps equal strings in their earlier order, and the comparator goes through
        // compare, so the current caseSensitive setting decides the order.
        std::stable_sort(items.begin(), items.end(), [&](auto &a, auto &b) { return compare(a.first, b.first) < 0; });
    }
    size_t checkIndex(int64_t i) const
    {
        // Negative or too large indexes raise EStringListError.
        if (i < 0 || i >= (int64_t)items.size())
            rtError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
        return (size_t)i;
    }
    // Every line, the last included, is followed by one LF. The cap is checked after each line, so
    // an oversized result stops early.
    std::u16string text() const
    {
        std::u16string out;
        for (auto &it : items) {
            out += it.first;
            out += u'\n';
            if (out.size() > valueCaps.maxString)
                rtError("String is too long", "EOutOfMemory");
        }
        chargeMemory(out.size() * sizeof(char16_t));
        return out;
    }
    // Lines end at LF, CR or CRLF. A final break adds no empty item, but two in a row do:
    // "a\r\n\r\nb" gives a, "", b. Empty text gives an empty list. Every object is reset to nil,
    // and a sorted list is re-sorted without applying Duplicates.
    void setText(const std::u16string &t)
    {
        items.clear();
        size_t i = 0;
        while (i < t.size()) {
            size_t j = i;
            while (j < t.size() && t[j] != '\n' && t[j] != '\r')
                ++j;
            roomForOneMore(items.size());
            items.emplace_back(t.substr(i, j - i), Value::object(0));
            // CRLF is one break, so the LF is skipped together with the CR.
            if (j < t.size() && t[j] == '\r' && j + 1 < t.size() && t[j + 1] == '\n')
                ++j;
            i = j + 1;
        }
        if (sorted)
            sort();
    }
    // An item is quoted when it holds the delimiter, the quote character or, with quoteSpaces, any
    // character up to space; quotes inside are doubled. Items "a b" and "c" with ',' give "a b",c.
    std::u16string delimited(char16_t delim, bool quoteSpaces) const
    {
        std::u16string out;
        for (size_t k = 0; k < items.size(); ++k) {
            const std::u16string &s = items[k].first;
            bool needQ = s.empty() && quoteSpaces ? false : false;
            for (char16_t ch : s)
                if (ch == delim || ch == quote || (quoteSpaces && ch <= ' '))
                    needQ = true;
            if (k)
                out.push_back(delim);
            if (needQ) {
                out.push_back(quote);
                for (char16_t ch : s) {
                    if (ch == quote)
                        out.push_back(quote);
                    out.push_back(ch);
                }
                out.push_back(quote);
            } else {
                out += s;
            }
        }
        return out;
    }
    // The reverse of delimited: quoted items may hold delimiters and doubled quotes, and with
    // spacesSplit a blank ends an unquoted item, so a b,c gives a, b, c. Empty input gives no
    // items.
    void setDelimited(const std::u16string &t, char16_t delim, bool spacesSplit)
    {
        items.clear();
        size_t i = 0, n = t.size();
        auto skipBlank = [&] {
            if (spacesSplit)
                while (i < n && t[i] <= ' ' && t[i] != delim)
                    ++i;
        };
        skipBlank();
        while (i < n) {
            std::u16string item;
            if (t[i] == quote) {
                ++i;
                while (i < n) {
                    // A doubled quote stands for one quote in the item; a single quote ends the
                    // item.
                    if (t[i] == quote) {
                        if (i + 1 < n && t[i + 1] == quote) {
                            item.push_back(quote);
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item.push_back(t[i++]);
                }
                // Text after the closing quote up to the next separator is dropped, so "ab"x,c
                // gives ab and c.
                while (i < n && t[i] != delim && !(spacesSplit && t[i] <= ' '))
                    ++i;
            } else {
                while (i < n && t[i] != delim && !(spacesSplit && t[i] <= ' '))
                    item.push_back(t[i++]);
            }
            roomForOneMore(items.size());
            items.emplace_back(item, Value::object(0));
            skipBlank();
            if (i < n && t[i] == delim) {
                ++i;
                skipBlank();
                // A trailing delimiter yields one empty last item: "a," gives a and "".
                if (i >= n)
                    items.emplace_back(u"", Value::object(0));
            }
        }
        if (sorted)
            sort();
    }
};

struct StreamObj : StdObject {
    // The stream's bytes. pos may lie past data.size() after a seek, and a write there first pads
    // the gap with zero bytes.
    std::string data;
    size_t pos = 0;
    std::string fileName; // file streams write back on destruction
    bool dirty = false;
    // Runs when the handle table deletes the object; only a stream with a file name that changed
    // since it was opened writes, and the whole buffer replaces the file.
    ~StreamObj() override
    {
        if (!fileName.empty() && dirty) {
            std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
            f.write(data.data(), (std::streamsize)data.size());
        }
    }
};

struct IniObj : StdObject {
    struct Section {
        std::u16string name;
        std::vector<std::pair<std::u16string, std::u16string>> keys;
    };
    // With an empty file name everything stays in memory, because save then does nothing.
    std::string fileName;
    std::vector<Section> sections;
    bool autoSave = true; // TIniFile writes every change; TMemIniFile on UpdateFile
    // Section and key names match case-insensitively through upperStr, by linear search, and the
    // first match wins.
    Section *find(const std::u16string &name)
    {
        std::u16string u = upperStr(name);
        for (auto &s : sections)
            if (upperStr(s.name) == u)
                return &s;
        return nullptr;
    }
    std::u16string *value(const std::u16string &sec, const std::u16string &key)
    {
        Section *s = find(sec);
        if (!s)
            return nullptr;
        std::u16string u = upperStr(key);
        for (auto &k : s->keys)
            if (upperStr(k.first) == u)
                return &k.second;
        return nullptr;
    }
    // Creates a missing section, keeping sections and keys in the order they were first added.
    // With autoSave each call rewrites the whole file.
    void set(const std::u16string &sec, const std::u16string &key, const std::u16string &v)
    {
        Section *s = find(sec);
        if (!s) {
            sections.push_back({sec, {}});
            s = &sections.back();
        }
        if (std::u16string *p = value(sec, key))
            *p = v;
        else
            s->keys.emplace_back(key, v);
        if (autoSave)
            save();
    }
    // Parsing is lenient: a missing file gives no sections, a UTF-8 BOM is dropped, a CR before LF
    // is removed and leading blanks are skipped. Lines starting with ';' are comments, and keys
    // before the first section are ignored.
    void load()
    {
        sections.clear();
        std::ifstream f(fileName, std::ios::binary);
        if (!f)
            return;
        std::ostringstream ss;
        ss << f.rdbuf();
        std::string raw = ss.str();
        if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);
        std::u16string t = utf8ToUtf16(raw);
        size_t i = 0;
        // The loop runs while i <= size so that a last line without an LF is still read; the break
        // below stops after that line.
        while (i <= t.size()) {
            size_t j = t.find(u'\n', i);
            if (j == std::u16string::npos)
                j = t.size();
            std::u16string line = t.substr(i, j - i);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            i = j + 1;
            size_t a = 0;
            while (a < line.size() && line[a] <= ' ')
                ++a;
            line = line.substr(a);
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                auto close = line.find(u']');
                // The section name is the text between '[' and the first ']', or the rest of the
                // line when no ']' follows.
                sections.push_back(
                    {line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1), {}});
            } else if (!sections.empty()) {
                auto eq = line.find(u'=');
                // A line without '=' becomes a key with an empty value; otherwise key and value
                // split at the first '=', with no trimming around it.
                if (eq == std::u16string::npos)
                    sections.back().keys.emplace_back(line, u"");
                else
                    sections.back().keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            }
            if (j >= t.size())
                break;
        }
    }
    // Writes UTF-8 without a BOM, each section followed by a blank line, in memory order; the file
    // is truncated first.
    void save()
    {
        if (fileName.empty())
            return;
        std::u16string out;
        for (auto &s : sections) {
            out += u"[" + s.name + u"]\n";
            for (auto &k : s.keys)
                out += k.first + u"=" + k.second + u"\n";
            out += u"\n";
        }
        std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
        // Only opening the file is checked.
        if (!f)
            rtError("Cannot write ini file '" + fileName + "'", "EIniFileException");
        std::string u8 = utf16ToUtf8(out);
        f.write(u8.data(), (std::streamsize)u8.size());
    }
};

// Reaches the C++ object behind a call: the instance must be a live standard object of type T,
// else EInvalidCast names the class and member. Every method below gets its state this way.
template<class T> T &self(A &c)
{
    auto *o = asStd(c.instance);
    T *t = o ? dynamic_cast<T *>(o) : nullptr;
    if (!t)
        rtError("Object of class " + std::string(c.className) + " does not support " + std::string(c.name),
                "EInvalidCast");
    return *t;
}

uint32_t own(Engine &e, StdObject *o, std::string_view cls)
{
    // The handle table becomes the owner. Its deleter deletes through StdObject's virtual
    // destructor, so a derived destructor, such as a stream's write-back, runs.
    return e.registerObject(o, cls, [](void *p) { delete static_cast<StdObject *>(p); });
}

std::string readFile(const std::string &name)
{
    // Reads the whole file in binary mode; a file that cannot be opened raises EFOpenError.
    std::ifstream f(name, std::ios::binary);
    if (!f)
        rtError("Cannot open file \"" + name + "\". No such file or directory", "EFOpenError");
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string &name, const std::string &data)
{
    // Creates or truncates the file; only a failure to open it raises EFCreateError.
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    if (!f)
        rtError("Cannot create file \"" + name + "\"", "EFCreateError");
    f.write(data.data(), (std::streamsize)data.size());
}

// The single-byte code page of the *Ansi file methods: Windows-1251 (Cyrillic), Windows-1252
// (Western) or Latin-1. Bytes 0x00-0x7F are ASCII in all three; the tables give 0x80-0xFF.
const char16_t *ansiHighHalf()
{
    static const char16_t cp1251[128] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
        0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
        0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
        0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
        0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
        0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
        0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
        0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
        0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
        0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};
    // cp1252 and latin1 are filled on the first call. They differ only in their first 32 entries,
    // the bytes 0x80 to 0x9F, where cp1252 takes its values from low.
    static char16_t cp1252[128];
    static char16_t latin1[128];
    static bool built = false;
    if (!built) {
        static const char16_t low[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        for (int i = 0; i < 128; ++i) {
            latin1[i] = char16_t(0x80 + i);
            cp1252[i] = i < 32 ? low[i] : char16_t(0x80 + i);
        }
        built = true;
    }
    switch (ansiCodePage()) {
    case 1251: return cp1251;
    case 1252: return cp1252;
    default: return latin1;
    }
}

std::u16string fromAnsi(const std::string &s)
{
    // Each byte becomes one UTF-16 unit: bytes below 0x80 directly, the rest through the current
    // code page's table.
    const char16_t *high = ansiHighHalf();
    std::u16string r;
    r.reserve(s.size());
    for (unsigned char ch : s)
        r.push_back(ch < 0x80 ? char16_t(ch) : high[ch - 0x80]);
    return r;
}
std::string toAnsi(const std::u16string &s)
{
    const char16_t *high = ansiHighHalf();
    std::string r;
    r.reserve(s.size());
    // A non-ASCII character is looked up by scanning the 128 table entries. A character the table
    // lacks, each half of a surrogate pair included, becomes '?'.
    for (char16_t ch : s) {
        if (ch < 0x80) {
            r.push_back(char(ch));
            continue;
        }
        char out = '?'; // a character the code page lacks
        for (int i = 0; i < 128; ++i)
            if (high[i] == ch) {
                out = char(0x80 + i);
                break;
            }
        r.push_back(out);
    }
    return r;
}
std::u16string decodeText(std::string raw)
{
    // A UTF-8 byte order mark is dropped before decoding.
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);
    return utf8ToUtf16(raw);
}

StringListObj *asStrings(Engine &e, const Value &v)
{
    // A nil handle raises EAccessViolation; a live object that is not one of the engine's string
    // lists, a host object included, raises EInvalidCast.
    uint32_t h = v.toHandle();
    void *p = e.resolve(h);
    if (!p)
        rtError("Object reference is nil", "EAccessViolation");
    auto *o = asStd(p);
    auto *s = dynamic_cast<StringListObj *>(o);
    if (!s)
        rtError("A TStrings object is required", "EInvalidCast");
    return s;
}
// The lines and objects a list is given from: one of the engine's lists, or a host object
// that stands for one (its lines carry no objects).
std::vector<std::pair<std::u16string, Value>> sourceItems(Engine &e, const Value &v)
{
    // The host reader is asked only about a live object that is not a standard one. If it returns
    // false, asStrings handles the value and raises EInvalidCast.
    void *p = v.isObject() ? e.resolve(v.toHandle()) : nullptr;
    if (p && !asStd(p) && e.impl().hostStrings) {
        std::vector<std::u16string> lines;
        if (e.impl().hostStrings(v, lines)) {
            std::vector<std::pair<std::u16string, Value>> out;
            for (auto &l : lines)
                out.emplace_back(std::move(l), Value::object(0));
            return out;
        }
    }
    // Returns a copy of the items, so the caller may change its own list while it walks the
    // result.
    return asStrings(e, v)->items;
}
StreamObj *asStream(Engine &e, const Value &v)
{
    void *p = e.resolve(v.toHandle());
    if (!p)
        rtError("Object reference is nil", "EAccessViolation");
    auto *o = asStd(p);
    auto *s = dynamic_cast<StreamObj *>(o);
    if (!s)
        rtError("A TStream object is required", "EInvalidCast");
    return s;
}

} // namespace

void freeObject(EngineImpl &E, uint32_t h)
{
    HandleEntry *en = E.handles.get(h);
    // A handle that resolves to no entry is ignored, so freeing twice does nothing more.
    if (!en)
        return;
    // The handle's own deleter is taken first; without one, the nearest destroy function up the
    // class chain is used.
    auto del = std::move(en->deleter);
    std::function<void(void *)> destroy;
    for (ClassInfo *k = en->cls; k && !destroy; k = k->parent)
        destroy = k->destroy;
    void *p = en->ptr;
    // An object nobody said how to free belongs to the host, which may refuse (it throws,
    // and the handle stays as it was).
    if (!del && !destroy && E.freeGuard)
        E.freeGuard(h, p);
    // The handle is invalidated before the object is destroyed, so it is already dead while the
    // deleter or destroy function runs; an object with neither only loses its handle.
    E.handles.invalidate(h);
    if (del)
        del(p);
    else if (destroy)
        destroy(p);
}

void registerStdClasses(Engine &e)
{
    // Frees the object and then sets the caller's variable to nil through the var argument; a nil
    // or stale reference passes through freeObject unchanged.
    e.addFunction("procedure FreeAndNil(var Obj: TObject)", [](A &c) {
        freeObject(c.engine.impl(), c.args[0].toHandle());
        c.args[0] = Value::object(0);
    });
    // fmCreate is the 0xFF00 pattern TFileStream tests for. The fm access values fill the low two
    // bits and the share values the bits above them, so the two combine with or. Both spellings of
    // the Seek origins map to the same numbers.
    for (auto &[n, v] : std::initializer_list<std::pair<const char *, int64_t>>{{"fmCreate", 0xFF00},
                                                                                {"fmOpenRead", 0},
                                                                                {"fmOpenWrite", 1},
                                                                                {"fmOpenReadWrite", 2},
                                                                                {"fmShareCompat", 0},
                                                                                {"fmShareExclusive", 0x10},
                                                                                {"fmShareDenyWrite", 0x20},
                                                                                {"fmShareDenyRead", 0x30},
                                                                                {"fmShareDenyNone", 0x40},
                                                                                {"soFromBeginning", 0},
                                                                                {"soFromCurrent", 1},
                                                                                {"soFromEnd", 2},
                                                                                {"soBeginning", 0},
                                                                                {"soCurrent", 1},
                                                                                {"soEnd", 2}})
        e.addConst(n, Value::integer(v));
    e.addEnum("TDuplicates", "dupIgnore, dupAccept, dupError");

    // Create makes a bare StdObject owned by the handle table, Free goes through freeObject, and
    // ClassName comes from the engine's record for the handle.
    e.addClass("TObject", "")
        .constructor("constructor Create",
                     [](A &c) { c.result = Value::object(own(c.engine, new StdObject, c.className)); })
        .method("procedure Free", [](A &c) { freeObject(c.engine.impl(), c.self); })
        .method("function ClassName: String", [](A &c) { c.result = Value::fromUtf8(c.engine.classOf(c.self)); });
    // Assign works only for string-list targets: they copy the source's lines and objects and
    // re-sort when Sorted is set. Every other target raises EConvertError.
    e.addClass("TPersistent", "TObject").method("procedure Assign(Source: TPersistent)", [](A &c) {
        auto *dst = dynamic_cast<StringListObj *>(asStd(c.instance));
        if (dst) {
            dst->items = sourceItems(c.engine, c.args[0]);
            if (dst->sorted)
                dst->sort();
            return;
        }
        rtError("Cannot assign a " + c.engine.classOf(c.args[0].toHandle()) + " to a " + std::string(c.className),
                "EConvertError");
    });
    e.addClass("TComponent", "TPersistent");

    // ---- exceptions
    auto exc = e.addClass("Exception", "TObject");
    // The message is stored as given; Message below reads and writes it.
    exc.constructor("constructor Create(Msg: String)", [](A &c) {
        auto *o = new ExceptionObj;
        o->message = c.args[0].toStr();
        c.result = Value::object(own(c.engine, o, c.className));
    });
    exc.property(
        "Message", "String", [](A &c) { c.result = Value::string(self<ExceptionObj>(c).message); },
        [](A &c) { self<ExceptionObj>(c).message = c.args[0].toStr(); });
    // These classes add no members; each takes Create and Message from Exception.
    for (const char *n : {"EConvertError", "EDivByZero", "EZeroDivide", "EInvalidOp", "ERangeError", "EAccessViolation",
                          "EVariantError", "EStringListError", "EListError", "EInvalidCast", "EAbort", "EFOpenError",
                          "EFCreateError", "EStackOverflow", "EOutOfMemory"})
        e.addClass(n, "Exception");

    // ---- TList
    e.addClass("TList", "TObject")
        .constructor("constructor Create",
                     [](A &c) { c.result = Value::object(own(c.engine, new ListObj, c.className)); })
        .method("function Add(Item: TObject): Integer",
                [](A &c) {
                    // Add checks the capacity first and returns the new item's index.
                    auto &l = self<ListObj>(c);
                    roomForOneMore(l.items.size());
                    l.items.push_back(c.args[0]);
                    c.result = Value::integer((int64_t)l.items.size() - 1);
                })
        .method("function Add2(Item: TObject): Integer",
                [](A &c) {
                    auto &l = self<ListObj>(c);
                    roomForOneMore(l.items.size());
                    l.items.push_back(c.args[0]);
                    c.result = Value::integer((int64_t)l.items.size() - 1);
                })
        .method("procedure Clear", [](A &c) { self<ListObj>(c).items.clear(); })
        .method("procedure Delete(Index: Integer)",
                [](A &c) {
                    // Delete and Items require 0 <= Index < Count and raise EListError otherwise.
                    auto &l = self<ListObj>(c);
                    int64_t i = c.args[0].toInt();
                    if (i < 0 || i >= (int64_t)l.items.size())
                        rtError("List index out of bounds (" + std::to_string(i) + ")", "EListError");
                    l.items.erase(l.items.begin() + i);
                })
        .method("function IndexOf(Item: TObject): Integer",
                [](A &c) {
                    // IndexOf and Remove compare with opEqual, so items match by value: the
                    // integer 1 equals the float 1.0, and two handles match when they are the same
                    // number.
                    auto &l = self<ListObj>(c);
                    c.result = Value::integer(-1);
                    for (size_t i = 0; i < l.items.size(); ++i)
                        if (opEqual(l.items[i], c.args[0])) {
                            c.result = Value::integer((int64_t)i);
                            break;
                        }
                })
        .method("procedure Insert(Index: Integer; Item: TObject)",
                [](A &c) {
                    auto &l = self<ListObj>(c);
                    int64_t i = c.args[0].toInt();
                    // Insert accepts an Index equal to Count, which appends.
                    if (i < 0 || i > (int64_t)l.items.size())
                        rtError("List index out of bounds (" + std::to_string(i) + ")", "EListError");
                    roomForOneMore(l.items.size());
                    l.items.insert(l.items.begin() + i, c.args[1]);
                })
        .method("function Remove(Item: TObject): Integer",
                [](A &c) {
                    // Only the first match is removed; the result is its former index, or -1.
                    auto &l = self<ListObj>(c);
                    c.result = Value::integer(-1);
                    for (size_t i = 0; i < l.items.size(); ++i)
                        if (opEqual(l.items[i], c.args[0])) {
                            l.items.erase(l.items.begin() + (long)i);
                            c.result = Value::integer((int64_t)i);
                            break;
                        }
                })
        .property("Count", "Integer", [](A &c) { c.result = Value::integer((int64_t)self<ListObj>(c).items.size()); })
        .indexedProperty(
            "Items", "Integer", "TObject",
            [](A &c) {
                auto &l = self<ListObj>(c);
                int64_t i = c.args[0].toInt();
                if (i < 0 || i >= (int64_t)l.items.size())
                    rtError("List index out of bounds (" + std::to_string(i) + ")", "EListError");
                // One handler serves both reading and writing: the call name ITEMS.SET marks a
                // write, whose value is the second argument.
                if (c.name == "ITEMS.SET")
                    l.items[(size_t)i] = c.args[1];
                else
                    c.result = l.items[(size_t)i];
            },
            false, true);

    // ---- TStrings / TStringList
    auto strs = e.addClass("TStrings", "TPersistent");
    // TStrings and TStringList share this constructor, so both create the same list object and
    // every TStrings method works on either.
    auto mkList = [](A &c) { c.result = Value::object(own(c.engine, new StringListObj, c.className)); };
    strs.constructor("constructor Create", mkList)
        .method(
            "function Add(const S: string): Integer",
            [](A &c) { c.result = Value::integer(self<StringListObj>(c).add(c.args[0].toStr(), Value::object(0))); })
        .method("function AddObject(const S: string; AObject: TObject): Integer",
                [](A &c) { c.result = Value::integer(self<StringListObj>(c).add(c.args[0].toStr(), c.args[1])); })
        .method("procedure AddStrings(Strings: TStrings)",
                [](A &c) {
                    // The source is copied before anything is added, so adding a list to itself
                    // adds each line once; each add obeys Sorted and Duplicates.
                    auto &l = self<StringListObj>(c);
                    auto items = sourceItems(c.engine, c.args[0]);
                    for (auto &it : items)
                        l.add(it.first, it.second);
                })
        .method("procedure Clear", [](A &c) { self<StringListObj>(c).items.clear(); })
        .method("procedure BeginUpdate", [](A &) {})
        .method("procedure EndUpdate", [](A &) {})
        .method("procedure Delete(Index: Integer)",
                [](A &c) {
                    // An index outside the list raises EStringListError through checkIndex.
                    auto &l = self<StringListObj>(c);
                    l.items.erase(l.items.begin() + (long)l.checkIndex(c.args[0].toInt()));
                })
        .method("procedure Exchange(Index1, Index2: Integer)",
                [](A &c) {
                    auto &l = self<StringListObj>(c);
                    // Both indexes are checked before the swap.
                    std::swap(l.items[l.checkIndex(c.args[0].toInt())], l.items[l.checkIndex(c.args[1].toInt())]);
                })
        .method("function IndexOf(const S: string): Integer",
                [](A &c) { c.result = Value::integer(self<StringListObj>(c).indexOf(c.args[0].toStr())); })
        .method("function IndexOfName(const Name: string): Integer",
                [](A &c) {
                    // A line has a name only when it contains '='. The part before it is compared
                    // case-insensitively, whatever CaseSensitive says.
                    auto &l = self<StringListObj>(c);
                    std::u16string n = upperStr(c.args[0].toStr());
                    c.result = Value::integer(-1);
                    for (size_t i = 0; i < l.items.size(); ++i) {
                        auto eq = l.items[i].first.find(u'=');
                        if (eq != std::u16string::npos && upperStr(l.items[i].first.substr(0, eq)) == n) {
                            c.result = Value::integer((int64_t)i);
                            break;
                        }
                    }
                })
        .method("function IndexOfObject(AObject: TObject): Integer",
                [](A &c) {
                    auto &l = self<StringListObj>(c);
                    c.result = Value::integer(-1);
                    for (size_t i = 0; i < l.items.size(); ++i)
                        if (opEqual(l.items[i].second, c.args[0])) {
                            c.result = Value::integer((int64_t)i);
                            break;
                        }
                })
        .method("procedure Insert(Index: Integer; const S: string)",
                [](A &c) {
                    // Insert places the line exactly at Index, ignoring Sorted and Duplicates;
                    // Index may equal Count.
                    auto &l = self<StringListObj>(c);
                    int64_t i = c.args[0].toInt();
                    if (i < 0 || i > (int64_t)l.items.size())
                        rtError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
                    roomForOneMore(l.items.size());
                    l.items.insert(l.items.begin() + i, {c.args[1].toStr(), Value::object(0)});
                })
        .method("procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
                [](A &c) {
                    // Like Insert, but with the given object in place of nil.
                    auto &l = self<StringListObj>(c);
                    int64_t i = c.args[0].toInt();
                    if (i < 0 || i > (int64_t)l.items.size())
                        rtError("List index out of bounds (" + std::to_string(i) + ")", "EStringListError");
                    roomForOneMore(l.items.size());
                    l.items.insert(l.items.begin() + i, {c.args[1].toStr(), c.args[2]});
                })
        .method("procedure Move(CurIndex, NewIndex: Integer)",
                [](A &c) {
                    // Both indexes must name existing items. The item is removed and then inserted
                    // at NewIndex, so Move(0, 2) on a, b, c gives b, c, a.
                    auto &l = self<StringListObj>(c);
                    size_t a = l.checkIndex(c.args[0].toInt()), b = l.checkIndex(c.args[1].toInt());
                    auto item = l.items[a];
                    l.items.erase(l.items.begin() + (long)a);
                    l.items.insert(l.items.begin() + (long)b, item);
                })
        .method("procedure LoadFromFile(const FileName: string)",
                [](A &c) { self<StringListObj>(c).setText(decodeText(readFile(c.args[0].toUtf8()))); })
        .method("procedure SaveToFile(const FileName: string)",
                [](A &c) { writeFile(c.args[0].toUtf8(), utf16ToUtf8(self<StringListObj>(c).text())); })
        .method("procedure LoadFromFileAnsi(const FileName: string)",
                [](A &c) { self<StringListObj>(c).setText(fromAnsi(readFile(c.args[0].toUtf8()))); })
        .method("procedure SaveToFileAnsi(const FileName: string)",
                [](A &c) { writeFile(c.args[0].toUtf8(), toAnsi(self<StringListObj>(c).text())); })
        .method("procedure LoadFromStream(Stream: TStream)",
                [](A &c) {
                    // Reads from the stream's position to its end as UTF-8 and leaves the position
                    // at the end; a position past the end reads nothing.
                    StreamObj *s = asStream(c.engine, c.args[0]);
                    self<StringListObj>(c).setText(decodeText(s->data.substr(std::min(s->pos, s->data.size()))));
                    s->pos = s->data.size();
                })
        .method("procedure SaveToStream(Stream: TStream)",
                [](A &c) {
                    // Writes the text as UTF-8 at the stream's position, overwriting and then
                    // extending: data abcdef at position 2 with text XY plus LF becomes abXY, LF,
                    // f, and the position becomes 5.
                    StreamObj *s = asStream(c.engine, c.args[0]);
                    std::string t = utf16ToUtf8(self<StringListObj>(c).text());
                    if (s->pos > s->data.size())
                        s->data.resize(s->pos);
                    // The number of bytes replaced is capped at what lies after the position; the
                    // rest of the text is appended.
                    s->data.replace(s->pos, std::min(t.size(), s->data.size() - s->pos), t);
                    s->pos += t.size();
                    // The dirty flag makes a file stream write the change back when it is
                    // destroyed.
                    s->dirty = true;
                })
        .property("Count", "Integer",
                  [](A &c) { c.result = Value::integer((int64_t)self<StringListObj>(c).items.size()); })
        .property(
            "Text", "String", [](A &c) { c.result = Value::string(self<StringListObj>(c).text()); },
            [](A &c) { self<StringListObj>(c).setText(c.args[0].toStr()); })
        .property(
            "CommaText", "String", [](A &c) { c.result = Value::string(self<StringListObj>(c).delimited(',', true)); },
            [](A &c) { self<StringListObj>(c).setDelimited(c.args[0].toStr(), ',', true); })
        .property(
            "DelimitedText", "String",
            [](A &c) {
                auto &l = self<StringListObj>(c);
                // DelimitedText quotes blanks and splits on them unless StrictDelimiter is set;
                // CommaText above always does both, with ','.
                c.result = Value::string(l.delimited(l.delimiter, !l.strict));
            },
            [](A &c) {
                auto &l = self<StringListObj>(c);
                l.setDelimited(c.args[0].toStr(), l.delimiter, !l.strict);
            })
        .property(
            "Delimiter", "Char",
            [](A &c) { c.result = Value::string(std::u16string(1, self<StringListObj>(c).delimiter)); },
            [](A &c) {
                std::u16string s = c.args[0].toStr();
                // An empty value resets the delimiter to ','; of a longer value only the first
                // character is kept.
                self<StringListObj>(c).delimiter = s.empty() ? u',' : s[0];
            })
        .property(
            "QuoteChar", "Char",
            [](A &c) { c.result = Value::string(std::u16string(1, self<StringListObj>(c).quote)); },
            [](A &c) {
                std::u16string s = c.args[0].toStr();
                // An empty value resets the quote character to '"'.
                self<StringListObj>(c).quote = s.empty() ? u'"' : s[0];
            })
        .property(
            "StrictDelimiter", "Boolean", [](A &c) { c.result = Value::boolean(self<StringListObj>(c).strict); },
            [](A &c) { self<StringListObj>(c).strict = c.args[0].toBool(); })
        .indexedProperty(
            "Strings", "Integer", "String",
            [](A &c) {
                auto &l = self<StringListObj>(c);
                size_t i = l.checkIndex(c.args[0].toInt());
                // STRINGS.SET marks a write, which replaces the text in place without re-sorting a
                // sorted list.
                if (c.name == "STRINGS.SET")
                    l.items[i].first = c.args[1].toStr();
                else
                    c.result = Value::string(l.items[i].first);
            },
            false, true)
        .indexedProperty("Objects", "Integer", "TObject",
                         [](A &c) {
                             auto &l = self<StringListObj>(c);
                             size_t i = l.checkIndex(c.args[0].toInt());
                             if (c.name == "OBJECTS.SET")
                                 l.items[i].second = c.args[1];
                             else
                                 c.result = l.items[i].second;
                         })
        .indexedProperty(
            "Names", "Integer", "String",
            [](A &c) {
                auto &l = self<StringListObj>(c);
                // A line without '=' has an empty name.
                const std::u16string &s = l.items[l.checkIndex(c.args[0].toInt())].first;
                auto eq = s.find(u'=');
                c.result = Value::string(eq == std::u16string::npos ? u"" : s.substr(0, eq));
            },
            true)
        .indexedProperty(
            "ValueFromIndex", "Integer", "String",
            [](A &c) {
                auto &l = self<StringListObj>(c);
                // The value is everything after the first '='; a line without one gives an empty
                // string.
                const std::u16string &s = l.items[l.checkIndex(c.args[0].toInt())].first;
                auto eq = s.find(u'=');
                c.result = Value::string(eq == std::u16string::npos ? u"" : s.substr(eq + 1));
            },
            true)
        .indexedProperty("Values", "String", "String", [](A &c) {
            // Finds the first line whose part before '=' matches the name case-insensitively.
            auto &l = self<StringListObj>(c);
            std::u16string n = c.args[0].toStr(), un = upperStr(n);
            int64_t found = -1;
            for (size_t i = 0; i < l.items.size(); ++i) {
                auto eq = l.items[i].first.find(u'=');
                if (eq != std::u16string::npos && upperStr(l.items[i].first.substr(0, eq)) == un) {
                    found = (int64_t)i;
                    break;
                }
            }
            // An empty value deletes the line, a missing name is added as name=value through add,
            // and otherwise the line is rebuilt with the name as passed, so its case follows the
            // argument.
            if (c.name == "VALUES.SET") {
                std::u16string v = c.args[1].toStr();
                if (found < 0) {
                    if (!v.empty())
                        l.add(n + u"=" + v, Value::object(0));
                } else if (v.empty()) {
                    l.items.erase(l.items.begin() + found);
                } else {
                    l.items[(size_t)found].first = n + u"=" + v;
                }
                return;
            }
            // A missing name reads as an empty string.
            c.result = Value::string(
                found < 0 ? u"" : l.items[(size_t)found].first.substr(l.items[(size_t)found].first.find(u'=') + 1));
        });
    e.addClass("TStringList", "TStrings")
        .constructor("constructor Create", mkList)
        .method("function Find(s: String; var Index: Integer): Boolean",
                [](A &c) {
                    // Find always uses the binary search, so it assumes the list is in sort order.
                    // Index receives the lower bound even when nothing matches, which is where the
                    // string would be inserted.
                    auto &l = self<StringListObj>(c);
                    int64_t i;
                    bool f = l.find(c.args[0].toStr(), i);
                    c.args[1] = Value::integer(i);
                    c.result = Value::boolean(f);
                })
        .method("procedure Sort", [](A &c) { self<StringListObj>(c).sort(); })
        .property(
            "Sorted", "Boolean", [](A &c) { c.result = Value::boolean(self<StringListObj>(c).sorted); },
            [](A &c) {
                auto &l = self<StringListObj>(c);
                // Turning Sorted on sorts at once; duplicates already present stay, whatever
                // Duplicates says.
                l.sorted = c.args[0].toBool();
                if (l.sorted)
                    l.sort();
            })
        .property(
            "CaseSensitive", "Boolean", [](A &c) { c.result = Value::boolean(self<StringListObj>(c).caseSensitive); },
            [](A &c) {
                auto &l = self<StringListObj>(c);
                // A sorted list is re-sorted, since its order depends on case sensitivity.
                l.caseSensitive = c.args[0].toBool();
                if (l.sorted)
                    l.sort();
            })
        .property(
            "Duplicates", "TDuplicates", [](A &c) { c.result = Value::integer(self<StringListObj>(c).duplicates); },
            [](A &c) { self<StringListObj>(c).duplicates = (int)c.args[0].toInt(); });

    // ---- streams
    auto stream = e.addClass("TStream", "TObject");
    stream
        .method("function Read(var Buffer: string; Count: Longint): Longint",
                [](A &c) {
                    // Reads at most Count bytes from the position and returns how many were read;
                    // each byte becomes one character through the current code page. A negative
                    // Count reads nothing.
                    auto &s = self<StreamObj>(c);
                    int64_t n = std::max<int64_t>(0, c.args[1].toInt());
                    size_t avail = s.pos < s.data.size() ? s.data.size() - s.pos : 0;
                    size_t k = std::min<size_t>((size_t)n, avail);
                    c.args[0] = Value::string(fromAnsi(s.data.substr(s.pos, k)));
                    s.pos += k;
                    c.result = Value::integer((int64_t)k);
                })
        .method("function Write(Buffer: string; Count: Longint): Longint",
                [](A &c) {
                    auto &s = self<StreamObj>(c);
                    // The text is converted to the code page first, and at most Count of those
                    // bytes are written; a position past the end is padded with zero bytes.
                    std::string b = toAnsi(c.args[0].toStr());
                    size_t k = std::min<size_t>(b.size(), (size_t)std::max<int64_t>(0, c.args[1].toInt()));
                    if (s.pos > s.data.size())
                        s.data.resize(s.pos);
                    s.data.replace(s.pos, std::min(k, s.data.size() - s.pos), b, 0, k);
                    s.pos += k;
                    s.dirty = true;
                    c.result = Value::integer((int64_t)k);
                })
        .method("function Seek(Offset: Longint; Origin: Word): Longint",
                [](A &c) {
                    auto &s = self<StreamObj>(c);
                    int64_t off = c.args[0].toInt(), o = c.args[1].toInt();
                    // Origin 1 counts from the current position, 2 from the end, and any other
                    // value from the beginning. The result is clamped at 0 but may lie past the
                    // end.
                    int64_t base = o == 1 ? (int64_t)s.pos : o == 2 ? (int64_t)s.data.size() : 0;
                    int64_t np = std::max<int64_t>(0, base + off);
                    s.pos = (size_t)np;
                    c.result = Value::integer(np);
                })
        .method("function CopyFrom(Source: TStream; Count: Longint): Longint",
                [](A &c) {
                    auto &s = self<StreamObj>(c);
                    StreamObj *src = asStream(c.engine, c.args[0]);
                    int64_t n = c.args[1].toInt();
                    // A Count of zero or less rewinds the source and copies all of it.
                    if (n <= 0) {
                        src->pos = 0;
                        n = (int64_t)src->data.size();
                    }
                    size_t avail = src->pos < src->data.size() ? src->data.size() - src->pos : 0;
                    // Never more than the source holds after its position.
                    size_t k = std::min<size_t>((size_t)n, avail);
                    std::string chunk = src->data.substr(src->pos, k);
                    src->pos += k;
                    if (s.pos > s.data.size())
                        s.data.resize(s.pos);
                    s.data.replace(s.pos, std::min(k, s.data.size() - s.pos), chunk);
                    s.pos += k;
                    s.dirty = true;
                    c.result = Value::integer((int64_t)k);
                })
        .property(
            "Position", "Integer", [](A &c) { c.result = Value::integer((int64_t)self<StreamObj>(c).pos); },
            [](A &c) { self<StreamObj>(c).pos = (size_t)std::max<int64_t>(0, c.args[0].toInt()); })
        .property(
            "Size", "Integer", [](A &c) { c.result = Value::integer((int64_t)self<StreamObj>(c).data.size()); },
            [](A &c) {
                auto &s = self<StreamObj>(c);
                // The size is clamped to 0..2^30 bytes. The position is not adjusted, so it may
                // end up past the new end.
                s.data.resize((size_t)std::clamp<int64_t>(c.args[0].toInt(), 0, 1 << 30));
                s.dirty = true;
            });
    e.addClass("TFileStream", "TStream").constructor("constructor Create(Filename: String; Mode: Word)", [](A &c) {
        auto *s = new StreamObj;
        std::string name = c.args[0].toUtf8();
        int64_t mode = c.args[1].toInt();
        try {
            // fmCreate truncates the file at once and marks the stream dirty, so its content is
            // saved on destruction; every other mode reads the whole file into memory.
            if ((mode & 0xFF00) == 0xFF00) {
                writeFile(name, "");
                s->dirty = true;
            } else {
                s->data = readFile(name);
            }
        } catch (...) {
            // Until own() hands the object to the handle table it belongs to this function, so it
            // is deleted before the error passes on.
            delete s;
            throw;
        }
        // Only fmCreate or a mode with write access (low two bits non-zero) keeps the file name
        // that arms the write-back. fmOpenRead, alone or with share flags, gives a stream whose
        // changes never reach the file.
        if ((mode & 3) != 0 || (mode & 0xFF00) == 0xFF00)
            s->fileName = name;
        c.result = Value::object(own(c.engine, s, c.className));
    });
    auto mem = e.addClass("TMemoryStream", "TStream");
    mem.constructor("constructor Create",
                    [](A &c) { c.result = Value::object(own(c.engine, new StreamObj, c.className)); })
        .method("procedure Clear",
                [](A &c) {
                    // Empties the buffer and rewinds.
                    auto &s = self<StreamObj>(c);
                    s.data.clear();
                    s.pos = 0;
                })
        .method("procedure LoadFromFile(const FileName: string)",
                [](A &c) {
                    auto &s = self<StreamObj>(c);
                    // Replaces the whole buffer and rewinds.
                    s.data = readFile(c.args[0].toUtf8());
                    s.pos = 0;
                })
        .method("procedure SaveToFile(const FileName: string)",
                [](A &c) { writeFile(c.args[0].toUtf8(), self<StreamObj>(c).data); })
        .method("procedure LoadFromStream(Stream: TStream)",
                [](A &c) {
                    auto &s = self<StreamObj>(c);
                    // Copies the source's entire buffer, whatever its position, and rewinds this
                    // stream.
                    s.data = asStream(c.engine, c.args[0])->data;
                    s.pos = 0;
                })
        .method("procedure SaveToStream(Stream: TStream)", [](A &c) {
            // Writes this stream's whole buffer at the destination's position, overwriting and
            // extending it, and advances that position.
            StreamObj *d = asStream(c.engine, c.args[0]);
            const std::string &t = self<StreamObj>(c).data;
            if (d->pos > d->data.size())
                d->data.resize(d->pos);
            d->data.replace(d->pos, std::min(t.size(), d->data.size() - d->pos), t);
            d->pos += t.size();
            d->dirty = true;
        });

    // ---- ini files
    auto ini = e.addClass("TCustomIniFile", "TObject");
    // Builds a constructor for one autoSave mode. The file is read once at creation, so later
    // changes to it on disk are not seen.
    auto mkIni = [](bool autoSave) {
        return [autoSave](A &c) {
            auto *o = new IniObj;
            o->fileName = c.args[0].toUtf8();
            o->autoSave = autoSave;
            o->load();
            c.result = Value::object(own(c.engine, o, c.className));
        };
    };
    // This Create writes every change at once. TIniFile inherits it, while TMemIniFile replaces it
    // below with one that waits for UpdateFile.
    ini.constructor("constructor Create(const FileName: string)", mkIni(true))
        .method("function ReadString(const Section, Ident, Default: string): string",
                [](A &c) {
                    std::u16string *v = self<IniObj>(c).value(c.args[0].toStr(), c.args[1].toStr());
                    // When the key is missing, the default is returned unchanged.
                    c.result = v ? Value::string(*v) : c.args[2];
                })
        .method("procedure WriteString(const Section, Ident, Value: String)",
                [](A &c) { self<IniObj>(c).set(c.args[0].toStr(), c.args[1].toStr(), c.args[2].toStr()); })
        .method("function ReadInteger(const Section, Ident: string; Default: Longint): Longint",
                [](A &c) {
                    std::u16string *v = self<IniObj>(c).value(c.args[0].toStr(), c.args[1].toStr());
                    int64_t x;
                    // A value that does not parse as an integer gives the default, as a missing
                    // key does.
                    c.result = v && parseInt(*v, x) ? Value::integer(x) : Value::integer(c.args[2].toInt());
                })
        .method("procedure WriteInteger(const Section, Ident: string; Value: Longint)",
                [](A &c) { self<IniObj>(c).set(c.args[0].toStr(), c.args[1].toStr(), intToStr(c.args[2].toInt())); })
        .method("function ReadBool(const Section, Ident: string; Default: Boolean): Boolean",
                [](A &c) {
                    std::u16string *v = self<IniObj>(c).value(c.args[0].toStr(), c.args[1].toStr());
                    int64_t x;
                    // Only integers count: "1" is True, "0" False, and text such as True gives the
                    // default. WriteBool below writes 1 or 0 to match.
                    c.result = v && parseInt(*v, x) ? Value::boolean(x != 0) : Value::boolean(c.args[2].toBool());
                })
        .method(
            "procedure WriteBool(const Section, Ident: string; Value: Boolean)",
            [](A &c) { self<IniObj>(c).set(c.args[0].toStr(), c.args[1].toStr(), c.args[2].toBool() ? u"1" : u"0"); })
        .method("function ReadFloat(const Section, Name: string; Default: Double): Double",
                [](A &c) {
                    std::u16string *v = self<IniObj>(c).value(c.args[0].toStr(), c.args[1].toStr());
                    double x;
                    c.result = v && parseFloat(*v, x) ? Value::number(x) : Value::number(c.args[2].toFloat());
                })
        .method(
            "procedure WriteFloat(const Section, Name: string; Value: Double)",
            [](A &c) { self<IniObj>(c).set(c.args[0].toStr(), c.args[1].toStr(), floatToStr(c.args[2].toFloat())); })
        .method("function ReadDateTime(const Section, Name: string; Default: TDateTime): TDateTime",
                [](A &c) {
                    // Date-times are stored and read as plain numbers through floatToStr and
                    // parseFloat.
                    std::u16string *v = self<IniObj>(c).value(c.args[0].toStr(), c.args[1].toStr());
                    double x;
                    c.result = v && parseFloat(*v, x) ? Value::number(x) : Value::number(c.args[2].toFloat());
                })
        .method(
            "procedure WriteDateTime(const Section, Name: string; Value: TDateTime)",
            [](A &c) { self<IniObj>(c).set(c.args[0].toStr(), c.args[1].toStr(), floatToStr(c.args[2].toFloat())); })
        .method("function SectionExists(const Section: string): Boolean",
                [](A &c) { c.result = Value::boolean(self<IniObj>(c).find(c.args[0].toStr()) != nullptr); })
        .method("function ValueExists(const Section, Ident: string): Boolean",
                [](A &c) {
                    c.result = Value::boolean(self<IniObj>(c).value(c.args[0].toStr(), c.args[1].toStr()) != nullptr);
                })
        .method("procedure DeleteKey(const Section, Ident: String)",
                [](A &c) {
                    auto &o = self<IniObj>(c);
                    // Removes every key of that name; the file is rewritten only when the section
                    // exists.
                    if (auto *s = o.find(c.args[0].toStr())) {
                        std::u16string u = upperStr(c.args[1].toStr());
                        s->keys.erase(std::remove_if(s->keys.begin(), s->keys.end(),
                                                     [&](auto &k) { return upperStr(k.first) == u; }),
                                      s->keys.end());
                        if (o.autoSave)
                            o.save();
                    }
                })
        .method("procedure EraseSection(const Section: string)",
                [](A &c) {
                    auto &o = self<IniObj>(c);
                    std::u16string u = upperStr(c.args[0].toStr());
                    // Removes every section of that name; with autoSave the file is rewritten even
                    // when none matched.
                    o.sections.erase(std::remove_if(o.sections.begin(), o.sections.end(),
                                                    [&](auto &s) { return upperStr(s.name) == u; }),
                                     o.sections.end());
                    if (o.autoSave)
                        o.save();
                })
        .method("procedure ReadSection(const Section: string; Strings: TStrings)",
                [](A &c) {
                    // The target must be one of the engine's string lists. It is cleared first and
                    // filled through add, so Sorted and Duplicates apply.
                    StringListObj *l = asStrings(c.engine, c.args[1]);
                    l->items.clear();
                    if (auto *s = self<IniObj>(c).find(c.args[0].toStr()))
                        for (auto &k : s->keys)
                            l->add(k.first, Value::object(0));
                })
        .method("procedure ReadSections(Strings: TStrings)",
                [](A &c) {
                    StringListObj *l = asStrings(c.engine, c.args[0]);
                    l->items.clear();
                    for (auto &s : self<IniObj>(c).sections)
                        l->add(s.name, Value::object(0));
                })
        .method("procedure ReadSectionValues(const Section: string; Strings: TStrings)",
                [](A &c) {
                    StringListObj *l = asStrings(c.engine, c.args[1]);
                    l->items.clear();
                    // Each line is rebuilt as key=value.
                    if (auto *s = self<IniObj>(c).find(c.args[0].toStr()))
                        for (auto &k : s->keys)
                            l->add(k.first + u"=" + k.second, Value::object(0));
                })
        .method("procedure UpdateFile", [](A &c) { self<IniObj>(c).save(); })
        .property("FileName", "String", [](A &c) { c.result = Value::fromUtf8(self<IniObj>(c).fileName); });
    // TIniFile adds nothing to TCustomIniFile.
    e.addClass("TIniFile", "TCustomIniFile");
    // Create and CreateUTF8 build the same in-memory object. Clear empties only memory; the file
    // changes only through UpdateFile.
    e.addClass("TMemIniFile", "TCustomIniFile")
        .constructor("constructor Create(const FileName: string)", mkIni(false))
        .constructor("constructor CreateUTF8(const FileName: string)", mkIni(false))
        .method("procedure Clear", [](A &c) { self<IniObj>(c).sections.clear(); });
}

// Copies only the lines, not the objects, of one of the engine's string lists. Any other value,
// host objects included, returns false and leaves lines untouched.
bool Engine::readStrings(const Value &list, std::vector<std::u16string> &lines) const
{
    if (!list.isObject())
        return false;
    auto *s = dynamic_cast<StringListObj *>(asStd(resolve(list.rawHandle())));
    if (!s)
        return false;
    lines.clear();
    for (const auto &item : s->items)
        lines.push_back(item.first);
    return true;
}

// Hands out the stream's buffer and position by pointer, so the host reads and writes them in
// place while the object lives. Only markStreamChanged sets the dirty flag, so a file stream
// writes back host changes only after that call.
std::optional<Engine::StreamBytes> Engine::streamBytes(const Value &stream)
{
    if (!stream.isObject())
        return std::nullopt;
    auto *s = dynamic_cast<StreamObj *>(asStd(resolve(stream.rawHandle())));
    if (!s)
        return std::nullopt;
    return StreamBytes{&s->data, &s->pos};
}

void Engine::markStreamChanged(const Value &stream)
{
    if (!stream.isObject())
        return;
    // Only the dirty flag is set; values that are not streams are ignored.
    if (auto *s = dynamic_cast<StreamObj *>(asStd(resolve(stream.rawHandle()))))
        s->dirty = true;
}

void Engine::setHostStringsReader(std::function<bool(const Value &, std::vector<std::u16string> &)> reader)
{
    // sourceItems consults this reader when Assign or AddStrings receive a host object.
    impl_->hostStrings = std::move(reader);
}

// Replaces every line. The objects become default Values, and the list is neither re-sorted nor
// checked against the item cap.
bool Engine::writeStrings(const Value &list, const std::vector<std::u16string> &lines)
{
    if (!list.isObject())
        return false;
    auto *s = dynamic_cast<StringListObj *>(asStd(resolve(list.rawHandle())));
    if (!s)
        return false;
    s->items.clear();
    for (const auto &line : lines)
        s->items.emplace_back(line, Value());
    return true;
}

} // namespace orvanta::script
