#include "settings/NetworkSettings.h"

#include "util/IniFile.h"

#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("network");

QString baseUrl(const IniFile &ini, const QString &key, const QString &def)
{
    QString url = ini.readString(Section, key).trimmed();
    if (url.isEmpty())
        url = def;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

NetworkSettings NetworkSettings::read(const AppContext &ctx)
{
    NetworkSettings s;
    const QString folder = ctx.SettingsFolder.isEmpty() ? ctx.ProjectFolder : ctx.SettingsFolder;
    const IniFile ini(folder + QStringLiteral("settings.ini"));
    s.tls.verify = ini.readBool(Section, QStringLiteral("verifycertificates"), true);
    s.tls.caFile = ini.readString(Section, QStringLiteral("cafile")).trimmed();
    if (!s.tls.caFile.isEmpty() && QFileInfo(s.tls.caFile).isRelative())
        s.tls.caFile = ctx.ProjectFolder + s.tls.caFile;
    s.tls.verifyHint = QStringLiteral(
        "The server's certificate could not be verified. To trust the authority that issued it, name its "
        "certificate file (PEM) in settings.ini, section [network], key cafile; to turn verification off, set "
        "verifycertificates=0 there.");
    s.plainPassword = ini.readBool(Section, QStringLiteral("plainpassword"), false);
    s.plainPasswordHint = QStringLiteral("To allow it for a local relay, set plainpassword=1 in settings.ini, "
                                         "section [network].");
    s.turboSmsBase = baseUrl(ini, QStringLiteral("turbosms"), QStringLiteral("https://turbosms.in.ua"));
    s.clickatellBase = baseUrl(ini, QStringLiteral("clickatell"), QStringLiteral("https://api.clickatell.com"));
    return s;
}
