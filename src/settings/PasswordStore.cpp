#include "settings/PasswordStore.h"

#include "settings/Registry.h"

#include <QEventLoop>
#include <QTimer>

#ifdef ORVANTA_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace {

const QString ValueName = QStringLiteral("fordata");
QString g_backend;

#ifdef ORVANTA_HAVE_KEYCHAIN
// Runs a keychain job to its end; a secret service that does not answer within a few seconds
// counts as missing.
bool runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job->start();
    if (!done)
        loop.exec();
    return done && job->error() == QKeychain::NoError;
}
#endif

} // namespace

namespace PasswordStore {

QString defaultScrambleKey() { return QStringLiteral("OrvantaPlayer2026Key7Qz5W"); }

QString scramble(const QString &password, const QString &key)
{
    if (key.isEmpty())
        return password;
    QString out = password;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(char16_t(out[i].unicode() + key[(i + 1) % key.size()].unicode()));
    return out;
}

QString unscramble(const QString &scrambled, const QString &key)
{
    if (key.isEmpty())
        return scrambled;
    QString out = scrambled;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(char16_t(out[i].unicode() - key[(i + 1) % key.size()].unicode()));
    return out;
}

QString lastBackend() { return g_backend; }

bool keychainEnabled()
{
#ifdef ORVANTA_HAVE_KEYCHAIN
    return qEnvironmentVariableIntValue("ORVANTA_NO_KEYCHAIN") == 0;
#else
    return false;
#endif
}

// The scrambled text may hold any 16-bit unit, lone surrogates included, which do not survive
// UTF-8; the registry file keeps it as hexadecimal UTF-16 units.
static QString toHex(const QString &s)
{
    QString out;
    for (QChar c : s)
        out += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

static QString fromHex(const QString &hex)
{
    QString out;
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) {
        bool ok = false;
        const ushort u = hex.mid(i, 4).toUShort(&ok, 16);
        if (!ok)
            return QString();
        out += QChar(char16_t(u));
    }
    return out;
}

bool store(const QString &registryKey, const QString &password, const QString &scrambleKey, QString *error)
{
#ifdef ORVANTA_HAVE_KEYCHAIN
    if (keychainEnabled()) {
        QKeychain::WritePasswordJob job(QStringLiteral("OrvantaConfigs"));
        job.setKey(registryKey + ValueName);
        job.setTextData(password);
        if (runJob(&job)) {
            g_backend = QStringLiteral("keychain");
            // Nothing of the password stays in the file once the secret service has it.
            Registry::deleteValue(registryKey, ValueName);
            return true;
        }
    }
#endif
    g_backend = QStringLiteral("registry");
    return Registry::writeString(registryKey, ValueName, toHex(scramble(password, scrambleKey)), error);
}

QString load(const QString &registryKey, const QString &scrambleKey)
{
#ifdef ORVANTA_HAVE_KEYCHAIN
    if (keychainEnabled()) {
        QKeychain::ReadPasswordJob job(QStringLiteral("OrvantaConfigs"));
        job.setKey(registryKey + ValueName);
        if (runJob(&job)) {
            g_backend = QStringLiteral("keychain");
            return job.textData();
        }
    }
#endif
    g_backend = QStringLiteral("registry");
    const QString stored = Registry::readString(registryKey, ValueName);
    return stored.isEmpty() ? QString() : unscramble(fromHex(stored), scrambleKey);
}

} // namespace PasswordStore
