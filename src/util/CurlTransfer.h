#pragma once
// What the HTTP client and the mail sender share of libcurl: one-time initialisation, the TLS
// options, and a transfer loop that enforces the read time-out (libcurl has a connect
// time-out but no "nothing arrived for N ms" limit of its own).
#include "util/HttpClient.h"

#include <curl/curl.h>

namespace curlwrap {

void globalInit();

// Minimum TLS 1.2; verification and the extra authorities as the configuration says.
void applyTls(CURL *easy, const TlsConfig &tls);

struct TransferResult {
    CURLcode code = CURLE_OK;
    bool readTimedOut = false;
};

// Runs one transfer of `easy` (options already set) on `multi` until it ends, or until no
// byte went either way for `readTimeoutMs` after the connection stood.
TransferResult run(CURLM *multi, CURL *easy, int readTimeoutMs);

// The message and kind of a failed transfer; `errorBuffer` is the easy handle's.
void describe(const TransferResult &r, const char *errorBuffer, const TlsConfig &tls, NetErrorKind &kind,
              QString &message);

} // namespace curlwrap
