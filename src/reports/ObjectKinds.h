#pragma once
// Object classes the engine does not draw itself (barcodes, QR codes, add-ons) plug in here
// by class name. The engine computes the object's data (its Expression, else its bound
// field, else its Text with [expressions] filled in), and the kind turns it into a drawing.
// Classes nobody registered print nothing but their frame and fill.
#include "reports/PreparedReport.h"
#include "reports/ReportModel.h"

#include <QSizeF>
#include <memory>

namespace reports {

class ObjectKind {
public:
    virtual ~ObjectKind() = default;
    // The drawing of one printed object; `size` holds the object's size in pixels and may
    // be changed (codes whose width follows their data). nullptr draws nothing; when that is
    // because the data cannot be drawn, `problem` says why (it reaches the report's warnings).
    virtual std::shared_ptr<const CustomDrawing> draw(const Node &object, const QString &data, QSizeF *size,
                                                      QString *problem) const = 0;
};

void RegisterObjectKind(const QString &className, std::shared_ptr<const ObjectKind> kind);
const ObjectKind *FindObjectKind(const QString &className);

} // namespace reports
