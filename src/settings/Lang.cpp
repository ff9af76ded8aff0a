#include "settings/Lang.h"

#include <QtGlobal>

#include <array>

namespace {

struct FieldText {
    const char *name;
    QString TLang::*field;
    const char *english;
    const char *russian;
};

// Fields in table order; the index is the field number.
const std::array<FieldText, 42> &fieldTable()
{
    static const std::array<FieldText, 42> table{{
        {"Open_report_designer", &TLang::Open_report_designer, "", ""},
        {"Your_computer_does_not_have_Excel", &TLang::Your_computer_does_not_have_Excel,
         "Your computer does not have Excel", "На вашем компьютере не установлен Excel."},
        {"Entry_to_edit_is_no_selected", &TLang::Entry_to_edit_is_no_selected, "No record selected for editing.",
         "Не выбрана запись для редактирования."},
        {"Unable_to_determine_the_record_ID", &TLang::Unable_to_determine_the_record_ID,
         "Unable to determine the record ID", "Не удалось определить идентификатор записи."},
        {"Please_select_record_in_grid", &TLang::Please_select_record_in_grid, "Please, select record in grid.",
         "Пожалуйста, выберите запись в таблице."},
        {"Report_file_not_found", &TLang::Report_file_not_found, "Report file not found", "Файл отчета не найден"},
        {"Entry_to_be_deleted_is_not_selected", &TLang::Entry_to_be_deleted_is_not_selected,
         "No record selected to delete.", "Запись для удаления не выбрана."},
        {"Are_you_sure_you_want_to_delete_the_record", &TLang::Are_you_sure_you_want_to_delete_the_record,
         "Are you sure you want to delete the record?", "Вы действительно желаете удалить запись?"},
        {"The_database_file_is_not_found", &TLang::The_database_file_is_not_found, "The database file is not found.",
         "Файл базы не найден."},
        {"Not_a_number", &TLang::Not_a_number, "Not a number.", "Не является числом."},
        {"Are_you_sure_you_want_to_delete_the_image_from_the_database",
         &TLang::Are_you_sure_you_want_to_delete_the_image_from_the_database,
         "Are you sure you want to delete the image from the database?",
         "Вы действительно желаете удалить изображение из базы данных?"},
        {"There_is_no_file_to_save", &TLang::There_is_no_file_to_save, "There is no file to save.",
         "Нет файла для сохранения."},
        {"Do_you_really_want_to_delete_the_file_from_the_database",
         &TLang::Do_you_really_want_to_delete_the_file_from_the_database,
         "Do you really want to delete the file from the database?",
         "Вы действительно желаете удалить файл из базы данных?"},
        {"Restart_the_program_to_apply_the_settings", &TLang::Restart_the_program_to_apply_the_settings,
         "Restart the program to apply the settings.", "Для применения настроек, необходимо перезапустить приложение."},
        {"This_Field_is_required", &TLang::This_Field_is_required,
         "This field is required. Please enter a value for the field.", "Данное поле обязательное для заполнения."},
        {"Not_permitted_to_use_ComboBox_for_saving_record", &TLang::Not_permitted_to_use_ComboBox_for_saving_record,
         "Not permitted to use ComboBox with the property MultiSelect=True for saving record.",
         "Нельзя использовать ComboBox со свойством MultiSelect=True для сохранения записи."},
        {"Saving_or_opening_file_from_database", &TLang::Saving_or_opening_file_from_database,
         "Saving or opening a file from the database", "Сохранение или открытие файла из базы данных"},
        {"Select_file_stored_in_database", &TLang::Select_file_stored_in_database,
         "Select a file to be stored in the database", "Выбрать файл для сохранения в базу данных"},
        {"Export_image_from_database", &TLang::Export_image_from_database, "Export image from the database",
         "Сохранить изображение в файл"},
        {"Open_image_to_save_the_database", &TLang::Open_image_to_save_the_database,
         "Open an image to save in the database", "Выбрать изображение для сохранения в базу данных"},
        {"Delete_Image", &TLang::Delete_Image, "Delete image", "Удалить изображение"},
        {"Calculated_field", &TLang::Calculated_field, "Calculated field", "Выч. поле"},
        {"Counter_field", &TLang::Counter_field, "Counter", "Счетчик"},
        {"Open_file", &TLang::Open_file, "Open file", "Открыть файл"},
        {"Save_file", &TLang::Save_file, "Save file", "Сохранить файл"},
        {"Delete_file", &TLang::Delete_file, "Delete file", "Удалить файл"},
        {"Open_folder_with_file", &TLang::Open_folder_with_file, "Open folder with file", "Открыть папку с файлом"},
        {"Clear", &TLang::Clear, "Clear", "Очистить"},
        {"Open", &TLang::Open, "Open", "Открыть"},
        {"Component", &TLang::Component, "Component", "Компонент"},
        {"No_data_to_add", &TLang::No_data_to_add, "No data to add.", "Нет данных для добавления."},
        {"File_not_found", &TLang::File_not_found, "File not found.", "Файл не найден."},
        {"Confirm", &TLang::Confirm, "Confirm", "Подтверждение"},
        {"Error", &TLang::Error, "Error", "Ошибка"},
        {"Info", &TLang::Info, "Information", "Информация"},
        {"Set_marker", &TLang::Set_marker, "Set marker", "Установить маркер"},
        {"Set_marker_at_address", &TLang::Set_marker_at_address, "Set marker at address",
         "Установить маркер по адресу"},
        {"Delete_marker", &TLang::Delete_marker, "Delete marker", "Удалить маркер"},
        {"Address", &TLang::Address, "Address", "Адрес"},
        {"Yes", &TLang::Yes, "Yes", "Да"},
        {"No", &TLang::No, "No", "Нет"},
        {"None", &TLang::None, "None", "Пусто"},
    }};
    return table;
}

constexpr int kLastTranslatable = 34; // fields 0..34, then Yes (39) and No (40)
constexpr int kYes = 39;
constexpr int kNo = 40;

bool isTranslatable(int index) { return index <= kLastTranslatable || index == kYes || index == kNo; }

// The accepted field named `key`, or null.
const FieldText *translatableField(const QString &key)
{
    const auto &table = fieldTable();
    for (int i = 0; i < int(table.size()); ++i)
        if (isTranslatable(i) && key.compare(QLatin1String(table[size_t(i)].name), Qt::CaseInsensitive) == 0)
            return &table[size_t(i)];
    return nullptr;
}

struct UiText {
    const char *element;
    const char *english;
    const char *russian;
};

const std::array<UiText, 16> &uiTable()
{
    static const std::array<UiText, 16> table{{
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
        {"lbPath", "You can also use a network folder (e.g. \\\\PCNAME\\Folder\\sqlite.db)",
         "Допустимо использовать базу данных в сети (пример: \\\\PCNAME\\Folder\\sqlite.db)"},
        {"bCancel", "Cancel", "Отмена"},
        {"TabSettings", "Settings", "Настройка"},
        {"GroupBoxSettings", "Configuration file (settings.ini)", "Файл настроек"},
        {"rbSettingsIniApp", "Save the configuration file in the folder with the application.",
         "Файл настроек расположить в папке с программой"},
        {"rbSettingsIniAppData",
         "Save the configuration file in the folder:\r\n%appdata%\\Orvanta Configurations\\%projectname%",
         "Файл настроек расположить в папке:\r%appdata%\\Orvanta Configurations\\%projectname%"},
    }};
    return table;
}

const UiText *uiText(const QString &element)
{
    for (const UiText &t : uiTable())
        if (element == QLatin1String(t.element))
            return &t;
    return nullptr;
}

bool g_russian = false;

} // namespace

QString TLang::GetFieldByName(const QString &key) const
{
    const FieldText *f = translatableField(key);
    return f ? this->*(f->field) : QString();
}

QStringList TLang::FieldNames()
{
    QStringList r;
    for (const FieldText &f : fieldTable())
        r.append(QString::fromLatin1(f.name));
    return r;
}

QStringList TLang::TranslatableNames()
{
    QStringList r;
    const auto &table = fieldTable();
    for (int i = 0; i < int(table.size()); ++i)
        if (isTranslatable(i))
            r.append(QString::fromLatin1(table[size_t(i)].name));
    return r;
}

TLang TLang::Defaults(bool russian)
{
    TLang l;
    const auto &table = fieldTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // Field 0 has no Russian text of its own and stays as the English default.
        const bool useRussian = russian && i >= 1;
        l.*(table[i].field) = QString::fromUtf8(useRussian ? table[i].russian : table[i].english);
    }
    return l;
}

TLang &Lang()
{
    static TLang lang = TLang::Defaults(false);
    return lang;
}

void SetLangDefaults(bool russian)
{
    Lang() = TLang::Defaults(russian);
    g_russian = russian;
}

void SetLangDefaults() { SetLangDefaults(UserLanguageIsRussian()); }

bool LanguageIsRussian() { return g_russian; }

bool Translate(const QString &NameMessage, const QString &Value)
{
    const FieldText *f = translatableField(NameMessage);
    if (!f)
        return false;
    Lang().*(f->field) = Value;
    return true;
}

int LanguageIdOfLocale(const QString &locale)
{
    // "ll[_CC][.charset][@modifier]", or the BCP 47 form "ll-Script-CC".
    QString name = locale.trimmed().toLower();
    QString modifier;
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        modifier = name.mid(at + 1);
        name.truncate(at);
    }
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = name.split(QLatin1Char('_'));
    const QString lang = parts.value(0);
    const bool cyrillic = modifier == QLatin1String("cyrillic") || parts.contains(QLatin1String("cyrl"));

    struct Entry {
        const char *lang;
        int id;
    };
    static const Entry ids[] = {
        {"ru", 1049}, {"uk", 1058}, {"be", 1059}, {"kk", 1087}, {"hy", 1067}, {"ky", 1088}, {"tg", 1064}, {"en", 1033},
    };
    if (lang == QLatin1String("az"))
        return cyrillic ? 2092 : 1068;
    for (const Entry &e : ids)
        if (lang == QLatin1String(e.lang))
            return e.id;
    return 0;
}

QString UserLocaleName()
{
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

bool IsRussianLanguageId(int id)
{
    switch (id) {
    case 1049:
    case 1058:
    case 1059:
    case 1087:
    case 1067:
    case 2092:
    case 1088:
    case 1064: return true;
    default: return false;
    }
}

bool IsRussianLocale(const QString &locale) { return IsRussianLanguageId(LanguageIdOfLocale(locale)); }

bool UserLanguageIsRussian() { return IsRussianLocale(UserLocaleName()); }

QString EnglishUiText(const QString &element)
{
    const UiText *t = uiText(element);
    return t ? QString::fromUtf8(t->english) : QString();
}

QString RussianUiText(const QString &element)
{
    const UiText *t = uiText(element);
    return t ? QString::fromUtf8(t->russian) : QString();
}

QStringList UiTextElements()
{
    QStringList r;
    for (const UiText &t : uiTable())
        r.append(QString::fromLatin1(t.element));
    return r;
}
