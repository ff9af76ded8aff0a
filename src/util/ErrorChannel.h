#pragma once
// Hands script compile errors to the form builder that started the player in debug mode,
// so that the builder can put its editor on the faulty line.
//
// The builder listens on a Unix datagram socket at BuilderSocketPath() (in the user's
// runtime folder: $XDG_RUNTIME_DIR/orvanta-builder.sock). When that socket exists and
// belongs to this user, the player creates (or opens) the POSIX shared-memory block
// "/OrvantaErrors" of 272 bytes, all integers little-endian:
//
//   offset 0   4 bytes   the player's main window id (low 32 bits)
//   offset 4   4 bytes   the builder's identity: the inode number of its socket (low 32 bits)
//   offset 8   4 bytes   line of the error, -1 when unknown (signed)
//   offset 12  4 bytes   column of the error, -1 when unknown (signed)
//   offset 16  1 byte    length of the message in bytes, 0 to 255
//   offset 17  255 bytes the message in UTF-8, cut after 255 bytes
//
// For every error the block is written first, then the notification is sent to the
// socket: 12 bytes, the message number 1025 and two zero parameters (three little-endian
// 32-bit integers). The builder reads the block when the notification arrives.
#include <QString>

#include <cstdint>

class ErrorChannel {
public:
    static constexpr const char *BlockName = "/OrvantaErrors";
    static constexpr int BlockSize = 272;
    static constexpr std::int32_t NotifyMessage = 1025;

    ErrorChannel() = default;
    ~ErrorChannel() { close(); }
    ErrorChannel(const ErrorChannel &) = delete;
    ErrorChannel &operator=(const ErrorChannel &) = delete;

    static QString BuilderSocketPath();
    // A socket of this user is at BuilderSocketPath().
    static bool BuilderListens();

    // Does nothing (and answers false) when no builder of this user listens, or when the
    // block cannot be made; `why` then says which.
    bool open(std::uint32_t playerWindow, QString *why = nullptr);
    bool isOpen() const { return m_block != nullptr; }
    // Writes the error into the block and notifies the builder; false when the block is
    // not open or the builder has gone.
    bool send(const QString &message, int line, int column);
    void close();

private:
    unsigned char *m_block = nullptr;
    QString m_socketPath;
};
