// TComPort: a serial port for scripts. Text goes to and from the port one byte per
// character (codes 0 to 255, as Latin-1), so that binary protocols pass through unchanged;
// a character above 255 is sent as "?".
#include "script/host/ComPortClass.h"

#include "script/host/MemberTable.h"
#include "script/host/ScriptEvents.h"
#include "script/host/ScriptObjects.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>

using namespace scriptobj;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

ScriptComPort::ScriptComPort(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        // With a handler the event takes the data; without one it waits for ReadString.
        static const QByteArray key = EventAdapterName("ONRECIEVEDATA").toUtf8();
        if (property(key.constData()).toString().isEmpty())
            return;
        const QByteArray data = m_port.readAll();
        if (!data.isEmpty())
            emit dataReceived(QString::fromLatin1(data));
    });
}

bool ScriptComPort::open()
{
    if (m_port.isOpen())
        return true;
    m_port.setPortName(m_name);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        return false;
    }
    m_port.setBaudRate(m_baud);
    m_port.setDataBits(QSerialPort::DataBits(std::clamp(m_dataBits, 5, 8)));
    m_port.setStopBits(m_stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    switch (m_parity) {
    case 1: m_port.setParity(QSerialPort::OddParity); break;
    case 2: m_port.setParity(QSerialPort::EvenParity); break;
    case 3: m_port.setParity(QSerialPort::MarkParity); break;
    case 4: m_port.setParity(QSerialPort::SpaceParity); break;
    default: m_port.setParity(QSerialPort::NoParity); break;
    }
    m_error.clear();
    return true;
}

bool ScriptComPort::close()
{
    if (!m_port.isOpen())
        return false;
    m_port.close();
    return true;
}

int ScriptComPort::readString(QString &out, int count)
{
    out.clear();
    if (!m_port.isOpen() || count <= 0)
        return 0;
    QByteArray got = m_port.read(count);
    QElapsedTimer clock;
    clock.start();
    // What has not arrived yet gets the read time-out to come.
    while (got.size() < count && clock.elapsed() < m_readTimeout) {
        if (!m_port.waitForReadyRead(int(std::max<qint64>(1, m_readTimeout - clock.elapsed()))))
            break;
        got += m_port.read(count - got.size());
    }
    out = QString::fromLatin1(got);
    return int(got.size());
}

int ScriptComPort::writeString(const QString &text)
{
    if (!m_port.isOpen())
        return 0;
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        bytes[i] = u <= 0xFF ? char(u) : '?';
    }
    const qint64 n = m_port.write(bytes);
    if (n > 0)
        m_port.waitForBytesWritten(m_writeTimeout);
    return int(std::max<qint64>(0, n));
}

namespace {

ScriptComPort *port(HostCall &c) { return objectAs<ScriptComPort>(c); }

const ScriptMember kComPortMembers[] = {
    ScriptMember::constructor(
        "constructor Create(AOwner: TComponent)",
        [](HostCall &c) { c.result = Value::object(adopt(c, new ScriptComPort(ownerArg(c)), "TComPort")); }),
    ScriptMember::method("procedure Destroy", [](HostCall &c) { c.engine.freeObject(c.self); }),
    ScriptMember::method("function Open: Boolean", [](HostCall &c) { c.result = Value::boolean(port(c)->open()); }),
    ScriptMember::method("function Close: Boolean", [](HostCall &c) { c.result = Value::boolean(port(c)->close()); }),
    ScriptMember::method("function ReadString(var Str: string; Count: Integer): Integer",
                         [](HostCall &c) {
                             QString got;
                             const int n =
                                 port(c)->readString(got, int(std::clamp<qint64>(c.args.at(1).toInt(), 0, 1 << 24)));
                             c.args.at(0) = Value::string(got.toStdU16String());
                             c.result = Value::integer(n);
                         }),
    ScriptMember::method("function WriteString(const Str: string): Integer",
                         [](HostCall &c) {
                             c.result =
                                 Value::integer(port(c)->writeString(QString::fromStdU16String(c.args.at(0).toStr())));
                         }),
    ScriptMember::method("procedure GetComPorts(Ports: TStrings)",
                         [](HostCall &c) {
                             std::vector<std::u16string> lines;
                             for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
                                 lines.push_back(info.systemLocation().toStdU16String());
                             if (!c.engine.writeStrings(c.args.at(0), lines))
                                 throw ScriptError("GetComPorts needs a string list", "EInvalidCast");
                         }),
    ScriptMember::property("Connected", "Boolean",
                           [](HostCall &c) { c.result = Value::boolean(port(c)->connected()); }),
    ScriptMember::property("LastError", "String",
                           [](HostCall &c) { c.result = Value::string(port(c)->lastError().toStdU16String()); }),
};

} // namespace

void RegisterComPortClass(orvanta::script::Engine &e, HostObjects &objects)
{
    objects.bindClass(&ScriptComPort::staticMetaObject, "TComPort", "TComponent");
    AddMembers(e.addClass("TComPort", "TComponent"), kComPortMembers)
        .event("OnRecieveData", signalEventWith(objects, objects.alive(), [](QObject *o, QObject *a, FireWith fire) {
                   QObject::connect(static_cast<ScriptComPort *>(o), &ScriptComPort::dataReceived, a,
                                    [fire](const QString &data) { fire({Value::string(data.toStdU16String())}); });
               }));
}
