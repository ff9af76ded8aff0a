#pragma once
// The barcode report objects: TfrxBarCodeView (linear codes: Code 128, EAN/UPC, Code 39,
// 2 of 5, Codabar, Code 93, MSI, PostNet) and TfrxBarcode2DView (QR, Data Matrix, PDF417,
// Aztec). The library encodes; the bars are drawn here as rectangles, so that they stay
// sharp in a PDF and at any zoom. Data the symbology refuses (a wrong check digit, a letter
// in an EAN) leaves the object's frame only and says why.
#include "reports/ObjectKinds.h"

#include <QRectF>
#include <QString>
#include <vector>

namespace reports {

// An encoded symbol in module units. Linear codes: x in modules (wide elements already at
// the asked ratio), y as a share of the bar height (0…1, so that every row shape of a
// linear code, PostNet's short bars too, follows the object's height). 2-D codes: x and y in
// modules, quiet zone included.
struct BarcodeSymbol {
    std::vector<QRectF> bars;
    double width = 0, height = 0;
    QString text;  // human-readable text: the data as encoded, check digits included
    QString error; // why the data was refused; nothing else is set then
    // EAN and UPC print their digits in groups between guard bars that reach down into the
    // text; `guards` are those bars' x ranges in modules, `groups` the digit groups with
    // the x range each is centred in (negative or past `width`: the margins beside the bars).
    std::vector<std::pair<double, double>> guards;
    struct Group {
        QString digits;
        double from, to;
    };
    std::vector<Group> groups;
};

// `barType` is the template's BarType name (bcCodeEAN13…). `calcCheckSum` adds the check
// character where the symbology has an optional one; EAN and UPC always end in their check
// digit: a shorter number gets it computed, a complete one has it verified.
BarcodeSymbol EncodeLinearBarcode(const QString &barType, const QString &data, bool calcCheckSum, double wideBarRatio);

struct Barcode2DOptions {
    QString encoding = QStringLiteral("qrAuto"); // QR: qrAuto, qrUTF8BOM, qrUTF8NoBOM, qrISO88591…
    QString errorLevel = QStringLiteral("ecL");  // QR: ecL, ecM, ecQ, ecH
    int quietZone = 0;                           // modules on each side
};
BarcodeSymbol Encode2DBarcode(const QString &barType, const QString &data, const Barcode2DOptions &options);

class LinearBarcodeKind : public ObjectKind {
public:
    std::shared_ptr<const CustomDrawing> draw(const Node &object, const QString &data, QSizeF *size,
                                              QString *problem) const override;
};

class Barcode2DKind : public ObjectKind {
public:
    std::shared_ptr<const CustomDrawing> draw(const Node &object, const QString &data, QSizeF *size,
                                              QString *problem) const override;
};

} // namespace reports
