/*
 * Tests the language table: every text field of TLang with its English and Russian defaults,
 * switching the shared Lang() between them, replacing and reading texts by name, matching locale
 * names to language ids and fixed UI texts per element. kTexts is the reference table, and
 * allFields reads a TLang in the same order so the two compare item by item. Translate and
 * SetLangDefaults change shared state, so LangTest puts English defaults back after every test.
 * LocaleEnv sets the locale environment variables for one scope and restores them afterwards.
 */
#include "settings/Lang.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Field name, English default, Russian text, in table order.
struct Text {
    const char *name;
    const char *english;
    const char *russian;
};
// The bound of 42 matches the 42 values allFields returns; the compiler rejects any extra
// initializer.
const Text kTexts[42] = {
    {"Open_report_designer", "", ""},
    {"Your_computer_does_not_have_Excel", "Your computer does not have Excel",
     "На вашем компьютере не установлен Excel."},
    {"Entry_to_edit_is_no_selected", "No record selected for editing.", "Не выбрана запись для редактирования."},
    {"Unable_to_determine_the_record_ID", "Unable to determine the record ID",
     "Не удалось определить идентификатор записи."},
    {"Please_select_record_in_grid", "Please, select record in grid.", "Пожалуйста, выберите запись в таблице."},
    {"Report_file_not_found", "Report file not found", "Файл отчета не найден"},
    {"Entry_to_be_deleted_is_not_selected", "No record selected to delete.", "Запись для удаления не выбрана."},
    {"Are_you_sure_you_want_to_delete_the_record", "Are you sure you want to delete the record?",
     "Вы действительно желаете удалить запись?"},
    {"The_database_file_is_not_found", "The database file is not found.", "Файл базы не найден."},
    {"Not_a_number", "Not a number.", "Не является числом."},
    {"Are_you_sure_you_want_to_delete_the_image_from_the_database",
     "Are you sure you want to delete the image from the database?",
     "Вы действительно желаете удалить изображение из базы данных?"},
    {"There_is_no_file_to_save", "There is no file to save.", "Нет файла для сохранения."},
    {"Do_you_really_want_to_delete_the_file_from_the_database",
     "Do you really want to delete the file from the database?",
     "Вы действительно желаете удалить файл из базы данных?"},
    {"Restart_the_program_to_apply_the_settings", "Restart the program to apply the settings.",
     "Для применения настроек, необходимо перезапустить приложение."},
    {"This_Field_is_required", "This field is required. Please enter a value for the field.",
     "Данное поле обязательное для заполнения."},
    {"Not_permitted_to_use_ComboBox_for_saving_record",
     "Not permitted to use ComboBox with the property MultiSelect=True for saving record.",
     "Нельзя использовать ComboBox со свойством MultiSelect=True для сохранения записи."},
    {"Saving_or_opening_file_from_database", "Saving or opening a file from the database",
     "Сохранение или открытие файла из базы данных"},
    {"Select_file_stored_in_database", "Select a file to be stored in the database",
     "Выбрать файл для сохранения в базу данных"},
    {"Export_image_from_database", "Export image from the database", "Сохранить изображение в файл"},
    {"Open_image_to_save_the_database", "Open an image to save in the database",
     "Выбрать изображение для сохранения в базу данных"},
    {"Delete_Image", "Delete image", "Удалить изображение"},
    {"Calculated_field", "Calculated field", "Выч. поле"},
    {"Counter_field", "Counter", "Счетчик"},
    {"Open_file", "Open file", "Открыть файл"},
    {"Save_file", "Save file", "Сохранить файл"},
    {"Delete_file", "Delete file", "Удалить файл"},
    {"Open_folder_with_file", "Open folder with file", "Открыть папку с файлом"},
    {"Clear", "Clear", "Очистить"},
    {"Open", "Open", "Открыть"},
    {"Component", "Component", "Компонент"},
    {"No_data_to_add", "No data to add.", "Нет данных для добавления."},
    {"File_not_found", "File not found.", "Файл не найден."},
    {"Confirm", "Confirm", "Подтверждение"},
    {"Error", "Error", "Ошибка"},
    {"Info", "Information", "Информация"},
    {"Set_marker", "Set marker", "Установить маркер"},
    {"Set_marker_at_address", "Set marker at address", "Установить маркер по адресу"},
    {"Delete_marker", "Delete marker", "Удалить маркер"},
    {"Address", "Address", "Адрес"},
    {"Yes", "Yes", "Да"},
    {"No", "No", "Нет"},
    {"None", "None", "Пусто"},
};

// Every field by number, read through the struct itself (not through GetFieldByName, which
// does not reach them all).
QStringList allFields(const TLang &l)
{
    // The order must match kTexts and TLang::FieldNames(). A field added to TLang is checked only
    // once it is listed here.
    return {l.Open_report_designer,
            l.Your_computer_does_not_have_Excel,
            l.Entry_to_edit_is_no_selected,
            l.Unable_to_determine_the_record_ID,
            l.Please_select_record_in_grid,
            l.Report_file_not_found,
            l.Entry_to_be_deleted_is_not_selected,
            l.Are_you_sure_you_want_to_delete_the_record,
            l.The_database_file_is_not_found,
            l.Not_a_number,
            l.Are_you_sure_you_want_to_delete_the_image_from_the_database,
            l.There_is_no_file_to_save,
            l.Do_you_really_want_to_delete_the_file_from_the_database,
            l.Restart_the_program_to_apply_the_settings,
            l.This_Field_is_required,
            l.Not_permitted_to_use_ComboBox_for_saving_record,
            l.Saving_or_opening_file_from_database,
            l.Select_file_stored_in_database,
            l.Export_image_from_database,
            l.Open_image_to_save_the_database,
            l.Delete_Image,
            l.Calculated_field,
            l.Counter_field,
            l.Open_file,
            l.Save_file,
            l.Delete_file,
            l.Open_folder_with_file,
            l.Clear,
            l.Open,
            l.Component,
            l.No_data_to_add,
            l.File_not_found,
            l.Confirm,
            l.Error,
            l.Info,
            l.Set_marker,
            l.Set_marker_at_address,
            l.Delete_marker,
            l.Address,
            l.Yes,
            l.No,
            l.None};
}

// Sets the three locale variables for one test and puts the old values back.
class LocaleEnv {
public:
    // Takes the values for LC_ALL, LC_MESSAGES and LANG in that order. nullptr removes a variable
    // and "" sets it to empty.
    LocaleEnv(const char *lcAll, const char *lcMessages, const char *lang)
    {
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }
    ~LocaleEnv()
    {
        // Variables that did not exist before are removed rather than left empty.
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void set(const char *name, const char *value)
    {
        // Keeps "not set" apart from "set to empty", so an originally empty variable is restored
        // as empty.
        m_saved.emplace_back(name,
                             qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    // The names are string literals, so the stored pointers stay valid for the object's life.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

class LangTest : public ::testing::Test {
protected:
    // Translations and a switch to Russian would otherwise carry into the next test through the
    // shared Lang().
    void TearDown() override { SetLangDefaults(false); }
};

TEST_F(LangTest, FieldsInOrderWithBothTexts)
{
    QStringList names, english, russian;
    for (const Text &t : kTexts) {
        names << QString::fromUtf8(t.name);
        english << QString::fromUtf8(t.english);
        // Field 0 keeps its English default in Russian mode.
        russian << QString::fromUtf8(&t == &kTexts[0] ? t.english : t.russian);
    }
    // The field names must come out in exactly the table order.
    EXPECT_EQ(TLang::FieldNames(), names);
    EXPECT_EQ(allFields(TLang::Defaults(false)), english);
    EXPECT_EQ(allFields(TLang::Defaults(true)), russian);
}

TEST_F(LangTest, SetDefaults)
{
    // Switches the shared texts and the language flag to Russian.
    SetLangDefaults(true);
    EXPECT_TRUE(LanguageIsRussian());
    EXPECT_EQ(Lang().Error, "Ошибка");
    // Field 0 stays empty in Russian too.
    EXPECT_EQ(Lang().Open_report_designer, "");

    // The translation made here is thrown away by the reset, as the whole-table comparison below
    // shows.
    Translate("Error", "changed");
    SetLangDefaults(false);
    EXPECT_FALSE(LanguageIsRussian());
    EXPECT_EQ(Lang().Error, "Error");
    EXPECT_EQ(allFields(Lang()), allFields(TLang::Defaults(false)));
}

TEST_F(LangTest, TranslateAndGetFieldByName)
{
    SetLangDefaults(false);
    // Names match regardless of case, both for Translate and for GetFieldByName.
    EXPECT_TRUE(Translate("error", "Oops"));
    EXPECT_EQ(Lang().Error, "Oops");
    EXPECT_EQ(Lang().GetFieldByName("ERROR"), "Oops");

    EXPECT_TRUE(Translate("Open_Report_Designer", "Designer"));
    EXPECT_EQ(Lang().Open_report_designer, "Designer");
    EXPECT_TRUE(Translate("info", "Note"));
    EXPECT_EQ(Lang().Info, "Note");
    EXPECT_TRUE(Translate("YES", "Ja"));
    EXPECT_TRUE(Translate("no", "Nein"));
    EXPECT_EQ(Lang().Yes, "Ja");
    EXPECT_EQ(Lang().No, "Nein");

    // Fields 35 to 38 and 41 cannot be replaced or read by name; unknown names change nothing.
    const QStringList before = allFields(Lang());
    // Besides the fields that cannot be translated, these are near misses: an empty name, an extra
    // letter, a leading space and a suffix. All are rejected, so names are neither trimmed nor
    // matched by prefix.
    for (const char *name : {"None", "Set_marker", "Set_marker_at_address", "Delete_marker", "Address", "", "Errors",
                             " Error", "Open_report_designer2"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Translate(name, "x"));
        EXPECT_EQ(Lang().GetFieldByName(name), "");
    }
    // None of the rejected calls changed any field.
    EXPECT_EQ(allFields(Lang()), before);

    QStringList accepted;
    // The names that can be translated are fields 0 to 34 followed by Yes and No, 37 in all, in
    // the order TranslatableNames returns them.
    for (int i = 0; i <= 34; ++i)
        accepted << QString::fromUtf8(kTexts[i].name);
    accepted << "Yes"
             << "No";
    EXPECT_EQ(TLang::TranslatableNames(), accepted);
    // Each name gets its own value, written in lower case and read back in upper case, so a name
    // mapped to the wrong field would show.
    for (const QString &name : accepted)
        EXPECT_TRUE(Translate(name.toLower(), "v:" + name)) << name.toStdString();
    for (const QString &name : accepted)
        EXPECT_EQ(Lang().GetFieldByName(name.toUpper()), "v:" + name);
}

TEST_F(LangTest, LanguageOfLocale)
{
    struct Case {
        const char *locale;
        int id;
        bool russian;
    };
    // The language part matches in any case (RU_ru), and the codeset and modifier are ignored
    // except that Cyrillic Azerbaijani, marked by @cyrillic or the Cyrl script, gets its own id
    // and counts as Russian. Plain az does not count as Russian. C, POSIX, empty text, an unlisted
    // language and the three-letter "rus" all give 0.
    const Case cases[] = {
        {"ru_RU.UTF-8", 1049, true}, {"ru", 1049, true},
        {"RU_ru", 1049, true},       {"uk_UA.UTF-8", 1058, true},
        {"be_BY@latin", 1059, true}, {"kk_KZ", 1087, true},
        {"hy_AM", 1067, true},       {"ky_KG", 1088, true},
        {"tg_TJ.UTF-8", 1064, true}, {"az_AZ.UTF-8@cyrillic", 2092, true},
        {"az-Cyrl", 2092, true},     {"az_Cyrl_AZ", 2092, true},
        {"az_AZ", 1068, false},      {"en_US.UTF-8", 1033, false},
        {"de_DE", 0, false},         {"C", 0, false},
        {"POSIX", 0, false},         {"", 0, false},
        {"rus", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LanguageIdOfLocale(c.locale), c.id);
        EXPECT_EQ(IsRussianLocale(c.locale), c.russian);
    }
}

TEST_F(LangTest, UserLanguageComesFromTheLocaleVariablesInOrder)
{
    {
        // With LC_ALL unset, LC_MESSAGES wins over LANG. SetLangDefaults() without an argument
        // follows the user's locale.
        LocaleEnv env(nullptr, "uk_UA.UTF-8", "en_US.UTF-8");
        EXPECT_EQ(UserLocaleName(), "uk_UA.UTF-8");
        SetLangDefaults();
        EXPECT_TRUE(LanguageIsRussian());
        EXPECT_EQ(Lang().Confirm, "Подтверждение");
    }
    {
        // LC_ALL wins over both other variables.
        LocaleEnv env("en_GB.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8");
        EXPECT_FALSE(UserLanguageIsRussian());
    }
    {
        LocaleEnv env("", "", "ru_RU.UTF-8"); // empty counts as not set
        EXPECT_TRUE(UserLanguageIsRussian());
    }
    {
        // With no locale variable set the language is English.
        LocaleEnv env(nullptr, nullptr, nullptr);
        EXPECT_FALSE(UserLanguageIsRussian());
        SetLangDefaults();
        EXPECT_EQ(Lang().Confirm, "Confirm");
    }
}

TEST_F(LangTest, FixedUserInterfaceTexts)
{
    struct Ui {
        const char *element;
        const char *english;
        const char *russian;
    };
    // Texts are compared exactly, spacing and line breaks included.
    const Ui texts[] = {
        {"mniFile", "File", "Файл"},
        {"mniClose", "Close", "Закрыть"},
        {"mniOptions", "Options", "Инструменты"},
        {"mniSettings", "Settings", "Настройка"},
        {"mniReport", "Report designer", "Открыть дизайнер отчетов"},
        {"mniAbout", "About", "О программе"},
        {"frmOptionsVorn", "Options", "Настройка"},
        {"TabDatabaseLoc", "Database location", " Файл базы данных "},
        {"rbAppFolder", "Save the database file in the folder with the application.",
         "Сохранять файл базы данных в папке с программой."},
        {"rbDBFilename", "Specify the filename of the database.", "Выбрать местоположение файла базы данных."},
        {"lbPath", R"(You can also use a network folder (e.g. \\PCNAME\Folder\sqlite.db))",
         R"(Допустимо использовать базу данных в сети (пример: \\PCNAME\Folder\sqlite.db))"},
        {"bCancel", "Cancel", "Отмена"},
        {"TabSettings", "Settings", "Настройка"},
        {"GroupBoxSettings", "Configuration file (settings.ini)", "Файл настроек"},
        {"rbSettingsIniApp", "Save the configuration file in the folder with the application.",
         "Файл настроек расположить в папке с программой"},
        {"rbSettingsIniAppData",
         "Save the configuration file in the folder:\r\n%appdata%\\Orvanta Configurations\\%projectname%",
         "Файл настроек расположить в папке:\r%appdata%\\Orvanta Configurations\\%projectname%"},
    };
    QStringList elements;
    for (const Ui &t : texts) {
        SCOPED_TRACE(t.element);
        elements << t.element;
        EXPECT_EQ(EnglishUiText(t.element), QString::fromUtf8(t.english));
        EXPECT_EQ(RussianUiText(t.element), QString::fromUtf8(t.russian));
    }
    // UiTextElements lists the elements in this table's order.
    EXPECT_EQ(UiTextElements(), elements);
    EXPECT_EQ(RussianUiText("bOK"), "");
    // Element names match case-sensitively, unlike the names Translate accepts.
    EXPECT_EQ(RussianUiText("mnifile"), "");
}

} // namespace
