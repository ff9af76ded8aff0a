/*
 * Implements attribute lookup and typed reading for template elements, deep search and deep copy
 * of element trees, and the number parser they share. Each name lookup ignores case and, when
 * names repeat, takes the first match in file order. The typed getters return the caller's
 * fallback when the attribute is missing or does not parse, so callers never see a half-read
 * value.
 */
#include "reports/ReportModel.h"

#include <cmath>

namespace reports {

// A linear scan over the attributes in file order, so of two spellings that differ only in case
// the earlier one wins.
const QString *Node::find(QStringView name) const
{
    for (const auto &a : attrs)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return &a.second;
    return nullptr;
}

QString Node::attr(QStringView name, const QString &fallback) const
{
    const QString *v = find(name);
    return v ? *v : fallback;
}

// An existing name is overwritten in place, keeping its position and its stored spelling; only a
// new name is appended at the end.
void Node::setAttr(const QString &name, const QString &value)
{
    for (auto &a : attrs)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0) {
            a.second = value;
            return;
        }
    attrs.append({name, value});
}

double Node::number(QStringView name, double fallback) const
{
    const QString *v = find(name);
    double d;
    return v && ParseTemplateNumber(*v, &d) ? d : fallback;
}

int Node::integer(QStringView name, int fallback) const
{
    // Values are bounded to about ±2e9 before rounding so the int conversion cannot overflow:
    // "3.6" gives 4, while "5e10" gives the fallback.
    double d = number(name, fallback);
    if (!std::isfinite(d) || d > 2e9 || d < -2e9)
        return fallback;
    return int(std::lround(d));
}

bool Node::boolean(QStringView name, bool fallback) const
{
    const QString *v = find(name);
    if (!v)
        return fallback;
    // Only true and false in any case, and 1 and 0, are understood; "yes" or "2" give the
    // fallback.
    if (v->compare(u"true", Qt::CaseInsensitive) == 0 || *v == u"1")
        return true;
    if (v->compare(u"false", Qt::CaseInsensitive) == 0 || *v == u"0")
        return false;
    return fallback;
}

Node *Node::child(QStringView cls) const
{
    for (const auto &c : children)
        if (c->className.compare(cls, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

Node *Node::findByName(QStringView objectName)
{
    // Iterative: a hostile template may nest deeply.
    std::vector<Node *> stack{this};
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        const QString *nm = n->find(u"Name");
        if (nm && nm->compare(objectName, Qt::CaseInsensitive) == 0)
            return n;
        // Children are pushed in reverse so the first child is popped first, which gives the same
        // pre-order a recursive walk would.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

std::unique_ptr<Node> Node::clone() const
{
    auto n = std::make_unique<Node>();
    n->className = className;
    n->attrs = attrs;
    for (const auto &c : children)
        n->children.push_back(c->clone());
    return n;
}

// Commas become points and all whitespace is dropped, so "1 234,5" reads as 1234.5. Infinities and
// NaN count as no number, and on false *value is left untouched.
bool ParseTemplateNumber(QStringView text, double *value)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        s.append(c == u',' ? QChar(u'.') : c);
    }
    if (s.isEmpty())
        return false;
    bool ok = false;
    double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

QString ReportTemplate::script() const
{
    if (!root)
        return {};
    // ScriptText.Text wins when it is not empty; otherwise Script.Text is used, and with neither
    // the result is empty.
    QString s = root->attr(u"ScriptText.Text");
    if (s.isEmpty())
        s = root->attr(u"Script.Text");
    return s;
}

} // namespace reports
