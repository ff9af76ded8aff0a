/*
 * Splits memo text into literal and expression parts and rewrites expressions for the script
 * engine. SplitMemoText finds delimited expressions and peels off an inline " #" format.
 * ExpressionTranslator::translate then walks an expression character by character: it copies
 * strings, numbers and comments, and replaces angle-bracket references, DS."FIELD" fields, bare
 * names and aggregate calls with calls whose numbers come from the reference and aggregate
 * callbacks. Aggregate arguments are translated recursively, with the depth bounded by kMaxDepth.
 * Quoted text is skipped by skipQuoted: inside single quotes a doubled quote stays inside the
 * string, and double quotes have no escape.
 */
#include "reports/Expressions.h"

namespace reports {

namespace {

// Only aggregate arguments recurse; past 32 levels the text is returned untranslated.
constexpr int kMaxDepth = 32;

bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Past a quoted run starting at i (the quote); returns the index after the closing quote.
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    const QChar q = s[i];
    ++i;
    while (i < s.size()) {
        if (s[i] == q) {
            // Only single quotes escape by doubling: in 'it''s' the pair is stepped over and
            // scanning goes on to the last quote.
            if (q == u'\'' && i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // With no closing quote, everything to the end counts as quoted and the result is s.size(),
    // which callers treat as the end of input.
    return i;
}

// A reference written between angle brackets: letters, digits, '_', '.', '#', spaces only
// inside double quotes. Returns the index of the closing '>' or -1.
qsizetype angleReferenceEnd(const QString &s, qsizetype open)
{
    qsizetype i = open + 1;
    // The first character must start a name or a quote, so a comparison such as a < b (space after
    // '<') is never taken as a reference.
    if (i >= s.size() || !(identStart(s[i]) || s[i] == u'"'))
        return -1;
    while (i < s.size()) {
        QChar c = s[i];
        if (c == u'>')
            return i;
        if (c == u'"') {
            // A double-quoted field name may hold spaces and other characters; an unclosed quote
            // rejects the reference.
            qsizetype end = s.indexOf(u'"', i + 1);
            if (end < 0)
                return -1;
            i = end + 1;
            continue;
        }
        // Any other character, e.g. the space in <a b>, rejects the reference, and the '<' stays
        // an ordinary operator.
        if (!(identChar(c) || c == u'.' || c == u'#'))
            return -1;
        ++i;
    }
    return -1;
}

bool parseReference(QString text, ExpressionRef *ref)
{
    // Example: DS."MY FIELD" gives a Field with dataSet DS and field MY FIELD; Page# gives the
    // Name Page#.
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    // DS."FIELD" or DS.FIELD
    qsizetype dot = -1;
    // Text that opens with a quote has no data-set part and later fails the name check.
    if (text[0] != u'"') {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == u'.') {
                dot = i;
                break;
            } else if (!identChar(text[i]) && text[i] != u' ') {
                break;
            }
    }
    if (dot > 0) {
        QString ds = text.left(dot).trimmed();
        QString field = text.mid(dot + 1).trimmed();
        // A quoted field loses its quotes; an unquoted field that holds a stray quote is rejected.
        if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
            field = field.mid(1, field.size() - 2);
        else if (field.contains(u'"'))
            return false;
        // The data-set part must be a non-empty run of name characters; a space kept by the dot
        // search, as in DS X.F, rejects it.
        bool plain = !ds.isEmpty();
        for (QChar c : ds)
            plain = plain && (identChar(c));
        if (!plain || field.isEmpty())
            return false;
        ref->kind = ExpressionRef::Field;
        ref->dataSet = ds;
        ref->field = field;
        return true;
    }
    // Without a dot the whole text is one name: '#' is allowed anywhere, for system variables such
    // as Line#, but the first character must start a name.
    for (QChar c : text)
        if (!(identChar(c) || c == u'#'))
            return false;
    if (!identStart(text[0]))
        return false;
    ref->kind = ExpressionRef::Name;
    ref->name = text;
    return true;
}

QStringList splitArgs(const QString &args)
{
    // Commas split only at bracket depth 0 and outside quotes, so <DS."X">, MasterData1, 2 gives
    // three trimmed items. Empty input gives one empty item, which callers read as an empty
    // argument.
    QStringList out;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < args.size();) {
        QChar c = args[i];
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(args, i);
            continue;
        }
        if (c == u'(' || c == u'[')
            ++depth;
        else if (c == u')' || c == u']')
            --depth;
        else if (c == u',' && depth == 0) {
            out << args.mid(start, i - start).trimmed();
            start = i + 1;
        }
        ++i;
    }
    out << args.mid(start).trimmed();
    return out;
}

} // namespace

QList<TextPart> SplitMemoText(const QString &text, const QString &open, const QString &close, bool *unbalanced)
{
    QList<TextPart> parts;
    if (unbalanced)
        *unbalanced = false;
    // Without both delimiters the whole text is one literal part.
    if (open.isEmpty() || close.isEmpty()) {
        parts.append({false, text, {}, {}});
        return parts;
    }
    QString literal;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Characters before an opening delimiter gather into one literal part, emitted only when
        // an expression follows or at the end.
        if (!QStringView(text).mid(i).startsWith(open)) {
            literal += text[i++];
            continue;
        }
        // Find the matching close, counting nested opens, skipping quoted text.
        qsizetype j = i + open.size();
        int depth = 1;
        while (j < n && depth > 0) {
            QChar c = text[j];
            // Quotes are honoured only inside an expression, so a closing delimiter inside a
            // quoted string does not end it; an unclosed quote runs to the end and leaves the
            // expression unbalanced.
            if (c == u'\'' || c == u'"') {
                j = skipQuoted(text, j);
                continue;
            }
            // With identical delimiters the first one met closes, so they never nest. With
            // different ones, [a[b]c] reaches depth 2 and yields the single expression a[b]c.
            if (QStringView(text).mid(j).startsWith(close) && (open != close || depth == 1)) {
                --depth;
                if (depth == 0)
                    break;
                j += close.size();
                continue;
            }
            if (QStringView(text).mid(j).startsWith(open)) {
                ++depth;
                j += open.size();
                continue;
            }
            ++j;
        }
        // When unbalanced, everything from the opening delimiter on stays literal and scanning
        // ends.
        if (depth > 0) {
            if (unbalanced)
                *unbalanced = true;
            literal += text.mid(i);
            break;
        }
        if (!literal.isEmpty())
            parts.append({false, literal, {}, {}});
        literal.clear();
        TextPart part;
        part.expression = true;
        part.text = text.mid(i + open.size(), j - i - open.size());
        // Inline format: "expr #n%2.2n"; not when a ')' follows (that is an expression).
        qsizetype hash = part.text.lastIndexOf(QStringLiteral(" #"));
        if (hash > 0 && hash + 2 < part.text.size()) {
            QChar kind = part.text[hash + 2].toLower();
            QString rest = part.text.mid(hash + 3);
            if ((kind == u'n' || kind == u'd' || kind == u't' || kind == u'b') && !rest.contains(u')')) {
                part.formatKind = kind == u't' ? QChar(u'd') : kind;
                part.formatText = rest;
                part.text = part.text.left(hash);
            }
        }
        parts.append(part);
        i = j + close.size();
    }
    if (!literal.isEmpty())
        parts.append({false, literal, {}, {}});
    return parts;
}

bool ExpressionTranslator::singleReference(const QString &expression, ExpressionRef *ref)
{
    QString t = expression.trimmed();
    // The brackets are stripped only when the first closing '>' is the last character, so <A> +
    // <B> is not one reference and fails the parse.
    if (t.startsWith(u'<') && t.endsWith(u'>') && angleReferenceEnd(t, 0) == t.size() - 1)
        t = t.mid(1, t.size() - 2);
    return parseReference(t, ref);
}

QString ExpressionTranslator::translate(const QString &expression) const { return translate(expression, 0); }

QString ExpressionTranslator::translate(const QString &s, int depth) const
{
    if (depth > kMaxDepth)
        return s;
    QString out;
    out.reserve(s.size() + 16);
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool afterDot = false; // a member name after '.' is never a report value
    while (i < n) {
        QChar c = s[i];
        // Single-quoted strings pass through unchanged, so names inside them are never looked up.
        if (c == u'\'') {
            qsizetype end = skipQuoted(s, i);
            out += s.mid(i, end - i);
            i = end;
            afterDot = false;
            continue;
        }
        // An unclosed comment runs to the end of the text.
        if (c == u'{' || (c == u'(' && i + 1 < n && s[i + 1] == u'*') || (c == u'/' && i + 1 < n && s[i + 1] == u'/')) {
            // Comments: kept in scripts, dropped from expressions.
            const QString end = c == u'{' ? QStringLiteral("}")
                : c == u'('               ? QStringLiteral("*)")
                                          : QStringLiteral("\n");
            qsizetype stop = s.indexOf(end, i + 1);
            stop = stop < 0 ? n : stop + end.size();
            if (scriptCode)
                out += s.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'<') {
            qsizetype end = angleReferenceEnd(s, i);
            ExpressionRef ref;
            // A reference the callback does not know becomes a plain script name: <DS."X"> turns
            // into DS_X and <Line#> stays Line#. One the callback numbers 3 becomes __RV(3) under
            // the default function name. A '<' that is no reference falls through and is copied as
            // an operator.
            if (end > 0 && parseReference(s.mid(i + 1, end - i - 1), &ref)) {
                int k = reference ? reference(ref) : -1;
                if (k >= 0)
                    out += referenceFunction + u'(' + QString::number(k) + u')';
                else
                    out += ref.kind == ExpressionRef::Field ? ref.dataSet + u'_' + ref.field : ref.name;
                i = end + 1;
                afterDot = false;
                continue;
            }
        }
        // Number-like tokens such as $FF, #13 or 1.5e3 are copied whole, so their letters are
        // never read as names.
        if (c == u'$' || c.isDigit() || (c == u'#' && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'.'))
                ++j;
            out += s.mid(i, j - i);
            i = j;
            afterDot = false;
            continue;
        }
        if (identStart(c)) {
            qsizetype j = i + 1;
            while (j < n && identChar(s[j]))
                ++j;
            QString name = s.mid(i, j - i);
            // Script code keeps names as written; only the angle-bracket form above is resolved
            // there.
            if (scriptCode) {
                out += name;
                i = j;
                continue;
            }
            // DS."FIELD"
            if (!afterDot && j + 1 < n && s[j] == u'.' && s[j + 1] == u'"') {
                qsizetype end = s.indexOf(u'"', j + 2);
                if (end > 0) {
                    ExpressionRef ref;
                    ref.kind = ExpressionRef::Field;
                    ref.dataSet = name;
                    ref.field = s.mid(j + 2, end - j - 2);
                    int k = reference ? reference(ref) : -1;
                    out += k >= 0 ? referenceFunction + u'(' + QString::number(k) + u')' : name + u'_' + ref.field;
                    i = end + 1;
                    afterDot = false;
                    continue;
                }
            }
            // A trailing '#' belongs to the name, giving system variables such as Page#.
            if (j < n && s[j] == u'#') {
                name += u'#';
                ++j;
            }
            // Spaces may stand between a name and '(' and the name still counts as a call.
            qsizetype k = j;
            while (k < n && s[k].isSpace())
                ++k;
            const bool call = k < n && s[k] == u'(';
            const QString upper = name.toUpper();
            // Aggregates are recognised only as calls, in any letter case, not after a dot, and
            // only when an aggregate callback is set; otherwise SUM stays an ordinary function
            // call.
            if (!afterDot && call
                && (upper == u"SUM" || upper == u"COUNT" || upper == u"AVG" || upper == u"MIN" || upper == u"MAX")
                && aggregate) {
                // Arguments up to the matching parenthesis.
                qsizetype p = k + 1;
                int d = 1;
                // p stops at the matching ')' or, when that is missing, at n; quotes inside are
                // skipped.
                while (p < n && d > 0) {
                    if (s[p] == u'\'' || s[p] == u'"') {
                        p = skipQuoted(s, p);
                        continue;
                    }
                    if (s[p] == u'(')
                        ++d;
                    else if (s[p] == u')')
                        --d;
                    if (d > 0)
                        ++p;
                }
                const QStringList args = splitArgs(s.mid(k + 1, p - k - 1));
                AggregateCall a;
                a.function = upper;
                int next = 0;
                // COUNT takes no expression, so its first argument is the band. Example:
                // SUM(<DS."X">, MasterData1, 2) gives the expression __RV(k) or DS_X, band
                // MasterData1 and flags 2; COUNT(MasterData1) gives band MasterData1 and flags 0.
                if (upper != u"COUNT")
                    a.expression = translate(args.value(next++), depth + 1);
                a.band = args.value(next++).trimmed();
                bool ok = false;
                a.flags = args.value(next).trimmed().toInt(&ok);
                // Missing or non-numeric flags count as 0.
                if (!ok)
                    a.flags = 0;
                out += aggregateFunction + u'(' + QString::number(aggregate(a)) + u')';
                // Skips the closing parenthesis when there is one.
                i = p < n ? p + 1 : n;
                afterDot = false;
                continue;
            }
            // A bare name that is neither a call nor a member is offered to the reference
            // callback: report variables and Page# become __RV(n), and anything else stays for the
            // script.
            if (!afterDot && !call) {
                ExpressionRef ref;
                ref.kind = ExpressionRef::Name;
                ref.name = name;
                int r = reference ? reference(ref) : -1;
                if (r >= 0) {
                    out += referenceFunction + u'(' + QString::number(r) + u')';
                    i = j;
                    continue;
                }
            }
            out += name;
            i = j;
            afterDot = false;
            continue;
        }
        // Whitespace keeps afterDot, so in Obj . Name the Name is still a member; any other
        // character clears it.
        if (c == u'.')
            afterDot = true;
        else if (!c.isSpace())
            afterDot = false;
        out += c;
        ++i;
    }
    return out;
}

} // namespace reports
