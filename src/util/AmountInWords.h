#pragma once
// Sums in words for invoices and receipts, in English ("en") or Russian ("ru"): the whole
// part in words with the currency word ("usd" or "rub"; any other name gives none), then
// the decimals in digits with the fraction currency word.
#include <QString>
#include <stdexcept>

struct AmountInWordsError : std::runtime_error {
    explicit AmountInWordsError(const QString &message) : std::runtime_error(message.toStdString()), text(message) { }
    QString text;
};

// Values from 0 to 999 999 999 999; others throw AmountInWordsError.
QString AmountInWords(double value, const QString &currencyName, int qDec, bool fraction, const QString &language);
