#pragma once
// The current user's registry, kept as one ini file under the XDG config folder
// (~/.config/OrvantaConfigs/registry.ini), one section per key path such as
// "Software\OrvantaConfigs\<app>\". The file is private to the user (0600).
#include <QString>
#include <QVariant>

class IniFile;

class Registry {
public:
    static QString fileName();
    // Overrides the file (tests); empty restores the default.
    static void setFileName(const QString &path);

    static bool keyExists(const QString &key);
    static bool valueExists(const QString &key, const QString &name);
    // Missing values give def.
    static bool readBool(const QString &key, const QString &name, bool def = false);
    static QString readString(const QString &key, const QString &name, const QString &def = QString());
    // Writing creates the key. False with a message when the file cannot be written.
    static bool writeBool(const QString &key, const QString &name, bool value, QString *error = nullptr);
    static bool writeString(const QString &key, const QString &name, const QString &value, QString *error = nullptr);
    static bool deleteValue(const QString &key, const QString &name, QString *error = nullptr);
    // Writes the whole file, created private (0600) before anything goes into it.
    static bool store(IniFile &ini, QString *error = nullptr);
};
