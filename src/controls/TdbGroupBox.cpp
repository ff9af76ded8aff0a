/*
 * Constructs the group box so it never takes keyboard focus, and installs its Click, DblClick,
 * Focus and Mouse control events.
 */
#include "controls/TdbGroupBox.h"

TdbGroupBox::TdbGroupBox(QWidget *parent) : QGroupBox(parent)
{
    using namespace ControlEvent;
    setFocusPolicy(Qt::NoFocus);
    InstallControlEvents(this, Click | DblClick | Focus | Mouse);
}
