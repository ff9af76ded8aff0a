/*
 * Checks three parts of the expression layer against fixed tables. SplitMemoText cuts memo text
 * into literal runs and bracketed expressions with an optional inline format. ExpressionTranslator
 * replaces report values and aggregates with __RV(n) and __AG(n), where the numbers come from its
 * callbacks. FormatDisplayValue renders values under a DisplayFormat and a US English locale.
 */
#include "reports/Expressions.h"
#include "reports/DisplayFormat.h"

#include <gtest/gtest.h>

using namespace reports;

TEST(MemoText, SplitsExpressionsWithNestingQuotesAndInlineFormats)
{
    struct Case {
        const char *text;
        const char *parts; // parts joined by '|', expressions in braces, format after '#'
    };
    // Brackets inside quotes and doubled brackets stay in the expression, so '[[Inner]]' gives
    // '[Inner]'. The character after '#' becomes formatKind and the rest formatText, while '#x)'
    // is not split off. Spaces before '#' are trimmed, an unclosed '[' stays literal, and empty
    // text gives no parts.
    const Case cases[] = {
        {"Total: [SUM(<A>)] items", "Total: |{SUM(<A>)}| items"},
        {"[IIF(<A> > 0, '[x]', ']')]", "{IIF(<A> > 0, '[x]', ']')}"},
        {"[[Inner]]", "{[Inner]}"},
        {"[<X> #n%2,2n] / [D #ddd.mm.yyyy]", "{<X>#n%2,2n}| / |{D#ddd.mm.yyyy}"},
        {"[Copy(<A>, 1, 2) #x)]", "{Copy(<A>, 1, 2) #x)}"},
        {"open [unclosed", "open [unclosed"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList got;
        for (const TextPart &p : SplitMemoText(QString::fromUtf8(c.text), QStringLiteral("["), QStringLiteral("]"))) {
            // Rebuilds each part in the notation of Case::parts, so one string comparison checks
            // kind, text and format together.
            QString s = p.expression ? u'{' + p.text
                    + (p.formatKind.isNull() ? QString() : u'#' + QString(p.formatKind) + p.formatText) + u'}'
                                     : p.text;
            got << s;
        }
        EXPECT_EQ(got.join(u'|'), QString::fromUtf8(c.parts));
    }
}

TEST(MemoText, TranslatesReportValuesIntoCalls)
{
    QStringList seen;
    ExpressionTranslator tr;
    // The index this returns becomes n in __RV(n), and -1 leaves the name as written. Only field
    // references, names ending in '#' and UserName count here.
    tr.reference = [&](const ExpressionRef &r) {
        const QString key = r.kind == ExpressionRef::Field ? r.dataSet + u'.' + r.field : r.name;
        if (r.kind == ExpressionRef::Name && !r.name.endsWith(u'#') && r.name != u"UserName")
            return -1; // not a report value: left to the script
        seen << key;
        return int(seen.size() - 1);
    };
    // Aggregates get __AG(n) the same way, and the entry records the function, its translated
    // argument, the band and the flags.
    tr.aggregate = [&](const AggregateCall &a) {
        seen << a.function + u':' + a.expression + u':' + a.band + u':' + QString::number(a.flags);
        return int(seen.size() - 1);
    };
    struct Case {
        const char *in, *out;
    };
    // In the Sum case the field inside Sum is registered first as 0, so Sum and Count get 1 and 2.
    // Quoted text, a '<' followed by a space and refused names pass through, and a {…} comment is
    // dropped, leaving two spaces.
    const Case cases[] = {
        {"DS.\"Length (cm)\" * 2", "__RV(0) * 2"},
        {"<DS.\"F\"> + <Page#>", "__RV(0) + __RV(1)"},
        {"IIF(<A.\"x\"><>0, 'a<b>', UserName)", "IIF(__RV(0)<>0, 'a<b>', __RV(1))"},
        {"a < b", "a < b"},
        {"Sum(<T.\"Q\">*2, MasterData1, 3) / Count(MasterData1)", "__AG(1) / __AG(2)"},
        {"Memo1.Text + Total", "Memo1.Text + Total"},
        {"x {comment} + 1", "x  + 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // Clearing seen restarts numbering at 0 for each case.
        seen.clear();
        EXPECT_EQ(tr.translate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    seen.clear();
    tr.translate(QStringLiteral("SUM(<T.\"Q\">*2, MasterData1, 3)"));
    EXPECT_EQ(seen.value(1), QStringLiteral("SUM:__RV(0)*2:MasterData1:3"));
    // In script code only <…> is a report value.
    tr.scriptCode = true;
    seen.clear();
    EXPECT_EQ(tr.translate(QStringLiteral("if <Line#> > 1 then Sum(x) // <Page#>")),
              QStringLiteral("if __RV(0) > 1 then Sum(x) // <Page#>"));
}

TEST(DisplayFormat, FormatsValuesLikeTheDesigner)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    auto fmt = [](DisplayFormat::Kind k, const char *f, const char *dec = "") {
        DisplayFormat d;
        d.kind = k;
        d.formatStr = QString::fromUtf8(f);
        d.decimalSeparator = QString::fromUtf8(dec);
        return d;
    };
    struct Case {
        QVariant value;
        DisplayFormat format;
        const char *expected;
    };
    // Under the US locale ',' groups thousands, and an explicit ',' decimal switches the grouping
    // to '.'. A tiny negative prints '0.00' with no sign, and 'mm' after 'hh' means minutes. In
    // 45356.5 the .5 gives 12:00, and Boolean picks the second word for 1 and the first for '0'.
    const Case cases[] = {
        {1234.5, fmt(DisplayFormat::Numeric, "%2.2n"), "1,234.50"},
        {1234.5, fmt(DisplayFormat::Numeric, "R$ %2.2n", ","), "R$ 1.234,50"}, // never the same separator twice
        {-0.001, fmt(DisplayFormat::Numeric, "%2.2f"), "0.00"},
        {58186.0, fmt(DisplayFormat::Numeric, "%2.4n"), "58,186.0000"},
        {3.0, fmt(DisplayFormat::Numeric, "%g"), "3"},
        {1234.5, fmt(DisplayFormat::Numeric, "#,##0.00"), "1,234.50"},
        {QStringLiteral("abc"), fmt(DisplayFormat::Numeric, "%2.2n"), "abc"},
        // A format without a kind prints the raw number.
        {23082.9, fmt(DisplayFormat::Text, "%2.2n"), "23082.9"},
        {QStringLiteral("2024-03-05"), fmt(DisplayFormat::DateTime, "dd/mm/yyyy"), "05/03/2024"},
        {QStringLiteral("2024-03-05 14:07:09"), fmt(DisplayFormat::DateTime, "yyyy-mm-dd hh:mm"), "2024-03-05 14:07"},
        {QDate(2024, 3, 5), fmt(DisplayFormat::DateTime, "d mmmm yy, dddd"), "5 March 24, Tuesday"},
        {45356.5, fmt(DisplayFormat::DateTime, "dd.mm.yyyy hh:nn"), "05.03.2024 12:00"},
        {1, fmt(DisplayFormat::Boolean, "No,Yes"), "Yes"},
        {QStringLiteral("0"), fmt(DisplayFormat::Boolean, "No,Yes"), "No"},
        {QVariant(), fmt(DisplayFormat::Numeric, "%2.2n"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatDisplayValue(c.value, c.format, us), QString::fromUtf8(c.expected));
    }
}
