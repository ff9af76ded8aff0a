#include "app/TAForm.h"

TAForm::TAForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Project forms are top-level windows, each with its own task-bar entry.
    setAttribute(Qt::WA_DeleteOnClose, false);
}
