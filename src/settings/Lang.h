#pragma once
// The player's own messages, captions and menu texts: one table for the whole run, English
// by default, Russian when the user's language is one of the languages that read Russian.
// Scripts may replace most texts through Translate.
#include <QString>
#include <QStringList>

struct TLang {
    QString Open_report_designer;
    QString Your_computer_does_not_have_Excel;
    QString Entry_to_edit_is_no_selected;
    QString Unable_to_determine_the_record_ID;
    QString Please_select_record_in_grid;
    QString Report_file_not_found;
    QString Entry_to_be_deleted_is_not_selected;
    QString Are_you_sure_you_want_to_delete_the_record;
    QString The_database_file_is_not_found;
    QString Not_a_number;
    QString Are_you_sure_you_want_to_delete_the_image_from_the_database;
    QString There_is_no_file_to_save;
    QString Do_you_really_want_to_delete_the_file_from_the_database;
    QString Restart_the_program_to_apply_the_settings;
    QString This_Field_is_required;
    QString Not_permitted_to_use_ComboBox_for_saving_record;
    QString Saving_or_opening_file_from_database;
    QString Select_file_stored_in_database;
    QString Export_image_from_database;
    QString Open_image_to_save_the_database;
    QString Delete_Image;
    QString Calculated_field;
    QString Counter_field;
    QString Open_file;
    QString Save_file;
    QString Delete_file;
    QString Open_folder_with_file;
    QString Clear;
    QString Open;
    QString Component;
    QString No_data_to_add;
    QString File_not_found;
    QString Confirm;
    QString Error;
    QString Info;
    QString Set_marker;
    QString Set_marker_at_address;
    QString Delete_marker;
    QString Address;
    QString Yes;
    QString No;
    QString None; // X11's headers define None as a macro: include them after this file, or not at all

    // The text of the field named `key` (any letter case) among those Translate accepts;
    // empty for any other key.
    QString GetFieldByName(const QString &key) const;
    // The field names in table order.
    static QStringList FieldNames();
    // The names Translate and GetFieldByName accept: fields 0 to 34, Yes and No.
    static QStringList TranslatableNames();
    // English texts in every field; with `russian`, Russian texts in fields 1 to 41.
    static TLang Defaults(bool russian);
};

// The one table of the running player.
TLang &Lang();

// Start-up: English texts, then the Russian set when the user's language reads Russian.
void SetLangDefaults();
void SetLangDefaults(bool russian);
// Whether the last SetLangDefaults chose Russian (the fixed texts of the main menu and the
// options dialog are then to be replaced with RussianUiText).
bool LanguageIsRussian();

// Stores `Value` in the first field whose name equals `NameMessage` (any letter case) among
// the accepted names; false when the name is not one of them and nothing changed.
bool Translate(const QString &NameMessage, const QString &Value);

// Windows language identifier of a POSIX locale name ("ru_RU.UTF-8", "uk", "az_AZ@cyrillic",
// "az-Cyrl", "en_US"); 0 when the language is not known.
int LanguageIdOfLocale(const QString &locale);
// The user's locale name from LC_ALL, LC_MESSAGES or LANG, the first one that is set.
QString UserLocaleName();
// Whether a language identifier is one of those shown in Russian:
// 1049, 1058, 1059, 1087, 1067, 2092, 1088, 1064.
bool IsRussianLanguageId(int id);
bool IsRussianLocale(const QString &locale);
// The language test of start-up, on the user's locale.
bool UserLanguageIsRussian();

// Fixed texts of the main menu and the options dialog. Elements: "mniFile", "mniClose",
// "mniOptions", "mniSettings", "mniReport", "mniAbout", "frmOptionsVorn" (the dialog's
// caption), "TabDatabaseLoc", "rbAppFolder", "rbDBFilename", "lbPath", "bCancel" (of the
// options dialog), "TabSettings", "GroupBoxSettings", "rbSettingsIniApp", "rbSettingsIniAppData".
// Empty for any other element. Line breaks are real "\r\n" (English) and "\r" (Russian).
QString EnglishUiText(const QString &element);
QString RussianUiText(const QString &element);
QStringList UiTextElements();
