#include "reports/objects/BarcodeView.h"

#include "reports/FontMap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <zint.h>

namespace reports {

namespace {

enum class Family : quint8 {
    Plain,    // the library takes the data as it is
    TwoWidth, // narrow and wide elements only: WideBarRatio applies
    Ean,      // EAN-13, EAN-8, UPC-A: digits, check digit computed or verified here
    UpcE,     // UPC-E: number system 0 or 1 in front of six digits
    Addon,    // the 2- and 5-digit supplements on their own
    Code128C, // digits only
    Gs1,      // EAN-128: data with application identifiers
    Code93,   // the 47-character set only
    Codabar,  // start and stop characters A to D
};

struct LinearType {
    int symbology;
    Family family;
    int digits = 0;        // Ean/Addon: digits before the check digit (Addon: all of them)
    char numberSystem = 0; // UpcE
};

const LinearType *linearType(const QString &barType)
{
    static const QHash<QString, LinearType> kTypes{
        {QStringLiteral("bccode_2_5_interleaved"), {BARCODE_C25INTER, Family::TwoWidth}},
        {QStringLiteral("bccode_2_5_industrial"), {BARCODE_C25IND, Family::TwoWidth}},
        {QStringLiteral("bccode_2_5_matrix"), {BARCODE_C25STANDARD, Family::TwoWidth}},
        {QStringLiteral("bccode39"), {BARCODE_CODE39, Family::TwoWidth}},
        {QStringLiteral("bccode39extended"), {BARCODE_EXCODE39, Family::TwoWidth}},
        {QStringLiteral("bccode93"), {BARCODE_CODE93, Family::Code93}},
        {QStringLiteral("bccode93extended"), {BARCODE_CODE93, Family::Plain}},
        // The library picks the code sets itself; B is the one set a reader could tell apart
        // (lower case without shifts), so only B is forced.
        {QStringLiteral("bccode128"), {BARCODE_CODE128, Family::Plain}},
        {QStringLiteral("bccode128a"), {BARCODE_CODE128, Family::Plain}},
        {QStringLiteral("bccode128b"), {BARCODE_CODE128B, Family::Plain}},
        {QStringLiteral("bccode128c"), {BARCODE_CODE128, Family::Code128C}},
        {QStringLiteral("bccodeean128"), {BARCODE_GS1_128, Family::Gs1}},
        {QStringLiteral("bccodeean128a"), {BARCODE_GS1_128, Family::Gs1}},
        {QStringLiteral("bccodeean128b"), {BARCODE_GS1_128, Family::Gs1}},
        {QStringLiteral("bccodeean128c"), {BARCODE_GS1_128, Family::Gs1}},
        {QStringLiteral("bccodeean8"), {BARCODE_EANX_CHK, Family::Ean, 7}},
        {QStringLiteral("bccodeean13"), {BARCODE_EANX_CHK, Family::Ean, 12}},
        {QStringLiteral("bccodeupc_a"), {BARCODE_UPCA_CHK, Family::Ean, 11}},
        {QStringLiteral("bccodeupc_e0"), {BARCODE_UPCE_CHK, Family::UpcE, 7, '0'}},
        {QStringLiteral("bccodeupc_e1"), {BARCODE_UPCE_CHK, Family::UpcE, 7, '1'}},
        {QStringLiteral("bccodeupc_supp2"), {BARCODE_EANX, Family::Addon, 2}},
        {QStringLiteral("bccodeupc_supp5"), {BARCODE_EANX, Family::Addon, 5}},
        {QStringLiteral("bccodemsi"), {BARCODE_MSI_PLESSEY, Family::Plain}},
        {QStringLiteral("bccodepostnet"), {BARCODE_POSTNET, Family::Plain}},
        {QStringLiteral("bccodecodabar"), {BARCODE_CODABAR, Family::Codabar}},
    };
    auto it = kTypes.constFind(barType.toLower());
    return it == kTypes.cend() ? nullptr : &*it;
}

bool allDigits(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The EAN/UPC check digit of `digits` (all but the check digit): weights 3 and 1 from the
// right.
QChar eanCheckDigit(const QString &digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int d = digits.at(digits.size() - 1 - i).unicode() - u'0';
        sum += (i % 2 == 0) ? 3 * d : d;
    }
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// The library's messages begin with their number ("Error 275: …"); the report's reader
// wants the reason only.
QString zintMessage(const char *text)
{
    static const QRegularExpression kPrefix(QStringLiteral("^(Error|Warning) \\d+: "));
    return QString::fromUtf8(text).remove(kPrefix);
}

bool moduleSet(const zint_symbol *s, int row, int column)
{
    return (s->encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// Rows of the symbol as heights: the library fills them in for stacked codes and leaves them
// 0 where every row is alike.
std::vector<double> rowHeights(const zint_symbol *s)
{
    std::vector<double> h(size_t(s->rows), 0.0);
    double fixed = 0;
    int open = 0;
    for (int r = 0; r < s->rows; ++r) {
        h[size_t(r)] = s->row_height[r];
        if (h[size_t(r)] > 0)
            fixed += h[size_t(r)];
        else
            ++open;
    }
    const double rest = open ? std::max(1.0, (double(s->height) - fixed) / open) : 0;
    for (double &v : h)
        if (v <= 0)
            v = rest;
    return h;
}

struct ZintSymbol {
    zint_symbol *s = ZBarcode_Create();
    ~ZintSymbol() { ZBarcode_Delete(s); }
    ZintSymbol() = default;
    ZintSymbol(const ZintSymbol &) = delete;
    ZintSymbol &operator=(const ZintSymbol &) = delete;
    // False with `error` set when the library refuses; warnings (an ECI added) are fine.
    bool encode(const QByteArray &bytes, QString *error)
    {
        if (!s) {
            *error = QStringLiteral("out of memory");
            return false;
        }
        if (bytes.size() > ZINT_MAX_DATA_LEN) {
            *error = QStringLiteral("the data is too long for a barcode (%1 bytes)").arg(bytes.size());
            return false;
        }
        const int rc =
            ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
        if (rc >= ZINT_ERROR) {
            *error = zintMessage(s->errtxt);
            return false;
        }
        return true;
    }
};

// Prepares the data of the EAN/UPC family: digits only, padded with leading zeros, the check
// digit appended or verified. Empty with `error` set when it cannot be.
QString eanDigits(const LinearType &type, QString data, QString *error)
{
    data.remove(u' ');
    if (!allDigits(data)) {
        *error = QStringLiteral("\"%1\" is not a number; this barcode takes digits only").arg(data);
        return {};
    }
    if (type.family == Family::Addon) {
        if (data.size() > type.digits) {
            *error = QStringLiteral("\"%1\" has more than %2 digits").arg(data).arg(type.digits);
            return {};
        }
        return data.rightJustified(type.digits, u'0');
    }
    if (type.family == Family::UpcE && data.size() <= 6)
        data = QChar::fromLatin1(type.numberSystem) + data.rightJustified(6, u'0');
    if (data.size() > type.digits + 1) {
        *error = QStringLiteral("\"%1\" has more than %2 digits").arg(data).arg(type.digits + 1);
        return {};
    }
    if (type.family == Family::UpcE) {
        // The check digit is that of the expanded UPC-A number; the library works it out.
        return data.size() == type.digits + 1 ? data : data.rightJustified(type.digits, u'0');
    }
    if (data.size() <= type.digits)
        data = data.rightJustified(type.digits, u'0');
    else {
        const QChar expected = eanCheckDigit(data.left(type.digits));
        if (data.back() != expected) {
            *error = QStringLiteral("wrong check digit in \"%1\" (%2 expected)").arg(data).arg(expected);
            return {};
        }
        return data;
    }
    return data + eanCheckDigit(data);
}

void addEanLayout(const LinearType &type, int width, BarcodeSymbol *out)
{
    const QString &t = out->text;
    auto group = [&](qsizetype from, qsizetype n, double x0, double x1) {
        out->groups.push_back({t.mid(from, n), x0, x1});
    };
    // Module positions of the guard bars, and where each digit group is centred; the
    // leading (and UPC's trailing) digit sits in a margin of 8 modules beside the bars.
    if (type.family == Family::Ean && type.digits == 12 && t.size() == 13 && width == 95) {
        out->guards = {{0, 3}, {45, 50}, {92, 95}};
        group(0, 1, -8, 0);
        group(1, 6, 3, 45);
        group(7, 6, 50, 92);
    } else if (type.family == Family::Ean && type.digits == 7 && t.size() == 8 && width == 67) {
        out->guards = {{0, 3}, {31, 36}, {64, 67}};
        group(0, 4, 3, 31);
        group(4, 4, 36, 64);
    } else if (type.family == Family::Ean && type.digits == 11 && t.size() == 12 && width == 95) {
        out->guards = {{0, 10}, {45, 50}, {85, 95}};
        group(0, 1, -8, 0);
        group(1, 5, 10, 45);
        group(6, 5, 50, 85);
        group(11, 1, 95, 103);
    } else if (type.family == Family::UpcE && t.size() == 8 && width == 51) {
        out->guards = {{0, 3}, {45, 51}};
        group(0, 1, -8, 0);
        group(1, 6, 3, 45);
        group(7, 1, 51, 59);
    }
}

QColor delphiColor(const Node &n, QStringView name, QColor fallback)
{
    bool ok = false;
    const qint64 v = n.attr(name).toLongLong(&ok);
    if (!ok || v < 0 || v > 0xFFFFFF)
        return fallback; // not set, clNone or a system colour: the default ink
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

struct TextStyle {
    QFont font;
    QColor color = Qt::black;
    double lineHeight = 0;
};

TextStyle readTextStyle(const Node &n)
{
    TextStyle t;
    double px = std::fabs(n.number(u"Font.Height", -13));
    if (px < 1 || px > 1000)
        px = 13;
    t.font = ReportFont(MappedFontFamily(n.attr(u"Font.Name", QStringLiteral("Arial"))), px,
                        n.integer(u"Font.Style", 0) & 15);
    t.color = delphiColor(n, u"Font.Color", Qt::black);
    t.lineHeight = QFontMetricsF(t.font).height();
    return t;
}

int readRotation(const Node &n)
{
    const int r = ((n.integer(u"Rotation", 0) % 360) + 360) % 360;
    return r == 90 || r == 180 || r == 270 ? r : 0;
}

// Shared by both kinds: the symbol laid out in the object's rectangle, turned by Rotation.
// Bars are rectangles in the ink colour; the text goes below them in the object's font.
class BarcodeDrawing : public CustomDrawing {
public:
    BarcodeDrawing(BarcodeSymbol symbol, bool linear, bool showText, double leftMargin, double rightMargin,
                   TextStyle text, QColor ink, int rotation)
        : m_symbol(std::move(symbol)), m_linear(linear), m_showText(showText), m_leftMargin(leftMargin),
          m_rightMargin(rightMargin), m_text(std::move(text)), m_ink(std::move(ink)), m_rotation(rotation)
    { }

    void paint(QPainter &painter, const QRectF &rect) const override
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        const bool sideways = m_rotation == 90 || m_rotation == 270;
        const QSizeF local = sideways ? rect.size().transposed() : rect.size();
        painter.translate(rect.center());
        painter.rotate(-m_rotation); // the template turns counter-clockwise
        painter.translate(-local.width() / 2, -local.height() / 2);
        paintUpright(painter, local);
        painter.restore();
    }

private:
    void paintUpright(QPainter &painter, QSizeF area) const
    {
        const bool text = m_showText && !m_symbol.text.isEmpty();
        const double textHeight = text ? std::min(m_text.lineHeight, area.height()) : 0;
        const double units = m_leftMargin + m_symbol.width + m_rightMargin;
        if (units <= 0 || m_symbol.height <= 0)
            return;
        const double mw = area.width() / units;
        const double barArea = std::max(0.0, area.height() - textHeight);
        // Linear codes: y is a share of the bar height. 2-D codes keep square modules when the
        // object is not stretched, but fill it when it is.
        const double mh = m_linear ? barArea : barArea / m_symbol.height;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_ink);
        for (const QRectF &b : m_symbol.bars) {
            double h = b.height() * mh;
            for (const auto &[g0, g1] : m_symbol.guards)
                if (b.left() >= g0 && b.right() <= g1)
                    h += textHeight / 2; // guard bars reach down between the digit groups
            painter.drawRect(QRectF((m_leftMargin + b.left()) * mw, b.top() * mh, b.width() * mw, h));
        }
        if (!text)
            return;
        painter.setFont(m_text.font);
        painter.setPen(m_text.color);
        const double y = barArea;
        if (m_symbol.groups.empty()) {
            painter.drawText(QRectF(0, y, area.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                             m_symbol.text);
            return;
        }
        for (const BarcodeSymbol::Group &g : m_symbol.groups)
            painter.drawText(QRectF((m_leftMargin + g.from) * mw, y, (g.to - g.from) * mw, textHeight),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, g.digits);
    }

    BarcodeSymbol m_symbol;
    bool m_linear, m_showText;
    double m_leftMargin, m_rightMargin;
    TextStyle m_text;
    QColor m_ink;
    int m_rotation;
};

} // namespace

BarcodeSymbol EncodeLinearBarcode(const QString &barType, const QString &data, bool calcCheckSum, double wideBarRatio)
{
    BarcodeSymbol out;
    const LinearType *type = linearType(barType.isEmpty() ? QStringLiteral("bcCode39") : barType);
    if (!type) {
        out.error = QStringLiteral("unknown barcode type %1").arg(barType);
        return out;
    }
    QString input = data;
    ZintSymbol z;
    z.s->symbology = type->symbology;
    z.s->input_mode = UNICODE_MODE;
    switch (type->family) {
    case Family::Ean:
    case Family::UpcE:
    case Family::Addon:
        input = eanDigits(*type, data, &out.error);
        if (input.isEmpty())
            return out;
        if (type->family == Family::UpcE && input.size() == type->digits)
            z.s->symbology = BARCODE_UPCE; // the library adds the check digit
        break;
    case Family::Code128C:
        // Set C holds digit pairs only. Templates hand it document ids with a letter prefix
        // ("NFe" and the 44-digit key) and mean the digits, so other characters are dropped.
        input.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        if (input.isEmpty()) {
            out.error = QStringLiteral("\"%1\" has no digits; Code 128 C takes digits only").arg(data);
            return out;
        }
        break;
    case Family::Gs1:
        // Application identifiers in brackets, (01) as printed or [01] as the library
        // writes them; bare digits cannot be split into fields without them.
        if (data.startsWith(u'('))
            z.s->input_mode = GS1_MODE | GS1PARENS_MODE;
        else if (data.startsWith(u'['))
            z.s->input_mode = GS1_MODE;
        else {
            out.error = QStringLiteral("EAN-128 data \"%1\" does not begin with an application identifier such as (01)")
                            .arg(data);
            return out;
        }
        break;
    case Family::Code93: {
        static const QRegularExpression kSet(QStringLiteral("^[0-9A-Z\\-. $/+%]*$"));
        if (!kSet.match(data).hasMatch()) {
            out.error = QStringLiteral("\"%1\" has characters Code 93 lacks (use Code 93 extended)").arg(data);
            return out;
        }
        break;
    }
    case Family::Codabar:
        if (input.isEmpty() || !QStringLiteral("ABCDabcd").contains(input.front()))
            input = u'A' + input + u'B'; // the start and stop characters most readers expect
        break;
    case Family::Plain:
    case Family::TwoWidth: break;
    }
    // The optional check character: mod 43 for Code 39, mod 10 for 2 of 5 and MSI, mod 16 for
    // Codabar. Code 93 and Code 128 always carry theirs.
    if (calcCheckSum
        && (type->family == Family::TwoWidth || type->family == Family::Codabar
            || type->symbology == BARCODE_MSI_PLESSEY))
        z.s->option_2 = 1;
    if (input.isEmpty()) {
        out.error = QStringLiteral("no data");
        return out;
    }
    if (!z.encode(input.toUtf8(), &out.error))
        return out;

    const zint_symbol *s = z.s;
    out.text = QString::fromUtf8(reinterpret_cast<const char *>(s->text));
    // Where each module starts along the code. In a two-width code every element is narrow
    // (one module) or wide (the library's fixed multiple), so wide runs take the ratio the
    // template asks for instead.
    const double ratio = std::clamp(wideBarRatio, 2.0, 3.0);
    std::vector<double> xs(size_t(s->width) + 1, 0.0);
    for (int c = 0; c < s->width;) {
        int end = c;
        const bool dark = moduleSet(s, 0, c);
        while (end < s->width && moduleSet(s, 0, end) == dark)
            ++end;
        const int run = end - c;
        const double w = (type->family == Family::TwoWidth || type->family == Family::Codabar) && run > 1 ? ratio : run;
        for (int k = c; k < end; ++k)
            xs[size_t(k) + 1] = xs[size_t(c)] + w * (k + 1 - c) / run;
        c = end;
    }
    out.width = xs.back();
    out.height = 1;
    const std::vector<double> heights = rowHeights(s);
    double total = 0;
    for (double h : heights)
        total += h;
    double y = 0;
    for (int r = 0; r < s->rows; ++r) {
        const double h = heights[size_t(r)] / total;
        for (int c = 0; c < s->width;) {
            if (!moduleSet(s, r, c)) {
                ++c;
                continue;
            }
            int end = c;
            while (end < s->width && moduleSet(s, r, end))
                ++end;
            out.bars.emplace_back(xs[size_t(c)], y, xs[size_t(end)] - xs[size_t(c)], h);
            c = end;
        }
        y += h;
    }
    if (type->family == Family::Ean || type->family == Family::UpcE)
        addEanLayout(*type, s->width, &out);
    return out;
}

BarcodeSymbol Encode2DBarcode(const QString &barType, const QString &data, const Barcode2DOptions &options)
{
    BarcodeSymbol out;
    const QString t = barType.toLower();
    ZintSymbol z;
    QByteArray bytes = data.toUtf8();
    z.s->input_mode = UNICODE_MODE; // the library adds an ECI where the text needs one
    if (t == u"bccodeqr" || t.isEmpty()) {
        z.s->symbology = BARCODE_QRCODE;
        const QString level = options.errorLevel.toLower();
        z.s->option_1 = level == u"ecm" ? 2 : level == u"ecq" ? 3 : level == u"ech" ? 4 : 1;
        // The QR object's encodings are byte encodings: the bytes go in as they are.
        const QString e = options.encoding.toLower();
        z.s->input_mode = DATA_MODE;
        if (e == u"qrutf8bom")
            bytes.prepend("\xEF\xBB\xBF");
        else if (e == u"qriso88591")
            bytes = data.toLatin1();
    } else if (t == u"bccodedatamatrix") {
        z.s->symbology = BARCODE_DATAMATRIX;
        z.s->option_3 = DM_SQUARE;
    } else if (t == u"bccodepdf417") {
        z.s->symbology = BARCODE_PDF417;
    } else if (t == u"bccodeaztec") {
        z.s->symbology = BARCODE_AZTEC;
    } else {
        out.error = QStringLiteral("unknown 2-D barcode type %1").arg(barType);
        return out;
    }
    if (bytes.isEmpty()) {
        out.error = QStringLiteral("no data");
        return out;
    }
    if (!z.encode(bytes, &out.error))
        return out;
    const zint_symbol *s = z.s;
    const double q = std::clamp(options.quietZone, 0, 100);
    const std::vector<double> heights = rowHeights(s);
    double y = q;
    for (int r = 0; r < s->rows; ++r) {
        const double h = heights[size_t(r)];
        for (int c = 0; c < s->width;) {
            if (!moduleSet(s, r, c)) {
                ++c;
                continue;
            }
            int end = c;
            while (end < s->width && moduleSet(s, r, end))
                ++end;
            out.bars.emplace_back(q + c, y, end - c, h);
            c = end;
        }
        y += h;
    }
    out.width = s->width + 2 * q;
    out.height = y + q;
    out.text = data;
    return out;
}

std::shared_ptr<const CustomDrawing> LinearBarcodeKind::draw(const Node &object, const QString &data, QSizeF *size,
                                                             QString *problem) const
{
    if (data.trimmed().isEmpty())
        return nullptr; // nothing to encode: the frame and fill only, quietly
    const QString barType = object.attr(u"BarType", QStringLiteral("bcCode39"));
    const bool eanLike = (barType.startsWith(u"bcCodeEAN", Qt::CaseInsensitive) && !barType.contains(u"128"))
        || barType.startsWith(u"bcCodeUPC", Qt::CaseInsensitive);
    BarcodeSymbol symbol = EncodeLinearBarcode(barType, data.trimmed(), object.boolean(u"CalcCheckSum", eanLike),
                                               object.number(u"WideBarRatio", 2));
    if (!symbol.error.isEmpty()) {
        *problem = symbol.error;
        return nullptr;
    }
    const bool showText = object.boolean(u"ShowText", true);
    double left = 0, right = 0;
    if (showText) {
        for (const BarcodeSymbol::Group &g : symbol.groups) {
            left = std::max(left, -g.from);
            right = std::max(right, g.to - symbol.width);
        }
    }
    if (!showText)
        symbol.groups.clear();
    const int rotation = readRotation(object);
    if (object.boolean(u"AutoSize", true)) {
        // One module is one report pixel at Zoom 1; the bars' length stays the object's.
        const double zoom = std::clamp(object.number(u"Zoom", 1), 0.01, 100.0);
        const double length = (left + symbol.width + right) * zoom;
        if (rotation == 90 || rotation == 270)
            size->setHeight(length);
        else
            size->setWidth(length);
    }
    return std::make_shared<BarcodeDrawing>(std::move(symbol), true, showText, left, right, readTextStyle(object),
                                            delphiColor(object, u"ColorBar", Qt::black), rotation);
}

std::shared_ptr<const CustomDrawing> Barcode2DKind::draw(const Node &object, const QString &data, QSizeF *size,
                                                         QString *problem) const
{
    QString text = data;
    if (text.isEmpty()) {
        // The designer keeps the text as UTF-16LE in hex.
        const QByteArray hex = QByteArray::fromHex(object.attr(u"HexData").toLatin1());
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(hex.constData()), hex.size() / 2);
    }
    if (text.isEmpty())
        return nullptr;
    Barcode2DOptions options;
    options.encoding = object.attr(u"BarProperties.Encoding", options.encoding);
    options.errorLevel = object.attr(u"BarProperties.ErrorLevels", options.errorLevel);
    options.quietZone = object.integer(u"BarProperties.QuietZone", object.integer(u"QuietZone", 0));
    BarcodeSymbol symbol = Encode2DBarcode(object.attr(u"BarType", QStringLiteral("bcCodeQR")), text, options);
    if (!symbol.error.isEmpty()) {
        *problem = symbol.error;
        return nullptr;
    }
    const bool showText = object.boolean(u"ShowText", true);
    TextStyle style = readTextStyle(object);
    const int rotation = readRotation(object);
    // Modules of PixelSize report pixels at Zoom 1; the object takes the code's size.
    const double module = std::clamp(object.number(u"BarProperties.PixelSize", 4), 0.01, 1000.0)
        * std::clamp(object.number(u"Zoom", 1), 0.01, 100.0);
    QSizeF code(symbol.width * module, symbol.height * module + (showText ? style.lineHeight : 0));
    if (rotation == 90 || rotation == 270)
        code.transpose();
    *size = code;
    return std::make_shared<BarcodeDrawing>(std::move(symbol), false, showText, 0, 0, std::move(style), Qt::black,
                                            rotation);
}

} // namespace reports
