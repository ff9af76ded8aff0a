// A message owns what it shows: its From item, its address lists, its Body and Headers lists
// and its parts, each a script object of its own that the message frees with itself. Reading
// a message into it (Retrieve, RetrieveHeader) or Clear frees the old parts, so a part a
// script kept from an earlier message is then no longer valid.
//
// A part's FileName is the name the message gives, reduced to a plain file name: scripts
// commonly save to Folder + FileName, and a name such as "../../x" must not leave that folder.
#include "script/host/MailClasses.h"

#include "controls/TAForm.h"
#include "db/SqlLiterals.h"
#include "script/host/MemberTable.h"
#include "settings/NetworkSettings.h"
#include "util/MimeMessage.h"
#include "util/Pop3Client.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>
#include <vector>

using namespace orvanta::script;

namespace {

QString qs(const Value &v) { return QString::fromStdU16String(v.toStr()); }
Value sv(const QString &s) { return Value::string(s.toStdU16String()); }

template<typename T> T &self(HostCall &c)
{
    auto *p = static_cast<T *>(c.engine.resolve(c.self));
    if (!p)
        throw ScriptError("Object reference is nil", "EAccessViolation");
    return *p;
}

void freeChild(Engine *engine, uint32_t handle)
{
    if (handle && engine->isValid(handle))
        engine->freeObject(handle);
}

uint32_t newStringList(Engine &engine)
{
    const Value list = engine.evaluate("TStringList.Create");
    return list.isObject() ? list.rawHandle() : 0;
}

std::vector<std::u16string> textLines(const QString &text)
{
    std::vector<std::u16string> lines;
    if (text.isEmpty())
        return lines;
    QStringList parts = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast(); // the break that ends the last line
    for (const QString &l : parts)
        lines.push_back(l.toStdU16String());
    return lines;
}

void setLines(Engine &engine, uint32_t list, const std::vector<std::u16string> &lines)
{
    if (list && engine.isValid(list))
        engine.writeStrings(Value::object(list), lines);
}

// The list a TStrings property shows; assigning to the property copies the lines over.
void assignLines(HostCall &c, uint32_t list)
{
    std::vector<std::u16string> lines;
    const Value &v = c.args.back();
    if (v.isObject() && v.toHandle() == 0)
        lines.clear();
    else if (!c.engine.readStrings(v, lines))
        throw ScriptError("A TStrings object is required", "EInvalidCast");
    setLines(c.engine, list, lines);
}

// ---- TIdEMailAddressItem and TIdEMailAddressList

struct AddressObj {
    MimeAddress a;
};

uint32_t newAddress(Engine &engine, const MimeAddress &a)
{
    return engine.registerObject(new AddressObj{a}, "TIdEMailAddressItem",
                                 [](void *p) { delete static_cast<AddressObj *>(p); });
}

struct AddressListObj {
    Engine *engine = nullptr;
    std::vector<uint32_t> items;
    void clear()
    {
        for (uint32_t h : items)
            freeChild(engine, h);
        items.clear();
    }
    void set(const QList<MimeAddress> &addresses)
    {
        clear();
        for (const MimeAddress &a : addresses)
            items.push_back(newAddress(*engine, a));
    }
    // The live items' addresses (a script may have freed one).
    QList<MimeAddress> addresses() const
    {
        QList<MimeAddress> out;
        for (uint32_t h : items)
            if (auto *a = static_cast<AddressObj *>(engine->resolve(h)))
                out << a->a;
        return out;
    }
};

uint32_t newAddressList(Engine &engine)
{
    auto *list = new AddressListObj;
    list->engine = &engine;
    return engine.registerObject(list, "TIdEMailAddressList", [](void *p) {
        auto *l = static_cast<AddressListObj *>(p);
        l->clear();
        delete l;
    });
}

const ScriptMember kAddressMembers[] = {
    ScriptMember::property(
        "Address", "String", [](HostCall &c) { c.result = sv(self<AddressObj>(c).a.address); },
        [](HostCall &c) { self<AddressObj>(c).a.address = qs(c.args.back()).trimmed(); }),
    ScriptMember::property(
        "Name", "String", [](HostCall &c) { c.result = sv(self<AddressObj>(c).a.name); },
        [](HostCall &c) { self<AddressObj>(c).a.name = qs(c.args.back()); }),
    ScriptMember::property(
        "Text", "String", [](HostCall &c) { c.result = sv(self<AddressObj>(c).a.text()); },
        [](HostCall &c) { self<AddressObj>(c).a = ParseAddressList(qs(c.args.back()).toUtf8()).value(0); }),
};

const ScriptMember kAddressListMembers[] = {
    ScriptMember::property(
        "Count", "Integer",
        [](HostCall &c) { c.result = Value::integer(qint64(self<AddressListObj>(c).items.size())); }),
    ScriptMember::indexed(
        "Items", "Integer", "TIdEMailAddressItem",
        [](HostCall &c) {
            const auto &items = self<AddressListObj>(c).items;
            const qint64 i = c.args.at(0).toInt();
            if (i < 0 || i >= qint64(items.size()))
                throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EListError");
            c.result = Value::object(items[size_t(i)]);
        },
        true),
    ScriptMember::property(
        "EMailAddresses", "String",
        [](HostCall &c) {
            QStringList out;
            for (const MimeAddress &a : self<AddressListObj>(c).addresses())
                out << a.address;
            c.result = sv(out.join(QStringLiteral(", ")));
        },
        [](HostCall &c) {
            QString text = qs(c.args.back());
            text.replace(QLatin1Char(';'), QLatin1Char(','));
            self<AddressListObj>(c).set(ParseAddressList(text.toUtf8()));
        }),
    ScriptMember::method("function Add: TIdEMailAddressItem",
                         [](HostCall &c) {
                             AddressListObj &l = self<AddressListObj>(c);
                             l.items.push_back(newAddress(c.engine, {}));
                             c.result = Value::object(l.items.back());
                         }),
    ScriptMember::method("procedure Clear", [](HostCall &c) { self<AddressListObj>(c).clear(); }),
};

// ---- TIdMessagePart, TIdText, TIdAttachment

struct PartObj {
    Engine *engine = nullptr;
    MimePart part;
    uint32_t body = 0; // a text part's lines
};

QString safeFileName(const QString &name)
{
    QString n = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    n.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f:*?\"<>|]")));
    n = n.trimmed();
    while (n.startsWith(QLatin1Char('.')))
        n.remove(0, 1);
    return n;
}

uint32_t newPart(Engine &engine, const MimePart &part)
{
    auto *p = new PartObj;
    p->engine = &engine;
    p->part = part;
    if (part.isText) {
        p->body = newStringList(engine);
        setLines(engine, p->body, textLines(part.text()));
    }
    return engine.registerObject(p, part.isText ? "TIdText" : "TIdAttachment", [](void *q) {
        auto *obj = static_cast<PartObj *>(q);
        freeChild(obj->engine, obj->body);
        delete obj;
    });
}

QString projectPath(const QString &path)
{
    const QString folder = TAForm::contextOf(TAForm::mainForm()).ProjectFolder;
    return folder.isEmpty() || !QFileInfo(path).isRelative() ? path : folder + path;
}

void saveAttachment(HostCall &c)
{
    const PartObj &p = self<PartObj>(c);
    const QString path = projectPath(qs(c.args.at(0)));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(p.part.data) != p.part.data.size() || !f.commit())
        throw ScriptError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()).toStdString(),
                          "EFCreateError");
}

const ScriptMember kPartMembers[] = {
    ScriptMember::property("ContentType", "String",
                           [](HostCall &c) { c.result = sv(self<PartObj>(c).part.contentType); }),
    ScriptMember::property("CharSet", "String", [](HostCall &c) { c.result = sv(self<PartObj>(c).part.charset); }),
    ScriptMember::property("ContentID", "String", [](HostCall &c) { c.result = sv(self<PartObj>(c).part.contentId); }),
    ScriptMember::property("ContentDisposition", "String",
                           [](HostCall &c) { c.result = sv(self<PartObj>(c).part.disposition); }),
    ScriptMember::property("FileName", "String",
                           [](HostCall &c) { c.result = sv(safeFileName(self<PartObj>(c).part.fileName)); }),
    ScriptMember::property("Size", "Integer",
                           [](HostCall &c) { c.result = Value::integer(self<PartObj>(c).part.data.size()); }),
};

const ScriptMember kTextMembers[] = {
    ScriptMember::property(
        "Body", "TStrings", [](HostCall &c) { c.result = Value::object(self<PartObj>(c).body); },
        [](HostCall &c) { assignLines(c, self<PartObj>(c).body); }),
};

const ScriptMember kAttachmentMembers[] = {
    ScriptMember::method("procedure SaveToFile(const FileName: string)", saveAttachment),
};

// ---- TIdMessage and TIdMessageParts

struct MessageObj {
    Engine *engine = nullptr;
    uint32_t from = 0, recipients = 0, ccList = 0, bccList = 0, replyTo = 0;
    uint32_t body = 0, headers = 0, parts = 0;
    std::vector<uint32_t> partItems;
    QString subject, contentType, messageId;
    double date = 0;

    void clearParts()
    {
        for (uint32_t h : partItems)
            freeChild(engine, h);
        partItems.clear();
    }
    AddressListObj *list(uint32_t h) const { return static_cast<AddressListObj *>(engine->resolve(h)); }
    void clear()
    {
        clearParts();
        if (auto *a = static_cast<AddressObj *>(engine->resolve(from)))
            a->a = {};
        for (uint32_t h : {recipients, ccList, bccList, replyTo})
            if (AddressListObj *l = list(h))
                l->clear();
        setLines(*engine, body, {});
        setLines(*engine, headers, {});
        subject.clear();
        contentType.clear();
        messageId.clear();
        date = 0;
    }
    void fill(const MimeMessage &m)
    {
        clear();
        if (auto *a = static_cast<AddressObj *>(engine->resolve(from)))
            a->a = m.from;
        const QList<MimeAddress> *lists[] = {&m.to, &m.cc, &m.bcc, &m.replyTo};
        const uint32_t handles[] = {recipients, ccList, bccList, replyTo};
        for (int i = 0; i < 4; ++i)
            if (AddressListObj *l = list(handles[i]))
                l->set(*lists[i]);
        std::vector<std::u16string> headerLines;
        for (const auto &h : m.headers)
            headerLines.push_back((h.first + QStringLiteral(": ") + h.second).toStdU16String());
        setLines(*engine, headers, headerLines);
        setLines(*engine, body, textLines(m.body));
        subject = m.subject;
        contentType = m.contentType;
        messageId = m.messageId;
        date = m.date.isValid() ? ToTDateTime(m.date) : 0;
        for (const MimePart &p : m.parts)
            partItems.push_back(newPart(*engine, p));
    }
};

struct PartsObj {
    MessageObj *message = nullptr;
};

void createMessage(HostCall &c)
{
    Engine &e = c.engine;
    auto msg = std::make_unique<MessageObj>();
    msg->engine = &e;
    msg->from = newAddress(e, {});
    msg->recipients = newAddressList(e);
    msg->ccList = newAddressList(e);
    msg->bccList = newAddressList(e);
    msg->replyTo = newAddressList(e);
    msg->body = newStringList(e);
    msg->headers = newStringList(e);
    auto *parts = new PartsObj{msg.get()};
    msg->parts = e.registerObject(parts, "TIdMessageParts", [](void *p) { delete static_cast<PartsObj *>(p); });
    c.result = Value::object(e.registerObject(msg.release(), "TIdMessage", [](void *p) {
        auto *m = static_cast<MessageObj *>(p);
        m->clearParts();
        for (uint32_t h : {m->from, m->recipients, m->ccList, m->bccList, m->replyTo, m->body, m->headers, m->parts})
            freeChild(m->engine, h);
        delete m;
    }));
}

void destroySelf(HostCall &c) { c.engine.freeObject(c.self); }

const ScriptMember kMessageMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)", createMessage),
    ScriptMember::method("procedure Destroy", destroySelf),
    ScriptMember::method("procedure Clear", [](HostCall &c) { self<MessageObj>(c).clear(); }),
    ScriptMember::property("MessageParts", "TIdMessageParts",
                           [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).parts); }),
    ScriptMember::property("From", "TIdEMailAddressItem",
                           [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).from); }),
    ScriptMember::property("Recipients", "TIdEMailAddressList",
                           [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).recipients); }),
    ScriptMember::property("CCList", "TIdEMailAddressList",
                           [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).ccList); }),
    ScriptMember::property("BccList", "TIdEMailAddressList",
                           [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).bccList); }),
    ScriptMember::property("ReplyTo", "TIdEMailAddressList",
                           [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).replyTo); }),
    ScriptMember::property(
        "Subject", "String", [](HostCall &c) { c.result = sv(self<MessageObj>(c).subject); },
        [](HostCall &c) { self<MessageObj>(c).subject = qs(c.args.back()); }),
    ScriptMember::property(
        "Date", "TDateTime", [](HostCall &c) { c.result = Value::number(self<MessageObj>(c).date); },
        [](HostCall &c) { self<MessageObj>(c).date = c.args.back().toFloat(); }),
    ScriptMember::property(
        "ContentType", "String", [](HostCall &c) { c.result = sv(self<MessageObj>(c).contentType); },
        [](HostCall &c) { self<MessageObj>(c).contentType = qs(c.args.back()); }),
    ScriptMember::property(
        "MsgId", "String", [](HostCall &c) { c.result = sv(self<MessageObj>(c).messageId); },
        [](HostCall &c) { self<MessageObj>(c).messageId = qs(c.args.back()); }),
    ScriptMember::property(
        "Body", "TStrings", [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).body); },
        [](HostCall &c) { assignLines(c, self<MessageObj>(c).body); }),
    ScriptMember::property("Headers", "TStrings",
                           [](HostCall &c) { c.result = Value::object(self<MessageObj>(c).headers); }),
};

const ScriptMember kPartsMembers[] = {
    ScriptMember::property(
        "Count", "Integer",
        [](HostCall &c) { c.result = Value::integer(qint64(self<PartsObj>(c).message->partItems.size())); }),
    ScriptMember::indexed(
        "Items", "Integer", "TIdMessagePart",
        [](HostCall &c) {
            const auto &items = self<PartsObj>(c).message->partItems;
            const qint64 i = c.args.at(0).toInt();
            if (i < 0 || i >= qint64(items.size()))
                throw ScriptError("List index out of bounds (" + std::to_string(i) + ")", "EListError");
            c.result = Value::object(items[size_t(i)]);
        },
        true),
};

// ---- TIdPOP3

struct Pop3Obj {
    QString host;
    int port = 110;
    QString username, password;
    int connectTimeout = 5000, readTimeout = 10000;
    std::unique_ptr<Pop3Session> session;
};

const char *errorClass(const Pop3Result &r)
{
    switch (r.error) {
    case NetErrorKind::Timeout: return "EIdReadTimeout";
    case NetErrorKind::Connect: return "EIdSocketError";
    case NetErrorKind::Tls:
    case NetErrorKind::TlsVerify: return "EIdOSSLConnectError";
    default: return r.refused || r.loginDenied ? "EIdReplyPOP3Error" : "EIdException";
    }
}

[[noreturn]] void raise(Pop3Obj &p, const Pop3Result &r)
{
    // Only a refusal of one command leaves the session standing.
    if (!r.refused || r.sessionEnded)
        p.session.reset();
    throw ScriptError(r.message.toStdString(), errorClass(r));
}

Pop3Session &session(HostCall &c)
{
    Pop3Obj &p = self<Pop3Obj>(c);
    if (!p.session)
        throw ScriptError("Not Connected", "EIdNotConnected");
    return *p.session;
}

void pop3Connect(HostCall &c)
{
    Pop3Obj &p = self<Pop3Obj>(c);
    const NetworkSettings s = NetworkSettings::read(TAForm::contextOf(TAForm::mainForm()));
    Pop3Config config;
    config.host = p.host.trimmed();
    config.port = p.port;
    config.implicitTls = Pop3ImplicitTlsPort(p.port);
    config.username = p.username;
    config.password = p.password;
    config.tls = s.tls;
    config.allowPlainPassword = s.plainPassword;
    config.plainPasswordHint = s.plainPasswordHint;
    config.connectTimeoutMs = p.connectTimeout;
    config.readTimeoutMs = p.readTimeout;
    p.session.reset();
    auto session = std::make_unique<Pop3Session>(config);
    const Pop3Result r = session->connect();
    if (!r.ok)
        throw ScriptError(r.message.toStdString(), errorClass(r));
    p.session = std::move(session);
}

int messageNumber(HostCall &c) { return int(std::clamp<qint64>(c.args.at(0).toInt(), 0, 1 << 30)); }

MessageObj &messageArg(HostCall &c, size_t i)
{
    const Value &v = c.args.at(i);
    const uint32_t h = v.isObject() ? v.toHandle() : 0;
    auto *m = h && c.engine.inherits(c.engine.classOf(h), "TIdMessage") ? static_cast<MessageObj *>(c.engine.resolve(h))
                                                                        : nullptr;
    if (!m)
        throw ScriptError("A TIdMessage object is required", "EInvalidCast");
    return *m;
}

void pop3Retrieve(HostCall &c, bool headersOnly)
{
    Pop3Session &s = session(c);
    MessageObj &m = messageArg(c, 1);
    const int n = messageNumber(c);
    const Pop3Result r = headersOnly ? s.top(n, 0) : s.retrieve(n);
    if (!r.ok)
        raise(self<Pop3Obj>(c), r);
    m.fill(ParseMimeMessage(r.data, headersOnly));
    c.result = Value::boolean(true);
}

void freePop3(void *p) { delete static_cast<Pop3Obj *>(p); }

const ScriptMember kPop3Members[] = {
    ScriptMember::constructor(
        "constructor Create(AOwner: TComponent)",
        [](HostCall &c) { c.result = Value::object(c.engine.registerObject(new Pop3Obj, "TIdPOP3", freePop3)); }),
    ScriptMember::method("procedure Destroy", destroySelf),
    ScriptMember::method("procedure Connect", pop3Connect),
    ScriptMember::method("procedure Disconnect", [](HostCall &c) { self<Pop3Obj>(c).session.reset(); }),
    ScriptMember::method("function Connected: boolean",
                         [](HostCall &c) { c.result = Value::boolean(bool(self<Pop3Obj>(c).session)); }),
    ScriptMember::method("function CheckMessages: longint",
                         [](HostCall &c) {
                             int count = 0;
                             qint64 size = 0;
                             const Pop3Result r = session(c).stat(count, size);
                             if (!r.ok)
                                 raise(self<Pop3Obj>(c), r);
                             c.result = Value::integer(count);
                         }),
    ScriptMember::method("function Retrieve(const MsgNum: Integer; AMsg: TIdMessage): boolean",
                         [](HostCall &c) { pop3Retrieve(c, false); }),
    ScriptMember::method("function RetrieveHeader(const MsgNum: Integer; AMsg: TIdMessage): boolean",
                         [](HostCall &c) { pop3Retrieve(c, true); }),
    ScriptMember::method("function Delete(const MsgNum: Integer): boolean",
                         [](HostCall &c) {
                             const Pop3Result r = session(c).remove(messageNumber(c));
                             if (!r.ok)
                                 raise(self<Pop3Obj>(c), r);
                             c.result = Value::boolean(true);
                         }),
    ScriptMember::method("function RetrieveMsgSize(const MsgNum: Integer): Integer",
                         [](HostCall &c) {
                             qint64 bytes = 0;
                             const Pop3Result r = session(c).size(messageNumber(c), bytes);
                             if (!r.ok)
                                 raise(self<Pop3Obj>(c), r);
                             c.result = Value::integer(bytes);
                         }),
    ScriptMember::property(
        "Host", "String", [](HostCall &c) { c.result = sv(self<Pop3Obj>(c).host); },
        [](HostCall &c) { self<Pop3Obj>(c).host = qs(c.args.back()); }),
    ScriptMember::property(
        "Port", "Integer", [](HostCall &c) { c.result = Value::integer(self<Pop3Obj>(c).port); },
        [](HostCall &c) { self<Pop3Obj>(c).port = int(std::clamp<qint64>(c.args.back().toInt(), 0, 65535)); }),
    ScriptMember::property(
        "Username", "String", [](HostCall &c) { c.result = sv(self<Pop3Obj>(c).username); },
        [](HostCall &c) { self<Pop3Obj>(c).username = qs(c.args.back()); }),
    ScriptMember::property(
        "Password", "String", [](HostCall &c) { c.result = sv(self<Pop3Obj>(c).password); },
        [](HostCall &c) { self<Pop3Obj>(c).password = qs(c.args.back()); }),
    ScriptMember::property(
        "ConnectTimeout", "Integer", [](HostCall &c) { c.result = Value::integer(self<Pop3Obj>(c).connectTimeout); },
        [](HostCall &c) {
            self<Pop3Obj>(c).connectTimeout = int(std::clamp<qint64>(c.args.back().toInt(), 100, 600000));
        }),
    ScriptMember::property(
        "ReadTimeout", "Integer", [](HostCall &c) { c.result = Value::integer(self<Pop3Obj>(c).readTimeout); },
        [](HostCall &c) {
            self<Pop3Obj>(c).readTimeout = int(std::clamp<qint64>(c.args.back().toInt(), 100, 600000));
        }),
};

void addClassOnce(Engine &e, const char *name, const char *ancestor)
{
    if (!e.hasClass(name))
        e.addClass(name, ancestor);
}

} // namespace

void RegisterMailClasses(Engine &e, HostObjects &)
{
    addClassOnce(e, "TCollectionItem", "TPersistent");
    addClassOnce(e, "TCollection", "TPersistent");
    addClassOnce(e, "TOwnedCollection", "TCollection");
    addClassOnce(e, "TIdBaseComponent", "TComponent");
    addClassOnce(e, "TIdMessageClient", "TIdBaseComponent");
    AddMembers(e.addClass("TIdEMailAddressItem", "TCollectionItem"), kAddressMembers);
    AddMembers(e.addClass("TIdEMailAddressList", "TOwnedCollection"), kAddressListMembers);
    AddMembers(e.addClass("TIdMessagePart", "TCollectionItem"), kPartMembers);
    AddMembers(e.addClass("TIdText", "TIdMessagePart"), kTextMembers);
    AddMembers(e.addClass("TIdAttachment", "TIdMessagePart"), kAttachmentMembers);
    AddMembers(e.addClass("TIdMessageParts", "TOwnedCollection"), kPartsMembers);
    AddMembers(e.addClass("TIdMessage", "TIdBaseComponent"), kMessageMembers);
    AddMembers(e.addClass("TIdPOP3", "TIdMessageClient"), kPop3Members);
}
