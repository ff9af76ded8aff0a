// The keys of the lookup combo box, read in the order the forms file lists them, and its change
// handler.
#include "loader/ComboBoxKind.h"

#include "controls/TdbComboBox.h"
#include "loader/ComponentLoader.h"

namespace {

// Keys are read in this order. Caption is set to empty text instead of being read. When Searchable
// is true, the Style and AutoComplete values already read are overwritten, whatever the file gave
// for them.
void readComboBox(KeyReader &r, QWidget *w)
{
    r.geometry();
    r.setValue("Caption", QString());
    r.texts({"dbForeignKey", "dbField"});
    r.integer("dbDefaultID", 0);
    r.integer("DropDownCount", 8);
    r.text("dbParentCombo");
    r.text("dbFilter");
    r.boolean("dbSort", false);
    r.text("dbIncremSearch");
    r.boolean("AutoCloseUp", false);
    r.boolean("AutoComplete", true);
    r.integer("AutoCompleteDelay", 500);
    r.boolean("AutoDropDown", false);
    // CharCase default 0 is ecNormal; Style defaults to csDropDownList when the key is absent.
    r.enumeration("CharCase", {{"ecNormal", 0}, {"ecUpperCase", 1}, {"ecLowerCase", 2}}, 0);
    r.integer("MaxLength", 0);
    r.enumeration("Style",
                  {{"csDropDown", csDropDown},
                   {"csSimple", csSimple},
                   {"csDropDownList", csDropDownList},
                   {"csOwnerDrawFixed", csOwnerDrawFixed},
                   {"csOwnerDrawVariable", csOwnerDrawVariable}},
                  csDropDownList);
    r.boolean("MultiSelect", false);
    r.boolean("FirstEmptyItem", true);
    r.text("TextHint");
    if (r.boolean("Searchable", false)) {
        // Filtering needs a text to type in, and completion would fight the filter.
        r.setValue("Style", int(csDropDown));
        r.setValue("AutoComplete", false);
    }
    r.texts({"dbOnChange", "dbOnClick", "dbOnCloseUp", "dbOnDoubleClick", "dbOnDropDown", "dbOnEnter", "dbOnExit",
             "dbOnKeyDown", "dbOnKeyPress", "dbOnKeyUp", "dbOnMouseEnter", "dbOnMouseLeave"});

    // Only a widget that really is a TdbComboBox gets the handler. Each OnChange runs
    // runChangeHandling, and the connection ends with the combo box.
    if (auto combo = qobject_cast<TdbComboBox *>(w))
        QObject::connect(combo, &TdbComboBox::OnChange, combo, [combo] { combo->runChangeHandling(); });
}

} // namespace

// The kind gets both the change and the drop-down events, and the common keys plus font, tab stop,
// bevel and colour.
void RegisterComboBoxKind()
{
    using C = ComponentKind;
    const unsigned all = C::Visible | C::CursorBiDi | C::Hint;
    RegisterComponentKind(ControlKind<TdbComboBox, ChangeEvent<TdbComboBox>, DropDownEvents<TdbComboBox>>(
        QStringLiteral("TdbComboBox"), readComboBox, all | C::Font | C::TabStop | C::Bevel | C::Color));
}
