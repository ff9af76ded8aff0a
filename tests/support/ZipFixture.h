#pragma once
// Small zip packages written and read in tests (office documents made in code).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

using ZipEntries = QList<QPair<QString, QByteArray>>;

// Writes the entries in order, the first one stored (as OpenDocument wants its mimetype).
bool WriteZip(const QString &path, const ZipEntries &entries);
// Every entry of a package in order; empty when it cannot be read.
ZipEntries ReadZip(const QString &path);
QByteArray ZipPart(const QString &path, const QString &name);
