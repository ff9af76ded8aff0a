// Text, number and encoding functions of the script library.
#include "script/lib/LibCommon.h"

#include "settings/Lang.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace orvanta::lib {

void StrToMD5(HostCall &c)
{
    // The digest has always been taken of 7-bit text: anything else counts as '?'.
    const std::u16string s = c.args.at(0).toStr();
    QByteArray bytes;
    bytes.reserve(qsizetype(s.size()));
    for (char16_t ch : s)
        bytes.append(ch < 0x80 ? char(ch) : '?');
    c.result = sval(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper()));
}

void ReplaceStr(HostCall &c)
{
    QString text = arg(c, 0);
    const QString from = arg(c, 1);
    if (!from.isEmpty())
        text.replace(from, arg(c, 2), Qt::CaseSensitive);
    c.result = sval(text);
}

void SplitString(HostCall &c)
{
    const std::u16string s = c.args.at(0).toStr(), delims = c.args.at(1).toStr();
    std::vector<Value> parts;
    if (!s.empty()) {
        size_t start = 0;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || delims.find(s[i]) != std::u16string::npos) {
                parts.push_back(Value::string(s.substr(start, i - start)));
                start = i + 1;
            }
        }
    }
    c.result = Value::array(std::move(parts));
}

void PosEx(HostCall &c)
{
    const QString sub = arg(c, 0), s = arg(c, 1);
    const qint64 offset = c.args.at(2).toInt();
    if (sub.isEmpty() || offset < 1 || offset > s.size()) {
        c.result = Value::integer(0);
        return;
    }
    c.result = Value::integer(s.indexOf(sub, qsizetype(offset - 1), Qt::CaseSensitive) + 1);
}

void StrToCurrency(HostCall &c)
{
    const QString s = arg(c, 0), ds = arg(c, 1), ts = arg(c, 2);
    const QChar decimal = ds.isEmpty() ? QLatin1Char('.') : ds.at(0);
    const QChar thousand = ts.isEmpty() ? QLatin1Char(',') : ts.at(0);
    QString text = s.trimmed();
    if (thousand != decimal)
        text.remove(thousand);
    text.replace(decimal, QLatin1Char('.'));
    // Plain decimal notation only: no exponent, no second point, no inner blanks.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    bool ok = number.match(text).hasMatch();
    const double v = ok ? text.toDouble(&ok) : 0.0;
    if (!ok || std::fabs(v) > 922337203685477.0)
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(s), "EConvertError");
    // Currency keeps four decimals.
    c.result = Value::number(std::round(v * 10000.0) / 10000.0);
}

void Calculator(HostCall &c) { c.result = c.engine.evaluate(c.args.at(0).toUtf8()); }

void IntToHex(HostCall &c)
{
    const qint64 v = c.args.at(0).toInt();
    const qint64 digits = std::clamp<qint64>(c.args.at(1).toInt(), 0, 16);
    // A negative Integer shows as its 32-bit two's complement.
    const quint64 u = (v < 0 && v >= INT32_MIN) ? quint64(quint32(qint32(v))) : quint64(v);
    c.result = sval(QString::number(u, 16).toUpper().rightJustified(int(digits), QLatin1Char('0')));
}

void Power(HostCall &c) { c.result = Value::number(std::pow(c.args.at(0).toFloat(), c.args.at(1).toFloat())); }

void IntPower(HostCall &c) { c.result = Value::number(std::pow(c.args.at(0).toFloat(), double(c.args.at(1).toInt()))); }

void RGB(HostCall &c)
{
    const qint64 r = c.args.at(0).toInt() & 0xFF, g = c.args.at(1).toInt() & 0xFF, b = c.args.at(2).toInt() & 0xFF;
    c.result = Value::integer(r + g * 256 + b * 65536);
}

// The system code page of this platform is UTF-8, so text goes in and out as UTF-8 bytes.
void EncodeString(HostCall &c)
{
    const QByteArray b64 = arg(c, 0).toUtf8().toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        out += b64.mid(i, 76);
        if (i + 76 < b64.size())
            out += "\r\n";
    }
    c.result = sval(QString::fromLatin1(out));
}

void DecodeString(HostCall &c)
{
    QByteArray in = arg(c, 0).toLatin1();
    in.replace("\r", "").replace("\n", "");
    const auto decoded = QByteArray::fromBase64Encoding(in, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(QStringLiteral("Invalid Base64 text"), "EDecodingError");
    c.result = sval(QString::fromUtf8(*decoded));
}

void ObjectToInt(HostCall &c)
{
    const Value &v = c.args.at(0);
    c.result = Value::integer(v.isObject() ? qint64(v.rawHandle()) : v.toInt());
}

void Translate(HostCall &c) { ::Translate(arg(c, 0), arg(c, 1)); }

} // namespace orvanta::lib

#include "util/AmountInWords.h"
#include "util/Rc5.h"

#include <QFile>

namespace orvanta::lib {

namespace {

void amount(HostCall &c, const char *language)
{
    try {
        c.result =
            sval(AmountInWords(c.args.at(0).toFloat(), arg(c, 1), int(std::clamp<qint64>(c.args.at(2).toInt(), -1, 99)),
                               c.args.at(3).toBool(), QLatin1String(language)));
    } catch (const AmountInWordsError &e) {
        fail(e.text, "EConvertError");
    }
}

void rc5File(HostCall &c, bool encrypt)
{
    const QString path = arg(c, 0);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()), "EFOpenError");
    c.result = Value::boolean(Rc5ProcessDevice(f, f.size(), arg(c, 1), encrypt));
}

} // namespace

void ToWords(HostCall &c) { amount(c, "en"); }
void ToWordsRu(HostCall &c) { amount(c, "ru"); }
void EncryptFileRC5(HostCall &c) { rc5File(c, true); }
void DecryptFileRC5(HostCall &c) { rc5File(c, false); }
void EncryptRC5(HostCall &c) { c.result = sval(Rc5EncryptText(arg(c, 0), arg(c, 1))); }
void DecryptRC5(HostCall &c) { c.result = sval(Rc5DecryptText(arg(c, 0), arg(c, 1))); }

} // namespace orvanta::lib
