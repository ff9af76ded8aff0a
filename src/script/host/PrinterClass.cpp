#include "script/host/PrinterClass.h"

#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "script/host/MemberTable.h"
#include "script/host/ScriptGraphics.h"
#include "script/host/ScriptObjects.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <memory>

using namespace scriptobj;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

constexpr int kDpi = 300;
const QString PdfPrinter = QStringLiteral("PDF");

class ScriptPrinter;

// The page a script draws on.
class PrinterPage : public CanvasSurface {
public:
    explicit PrinterPage(ScriptPrinter *printer);
    QImage &image() override;
    void changed() override { }
    bool takeText(const QRect &box, const QString &text, const QFont &font, const QColor &color) override;
    int fontDpi() const override { return kDpi; }

private:
    ScriptPrinter *m_printer;
};

class ScriptPrinter : public QObject {
public:
    ScriptPrinter() : m_page(new PrinterPage(this)) { refresh(); }

    void refresh()
    {
        m_printers = QPrinterInfo::availablePrinterNames();
        const QString def = QPrinterInfo::defaultPrinterName();
        m_index = m_printers.isEmpty() ? -1 : std::max<qsizetype>(0, m_printers.indexOf(def));
        m_printers.append(PdfPrinter);
    }
    QStringList printers() const { return m_printers; }
    int index() const { return int(m_index); }
    void setIndex(qint64 i)
    {
        if (i < -1 || i >= m_printers.size())
            throw ScriptError("Printer selection out of range", "EPrinter");
        m_index = i;
    }
    bool toPdf() const { return RunMode::current().batch || (m_index >= 0 && m_printers.at(m_index) == PdfPrinter); }

    // The page in dots of the canvas, for the printer chosen and the orientation.
    QSize pageDots() const
    {
        QPageLayout layout(QPageSize(QPageSize::A4), m_landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF());
        if (!toPdf() && m_index >= 0) {
            const QPrinterInfo info = QPrinterInfo::printerInfo(m_printers.at(m_index));
            if (!info.isNull())
                layout.setPageSize(info.defaultPageSize());
        }
        const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
        return QSize(qRound(mm.width() / 25.4 * kDpi), qRound(mm.height() / 25.4 * kDpi));
    }

    void beginDoc()
    {
        if (m_printing)
            throw ScriptError("Printing in progress", "EPrinter");
        if (m_index < 0 && !toPdf())
            throw ScriptError("No printer is installed. Install one, or choose the printer \"PDF\" (the last of "
                              "Printer.Printers) to print into a file.",
                              "EPrinter");
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (toPdf()) {
            m_output = fileName;
            if (m_output.isEmpty()) {
                QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/orvanta-print-XXXXXX.pdf"));
                tmp.setAutoRemove(false);
                if (!tmp.open())
                    throw ScriptError("Cannot create a file to print into", "EPrinter");
                m_output = tmp.fileName();
            }
            m_printer->setOutputFormat(QPrinter::PdfFormat);
            m_printer->setOutputFileName(m_output);
        } else {
            m_printer->setPrinterName(m_printers.at(m_index));
        }
        m_printer->setDocName(title);
        m_printer->setCopyCount(std::max(1, copies));
        m_printer->setPageOrientation(m_landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        m_printer->setFullPage(true);
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_printer.get())) {
            m_painter.reset();
            m_printer.reset();
            throw ScriptError("The printer could not start the document", "EPrinter");
        }
        m_printing = true;
        m_aborted = false;
        m_pageImage = QImage();
        m_texts.clear();
    }

    void newPage()
    {
        needPrinting();
        flushPage();
        m_printer->newPage();
    }

    void endDoc()
    {
        needPrinting();
        flushPage();
        m_painter->end();
        m_painter.reset();
        m_printer.reset();
        m_printing = false;
        if (!m_output.isEmpty())
            Dialogs::instance().openWithDesktop(m_output);
        m_output.clear();
    }

    void abort()
    {
        if (!m_printing)
            return;
        m_printer->abort();
        if (m_painter->isActive())
            m_painter->end();
        m_painter.reset();
        m_printer.reset();
        if (!m_output.isEmpty() && fileName.isEmpty())
            QFile::remove(m_output);
        m_output.clear();
        m_printing = false;
        m_aborted = true;
    }

    QImage &pageImage()
    {
        if (m_pageImage.isNull() || m_pageImage.size() != pageDots()) {
            m_pageImage = QImage(pageDots(), QImage::Format_RGB32);
            m_pageImage.setDotsPerMeterX(int(kDpi / 0.0254));
            m_pageImage.setDotsPerMeterY(int(kDpi / 0.0254));
            m_pageImage.fill(Qt::white);
        }
        return m_pageImage;
    }

    // Text goes to the printer as text (a PDF keeps it searchable); the rest of the page is
    // the page image.
    struct TextItem {
        QRect box;
        QString text;
        QFont font;
        QColor color;
    };
    void addText(TextItem item) { m_texts.append(std::move(item)); }

    PrinterPage *page() { return m_page; }
    bool printing() const { return m_printing; }
    bool aborted() const { return m_aborted; }
    bool landscape() const { return m_landscape; }
    void setLandscape(bool on)
    {
        if (m_printing)
            throw ScriptError("Cannot change the orientation while printing", "EPrinter");
        m_landscape = on;
    }

    QString title;
    QString fileName;
    int copies = 1;

private:
    void needPrinting()
    {
        if (!m_printing)
            throw ScriptError("Printer is not currently printing", "EPrinter");
    }
    void flushPage()
    {
        const QSize dots = pageDots();
        const QRect device = m_painter->viewport();
        if (!m_pageImage.isNull() && !allWhite(m_pageImage))
            m_painter->drawImage(device, m_pageImage);
        m_painter->save();
        m_painter->scale(double(device.width()) / dots.width(), double(device.height()) / dots.height());
        for (const TextItem &t : m_texts) {
            // The font was sized in page dots, which the scale above maps onto the device.
            QFont f = t.font;
            f.setPixelSize(std::max(1, t.font.pixelSize()));
            m_painter->setFont(f);
            m_painter->setPen(t.color);
            m_painter->drawText(t.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t.text);
        }
        m_painter->restore();
        m_texts.clear();
        m_pageImage = QImage();
    }
    static bool allWhite(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                    return false;
        }
        return true;
    }

    PrinterPage *m_page;
    QStringList m_printers;
    qsizetype m_index = -1;
    bool m_landscape = false;
    bool m_printing = false;
    bool m_aborted = false;
    QString m_output;
    QImage m_pageImage;
    QList<TextItem> m_texts;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
};

PrinterPage::PrinterPage(ScriptPrinter *printer) : CanvasSurface(printer), m_printer(printer) { }
QImage &PrinterPage::image() { return m_printer->pageImage(); }
bool PrinterPage::takeText(const QRect &box, const QString &text, const QFont &font, const QColor &color)
{
    m_printer->addText({box, text, font, color});
    return true;
}

ScriptPrinter *self(HostCall &c)
{
    auto *p = dynamic_cast<ScriptPrinter *>(HostObjects::of(c.engine).objectOf(c.self));
    if (!p)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    return p;
}

Value stringsValue(HostCall &c, const QStringList &lines)
{
    const Value list = c.engine.evaluate("TStringList.Create");
    std::vector<std::u16string> v;
    for (const QString &s : lines)
        v.push_back(s.toStdU16String());
    c.engine.writeStrings(list, v);
    return list;
}

uint32_t newPrinter(HostCall &c)
{
    auto *p = new ScriptPrinter;
    p->setProperty("_orvScript", true);
    c.engine.registerObject(p, "TPrinter", [](void *o) {
        auto *printer = static_cast<ScriptPrinter *>(o);
        printer->abort(); // a document never ended is not sent half-made
        printer->deleteLater();
    });
    return HostObjects::of(c.engine).handleOf(p);
}

const ScriptMember kPrinterMembers[] = {
    ScriptMember::constructor("constructor Create", [](HostCall &c) { c.result = Value::object(newPrinter(c)); }),
    ScriptMember::method("procedure Abort", [](HostCall &c) { self(c)->abort(); }),
    ScriptMember::method("procedure BeginDoc", [](HostCall &c) { self(c)->beginDoc(); }),
    ScriptMember::method("procedure EndDoc", [](HostCall &c) { self(c)->endDoc(); }),
    ScriptMember::method("procedure NewPage", [](HostCall &c) { self(c)->newPage(); }),
    ScriptMember::method("procedure Refresh", [](HostCall &c) { self(c)->refresh(); }),
    ScriptMember::property("Aborted", "Boolean", [](HostCall &c) { c.result = Value::boolean(self(c)->aborted()); }),
    ScriptMember::property("Canvas", "TCanvas", [](HostCall &c) { c.result = ScriptCanvasValue(c, self(c)->page()); }),
    ScriptMember::property(
        "Copies", "Integer", [](HostCall &c) { c.result = Value::integer(self(c)->copies); },
        [](HostCall &c) { self(c)->copies = int(std::clamp<qint64>(c.args.back().toInt(), 1, 999)); }),
    ScriptMember::property("Fonts", "TStrings",
                           [](HostCall &c) { c.result = stringsValue(c, QFontDatabase::families()); }),
    ScriptMember::property("Handle", "Integer", [](HostCall &c) { c.result = Value::integer(0); }),
    ScriptMember::property(
        "Orientation", "TPrinterOrientation",
        [](HostCall &c) { c.result = Value::integer(self(c)->landscape() ? 1 : 0); },
        [](HostCall &c) { self(c)->setLandscape(c.args.back().toInt() == 1); }),
    ScriptMember::property("PageHeight", "Integer",
                           [](HostCall &c) { c.result = Value::integer(self(c)->pageDots().height()); }),
    ScriptMember::property("PageWidth", "Integer",
                           [](HostCall &c) { c.result = Value::integer(self(c)->pageDots().width()); }),
    ScriptMember::property(
        "PrinterIndex", "Integer", [](HostCall &c) { c.result = Value::integer(self(c)->index()); },
        [](HostCall &c) { self(c)->setIndex(c.args.back().toInt()); }),
    ScriptMember::property("Printers", "TStrings",
                           [](HostCall &c) { c.result = stringsValue(c, self(c)->printers()); }),
    ScriptMember::property("Printing", "Boolean", [](HostCall &c) { c.result = Value::boolean(self(c)->printing()); }),
    ScriptMember::property(
        "Title", "String", [](HostCall &c) { c.result = Value::string(self(c)->title.toStdU16String()); },
        [](HostCall &c) { self(c)->title = QString::fromStdU16String(c.args.back().toStr()); }),
    ScriptMember::property(
        "FileName", "String", [](HostCall &c) { c.result = Value::string(self(c)->fileName.toStdU16String()); },
        [](HostCall &c) { self(c)->fileName = QString::fromStdU16String(c.args.back().toStr()); }),
};

} // namespace

void RegisterPrinterClass(orvanta::script::Engine &e, HostObjects &)
{
    if (!e.hasClass("TPrinterOrientation"))
        e.addEnum("TPrinterOrientation", "poPortrait, poLandscape");
    AddMembers(e.addClass("TPrinter", "TObject"), kPrinterMembers);
    // The one printer of the run, as Delphi programs reach it.
    auto shared = std::make_shared<uint32_t>(0);
    e.addFunction("function Printer: TPrinter", [shared](HostCall &c) {
        if (!*shared || !c.engine.isValid(*shared))
            *shared = newPrinter(c);
        c.result = Value::object(*shared);
    });
}
