#pragma once
// The binary property streams that templates store in hex under `PropData`: a sequence of
// (name, typed value) pairs in the component stream form. Old templates keep their dataset
// and variable lists there; pictures keep their image bytes there.
#include <QByteArray>
#include <QList>
#include <QString>

namespace reports {

struct PropEntry;

struct PropValue {
    enum Type { Null, List, Int, Float, String, Ident, False, True, Binary, Set, Nil, Collection };
    Type type = Null;
    qint64 i = 0;
    double d = 0;
    QString str;                        // String, Ident; Set: the identifiers joined by ','
    QByteArray bytes;                   // Binary
    QList<PropValue> items;             // List
    QList<QList<PropEntry>> collection; // Collection: each item's properties
};

struct PropEntry {
    QString name;
    PropValue value;
};

// Hex text to bytes; spaces and line breaks are skipped. False on an odd count or a
// character that is no hex digit.
bool HexToBytes(QStringView hex, QByteArray *bytes);
// Decodes a property stream. A damaged stream gives false and a short reason; what was
// read before the damage is still in `out`.
bool DecodePropStream(const QByteArray &bytes, QList<PropEntry> *out, QString *error);
bool DecodePropData(QStringView hex, QList<PropEntry> *out, QString *error);

// Image bytes found in a picture's binary property by their magic numbers (BMP, JPEG, PNG,
// GIF, metafiles), skipping the class name and size prefixes writers put before them.
QByteArray FindImageBytes(const QByteArray &blob);

} // namespace reports
