// Library functions whose arguments or results are objects: RC5 over a script's stream, the
// machine's network adapters into string lists, and explicit transactions on the SQLite file.
#include "db/Connection.h"
#include "db/sqlite/SqliteConnection.h"
#include "script/lib/LibCommon.h"
#include "util/Rc5.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unordered_set>

namespace orvanta::lib {

namespace {

// Processes the stream from its position in whole 8-byte blocks up to its end; a rest of 1
// to 7 bytes stays as it is. The count scripts pass implicitly is the stream's size, which
// from any position but the start would run past the end, so the end is where it stops.
void rc5Stream(HostCall &c, bool encrypt)
{
    auto bytes = c.engine.streamBytes(c.args.at(0));
    if (!bytes) {
        if (c.args.at(0).isObject() && c.args.at(0).toHandle() && c.engine.isValid(c.args.at(0).toHandle()))
            fail(QStringLiteral("A TStream object is required"), "EInvalidCast");
        fail(QStringLiteral("Object reference is nil"), "EAccessViolation");
    }
    std::string &data = *bytes->data;
    size_t &pos = *bytes->position;
    const QString password = arg(c, 1);
    if (pos >= data.size()) {
        c.result = Value::boolean(true);
        return;
    }
    const size_t whole = (data.size() - pos) / 8 * 8;
    if (!password.isEmpty() && whole > 0) {
        QByteArray block(data.data() + pos, qsizetype(whole));
        Rc5Process(block, password, encrypt);
        std::copy(block.cbegin(), block.cend(), data.begin() + qsizetype(pos));
        c.engine.markStreamChanged(c.args.at(0));
    }
    pos += whole;
    c.result = Value::boolean(true);
}

// A transaction the script began and has not yet committed; freed without a commit, it is
// rolled back, as a connection does with a transaction left open.
struct SqliteTransaction {
    bool open = true;
};
std::unordered_set<const void *> &liveTransactions()
{
    static std::unordered_set<const void *> live;
    return live;
}

void endTransaction(void *p, bool commit)
{
    auto *t = static_cast<SqliteTransaction *>(p);
    if (t->open && SQLConnection().isOpen()) {
        t->open = false;
        SQLConnection().exec(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    }
}

void freeTransaction(void *p)
{
    liveTransactions().erase(p);
    try {
        endTransaction(p, false);
    } catch (const SqlError &) { }
    delete static_cast<SqliteTransaction *>(p);
}

} // namespace

void EncryptStreamRC5(HostCall &c) { rc5Stream(c, true); }
void DecryptStreamRC5(HostCall &c) { rc5Stream(c, false); }

void GetAdaptersInfo(HostCall &c)
{
    // Ethernet, wireless and FireWire interfaces in interface-index order, as the machine
    // lists them under /sys/class/net. The lists are appended to, not cleared.
    struct Adapter {
        int index;
        QString name, description, type, mac;
    };
    QList<Adapter> adapters;
    auto readText = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    };
    const QDir net(QStringLiteral("/sys/class/net"));
    if (!net.exists()) {
        c.result = Value::boolean(false);
        return;
    }
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString dir = net.filePath(name) + QLatin1Char('/');
        const int arp = readText(dir + QStringLiteral("type")).toInt();
        QString type;
        if (arp == 24)
            type = QStringLiteral("FireWire Network Adapter");
        else if (arp == 1)
            type = QFileInfo::exists(dir + QStringLiteral("wireless"))
                    || QFileInfo::exists(dir + QStringLiteral("phy80211"))
                ? QStringLiteral("Wireless Network Adapter")
                : QStringLiteral("Ethernet Network Adapter");
        else
            continue;
        // The driver stands for the description Windows keeps per adapter.
        const QString driver = QFileInfo(QFileInfo(dir + QStringLiteral("device/driver")).symLinkTarget()).fileName();
        QString mac = readText(dir + QStringLiteral("address")).toUpper();
        mac.replace(QLatin1Char(':'), QLatin1Char('-'));
        if (mac == QLatin1String("00-00-00-00-00-00"))
            mac.clear();
        adapters.append({readText(dir + QStringLiteral("ifindex")).toInt(), name,
                         driver.isEmpty() ? name : driver + QStringLiteral(" (") + name + QLatin1Char(')'), type, mac});
    }
    std::sort(adapters.begin(), adapters.end(), [](const Adapter &a, const Adapter &b) { return a.index < b.index; });

    std::vector<std::u16string> lists[4];
    for (int i = 0; i < 4; ++i)
        if (!c.engine.readStrings(c.args.at(size_t(i)), lists[i]))
            fail(QStringLiteral("A TStringList object is required"), "EInvalidCast");
    for (const Adapter &a : adapters) {
        lists[1].push_back(a.name.toStdU16String());
        lists[2].push_back(a.description.toStdU16String());
        lists[3].push_back(a.type.toStdU16String());
        if (!a.mac.isEmpty())
            lists[0].push_back(a.mac.toStdU16String());
    }
    for (int i = 0; i < 4; ++i)
        c.engine.writeStrings(c.args.at(size_t(i)), lists[i]);
    c.result = Value::boolean(true);
}

void BeginSQLiteTransaction(HostCall &c)
{
    if (!SQLConnection().isOpen())
        fail(QStringLiteral("The SQLite database is not open"), "EDatabaseError");
    try {
        SQLConnection().exec(QStringLiteral("BEGIN"));
    } catch (const SqlError &e) {
        fail(QString::fromUtf8(e.what()), "EDatabaseError");
    }
    auto *t = new SqliteTransaction;
    liveTransactions().insert(t);
    c.result = Value::object(c.engine.registerObject(t, "TDBXSqliteTransaction", freeTransaction));
}

void CommitSQLiteTransaction(HostCall &c)
{
    const Value &v = c.args.at(0);
    void *p = v.isObject() ? c.engine.resolve(v.toHandle()) : nullptr;
    if (!p)
        fail(QStringLiteral("Object reference is nil"), "EAccessViolation");
    if (!liveTransactions().count(p))
        fail(QStringLiteral("A TDBXSqliteTransaction object is required"), "EInvalidCast");
    try {
        endTransaction(p, true);
    } catch (const SqlError &e) {
        // A failed commit leaves the transaction open; the script may still commit or free it.
        static_cast<SqliteTransaction *>(p)->open = true;
        fail(QString::fromUtf8(e.what()), "EDatabaseError");
    }
    c.engine.invalidate(v.toHandle());
    freeTransaction(p);
}

} // namespace orvanta::lib
