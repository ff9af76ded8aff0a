#include "util/IcmpPing.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

quint16 checksum(const unsigned char *p, size_t n)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += quint32(p[i]) << 8 | p[i + 1];
    if (n % 2)
        sum += quint32(p[n - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

struct Socket {
    int fd = -1;
    bool raw = false;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString sysError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PingResult IcmpPing(const QString &host, int timeoutMs)
{
    PingResult r;
    const QString name = host.trimmed();
    if (name.isEmpty()) {
        r.error = QStringLiteral("No host name was given");
        return r;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const QByteArray nameBytes = name.toUtf8();
    if (const int rc = getaddrinfo(nameBytes.constData(), nullptr, &hints, &found); rc != 0 || !found) {
        r.error =
            QStringLiteral("The host %1 could not be found: %2").arg(name, QString::fromLocal8Bit(gai_strerror(rc)));
        return r;
    }
    sockaddr_storage to{};
    socklen_t toLen = found->ai_addrlen;
    std::memcpy(&to, found->ai_addr, found->ai_addrlen);
    const int family = found->ai_family;
    freeaddrinfo(found);
    const bool v6 = family == AF_INET6;
    const int proto = v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);

    Socket s;
    s.fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, proto);
    if (s.fd < 0) {
        s.fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, proto);
        s.raw = s.fd >= 0;
    }
    if (s.fd < 0) {
        r.error = QStringLiteral("ICMP echo is not allowed for this user (neither the ping socket of "
                                 "net.ipv4.ping_group_range nor a raw socket could be opened): %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return r;
    }

    // The datagram socket's kernel sets the identifier to the socket's port and answers
    // only our replies; a raw socket sees every ICMP packet, so we match id and sequence.
    static std::atomic<quint16> sequence{1};
    const quint16 seq = sequence++;
    const quint16 id = quint16(::getpid() & 0xFFFF);
    unsigned char packet[64] = {};
    packet[0] = v6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    packet[4] = id >> 8;
    packet[5] = id & 0xFF;
    packet[6] = seq >> 8;
    packet[7] = seq & 0xFF;
    for (size_t i = 8; i < sizeof packet; ++i)
        packet[i] = (unsigned char)i;
    if (!v6) { // ICMPv6 checksums are filled in by the kernel
        const quint16 sum = checksum(packet, sizeof packet);
        packet[2] = sum >> 8;
        packet[3] = sum & 0xFF;
    }

    QElapsedTimer clock;
    clock.start();
    if (::sendto(s.fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), toLen) < 0) {
        r.error = sysError("The echo request could not be sent");
        return r;
    }
    r.sent = true;
    const qint64 limit = std::max(1, timeoutMs);
    for (;;) {
        const qint64 left = limit - clock.elapsed();
        if (left <= 0)
            break;
        pollfd p{s.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        unsigned char buf[1500];
        const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            r.error = sysError("The echo reply could not be read");
            return r;
        }
        const unsigned char *icmp = buf;
        ssize_t len = n;
        if (s.raw && !v6) { // a raw IPv4 socket hands the IP header too
            const size_t ihl = size_t(buf[0] & 0x0F) * 4;
            if (size_t(n) < ihl + 8)
                continue;
            icmp += ihl;
            len -= ssize_t(ihl);
        }
        if (len < 8)
            continue;
        const quint16 rseq = quint16(icmp[6] << 8 | icmp[7]);
        const quint16 rid = quint16(icmp[4] << 8 | icmp[5]);
        if (rseq != seq || (s.raw && rid != id))
            continue;
        const int echoReply = v6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
        if (s.raw && icmp[0] != echoReply && icmp[0] == packet[0])
            continue; // our own request seen on loopback
        r.echoReply = icmp[0] == echoReply;
        r.roundTripMs = int(clock.elapsed());
        if (!r.echoReply)
            r.error = QStringLiteral("The host answered with ICMP type %1").arg(icmp[0]);
        return r;
    }
    r.error = QStringLiteral("Request timed out");
    return r;
}
