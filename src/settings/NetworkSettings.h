#pragma once
// The [network] section of settings.ini: how scripts' HTTP, mail and SMS traffic treats TLS,
// and where the SMS gateways are.
//
//   verifycertificates=0  accept any server certificate and host name (a self-signed server);
//                         verification is on by default
//   cafile=PATH           a PEM file of authorities to trust beside the system's (relative
//                         paths start in the project folder)
//   plainpassword=1       SendMail may send its password over a connection without TLS, for a
//                         local relay that offers none; refused by default
//   turbosms=URL          base address of the TurboSMS service (https://turbosms.in.ua)
//   clickatell=URL        base address of the Clickatell HTTP API (https://api.clickatell.com)
#include "settings/AppContext.h"
#include "util/HttpClient.h"

#include <QString>

struct NetworkSettings {
    TlsConfig tls;
    bool plainPassword = false;
    QString turboSmsBase;
    QString clickatellBase;
    // Appended to the refusal to send a password without TLS.
    QString plainPasswordHint;

    static NetworkSettings read(const AppContext &ctx);
    NetConfig http() const
    {
        NetConfig c;
        c.tls = tls;
        return c;
    }
};
