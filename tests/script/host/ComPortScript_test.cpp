// A serial round trip through a pseudo-terminal pair: the script opens the terminal's device
// as its port, the test plays the device at the other end.
#include "script/host/ComPortClass.h"
#include "script/host/QtBinding.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

struct PtyPair {
    int master = -1, slave = -1;
    QString device;
    PtyPair()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            device = QString::fromLocal8Bit(name);
            termios t{};
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    ~PtyPair()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    QByteArray readMaster(int want)
    {
        QByteArray got;
        QDeadlineTimer deadline(5000);
        while (got.size() < want && !deadline.hasExpired()) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        return got;
    }
};

class ComPortScript : public ::testing::Test {
protected:
    void SetUp() override { RegisterComPortClass(engine, objects); }
    QString text(const char *v) { return QString::fromStdU16String(engine.variable(v).toStr()); }
    Engine engine;
    HostObjects objects{engine};
};

TEST_F(ComPortScript, RoundTripWithTheReceiveEventAndBinaryBytes)
{
    PtyPair pty;
    ASSERT_FALSE(pty.device.isEmpty());
    engine.addVariable("Dev", "string", Value::string(pty.device.toStdU16String()));
    ASSERT_TRUE(engine.compile(R"(
var Port: TComPort; Got, ReadBack, Log: string; N: Integer;
procedure Received(Sender: TObject; Data: string);
begin
  Got := Got + Data;
end;
function Setup: string;
begin
  Port := TComPort.Create(nil);
  Port.Port := Dev;
  Port.BaudRate := 19200;
  Log := BoolToStr(Port.Connected, True);
  Log := Log + ',' + BoolToStr(Port.Open, True) + ',' + BoolToStr(Port.Connected, True);
  N := Port.WriteString('AT+' + #0 + #255 + 'Ж' + #13);
  Result := Log;
end;
function Poll: Integer;
begin
  Result := Port.ReadString(ReadBack, 4);
end;
procedure Listen;
begin
  Port.OnRecieveData := @Received;
end;
function Finish: string;
begin
  Result := BoolToStr(Port.Close, True) + ',' + BoolToStr(Port.Close, True);
  Port.Free;
end;
begin
end.)")) << engine.lastError().message;
    ASSERT_TRUE(engine.execute());
    EXPECT_EQ(QString::fromStdString(engine.call("Setup", {}).toUtf8()), QStringLiteral("False,True,True"));
    EXPECT_EQ(engine.variable("N").toInt(), 7);
    // One byte per character: #0 and #255 pass unchanged, a letter beyond Latin-1 is '?'.
    EXPECT_EQ(pty.readMaster(7), QByteArray("AT+\0\xFF?\r", 7));

    // Without a handler the bytes wait for ReadString, which takes what is asked for.
    ASSERT_EQ(::write(pty.master, "OK\r\nREST", 8), 8);
    EXPECT_EQ(engine.call("Poll", {}).toInt(), 4);
    EXPECT_EQ(text("ReadBack"), QStringLiteral("OK\r\n"));
    EXPECT_EQ(engine.call("Poll", {}).toInt(), 4);
    EXPECT_EQ(text("ReadBack"), QStringLiteral("REST"));

    // With a handler the event receives them.
    engine.call("Listen", {});
    ASSERT_EQ(::write(pty.master, "\x01\xE9hello", 7), 7);
    QDeadlineTimer deadline(5000);
    while (text("Got").size() < 7 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(text("Got"), QString::fromLatin1("\x01\xE9hello"));
    EXPECT_EQ(QString::fromStdString(engine.call("Finish", {}).toUtf8()), QStringLiteral("True,False"));
}

TEST_F(ComPortScript, MissingDeviceFailsToOpenWithItsReason)
{
    ASSERT_TRUE(engine.compile(R"(
var Log: string; P: TComPort; L: TStringList;
begin
  P := TComPort.Create(nil);
  P.Port := '/dev/orvanta-no-such-port';
  Log := BoolToStr(P.Open, True) + ',' + BoolToStr(P.LastError <> '', True) + ',' + IntToStr(P.WriteString('x'));
  L := TStringList.Create;
  P.GetComPorts(L);
  L.Free;
  P.Free;
end.)")) << engine.lastError().message;
    ASSERT_TRUE(engine.execute()) << engine.lastError().message;
    EXPECT_EQ(text("Log"), QStringLiteral("False,True,0"));
}

} // namespace
