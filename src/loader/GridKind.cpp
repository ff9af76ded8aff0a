/*
 * Registers two form component kinds, the record grid and the tree view, and gives each a reader
 * that prepares the widget and then pulls its keys from a KeyReader in a fixed order. Both readers
 * call setGridDefaults before reading any key, then readGridLook and readGridBehaviour for the
 * keys they share. Each reader reads its own keys around those two calls. The tree view is handed
 * to setGridDefaults and GridEvents as a grid, so it derives from TdbStringGridEx and reuses the
 * grid's event hook through TreeEvents.
 */
#include "loader/GridKind.h"

#include "controls/TdbStringGridEx.h"
#include "controls/TdbTreeView.h"
#include "loader/ComponentLoader.h"

namespace {

// Each name maps to its ordinal; readGridLook falls back to 2, the same value setGridDefaults puts
// on the widget.
const FormValue::EnumNames GridLinesStyleNames = {{"lsNormal", 0}, {"lsActiveHorzOnly", 1}, {"lsActiveRows", 2},
                                                  {"lsFramed", 3}, {"lsHorizontalOnly", 4}, {"lsVerticalOnly", 5}};

// A scaled key: read, then grown with the screen's resolution.
void scaled(KeyReader &r, const char *key, int def)
{
    // `def` is the fallback handed to toInteger, so FooterSize, HeaderSize and InputSize each keep
    // their own default before scaling.
    const int v = FormValue::toInteger(r.attr(key), def);
    // The raw integer is replaced under the same key by its ScaledKey wrapper.
    r.setValue(key, ScaledKey(v));
}

// What a grid (and a tree view) is given before its keys.
void setGridDefaults(TdbStringGridEx *g)
{
    // The same set as the default text readGridBehaviour passes for "Options".
    g->setOptions(goGrid | goHeader | goSelectFullRow | goDisableColumnMoving | goSecondClickEdit);
    g->AppearanceOptions = 1; // aoAlphaBlendedSelection
    g->GridLinesStyle = 2;    // lsActiveRows
    // The same number readGridLook uses as the default of "HighlightedTextColor".
    g->setHighlightedTextColor(-16777208);
}

// The keys of the grid's look, shared by the grid and the tree view.
void readGridLook(KeyReader &r)
{
    // The default text names the one flag that setGridDefaults sets as value 1.
    r.setValue("AppearanceOptions",
               FormValue::toSet(r.attr("AppearanceOptions"), GridAppearanceOptionNames(),
                                QStringLiteral("[aoAlphaBlendedSelection]")));
    r.boolean("AutoScroll", false);
    r.text("Caption");
    r.boolean("EnableVisualStyles", true);
    r.integer("FixedCols", 0);
    scaled(r, "FooterSize", 18);
    r.integer("GridLinesColor", -16777201);
    r.enumeration("GridLinesStyle", GridLinesStyleNames, 2);
    r.enumeration("GridStyle", {{"gsReport", 0}, {"gsSlides", 1}}, 0);
    scaled(r, "HeaderSize", 18);
    r.enumeration("HeaderStyle",
                  {{"hsAuto", 0},
                   {"hsFlatBorders", 1},
                   {"hsOffice2007", 2},
                   {"hsOffice2010", 3},
                   {"hsOldStyle", 4},
                   {"hsOutlook", 5},
                   {"hsVista", 6}},
                  0);
    r.boolean("HideScrollBar", true);
    r.integer("HighlightedTextColor", -16777208);
    r.enumeration("HomeEndBehaviour", {{"hebTopBottom", 0}, {"hebLeftRight", 1}}, 0);
    r.integer("InactiveSelectionColor", -16777201);
    scaled(r, "InputSize", 16);
    r.boolean("KeepUserSort", false);
    r.boolean("MouseWheelEnabled", true);
}

// The keys of the grid's options and keyboard, shared by the grid and the tree view.
void readGridBehaviour(KeyReader &r)
{
    // A set-valued key: the text is parsed against GridOptionNames, and the bracketed list is the
    // fallback.
    r.setValue(
        "Options",
        FormValue::toSet(r.attr("Options"), GridOptionNames(),
                         QStringLiteral("[goGrid,goHeader,goSelectFullRow,goDisableColumnMoving,goSecondClickEdit]")));
    r.boolean("ReadOnly", false);
    r.integer("SelectionColor", -16777203);
    r.enumeration("SelectionMoveDirection", {{"mdNone", 0}, {"mdUp", 1}, {"mdDown", 2}, {"mdLeft", 3}, {"mdRight", 4}},
                  2);
    r.enumeration("SortedStyle", {{"soDefault", 0}, {"soDarker", 1}, {"soWhite", 2}}, 0);
    r.boolean("TabLeaveControl", true);
    r.boolean("WantReturns", false);
    r.boolean("WantTabs", false);
}

// The grid's order is geometry, row height, data-source texts, sorting, look, behaviour, editing
// flags, then the event procedure names.
void readGrid(KeyReader &r, QWidget *w)
{
    // The cast relies on RegisterGridKind pairing this reader with TdbStringGridEx.
    setGridDefaults(static_cast<TdbStringGridEx *>(w));
    r.geometry();
    scaled(r, "DefaultRowHeight", 18);
    r.texts({"dbGeneralTable", "dbListFields", "dbListFieldsNames", "dbListFooters", "dbFilter"});
    r.boolean("dbAutoExecute", false);
    r.texts({"dbCustomOrderBy", "dbSortField"});
    r.exactTrue("dbSortAsc");
    r.text("dbIncremSearch");
    readGridLook(r);
    readGridBehaviour(r);
    r.boolean("AllowCreate", false);
    r.boolean("AllowCreateEmpty", false);
    r.boolean("AllowEdit", false);
    r.boolean("AllowDelete", false);
    r.boolean("SecondClickEdit", true);
    r.texts(
        {"dbOnAfterSort",       "dbOnCellClick",         "dbOnCellDoubleClick", "dbOnChange",     "dbOnClick",
         "dbOnColumnResize",    "dbOnDoubleClick",       "dbOnEnter",           "dbOnExit",       "dbOnFooterClick",
         "dbOnHeaderClick",     "dbOnHeaderDoubleClick", "dbOnKeyDown",         "dbOnKeyPress",   "dbOnKeyUp",
         "dbOnLoadProgress",    "dbOnMouseDown",         "dbOnMouseEnter",      "dbOnMouseLeave", "dbOnMouseMove",
         "dbOnMouseUp",         "dbOnApplyEditText",     "dbOnBeforeEdit",      "dbOnEditAccept", "dbOnInputAccept",
         "dbOnInputSelectCell", "dbOnAfterRowMove",      "dbOnRowMove",         "dbOnResize",     "dbOnSortColumn"});
}

// The tree view: the grid's first settings, then its own keys; no editing keys.
void readTree(KeyReader &r, QWidget *w)
{
    // The cast relies on RegisterGridKind pairing this reader with TdbTreeView; passing `t` on to
    // setGridDefaults needs TdbTreeView to derive from TdbStringGridEx.
    auto *t = static_cast<TdbTreeView *>(w);
    setGridDefaults(t);
    r.geometry();
    // Unlike the grid, the tree reads its own source keys before DefaultRowHeight.
    r.texts({"dbForeignKey", "dbFieldParentID", "dbField"});
    scaled(r, "DefaultRowHeight", 18);
    r.texts({"dbListFields", "dbListFieldsNames", "dbListFooters", "dbFilter", "dbCustomOrderBy", "dbSortField"});
    r.exactTrue("dbSortAsc");
    r.text("dbIncremSearch");
    readGridLook(r);
    // These tree-only keys sit between the look and behaviour keys, and reading them there keeps
    // the order of the forms file.
    r.boolean("ExpandLock", false);
    r.boolean("FirstEmptyItem", false);
    r.boolean("ShowLines", true);
    r.text("Form");
    readGridBehaviour(r);
    r.boolean("AllowCreate", false);
    r.boolean("AllowEdit", false);
    r.boolean("AllowDelete", false);
    r.texts({"dbOnAfterSort",
             "dbOnCellClick",
             "dbOnCellDoubleClick",
             "dbOnChange",
             "dbOnClick",
             "dbOnColumnResize",
             "dbOnDoubleClick",
             "dbOnEnter",
             "dbOnExit",
             "dbOnExpand",
             "dbOnFooterClick",
             "dbOnHeaderClick",
             "dbOnHeaderDoubleClick",
             "dbOnKeyDown",
             "dbOnKeyPress",
             "dbOnKeyUp",
             "dbOnLoadProgress",
             "dbOnMouseDown",
             "dbOnMouseEnter",
             "dbOnMouseLeave",
             "dbOnMouseMove",
             "dbOnMouseUp",
             "dbOnResize",
             "dbOnSortColumn"});
    // The tree edits through its menu, never in its cells.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Adapts GridEvents to the TdbTreeView pointer that ControlKind's event parameter expects for this
// kind.
void TreeEvents(TdbTreeView *t, ControlEventSink *s) { GridEvents(t, s); }

} // namespace

// Both kinds get the same flag set and are marked not windowed; only the tree names a script
// parent.
void RegisterGridKind()
{
    using C = ComponentKind;
    ComponentKind grid = ControlKind<TdbStringGridEx, ChangeEvent<TdbStringGridEx>, GridEvents>(
        QStringLiteral("TdbStringGrid"), readGrid,
        C::Visible | C::CursorBiDi | C::Hint | C::Font | C::TabStop | C::Color | C::BorderStyle);
    grid.windowed = false;
    RegisterComponentKind(grid);
    ComponentKind tree = ControlKind<TdbTreeView, ChangeEvent<TdbTreeView>, TreeEvents>(
        QStringLiteral("TdbTreeView"), readTree,
        C::Visible | C::CursorBiDi | C::Hint | C::Font | C::TabStop | C::Color | C::BorderStyle);
    tree.windowed = false;
    // Scripts see the tree under the grid's class name as its parent.
    tree.scriptParent = "TdbStringGridEx";
    RegisterComponentKind(tree);
}
