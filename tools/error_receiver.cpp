// What a form builder receives from a player started in debug mode: listens on the
// builder socket, and for every notification prints the error held in the shared block as
// "line:column: message". `--count N` stops after N errors (0: run until interrupted);
// `--ready` prints "listening" once the socket is bound, for scripts that wait on it.
// The socket and the block are removed at exit.
#include "util/ErrorChannel.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

std::int32_t le32(const unsigned char *p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                        | std::uint32_t(p[3]) << 24);
}

} // namespace

int main(int argc, char **argv)
{
    long count = 0;
    bool ready = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--ready") == 0)
            ready = true;
        else {
            std::fprintf(stderr, "usage: %s [--count N] [--ready]\n", argv[0]);
            return 2;
        }
    }
    const QByteArray path = QFile::encodeName(ErrorChannel::BuilderSocketPath());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || size_t(path.size()) >= sizeof addr.sun_path) {
        std::fprintf(stderr, "cannot make a socket at %s\n", path.constData());
        return 1;
    }
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    const mode_t old = ::umask(0077); // only this user may write to us
    const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0) {
        std::fprintf(stderr, "cannot listen at %s: %s\n", path.constData(), std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (ready) {
        std::printf("listening\n");
        std::fflush(stdout);
    }
    long received = 0;
    while (!stop && (count == 0 || received < count)) {
        unsigned char note[64];
        const ssize_t n = ::recv(fd, note, sizeof note, 0);
        if (n < 0)
            continue; // interrupted
        if (n < 12 || le32(note) != ErrorChannel::NotifyMessage)
            continue;
        const int shm = ::shm_open(ErrorChannel::BlockName, O_RDONLY | O_CLOEXEC, 0);
        if (shm < 0)
            continue;
        void *view = ::mmap(nullptr, ErrorChannel::BlockSize, PROT_READ, MAP_SHARED, shm, 0);
        ::close(shm);
        if (view == MAP_FAILED)
            continue;
        const auto *b = static_cast<const unsigned char *>(view);
        const QByteArray message(reinterpret_cast<const char *>(b + 17), b[16]);
        std::printf("%d:%d: %s\n", le32(b + 8), le32(b + 12), message.constData());
        std::fflush(stdout);
        ::munmap(view, ErrorChannel::BlockSize);
        ++received;
    }
    ::close(fd);
    ::unlink(path.constData());
    ::shm_unlink(ErrorChannel::BlockName);
    return 0;
}
