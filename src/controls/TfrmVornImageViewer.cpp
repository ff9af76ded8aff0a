#include "controls/TfrmVornImageViewer.h"

TfrmVornImageViewer::TfrmVornImageViewer(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmVornImageViewer"));
    setWindowTitle(QStringLiteral("Image Viewer"));
}
