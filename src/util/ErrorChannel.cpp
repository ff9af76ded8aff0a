#include "util/ErrorChannel.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void putLe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

// The builder's socket, only when it is a socket of this user: a socket another user put
// there must not receive what our scripts contain.
bool ownSocket(const QString &path, struct stat *out)
{
    struct stat st { };
    const QByteArray p = QFile::encodeName(path);
    if (::lstat(p.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (out)
        *out = st;
    return true;
}

} // namespace

QString ErrorChannel::BuilderSocketPath()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir + QStringLiteral("/orvanta-builder.sock");
}

bool ErrorChannel::BuilderListens() { return ownSocket(BuilderSocketPath(), nullptr); }

bool ErrorChannel::open(std::uint32_t playerWindow, QString *why)
{
    if (m_block)
        return true;
    auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QString path = BuilderSocketPath();
    struct stat sock { };
    if (!ownSocket(path, &sock))
        return fail(QStringLiteral("No builder listens at %1").arg(path));
    const int fd = ::shm_open(BlockName, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("The shared block %1 could not be opened: %2")
                        .arg(QLatin1String(BlockName), QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st { };
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return fail(QStringLiteral("The shared block %1 belongs to another user").arg(QLatin1String(BlockName)));
    }
    if (st.st_size < BlockSize && ::ftruncate(fd, BlockSize) != 0) {
        ::close(fd);
        return fail(QStringLiteral("The shared block %1 could not be sized").arg(QLatin1String(BlockName)));
    }
    void *view = ::mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED)
        return fail(QStringLiteral("The shared block %1 could not be mapped").arg(QLatin1String(BlockName)));
    m_block = static_cast<unsigned char *>(view);
    m_socketPath = path;
    putLe32(m_block, playerWindow);
    putLe32(m_block + 4, std::uint32_t(sock.st_ino));
    return true;
}

bool ErrorChannel::send(const QString &message, int line, int column)
{
    if (!m_block)
        return false;
    QByteArray text = message.toUtf8();
    if (text.size() > 255) {
        // Cut on a character boundary so the builder never shows half a letter.
        qsizetype n = 255;
        while (n > 0 && (quint8(text.at(n)) & 0xC0) == 0x80)
            --n;
        text.truncate(n);
    }
    m_block[16] = (unsigned char)text.size();
    std::memcpy(m_block + 17, text.constData(), size_t(text.size()));
    putLe32(m_block + 8, std::uint32_t(std::int32_t(line)));
    putLe32(m_block + 12, std::uint32_t(std::int32_t(column)));

    std::uint32_t builder = 0;
    std::memcpy(&builder, m_block + 4, 4);
    if (builder == 0 || !ownSocket(m_socketPath, nullptr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(m_socketPath);
    if (size_t(p.size()) >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    unsigned char note[12] = {};
    putLe32(note, std::uint32_t(NotifyMessage));
    const bool sent =
        ::sendto(fd, note, sizeof note, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&addr), sizeof addr)
        == ssize_t(sizeof note);
    ::close(fd);
    return sent;
}

void ErrorChannel::close()
{
    if (m_block) {
        ::munmap(m_block, BlockSize);
        m_block = nullptr;
    }
}
