/*
 * Maps alignment ordinals to Qt flags and keeps one process-wide decimal separator, read from the
 * locale on first use.
 */
#include "controls/VclTypes.h"

#include <QLocale>

Qt::Alignment HorizontalAlignment(int alignment)
{
    switch (alignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

namespace {
QChar &decimalSeparator()
{
    static QChar separator = [] {
        const QString d = QLocale().decimalPoint();
        // A locale decimal point that is empty or longer than one character falls back to '.'.
        return d.size() == 1 ? d.at(0) : QChar('.');
    }();
    return separator;
}
} // namespace

QChar ProgramDecimalSeparator() { return decimalSeparator(); }
void SetProgramDecimalSeparator(QChar separator) { decimalSeparator() = separator; }
