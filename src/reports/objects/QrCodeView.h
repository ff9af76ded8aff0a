#pragma once
// The QR code report object (TfrxQRcode): Text, or its DataSet/DataField, encoded as a QR
// code of PixelSize report pixels per module with Margin quiet modules on each side. The
// object takes the code's size; an empty Text draws only the object's frame and fill.
#include "reports/ObjectKinds.h"

#include <QString>
#include <vector>

namespace reports {

// The module matrix of `data` with `margin` light modules around it; empty when the data
// cannot be encoded (too long for any version). `encoding` is the TQRCodeEncoding name
// (qrAuto, qrNumeric, qrAlphanumeric, qrISO88591, qrUTF8NoBOM, qrUTF8BOM).
struct QrMatrix {
    int size = 0; // modules per side, margin included
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};
QrMatrix EncodeQr(const QString &data, const QString &encoding, int margin);

class QrCodeKind : public ObjectKind {
public:
    std::shared_ptr<const CustomDrawing> draw(const Node &object, const QString &data, QSizeF *size,
                                              QString *problem) const override;
};

} // namespace reports
