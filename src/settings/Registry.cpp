/*
 * Each read or write builds a fresh IniFile of fileName, so nothing is cached between calls. Reads
 * return the default when the section or value is missing. Writes load the whole file, change one
 * value and pass it to store, which rewrites the file with owner-only permissions. setFileName
 * sends every later call to another file until it is given an empty path.
 */
#include "settings/Registry.h"

#include "util/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// Empty means the per-user default location; only setFileName changes it.
static QString g_override;

QString Registry::fileName()
{
    if (!g_override.isEmpty())
        return g_override;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/OrvantaConfigs/registry.ini");
}

void Registry::setFileName(const QString &path) { g_override = path; }

bool Registry::store(IniFile &ini, QString *error)
{
    const QString path = Registry::fileName();
    // mkpath creates missing parent folders, so the first write on a new account can succeed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Create the file private before anything is written into it.
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    // This runs on every store, so an existing file with wider permissions is narrowed too.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ini.saveAs(path, error);
}

bool Registry::keyExists(const QString &key) { return IniFile(fileName()).hasSection(key); }

bool Registry::valueExists(const QString &key, const QString &name) { return IniFile(fileName()).hasKey(key, name); }

bool Registry::readBool(const QString &key, const QString &name, bool def)
{
    return IniFile(fileName()).readBool(key, name, def);
}

QString Registry::readString(const QString &key, const QString &name, const QString &def)
{
    return IniFile(fileName()).readString(key, name, def);
}

bool Registry::writeBool(const QString &key, const QString &name, bool value, QString *error)
{
    IniFile ini(fileName());
    ini.writeBool(key, name, value);
    return store(ini, error);
}

bool Registry::writeString(const QString &key, const QString &name, const QString &value, QString *error)
{
    IniFile ini(fileName());
    ini.writeString(key, name, value);
    return store(ini, error);
}

bool Registry::deleteValue(const QString &key, const QString &name, QString *error)
{
    IniFile ini(fileName());
    // A missing value counts as already deleted and the file is not touched, so no write error can
    // come from it.
    if (!ini.hasKey(key, name))
        return true;
    ini.deleteKey(key, name);
    return store(ini, error);
}
