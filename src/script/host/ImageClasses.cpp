#include "script/host/ImageClasses.h"

#include "script/host/MemberTable.h"
#include "script/host/ScriptGraphics.h"
#include "util/GifCodec.h"

#include <QImage>
#include <QImageReader>

using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

QString qstr(const Value &v) { return QString::fromStdU16String(v.toStr()); }

// ---- TGIFImage

struct GifObj {
    GifAnimation gif;
    int animationSpeed = 100; // percent, as the viewer plays it
    bool animate = true;
};

GifObj &gifSelf(HostCall &c) { return *static_cast<GifObj *>(c.instance); }

QSize gifSize(const GifObj &g)
{
    QSize s;
    for (const auto &f : g.gif.frames)
        s = s.expandedTo(f.image.size());
    return s;
}

const ScriptMember kGifMembers[] = {
    ScriptMember::constructor("constructor Create",
                              [](HostCall &c) {
                                  c.result = Value::object(c.engine.registerObject(
                                      new GifObj, "TGIFImage", [](void *p) { delete static_cast<GifObj *>(p); }));
                              }),
    // The frame object is not kept for scripts: Add answers nil.
    ScriptMember::method("function Add(Source: TPersistent; Delay: Integer = 0): TGIFFrame",
                         [](HostCall &c) {
                             const QImage image = ScriptGraphicArg(c, c.args.at(0), true);
                             if (image.isNull())
                                 throw ScriptError("The picture to add is empty", "EInvalidGraphic");
                             gifSelf(c).gif.frames.append({image.convertToFormat(QImage::Format_ARGB32),
                                                           int(std::clamp<qint64>(c.args.at(1).toInt(), 0, 65535))});
                             c.result = Value::object(0);
                         }),
    ScriptMember::method(
        "procedure Loops(i: word)",
        [](HostCall &c) { gifSelf(c).gif.loops = int(std::clamp<qint64>(c.args.at(0).toInt(), 0, 65535)); }),
    ScriptMember::method("procedure SaveToFile(const Filename: string)",
                         [](HostCall &c) {
                             QString error;
                             if (!WriteGif(qstr(c.args.at(0)), gifSelf(c).gif, &error))
                                 throw ScriptError(error.toStdString(), "EInvalidGraphic");
                         }),
    ScriptMember::method("procedure LoadFromFile(const Filename: string)",
                         [](HostCall &c) {
                             QString error;
                             GifAnimation loaded;
                             if (!ReadGif(qstr(c.args.at(0)), loaded, &error))
                                 throw ScriptError(error.toStdString(), "EInvalidGraphic");
                             gifSelf(c).gif = std::move(loaded);
                         }),
    ScriptMember::property(
        "AnimationSpeed", "Integer", [](HostCall &c) { c.result = Value::integer(gifSelf(c).animationSpeed); },
        [](HostCall &c) { gifSelf(c).animationSpeed = int(std::clamp<qint64>(c.args.back().toInt(), 0, 1000)); }),
    ScriptMember::property(
        "Animate", "Boolean", [](HostCall &c) { c.result = Value::boolean(gifSelf(c).animate); },
        [](HostCall &c) { gifSelf(c).animate = c.args.back().toBool(); }),
    ScriptMember::property("Width", "Integer",
                           [](HostCall &c) { c.result = Value::integer(gifSize(gifSelf(c)).width()); }),
    ScriptMember::property("Height", "Integer",
                           [](HostCall &c) { c.result = Value::integer(gifSize(gifSelf(c)).height()); }),
    ScriptMember::property("FrameCount", "Integer",
                           [](HostCall &c) { c.result = Value::integer(gifSelf(c).gif.frames.size()); }),
};

// ---- TImageList

struct ImageListObj {
    QList<QImage> images;
    int colorDepth = 6; // cd32Bit
};

ImageListObj &listSelf(HostCall &c) { return *static_cast<ImageListObj *>(c.instance); }

const ScriptMember kImageListMembers[] = {
    ScriptMember::constructor("constructor Create(AOwner: TComponent)",
                              [](HostCall &c) {
                                  c.result = Value::object(
                                      c.engine.registerObject(new ImageListObj, "TImageList",
                                                              [](void *p) { delete static_cast<ImageListObj *>(p); }));
                              }),
    ScriptMember::method(
        "function AddPng(FileName: string): integer",
        [](HostCall &c) {
            const QString file = qstr(c.args.at(0));
            QImageReader reader(file, "png");
            QImage image = reader.read();
            if (image.isNull())
                throw ScriptError(
                    QStringLiteral("Cannot load the PNG picture %1: %2").arg(file, reader.errorString()).toStdString(),
                    "EInvalidGraphic");
            ImageListObj &l = listSelf(c);
            l.images.append(image.convertToFormat(QImage::Format_ARGB32));
            c.result = Value::integer(l.images.size() - 1);
        }),
    ScriptMember::property(
        "ColorDepth", "TColorDepth", [](HostCall &c) { c.result = Value::integer(listSelf(c).colorDepth); },
        [](HostCall &c) { listSelf(c).colorDepth = int(c.args.back().toInt()); }),
    ScriptMember::property("Count", "Integer",
                           [](HostCall &c) { c.result = Value::integer(listSelf(c).images.size()); }),
};

} // namespace

void RegisterImageClasses(orvanta::script::Engine &e, HostObjects &)
{
    if (!e.hasClass("TGIFFrame"))
        e.addClass("TGIFFrame", "TObject");
    AddMembers(e.addClass("TGIFImage", e.hasClass("TGraphic") ? "TGraphic" : "TObject"), kGifMembers);
    AddMembers(e.addClass("TImageList", "TComponent"), kImageListMembers);
}
