#pragma once
// Keeps the saved MySQL password. The desktop's secret service holds it when one answers;
// otherwise it is scrambled into the private per-user registry file under "fordata".
#include <QString>

namespace PasswordStore {

// The scrambling key of the registry fallback: 25 letters and digits, the same for every
// copy of the player. Settable (settings.ini [mysql] passwordkey) but defaults to this.
QString defaultScrambleKey();
QString scramble(const QString &password, const QString &key);
QString unscramble(const QString &scrambled, const QString &key);

// Where the last store/load went: "keychain" or "registry".
QString lastBackend();
// Tests and batch jobs turn the secret service off with ORVANTA_NO_KEYCHAIN=1.
bool keychainEnabled();

// key: the registry key path of the application; service names the keychain entry.
bool store(const QString &registryKey, const QString &password, const QString &scrambleKey, QString *error = nullptr);
// Empty when nothing is stored.
QString load(const QString &registryKey, const QString &scrambleKey);

} // namespace PasswordStore
