/*
 * Fills the lookup combo box from the database and makes these fills the combo's hooks.
 * FillLookupCombo builds its statement with ComboSql from the combo's table, fields, filter and
 * sort. It reads each row into a packed text list and a parallel id list, formatting currency
 * fields in the schema's format. It then hands both lists to the combo, reports any error, and
 * restores the selection only on success. FillComboFromSql lists a free statement's rows under a
 * leading empty item, and it replaces the combo's entries only when the query succeeded.
 */
#include "actions/LookupFill.h"

#include "actions/ComboChain.h"

#include "controls/ComboSql.h"
#include "controls/TAForm.h"
#include "controls/TdbComboBox.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SqlLiterals.h"
#include "settings/AppContext.h"

#include <QLocale>

namespace {

// A CURRENCY value: numbers as they are; text read in the user's locale, then with the other
// decimal separator (what the database hands back for a number stored as text).
bool currencyNumber(const QVariant &value, const QString &text, double *out)
{
    // Integer and double values are converted directly; only other types are parsed from their
    // text.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong: *out = value.toDouble(); return true;
    default: break;
    }
    const QLocale locale;
    bool ok = false;
    *out = locale.toDouble(text.trimmed(), &ok);
    if (ok)
        return true;
    QString t = text.trimmed();
    // A locale reporting no decimal point is treated as using '.'.
    const QChar dec = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    // Only the other separator is swapped for the locale's, e.g. with ',' as decimal point "12.5"
    // fails the first read, becomes "12,5" and reads as 12.5.
    t.replace(dec == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','), dec);
    *out = locale.toDouble(t, &ok);
    return ok;
}

} // namespace

void FillLookupCombo(TdbComboBox &combo)
{
    if (combo.dbForeignKey.isEmpty() || combo.dbField.isEmpty())
        return;
    // The selected id is read before Clear wipes it, so it can be set again after the refill.
    const qint64 remembered = combo.dbItemID();
    // A refill is usually about as long as the list it replaces: room for that is taken at
    // once instead of growing the buffers step by step.
    const qsizetype expectedTexts = combo.storedTexts().size();
    // These sizes only reserve room; a longer or shorter result is still read in full.
    const qsizetype expectedChars = combo.storedTexts().charCount();
    combo.Clear();

    const AppContext &ctx = TAForm::contextOf(&combo);
    const QString table = combo.dbGetTableName();
    const QStringList fields = ComboSql::FieldList(combo.dbField);
    const ComboSql::EntryText entryText(combo.dbField, fields);
    // The currency flag and format of each field are looked up once, before any row is read.
    QList<bool> currency(fields.size(), false);
    QList<CurrencyFormat> formats(fields.size());
    for (int f = 0; f < fields.size(); ++f) {
        if (ctx.schema.SchemaFieldType(table, fields.at(f)).compare(QLatin1String("CURRENCY"), Qt::CaseInsensitive)
            == 0) {
            currency[f] = true;
            formats[f] = ctx.schema.CurrencyFormatOf(table, fields.at(f));
        }
    }
    const QString sql =
        ComboSql::UpdateStatement(table, combo.dbField, combo.dbFilter, combo.dbSort, ctx.dialect(), ctx.schema);

    PackedTexts texts;
    QList<qint64> ids;
    texts.reserve(expectedTexts, expectedChars);
    ids.reserve(expectedTexts);
    QString error;
    try {
        auto rs = ctx.db().query(sql);
        // The empty first item (id -1) is added only after the query returned, so a failing query
        // leaves the list without it.
        if (combo.FirstEmptyItem()) {
            texts.append(QStringView());
            ids << -1;
        }
        // Each field's column is resolved by name once; a missing field throws an SqlError, so it
        // is reported like a database error before any row is read.
        QList<int> columns;
        for (const QString &f : fields) {
            const int c = rs->columnIndex(f);
            if (c < 0)
                throw SqlError(QStringLiteral("Field '%1' not found").arg(f));
            columns << c;
        }
        // A single plain, non-currency field skips building a value list and takes the row's UTF-8
        // bytes directly when the result set offers them.
        if (!entryText.isTemplate() && !currency.at(0)) {
            // One plain field: the text straight from the row.
            const int column = columns.at(0);
            for (; !rs->eof(); rs->next()) {
                const char *utf8 = nullptr;
                qsizetype size = 0;
                if (rs->utf8(column, &utf8, &size))
                    texts.appendUtf8(utf8, size);
                else
                    texts.append(rs->text(column));
                // The record id is always read from the result's first column.
                ids << rs->integer(0);
            }
        } else {
            // One value list is sized to the field count once and refilled for every row.
            QStringList values;
            values.resize(fields.size());
            for (; !rs->eof(); rs->next()) {
                for (int f = 0; f < fields.size(); ++f) {
                    QString v = rs->text(columns.at(f));
                    // An empty currency text stays empty; a non-empty one that cannot be read as a
                    // number ends the fill with an error.
                    if (currency.at(f) && !v.isEmpty()) {
                        double number = 0;
                        if (!currencyNumber(rs->value(columns.at(f)), v, &number))
                            throw SqlError(QStringLiteral("'%1' is not a valid floating point value").arg(v));
                        v = CurrencyDisplayText(number, formats.at(f));
                    }
                    values[f] = std::move(v);
                }
                texts.append(entryText(values));
                ids << rs->integer(0);
            }
        }
    } catch (const SqlError &e) {
        error = e.message();
        // The message doubles as the failure flag below, so an empty one is replaced.
        if (error.isEmpty())
            error = QStringLiteral("Unknown error");
    }
    // The entries read before a failure stay listed.
    combo.setStoredEntries(std::move(texts), std::move(ids));
    if (!error.isEmpty()) {
        // After an error neither the default id nor the remembered id is applied.
        combo.showError(error, sql, false);
        return;
    }
    // dbDefaultID is used when non-zero, else -1; a remembered id other than -1 then overrides it.
    combo.selectIndex(combo.dbDefaultID != 0 ? combo.dbDefaultID : -1);
    if (remembered != -1)
        combo.setDbItemID(remembered);
}

void FillComboFromSql(TdbComboBox &combo, const QString &sql)
{
    PackedTexts texts;
    QList<qint64> ids;
    try {
        auto rs = TAForm::contextOf(&combo).db().query(sql);
        // An empty result gives no items at all, not even the empty one, yet the old list is still
        // cleared below.
        if (!rs->eof() && rs->columnCount() >= 1) {
            texts.append(QStringView());
            ids << -1;
            const int idColumn = rs->columnIndex(QStringLiteral("id"));
            // The text comes from column 0 unless "id" is column 0; e.g. "SELECT id, name" gives
            // id 0 and text 1, while with no "id" column every id is -1.
            const int textColumn = idColumn == 0 ? 1 : 0;
            // With a single column that is "id", rows give no text and are skipped, leaving only
            // the empty item.
            const bool hasText = textColumn < rs->columnCount();
            for (; !rs->eof(); rs->next()) {
                if (!hasText)
                    continue;
                texts.append(rs->text(textColumn));
                ids << (idColumn >= 0 ? rs->integer(idColumn) : -1);
            }
        }
    } catch (const SqlError &e) {
        // The list stays as it was: nothing has been replaced yet.
        combo.showError(e.message().isEmpty() ? QStringLiteral("Unknown error") : e.message(), sql, true);
        return;
    }
    // Clear comes only after a successful read, so a failed statement never empties the list.
    combo.Clear();
    combo.setStoredEntries(std::move(texts), std::move(ids));
}

void InstallLookupFill()
{
    // The lambdas adapt ComboChain's pointer-taking functions to the reference-taking hooks.
    TdbComboBox::setQueries({FillLookupCombo, FillComboFromSql, [](TdbComboBox &c) { OnComboChange(&c); },
                             [](TdbComboBox &c, qint64 id) { SetLinkedComboBoxValue(&c, id); }});
}
