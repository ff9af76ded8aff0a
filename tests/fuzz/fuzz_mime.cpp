// Mail reader fuzz target: whatever the bytes, reading a message must not crash, its parts'
// texts must decode, and reading the header alone must agree with reading the whole.
#include "util/MimeMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_mime: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const MimeMessage whole = ParseMimeMessage(raw);
    for (const MimePart &p : whole.parts) {
        (void)p.text();
        check(!p.contentType.isEmpty(), "a part without a content type");
    }
    for (const MimeAddress &a : whole.to)
        (void)a.text();
    const MimeMessage head = ParseMimeMessage(raw, true);
    check(head.subject == whole.subject, "the header alone reads another subject");
    check(head.headers == whole.headers, "the header alone reads other fields");
    check(head.parts.isEmpty() && head.body.isEmpty(), "the header alone has a body");
    return 0;
}
