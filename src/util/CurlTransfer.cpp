#include "util/CurlTransfer.h"

#include <chrono>
#include <mutex>

namespace curlwrap {

namespace {

using Clock = std::chrono::steady_clock;

struct Activity {
    CURL *easy = nullptr;
    std::chrono::milliseconds limit{0};
    Clock::time_point last;
    bool started = false;
    bool expired = false;
};

// Every byte that goes either way, TLS records included, counts; curl's own notes do not.
int onDebug(CURL *, curl_infotype type, char *, size_t, void *p)
{
    if (type != CURLINFO_TEXT) {
        auto *a = static_cast<Activity *>(p);
        a->last = Clock::now();
        a->started = true;
    }
    return 0;
}

// Called by curl while the transfer runs, also while it waits; answering non-zero ends the
// transfer as curl ends a failed one (a half-done mail dialogue is dropped, not finished).
int onProgress(void *p, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *a = static_cast<Activity *>(p);
    if (!a->started) {
        // A server that greets first (mail) sends nothing until it does: count from the
        // moment the connection stood.
        curl_off_t connected = 0;
        curl_easy_getinfo(a->easy, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected > 0) {
            a->started = true;
            a->last = Clock::now();
        }
    }
    if (a->started && Clock::now() - a->last >= a->limit) {
        a->expired = true;
        return 1;
    }
    return 0;
}

} // namespace

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void applyTls(CURL *easy, const TlsConfig &tls)
{
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, tls.verify ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, tls.verify ? 2L : 0L);
    // The file replaces the bundle; the system's hashed folder (libcurl's CA path) still
    // answers for the public authorities.
    if (tls.verify && !tls.caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, tls.caFile.toLocal8Bit().constData());
}

TransferResult run(CURLM *multi, CURL *easy, int readTimeoutMs)
{
    Activity activity;
    activity.easy = easy;
    activity.limit = std::chrono::milliseconds(readTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &activity);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L); // feeds onDebug; nothing is printed
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &activity);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    TransferResult result;
    curl_multi_add_handle(multi, easy);
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        bool done = false;
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                result.code = msg->data.result;
                done = true;
            }
        if (done)
            break;
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    if (activity.expired) {
        result.readTimedOut = true;
        result.code = CURLE_OPERATION_TIMEDOUT;
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    return result;
}

void describe(const TransferResult &r, const char *errorBuffer, const TlsConfig &tls, NetErrorKind &kind,
              QString &message)
{
    if (r.readTimedOut) {
        kind = NetErrorKind::Timeout;
        message = QStringLiteral("Read timed out.");
        return;
    }
    message = QString::fromUtf8(errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(r.code));
    switch (r.code) {
    case CURLE_OPERATION_TIMEDOUT: kind = NetErrorKind::Timeout; break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: kind = NetErrorKind::Connect; break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        kind = NetErrorKind::TlsVerify;
        if (!tls.verifyHint.isEmpty())
            message += QLatin1Char(' ') + tls.verifyHint;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED: kind = NetErrorKind::Tls; break;
    default: kind = NetErrorKind::Other; break;
    }
}

} // namespace curlwrap
