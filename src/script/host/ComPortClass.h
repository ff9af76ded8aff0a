#pragma once
// TComPort for scripts: Port (a device such as "/dev/ttyUSB0"), BaudRate, DataBits,
// StopBits (1 or 2), Parity (0 none, 1 odd, 2 even, 3 mark, 4 space), ReadTimeout and
// WriteTimeout in milliseconds are published; Open, Close, ReadString, WriteString,
// GetComPorts, Connected and OnRecieveData (spelled as scripts have always spelled it).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QObject>
#include <QSerialPort>

class ScriptComPort : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Port MEMBER m_name)
    Q_PROPERTY(int BaudRate MEMBER m_baud)
    Q_PROPERTY(int DataBits MEMBER m_dataBits)
    Q_PROPERTY(int StopBits MEMBER m_stopBits)
    Q_PROPERTY(int Parity MEMBER m_parity)
    Q_PROPERTY(int ReadTimeout MEMBER m_readTimeout)
    Q_PROPERTY(int WriteTimeout MEMBER m_writeTimeout)

public:
    explicit ScriptComPort(QObject *parent = nullptr);

    bool open();
    bool close();
    bool connected() const { return m_port.isOpen(); }
    // Up to `count` bytes, waiting at most the read time-out for the rest.
    int readString(QString &out, int count);
    int writeString(const QString &text);
    QString lastError() const { return m_error; }

signals:
    void dataReceived(const QString &data);

private:
    QSerialPort m_port;
    QString m_name;
    QString m_error;
    int m_baud = 9600, m_dataBits = 8, m_stopBits = 1, m_parity = 0;
    int m_readTimeout = 100, m_writeTimeout = 1000;
};

void RegisterComPortClass(orvanta::script::Engine &e, HostObjects &objects);
