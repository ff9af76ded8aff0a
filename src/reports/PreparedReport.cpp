/*
 * Builds the deduplicated style and format tables of a prepared report and answers queries about
 * its items. addStyle looks for an equal style through a hash-sorted index before appending one,
 * and addFormat keeps a default format in slot 0. cellKind classifies an item's stored value as
 * number, date or text.
 */
#include "reports/PreparedReport.h"

#include <algorithm>

#include "reports/FontMap.h"

#include <QHash>

namespace reports {

QFont ItemStyle::font() const { return ReportFont(fontFamily, fontPixels, fontStyle); }

static size_t styleHash(const ItemStyle &s)
{
    size_t h = qHash(s.fontFamily);
    // Hashes are combined step by step; equal styles must hash alike, and addStyle compares whole
    // styles to settle collisions.
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(qHash(s.fontPixels));
    mix(s.fontStyle);
    mix(s.textColor.rgba());
    // An absent fill hashes as the constant 1.
    mix(s.fill.isValid() ? s.fill.rgba() : 1);
    mix(s.frame.typ | s.frame.style << 8 | int(s.frame.shadow) << 16);
    mix(qHash(s.frame.width));
    mix(s.frame.color.rgba());
    mix(int(s.hAlign) | int(s.vAlign) << 4 | int(s.wordWrap) << 8 | int(s.html) << 9 | int(s.underlines) << 10);
    mix(size_t(s.rotation));
    mix(qHash(s.gapX) ^ qHash(s.gapY) << 1 ^ qHash(s.lineSpacing) << 2);
    return h;
}

quint32 PreparedReport::addStyle(const ItemStyle &style)
{
    const size_t h = styleHash(style);
    // Sorted by hash: a report has few distinct styles and looks them up per item.
    auto it = std::lower_bound(m_styleIndex.begin(), m_styleIndex.end(), std::make_pair(h, quint32(0)));
    for (auto j = it; j != m_styleIndex.end() && j->first == h; ++j)
        if (styles[j->second] == style)
            return j->second;
    styles.push_back(style);
    const quint32 index = quint32(styles.size() - 1);
    m_styleIndex.insert(it, {h, index});
    return index;
}

quint32 PreparedReport::addFormat(const DisplayFormat &format)
{
    // Slot 0 always holds a default format, so passing a default format returns 0. Lookup is a
    // linear scan, and equal formats share one index.
    if (formats.empty())
        formats.emplace_back();
    const auto found = std::find(formats.begin(), formats.end(), format);
    if (found != formats.end())
        return quint32(found - formats.begin());
    formats.push_back(format);
    return quint32(formats.size() - 1);
}

CellKind CellKindOf(const QVariant &value)
{
    // Booleans, text and an invalid value all count as Text.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return CellKind::Number;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: return CellKind::Date;
    default: return CellKind::Text;
    }
}

CellKind PreparedReport::cellKind(const PreparedItem &item) const
{
    // Items without a value, or whose index lies past the value table, count as Text.
    if (!(item.flags & PreparedItem::HasValue) || item.index >= values.size())
        return CellKind::Text;
    return CellKindOf(values[item.index].value);
}

QStringList PreparedReport::pageTexts(int page) const
{
    QStringList out;
    // A page outside the report gives an empty list; otherwise the list holds the non-empty texts
    // of the page's Text items, in item order.
    if (page < 0 || page >= pageCount())
        return out;
    for (const PreparedItem &it : pages[size_t(page)].items)
        if (it.kind == PreparedItem::Text && !it.text.isEmpty())
            out << it.text;
    return out;
}

// Each placeholder is kPlaceholderMark followed by one letter: T for total pages, L for the
// logical total, C for the copy name.
QString PlaceholderTotalPages() { return QString(kPlaceholderMark) + u'T'; }
QString PlaceholderTotalPagesLogical() { return QString(kPlaceholderMark) + u'L'; }
QString PlaceholderCopyName() { return QString(kPlaceholderMark) + u'C'; }

} // namespace reports
