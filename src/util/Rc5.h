#pragma once
// RC5 (32-bit words, 12 rounds, 64-byte key folded from a password) applied block by block,
// in place, to files, buffers and texts. Nothing marks encrypted data: a wrong password
// simply gives other bytes. An empty password changes nothing.
#include <QByteArray>
#include <QString>

class QIODevice;

// Processes `count` bytes of `data` from its start; a rest of 1 to 7 bytes stays as it is.
void Rc5Process(QByteArray &data, const QString &password, bool encrypt);
// Processes `count` bytes of the device from its current position, writing each block back
// where it was read. False when reading or writing fails; blocks done by then stay done.
bool Rc5ProcessDevice(QIODevice &device, qint64 count, const QString &password, bool encrypt);
// The text and six characters of code 0, as UTF-16, encrypted; decrypting gives the text
// and the six characters back.
QString Rc5EncryptText(const QString &text, const QString &password);
QString Rc5DecryptText(const QString &text, const QString &password);
// The bare cipher on one 8-byte block with a raw key of 0 to 255 bytes, as published test
// vectors state it. False for a block of another size or a longer key.
bool Rc5Block(const QByteArray &key, QByteArray &block, bool encrypt);
