#include "app/TfrmVornAbout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TfrmVornAbout::TfrmVornAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVornAbout"));
    setWindowTitle(QStringLiteral("About"));
    auto layout = new QVBoxLayout(this);
    auto label = new QLabel(QStringLiteral("<b>Orvanta Player</b><br>Version %1<br><br>Runs database applications "
                                           "made with the visual builder.")
                                .arg(QStringLiteral(ORVANTA_VERSION)));
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}
