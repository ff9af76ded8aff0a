#pragma once
// Colours as project files store them: plain RGB as 0x00BBGGRR, or a system colour with the
// high byte set (clBtnFace is -16777201), which follows the desktop's palette here.
#include <QColor>
#include <QPalette>

namespace VclColor {

constexpr int clBtnFace = -16777201;
constexpr int clWindow = -16777211;
constexpr int clWindowText = -16777208;
constexpr int clHighlight = -16777203;
constexpr int clNone = 0x1FFFFFFF;
constexpr int clDefault = 0x20000000;

bool isSystemColor(int vcl);
// The palette role a system colour stands for.
QPalette::ColorRole systemRole(int vcl);
// An invalid QColor for clNone and clDefault (keep the widget's own colour).
QColor toQColor(int vcl, const QPalette &palette);
QColor toQColor(int vcl);
int fromQColor(const QColor &color);

} // namespace VclColor
