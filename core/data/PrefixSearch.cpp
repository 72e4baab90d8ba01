/*
 * Turns a prefix search into a half-open range on the column: the upper bound comes from moving
 * the prefix's last code point up one, and the SQL text holds only the checked column name, with
 * the prefix and the bound passed as values.
 */
#include "core/data/PrefixSearch.h"

#include "platform/db/DbSession.h"

namespace quenlar {

QString prefixUpperBound(const QString &prefix)
{
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint last = points.takeLast();
        // U+10FFFF has no code point after it, so it is dropped and the character before it is
        // moved instead; a prefix made only of such characters gives an empty bound.
        if (last >= 0x10FFFF)
            continue;
        ++last;
        // Example: U+D7FF plus one lands in the surrogate range, so it becomes U+E000.
        if (last >= 0xD800 && last <= 0xDFFF)
            last = 0xE000;
        points.append(last);
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
    }
    return QString();
}

PrefixCondition prefixCondition(const QString &column, const QString &prefix)
{
    if (!isPlainIdentifier(column))
        return {QStringLiteral("1 = 0"), {}};
    if (prefix.isEmpty())
        return {};
    const QString name = column.toLower();
    const QString upper = prefixUpperBound(prefix);
    if (upper.isEmpty())
        return {name + QStringLiteral(" >= ?"), {prefix}};
    return {name + QStringLiteral(" >= ? AND ") + name + QStringLiteral(" < ?"), {prefix, upper}};
}

} // namespace quenlar
