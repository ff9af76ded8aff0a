#pragma once
// Memo texts and report expressions. A memo text is literal text with [expressions]; an
// expression is a script expression that may also name report values the script language
// has no syntax for: fields (`DS."FIELD"`, `<DS."FIELD">`), system variables (`Page#`,
// `<Line#>`), report variables, and aggregates (`SUM(<DS."X">, MasterData1, 2)`). These
// are found here and replaced by calls the report engine answers, so the script engine
// compiles plain expressions once and runs them for every record.
#include <QList>
#include <QString>
#include <functional>

namespace reports {

struct TextPart {
    bool expression = false;
    QString text;       // literal text, or the expression without its delimiters
    QChar formatKind;   // inline format after " #": n, d, b (lower case); null when none
    QString formatText; // the format string that follows the kind letter
};

// Splits a memo text. Delimiters nest and do not count inside quotes; an opening delimiter
// without its match leaves the rest literal and sets *unbalanced.
QList<TextPart> SplitMemoText(const QString &text, const QString &open, const QString &close,
                              bool *unbalanced = nullptr);

// What a reference in an expression names, as the translator found it.
struct ExpressionRef {
    enum Kind { Field, Name };
    Kind kind = Name;
    QString dataSet, field; // Field
    QString name;           // Name: as written, '#' included
};

struct AggregateCall {
    QString function;   // SUM, COUNT, AVG, MIN, MAX (upper case)
    QString expression; // empty for COUNT
    QString band;       // empty: the band the footer belongs to
    int flags = 0;
};

class ExpressionTranslator {
public:
    // Returns the number of a report value the engine serves through the call `name(n)`,
    // or -1 when the name is not a report value (it then stays as written for the script).
    std::function<int(const ExpressionRef &)> reference;
    // Returns the number of an aggregate slot, served as `aggregateName(n)`.
    std::function<int(const AggregateCall &)> aggregate;
    QString referenceFunction = QStringLiteral("__RV");
    QString aggregateFunction = QStringLiteral("__AG");
    // Script code rather than an expression: only `<...>` references are report values;
    // names, aggregates and comments stay as written.
    bool scriptCode = false;

    // The script form of an expression.
    QString translate(const QString &expression) const;
    // When the whole expression is one reference (the common `DS."FIELD"`), that reference.
    static bool singleReference(const QString &expression, ExpressionRef *ref);

private:
    QString translate(const QString &expression, int depth) const;
};

} // namespace reports
