#include "util/VclColor.h"

#include <QGuiApplication>

namespace VclColor {

bool isSystemColor(int vcl)
{
    return (quint32(vcl) & 0xFF000000u) == 0xFF000000u || (quint32(vcl) & 0xFF000000u) == 0x80000000u;
}

QPalette::ColorRole systemRole(int vcl)
{
    // Index of the Windows system colour table.
    switch (quint32(vcl) & 0xFFu) {
    case 0: return QPalette::Button;          // scroll bar
    case 1: return QPalette::Window;          // desktop
    case 2: return QPalette::Highlight;       // active caption
    case 3: return QPalette::Mid;             // inactive caption
    case 4: return QPalette::Window;          // menu
    case 5: return QPalette::Base;            // window
    case 6: return QPalette::Shadow;          // window frame
    case 7: return QPalette::WindowText;      // menu text
    case 8: return QPalette::Text;            // window text
    case 9: return QPalette::HighlightedText; // caption text
    case 10:
    case 11: return QPalette::Window; // borders
    case 12: return QPalette::Dark;   // application workspace
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;          // button face
    case 16: return QPalette::Dark;            // button shadow
    case 17: return QPalette::PlaceholderText; // grey text
    case 18: return QPalette::ButtonText;
    case 19: return QPalette::WindowText; // inactive caption text
    case 20: return QPalette::Light;      // button highlight
    case 21: return QPalette::Shadow;     // 3D dark shadow
    case 22: return QPalette::Midlight;   // 3D light
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;      // hot light
    case 27: return QPalette::Highlight; // gradient active caption
    case 28: return QPalette::Mid;       // gradient inactive caption
    case 29: return QPalette::Highlight; // menu highlight
    case 30: return QPalette::Window;    // menu bar
    default: return QPalette::Window;
    }
}

QColor toQColor(int vcl, const QPalette &palette)
{
    if (vcl == clNone || vcl == clDefault)
        return QColor();
    if (isSystemColor(vcl))
        return palette.color(QPalette::Active, systemRole(vcl));
    const quint32 v = quint32(vcl);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QColor toQColor(int vcl) { return toQColor(vcl, QGuiApplication::palette()); }

int fromQColor(const QColor &c)
{
    if (!c.isValid())
        return clNone;
    return int(quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16));
}

} // namespace VclColor
