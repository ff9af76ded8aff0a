/*
 * Keeps a process-wide table, guarded by g_mutex, from lower-cased class name to object kind,
 * preset with the QR and barcode kinds.
 */
#include "reports/ObjectKinds.h"

#include "reports/objects/BarcodeView.h"
#include "reports/objects/QrCodeView.h"

#include <QHash>
#include <QMutex>

namespace reports {

namespace {
QMutex g_mutex;
QHash<QString, std::shared_ptr<const ObjectKind>> &kinds()
{
    // The player's own objects are there from the start.
    static QHash<QString, std::shared_ptr<const ObjectKind>> k{
        {QStringLiteral("tfrxqrcode"), std::make_shared<QrCodeKind>()},
        {QStringLiteral("tfrxbarcodeview"), std::make_shared<LinearBarcodeKind>()},
        {QStringLiteral("tfrxbarcode2dview"), std::make_shared<Barcode2DKind>()},
    };
    return k;
}
} // namespace

void RegisterObjectKind(const QString &className, std::shared_ptr<const ObjectKind> kind)
{
    QMutexLocker lock(&g_mutex);
    // Registering a name again replaces the earlier kind; names match in any letter case.
    kinds().insert(className.toLower(), std::move(kind));
}

const ObjectKind *FindObjectKind(const QString &className)
{
    QMutexLocker lock(&g_mutex);
    auto it = kinds().constFind(className.toLower());
    // The table's shared pointer owns the object; replacing that registration can release it.
    return it == kinds().cend() ? nullptr : it->get();
}

} // namespace reports
