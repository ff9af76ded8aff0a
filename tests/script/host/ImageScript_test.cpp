// Pictures scripts build: an animated GIF written frame by frame and read back (by Qt's own
// GIF reader as well as ours), and PNGs kept with their alpha in an image list.
#include "controls/TAForm.h"
#include "script/host/ImageClasses.h"
#include "script/host/QtBinding.h"
#include "script/host/StandardClasses.h"
#include "util/GifCodec.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvanta::script::Engine;
using orvanta::script::Value;

namespace {

class ImageScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
        objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TComponent");
        RegisterStandardClasses(engine, objects);
        RegisterImageClasses(engine, objects);
        engine.addVariable("Dir", "string", Value::string(dir.path().toStdU16String()));
    }
    std::string run(const std::string &source)
    {
        if (!engine.compile(source) || !engine.execute())
            return engine.lastError().message.empty() ? "error" : engine.lastError().message;
        return {};
    }
    QString file(const char *name) { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
    Engine engine;
    HostObjects objects{engine};
};

TEST_F(ImageScript, GifFramesDelaysAndLoopsRoundTrip)
{
    ASSERT_EQ(run(R"(var G, H: TGIFImage; B: TBitmap; I, N: Integer;
begin
  B := TBitmap.Create;
  B.Width := 40; B.Height := 30;
  G := TGIFImage.Create;
  for I := 0 to 2 do begin
    case I of 0: B.Canvas.Brush.Color := $0000FF; 1: B.Canvas.Brush.Color := $00FF00; else B.Canvas.Brush.Color := $FF0000; end;
    B.Canvas.Pen.Color := B.Canvas.Brush.Color;
    B.Canvas.Rectangle(0, 0, 40, 30);
    G.Add(B, 10 * (I + 1));
  end;
  G.Loops(3);
  G.SaveToFile(Dir + '/anim.gif');
  H := TGIFImage.Create;
  H.LoadFromFile(Dir + '/anim.gif');
  N := H.FrameCount * 1000 + H.Width;
  H.SaveToFile(Dir + '/again.gif');
  G.Free; H.Free; B.Free;
end.)"),
              "");
    EXPECT_EQ(engine.variable("N").toInt(), 3040);

    // Qt's reader sees the same animation: three frames, their colours and delays (ms).
    for (const char *name : {"anim.gif", "again.gif"}) {
        SCOPED_TRACE(name);
        QImageReader reader(file(name));
        EXPECT_EQ(reader.imageCount(), 3);
        EXPECT_EQ(reader.loopCount(), 3);
        const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
        QList<int> delays;
        for (int i = 0; i < 3; ++i) {
            const QImage frame = reader.read();
            ASSERT_FALSE(frame.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(frame.size(), QSize(40, 30));
            EXPECT_EQ(frame.pixel(20, 15), colours[i]) << i;
            delays.append(reader.nextImageDelay());
        }
        EXPECT_TRUE(delays.contains(200) && delays.contains(300)) << delays.size(); // hundredths as ms
    }
    GifAnimation ours;
    ASSERT_TRUE(ReadGif(file("anim.gif"), ours));
    ASSERT_EQ(ours.frames.size(), 3);
    EXPECT_EQ(ours.frames[2].delay, 30);
    EXPECT_EQ(ours.loops, 3);
}

TEST_F(ImageScript, GifKeepsTransparencyAndRefusesBrokenFiles)
{
    QImage half(8, 8, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            half.setPixel(x, y, qRgb(200, 100, 50));
    GifAnimation anim;
    anim.frames.append({half, 5});
    ASSERT_TRUE(WriteGif(file("t.gif"), anim));
    const QImage back = QImage(file("t.gif")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(back.pixel(6, 3)), 0);
    EXPECT_EQ(back.pixel(1, 3), qRgb(200, 100, 50));

    QFile good(file("t.gif"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    QFile cut(file("cut.gif"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    QFile text(file("text.gif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    ASSERT_EQ(run(R"(var G: TGIFImage; S: string;
begin
  G := TGIFImage.Create;
  try G.LoadFromFile(Dir + '/cut.gif'); except S := S + 'cut;'; end;
  try G.LoadFromFile(Dir + '/text.gif'); except S := S + 'text;'; end;
  try G.LoadFromFile(Dir + '/none.gif'); except S := S + 'none;'; end;
  try G.SaveToFile(Dir + '/empty.gif'); except S := S + ExceptionMessage; end;
  G.Free;
end.)"),
              "");
    EXPECT_EQ(QString::fromStdU16String(engine.variable("S").toStr()),
              QStringLiteral("cut;text;none;The GIF picture has no frames"));
    EXPECT_FALSE(QFile::exists(file("empty.gif")));
}

TEST_F(ImageScript, ImageListKeepsPngAlpha)
{
    QImage png(4, 4, QImage::Format_ARGB32);
    png.fill(qRgba(10, 20, 30, 77));
    ASSERT_TRUE(png.save(file("a.png")));
    ASSERT_EQ(run(R"(var L: TImageList; A, B: Integer; S: string;
begin
  L := TImageList.Create(nil);
  A := L.AddPng(Dir + '/a.png');
  B := L.AddPng(Dir + '/a.png');
  try L.AddPng(Dir + '/missing.png'); except S := 'missing'; end;
  S := S + ',' + IntToStr(A) + IntToStr(B) + IntToStr(L.Count) + ',' + IntToStr(Ord(L.ColorDepth));
  L.Free;
end.)"),
              "");
    EXPECT_EQ(QString::fromStdU16String(engine.variable("S").toStr()), QStringLiteral("missing,012,6"));
}

} // namespace
