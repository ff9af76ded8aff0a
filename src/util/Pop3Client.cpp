#include "util/Pop3Client.h"

#include "util/CurlTransfer.h"

#include <QSet>

namespace {

// A message held in memory is refused beyond this size.
constexpr qsizetype MaxMessageBytes = qsizetype(256) * 1024 * 1024;

struct Sink {
    QByteArray data;
    bool tooLarge = false;
};

size_t onData(char *data, size_t size, size_t count, void *p)
{
    auto *sink = static_cast<Sink *>(p);
    const size_t n = size * count;
    if (sink->data.size() + qsizetype(n) > MaxMessageBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->data.append(data, qsizetype(n));
    return n;
}

// curl hands the server's answers (greeting, capabilities, +OK and -ERR lines) to the header
// function; the last of them answers the command.
size_t onReply(char *data, size_t size, size_t count, void *p)
{
    auto *lines = static_cast<QList<QByteArray> *>(p);
    const size_t n = size * count;
    lines->append(QByteArray(data, qsizetype(n)).trimmed());
    return n;
}

Pop3Result failure(NetErrorKind kind, const QString &message)
{
    Pop3Result r;
    r.error = kind;
    r.message = message;
    return r;
}

} // namespace

struct Pop3Session::Impl {
    Pop3Config config;
    bool listed = false;
    QList<qint64> sizes; // by message number - 1, from the LIST at connect
    QSet<int> marked;    // numbers marked with DELE in this session
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    void open()
    {
        if (easy)
            return;
        curlwrap::globalInit();
        easy = curl_easy_init();
        multi = curl_multi_init();
    }
    void close()
    {
        // Closing the multi handle closes its connection, and curl ends a POP3 connection
        // with QUIT.
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        easy = nullptr;
        multi = nullptr;
        listed = false;
        sizes.clear();
        marked.clear();
    }
};

Pop3Session::Pop3Session(Pop3Config config) : d(std::make_unique<Impl>()) { d->config = std::move(config); }

Pop3Session::~Pop3Session() { quit(); }

void Pop3Session::quit() { d->close(); }

Pop3Result Pop3Session::command(const QByteArray &verb, const QByteArray &argument, bool multiLine)
{
    const Pop3Config &config = d->config;
    const QString host = config.host.trimmed();
    if (host.isEmpty())
        return failure(NetErrorKind::Other, QStringLiteral("No mail server is given."));
    d->open();
    CURL *easy = d->easy;
    curl_easy_reset(easy);
    d->error[0] = 0;
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QString url = (config.implicitTls ? QStringLiteral("pop3s://") : QStringLiteral("pop3://")) + hostPart
        + QLatin1Char(':') + QString::number(config.port) + QLatin1Char('/');
    // The message number travels as the URL's path; curl appends it to the command.
    url += QString::fromLatin1(argument.toPercentEncoding());
    const bool credentials = !config.username.isEmpty();
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, d->error);
    curl_easy_setopt(easy, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(config.connectTimeoutMs));
    // Messages keep their numbers only within one connection: keep it while the session lasts.
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 3600L);
    if (!config.implicitTls)
        curl_easy_setopt(easy, CURLOPT_USE_SSL,
                         long(credentials && !config.allowPlainPassword ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curlwrap::applyTls(easy, config.tls);
    if (credentials) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, config.username.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, config.password.toUtf8().constData());
    }
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    if (!multiLine)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    Sink sink;
    QList<QByteArray> replies;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onReply);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &replies);

    const curlwrap::TransferResult r = curlwrap::run(d->multi, easy, config.readTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);

    QByteArray lastError;
    Pop3Result out;
    for (const QByteArray &line : replies) {
        if (line.startsWith("+OK"))
            out.reply = line;
        else if (line.startsWith("-ERR"))
            lastError = line;
    }
    if (r.code == CURLE_OK && !r.readTimedOut) {
        out.ok = true;
        out.data = std::move(sink.data);
        return out;
    }
    out.reply.clear();
    if (sink.tooLarge) {
        out.error = NetErrorKind::Other;
        out.message = QStringLiteral("The message is larger than %1 MB.").arg(MaxMessageBytes / (1024 * 1024));
    } else if (r.code == CURLE_USE_SSL_FAILED && credentials && !config.allowPlainPassword && !config.implicitTls) {
        out.error = NetErrorKind::Tls;
        out.message = QStringLiteral("The mail server %1 offers no encrypted connection (STLS), so the password "
                                     "was not sent.")
                          .arg(host);
        if (!config.plainPasswordHint.isEmpty())
            out.message += QLatin1Char(' ') + config.plainPasswordHint;
    } else if (r.code == CURLE_LOGIN_DENIED) {
        out.error = NetErrorKind::Other;
        out.loginDenied = true;
        out.message = QStringLiteral("The mail server %1 refused the user name or password.").arg(host);
        if (!lastError.isEmpty())
            out.message += QStringLiteral(" It answered: %1").arg(QString::fromUtf8(lastError.mid(4).trimmed()));
    } else if (r.code == CURLE_WEIRD_SERVER_REPLY && !lastError.isEmpty()) {
        out.error = NetErrorKind::Other;
        out.refused = true;
        out.message = QStringLiteral("The mail server refused %1: %2")
                          .arg(QString::fromLatin1(verb), QString::fromUtf8(lastError.mid(4).trimmed()));
    } else {
        curlwrap::describe(r, d->error, config.tls, out.error, out.message);
    }
    // curl closes the connection after a refusal, sending QUIT: marked messages are gone now.
    if (out.refused && !d->marked.isEmpty())
        out.sessionEnded = true;
    // A connection that failed is not used again: the next call starts a new session.
    if (!out.refused || out.sessionEnded)
        d->close();
    return out;
}

Pop3Result Pop3Session::connect()
{
    d->close();
    Pop3Result r = command("LIST", {}, true);
    if (!r.ok)
        return r;
    for (const QByteArray &line : r.data.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        bool ok = false;
        const int n = f.value(0).toInt(&ok);
        if (!ok || n < 1 || n > 1000000)
            continue;
        while (d->sizes.size() < n)
            d->sizes << -1; // a gap in the list: no such message
        d->sizes[n - 1] = f.value(1).toLongLong();
    }
    d->listed = true;
    r.data.clear();
    return r;
}

bool Pop3Session::known(int number, Pop3Result &refusal) const
{
    if (!d->listed
        || (number >= 1 && number <= d->sizes.size() && d->sizes.at(number - 1) >= 0 && !d->marked.contains(number)))
        return true;
    refusal = Pop3Result();
    refusal.error = NetErrorKind::Other;
    refusal.refused = true;
    refusal.message = d->marked.contains(number)
        ? QStringLiteral("Message %1 is marked for deletion.").arg(number)
        : QStringLiteral("There is no message %1 in the mail box.").arg(number);
    return false;
}

Pop3Result Pop3Session::stat(int &count, qint64 &size)
{
    count = 0;
    size = 0;
    Pop3Result r = command("STAT", {}, false);
    if (r.ok) {
        const QList<QByteArray> f = r.reply.simplified().split(' ');
        count = f.value(1).toInt();
        size = f.value(2).toLongLong();
    }
    return r;
}

Pop3Result Pop3Session::size(int number, qint64 &bytes)
{
    bytes = 0;
    Pop3Result refusal;
    if (!known(number, refusal))
        return refusal;
    Pop3Result r = command("LIST", QByteArray::number(number), false);
    if (r.ok)
        bytes = r.reply.simplified().split(' ').value(2).toLongLong();
    return r;
}

Pop3Result Pop3Session::retrieve(int number)
{
    Pop3Result refusal;
    if (!known(number, refusal))
        return refusal;
    return command("RETR", QByteArray::number(number), true);
}

Pop3Result Pop3Session::top(int number, int lines)
{
    Pop3Result refusal;
    if (!known(number, refusal))
        return refusal;
    return command("TOP", QByteArray::number(number) + ' ' + QByteArray::number(lines), true);
}

Pop3Result Pop3Session::remove(int number)
{
    Pop3Result refusal;
    if (!known(number, refusal))
        return refusal;
    Pop3Result r = command("DELE", QByteArray::number(number), false);
    if (r.ok)
        d->marked.insert(number);
    return r;
}
