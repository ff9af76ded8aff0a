// The named constants and small enumerations that form and graphics code in scripts takes for
// granted: colours, cursors, virtual-key codes, shift states, mouse buttons, alignment, font,
// pen and brush styles, window states and the data-access enumerations. Values are the
// classic Windows ones, since scripts store and compare them as plain numbers.
#include "script/engine/engine.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace orvanta::script {

// Registers every name with the engine as an integer value plus a script type name, so scripts see
// these constants under their classic types. Registration order matters only where a later loop
// builds names from a counter.
void registerStdConstants(Engine &e)
{
    // Each name/value pair in the list becomes an integer Value under the given type name; the
    // int64_t element type lets 32-bit hex literals such as 0x1FFFFFFF pass without narrowing.
    auto consts = [&](std::initializer_list<std::pair<const char *, int64_t>> list, const char *type) {
        for (auto &[n, v] : list)
            e.addConst(n, Value::integer(v), type);
    };

    // Colours: $00BBGGRR, and the desktop's colours as $FF000000 + index (negative as Integer).
    consts({{"clBlack", 0x000000},  {"clMaroon", 0x000080},  {"clGreen", 0x008000},      {"clOlive", 0x008080},
            {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000},       {"clGray", 0x808080},
            {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},     {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
            {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},       {"clLtGray", 0xC0C0C0},
            {"clDkGray", 0x808080}, {"clWhite", 0xFFFFFF},   {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
            {"clCream", 0xF0FBFF},  {"clMedGray", 0xA4A0A0}, {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000}},
           "TColor");
    // The position of each name is its desktop colour index. The nullptr at position 25 keeps a
    // gap, so clHotLight stays at index 26 and the names after it keep their numbers.
    const char *system[] = {"clScrollBar",
                            "clBackground",
                            "clActiveCaption",
                            "clInactiveCaption",
                            "clMenu",
                            "clWindow",
                            "clWindowFrame",
                            "clMenuText",
                            "clWindowText",
                            "clCaptionText",
                            "clActiveBorder",
                            "clInactiveBorder",
                            "clAppWorkSpace",
                            "clHighlight",
                            "clHighlightText",
                            "clBtnFace",
                            "clBtnShadow",
                            "clGrayText",
                            "clBtnText",
                            "clInactiveCaptionText",
                            "clBtnHighlight",
                            "cl3DDkShadow",
                            "cl3DLight",
                            "clInfoText",
                            "clInfoBk",
                            nullptr,
                            "clHotLight",
                            "clGradientActiveCaption",
                            "clGradientInactiveCaption",
                            "clMenuHighlight",
                            "clMenuBar"};
    // The bound is the array length, 31 entries. The sum goes through int32_t so that it comes out
    // negative. For example clScrollBar, at index 0, gives 0xFF000000, which is -16777216.
    // clHotLight, at index 26, gives -16777190.
    for (int i = 0; i < int(sizeof system / sizeof *system); ++i)
        if (system[i])
            e.addConst(system[i], Value::integer(int64_t(int32_t(0xFF000000u + uint32_t(i)))), "TColor");

    // Cursors are registered as plain Integer rather than a dedicated type. Apart from crDefault
    // (0), every value listed here is negative.
    consts({{"crDefault", 0},   {"crNone", -1},       {"crArrow", -2},    {"crCross", -3},    {"crIBeam", -4},
            {"crSize", -22},    {"crSizeNESW", -6},   {"crSizeNS", -7},   {"crSizeNWSE", -8}, {"crSizeWE", -9},
            {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},    {"crNoDrop", -13},  {"crHSplit", -14},
            {"crVSplit", -15},  {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18},      {"crAppStart", -19},
            {"crHelp", -20},    {"crHandPoint", -21}, {"crSizeAll", -22}},
           "Integer");

    // Keys whose codes form a contiguous run, the numeric keypad and the function keys, are left
    // out of this list and generated by the two loops below.
    consts(
        {{"VK_LBUTTON", 1},     {"VK_RBUTTON", 2},    {"VK_CANCEL", 3},    {"VK_MBUTTON", 4},    {"VK_BACK", 8},
         {"VK_TAB", 9},         {"VK_CLEAR", 12},     {"VK_RETURN", 13},   {"VK_SHIFT", 16},     {"VK_CONTROL", 17},
         {"VK_MENU", 18},       {"VK_PAUSE", 19},     {"VK_CAPITAL", 20},  {"VK_ESCAPE", 27},    {"VK_SPACE", 32},
         {"VK_PRIOR", 33},      {"VK_NEXT", 34},      {"VK_END", 35},      {"VK_HOME", 36},      {"VK_LEFT", 37},
         {"VK_UP", 38},         {"VK_RIGHT", 39},     {"VK_DOWN", 40},     {"VK_SELECT", 41},    {"VK_PRINT", 42},
         {"VK_EXECUTE", 43},    {"VK_SNAPSHOT", 44},  {"VK_INSERT", 45},   {"VK_DELETE", 46},    {"VK_HELP", 47},
         {"VK_LWIN", 91},       {"VK_RWIN", 92},      {"VK_APPS", 93},     {"VK_MULTIPLY", 106}, {"VK_ADD", 107},
         {"VK_SEPARATOR", 108}, {"VK_SUBTRACT", 109}, {"VK_DECIMAL", 110}, {"VK_DIVIDE", 111},   {"VK_NUMLOCK", 144},
         {"VK_SCROLL", 145},    {"VK_LSHIFT", 160},   {"VK_RSHIFT", 161},  {"VK_LCONTROL", 162}, {"VK_RCONTROL", 163},
         {"VK_LMENU", 164},     {"VK_RMENU", 165}},
        "Word");
    // VK_NUMPAD0 is 96 and VK_NUMPAD9 is 105.
    for (int i = 0; i <= 9; ++i)
        e.addConst("VK_NUMPAD" + std::to_string(i), Value::integer(96 + i), "Word");
    // VK_F1 is 112 and VK_F24 is 135, that is 111 plus the key number.
    for (int i = 1; i <= 24; ++i)
        e.addConst("VK_F" + std::to_string(i), Value::integer(111 + i), "Word");

    // Members are given as one comma-separated string in the classic declaration order.
    // TShiftState, TFontStyles and TLocateOptions go through addEnumSet; every other type goes
    // through addEnum.
    e.addEnumSet("TShiftState", "ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble");
    e.addEnum("TMouseButton", "mbLeft, mbRight, mbMiddle");
    e.addEnum("TAlign", "alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom");
    e.addEnum("TAlignment", "taLeftJustify, taRightJustify, taCenter");
    e.addEnumSet("TFontStyles", "fsBold, fsItalic, fsUnderline, fsStrikeOut");
    e.addEnum("TPenStyle", "psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame");
    e.addEnum("TBrushStyle",
              "bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross");
    e.addEnum("TWindowState", "wsNormal, wsMinimized, wsMaximized");
    e.addEnum("TCloseAction", "caNone, caHide, caFree, caMinimize");
    e.addEnum("TCheckBoxState", "cbUnchecked, cbChecked, cbGrayed");
    e.addEnum("TTextLayout", "tlTop, tlCenter, tlBottom");
    // These members share the ss prefix with TShiftState, but their full names differ, so the two
    // types do not collide.
    e.addEnum("TScrollStyle", "ssNone, ssHorizontal, ssVertical, ssBoth");
    // Adjacent string literals join into one member list.
    e.addEnum("TFieldType",
              "ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, "
              "ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, "
              "ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, "
              "ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, "
              "ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo");
    e.addEnum("TParamType", "ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult");
    e.addEnumSet("TLocateOptions", "loCaseInsensitive, loPartialKey");
}

} // namespace orvanta::script
