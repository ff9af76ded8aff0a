#pragma once
// One ICMP echo to a host, for scripts that check whether a machine answers. It uses the
// unprivileged ICMP datagram socket that Linux offers to the groups in
// net.ipv4.ping_group_range, falls back to a raw socket where the process may open one,
// and reports a clear error where neither is allowed.
#include <QString>

struct PingResult {
    bool sent = false;      // the request left; false with `error` set
    bool echoReply = false; // the answer was an echo reply to our request
    int roundTripMs = 0;    // when echoReply
    QString error;          // why no request could be sent, or why no reply came
};

// Host names are resolved first (IPv4 or IPv6). `timeoutMs` bounds the wait for the reply.
PingResult IcmpPing(const QString &host, int timeoutMs);
