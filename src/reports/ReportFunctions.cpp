/*
 * Registers five host functions that report expressions can call on a script engine: two
 * amount-in-words functions that differ only in language, a directory extractor, an SQL runner and
 * a string replacer. SQLExecute reaches the database only through the executor that
 * SetReportSqlExecutor stores in one function-local static. RegisterReportFunctions hands
 * AddReportFunctions to the report engine as a setup hook.
 */
#include "reports/ReportFunctions.h"

#include "reports/ReportEngine.h"
#include "script/engine/engine.h"
#include "util/AmountInWords.h"

#include <QDir>

using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

// Every engine and every call share this one executor. Being a function-local static, it is built
// on first use whatever the static initialisation order, and it stays empty until
// SetReportSqlExecutor assigns to it.
ReportSqlExecutor &sqlExecutor()
{
    static ReportSqlExecutor executor;
    return executor;
}

QString text(const Value &v) { return QString::fromStdU16String(v.toStr()); }

void toWords(HostCall &c, const QString &language)
{
    // AmountInWords reports bad input by throwing, and rethrowing it as ScriptError turns it into
    // a script error instead of letting a foreign exception leave the host call.
    try {
        const QString words =
            AmountInWords(c.args[0].toFloat(), text(c.args[1]), int(c.args[2].toInt()), c.args[3].toBool(), language);
        c.result = Value::string(words.toStdU16String());
    } catch (const AmountInWordsError &e) {
        throw ScriptError(e.text.toStdString());
    }
}

} // namespace

void AddReportFunctions(orvanta::script::Engine &e)
{
    e.addFunction("function ToWords(value: real; currencyName: string = 'usd'; qDec: integer = 2; Fraction: boolean = "
                  "false): string",
                  [](HostCall &c) { toWords(c, QStringLiteral("en")); });
    e.addFunction("function ToWordsRu(value: real; currencyName: string = 'rub'; qDec: integer = 2; Fraction: boolean "
                  "= false): string",
                  [](HostCall &c) { toWords(c, QStringLiteral("ru")); });
    e.addFunction("function ExtractFileDir(const FileName: string): string", [](HostCall &c) {
        QString path = text(c.args[0]);
        // Both separators count, so Windows and Unix paths work: for "C:\a\b.txt" cut is 4 and the
        // result is "C:\a".
        const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
        // With no separator the result is empty. "C:\x" cuts to "C:" and "/x" cuts to "", which
        // the next step turns back into "C:\" and "/".
        path = cut < 0 ? QString() : path.left(cut);
        // A root keeps its separator ("C:\", "/").
        if (path.isEmpty() && cut == 0)
            path = text(c.args[0]).left(1);
        else if (path.size() == 2 && path[1] == u':')
            path += text(c.args[0])[2];
        c.result = Value::string(path.toStdU16String());
    });
    e.addFunction("function SQLExecute(s: String): Variant", [](HostCall &c) {
        const ReportSqlExecutor &run = sqlExecutor();
        // With no executor installed the QVariant is invalid; its type matches no case and it is
        // null, so the script gets null.
        QVariant v = run ? run(text(c.args[0])) : QVariant();
        // Integers of either width become script integers and doubles become script numbers. Any
        // other non-null type is passed as its toString text.
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int: c.result = Value::integer(v.toLongLong()); break;
        case QMetaType::Double: c.result = Value::number(v.toDouble()); break;
        default: c.result = v.isNull() ? Value::null() : Value::string(v.toString().toStdU16String());
        }
    });
    e.addFunction("function ReplaceStr(const AText, AFromText, AToText: string): string", [](HostCall &c) {
        QString s = text(c.args[0]);
        const QString from = text(c.args[1]);
        // An empty search text leaves the text as it is.
        if (!from.isEmpty())
            s.replace(from, text(c.args[2]), Qt::CaseSensitive);
        c.result = Value::string(s.toStdU16String());
    });
}

// The new executor applies to every later SQLExecute call on every engine, since all of them read
// the one static.
void SetReportSqlExecutor(ReportSqlExecutor executor) { sqlExecutor() = std::move(executor); }

void RegisterReportFunctions() { reports::AddReportEngineSetup(&AddReportFunctions); }
