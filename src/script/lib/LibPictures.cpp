// The picture functions of the library: resizing into a JPEG file.
#include "script/lib/LibCommon.h"

#include "loader/PictureResize.h"

namespace orvanta::lib {

namespace {

int intArg(HostCall &c, size_t i, int def) { return i < c.args.size() ? int(c.args[i].toInt()) : def; }

// A missing input or data that does not decode raise into the script; a file of another
// format answers false.
void resize(HostCall &c, bool (*op)(const QString &, const QString &, int, int, int, QString *))
{
    QString error;
    const bool ok = op(arg(c, 0), arg(c, 1), intArg(c, 2, -1), intArg(c, 3, -1), intArg(c, 4, 80), &error);
    if (!ok && !error.isEmpty())
        fail(error, "EInOutError");
    c.result = Value::boolean(ok);
}

} // namespace

void JpegResize(HostCall &c) { resize(c, ::JpegResize); }
void PictureResizeToJpg(HostCall &c) { resize(c, ::PictureResizeToJpg); }

} // namespace orvanta::lib
