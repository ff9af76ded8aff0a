// The keys of the picture and file fields of a record, read in the order the forms file
// lists them.
#include "loader/StoredFileKinds.h"

#include "controls/TdbFileToDatabase.h"
#include "controls/TdbImageDataBase.h"
#include "loader/ComponentLoader.h"

namespace {

// Unlike the file field, this reader starts with the name and reads the geometry only after the
// flags; the widget itself is not used.
void readImageDataBase(KeyReader &r, QWidget *)
{
    r.name();
    r.texts({"dbTable", "dbField"});
    r.exactTrue("Proportional");
    r.exactTrue("Stretch");
    r.exactTrue("Transparent");
    r.geometry();
    r.text("dbCopyTo");
    // A picture is stored or linked; a folder means nothing for it, so that text stores it.
    r.enumeration("dbType", {{"tflStore", tflStore}, {"tflLinkFile", tflLinkFile}}, tflStore);
    r.boolean("AutoSize", false);
    r.boolean("Center", false);
    r.boolean("EnablePreview", true);
    r.boolean("ShowButtons", true, "dbShowButtons");
    r.text("dbInitialDir");
    r.texts({"dbOnClick", "dbOnDoubleClick", "dbOnMouseDown", "dbOnMouseEnter", "dbOnMouseLeave", "dbOnMouseMove",
             "dbOnMouseUp"});
}

void readFileToDatabase(KeyReader &r, QWidget *)
{
    r.geometry(false);
    r.setValue("Text", QString());
    r.texts({"dbTable", "dbField", "dbCopyTo"});
    // The file field also accepts tflLinkFolder, unlike the picture field.
    r.enumeration("dbType", {{"tflStore", tflStore}, {"tflLinkFile", tflLinkFile}, {"tflLinkFolder", tflLinkFolder}},
                  tflStore);
    r.boolean("AutoSelect", true);
    r.boolean("AutoSize", true);
    r.enumeration("CharCase", {{"ecNormal", 0}, {"ecUpperCase", 1}, {"ecLowerCase", 2}}, 0);
    r.boolean("HideSelection", true);
    r.integer("MaxLength", 0);
    // The file field's text is read-only unless the key says otherwise.
    r.boolean("ReadOnly", true);
    r.texts({"TextHint", "Text", "dbInitialDir"});
    r.texts({"dbOnChange", "dbOnClick", "dbOnDoubleClick", "dbOnEnter", "dbOnExit", "dbOnKeyDown", "dbOnKeyPress",
             "dbOnKeyUp", "dbOnLeftButtonClick", "dbOnMouseDown", "dbOnMouseEnter", "dbOnMouseLeave", "dbOnMouseMove",
             "dbOnMouseUp", "dbOnRightButtonClick"});
}

} // namespace

// The static flag makes every call after the first return at once, so the two kinds are registered
// only once.
void RegisterStoredFileKinds()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using C = ComponentKind;
    // The flags both kinds share; the file field adds font, tab stop, bevel, border and colour.
    const unsigned all = C::Visible | C::CursorBiDi | C::Hint;

    ComponentKind image = ControlKind<TdbImageDataBase>(QStringLiteral("TdbImageDataBase"), readImageDataBase, all);
    image.windowed = false;
    // Scripts see the picture field with TControl as its parent.
    image.scriptParent = "TControl";
    RegisterComponentKind(image);

    // Only the file field gets a change event.
    RegisterComponentKind(ControlKind<TdbFileToDatabase, ChangeEvent<TdbFileToDatabase>>(
        QStringLiteral("TdbFileToDatabase"), readFileToDatabase,
        all | C::Font | C::TabStop | C::Bevel | C::BorderStyle | C::Color));
}
