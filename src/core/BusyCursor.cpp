/*
 * Pairs setOverrideCursor in the constructor with restoreOverrideCursor in the destructor, both
 * guarded by one flag fixed at construction.
 */
#include "core/BusyCursor.h"

#include "core/RunMode.h"

#include <QApplication>

BusyCursor::BusyCursor(bool wanted, Qt::CursorShape shape)
    : m_active(wanted && !RunMode::current().batch && qobject_cast<QApplication *>(QCoreApplication::instance()))
{
    if (m_active)
        QApplication::setOverrideCursor(shape);
}

BusyCursor::~BusyCursor()
{
    if (m_active)
        QApplication::restoreOverrideCursor();
}
