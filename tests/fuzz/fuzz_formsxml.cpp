// libFuzzer target: the forms scanner and the stream reader agree. Whatever the scanner takes,
// the stream reader must read to the same tree; the scanner may pass a document on, never
// read it differently.
#include "loader/FormNode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    FormNode scanned;
    if (!ScanFormsXml(bytes, scanned))
        return 0;
    FormNode streamed;
    QString error;
    if (!ParseFormsXmlStream(bytes, streamed, &error) || !(scanned == streamed))
        abort();
    return 0;
}
