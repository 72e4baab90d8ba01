// The hand-over texts of the core dialogs.
#include "core/data/DialogRequests.h"

#include "core/helpers/ParamText.h"

namespace quenlar {

namespace {

const QString kSection = QStringLiteral("設定");

// One "[設定]" text; values escaped as list values, so line breaks, commas
// and "=" come back whole.
class SectionWriter {
public:
    // Empty values are left out entirely, so a reader gets an empty value for them, just as for a
    // key that was never written.
    void put(const QString &key, const QString &value)
    {
        if (!value.isEmpty())
            m_text += key + u'=' + escapeListValue(value) + QStringLiteral("\r\n");
    }
    QString text() const { return m_text; }

private:
    // Every text starts with the header line, even when no key follows it.
    QString m_text = QStringLiteral("[設定]\r\n");
};

QString valueOf(const QString &text, const QString &key)
{
    return unescapeListValue(GetSectionValue(text, kSection, key));
}

QString itemsText(const QStringList &items)
{
    QStringList escaped;
    for (const QString &item : items)
        escaped << escapeListValue(item);
    return escaped.join(u',');
}

QStringList itemsOf(const QString &text)
{
    QStringList items;
    // An empty text gives no items rather than one empty item; otherwise the text splits on the
    // commas that itemsText left unescaped between items.
    if (text.isEmpty())
        return items;
    for (const QString &item : text.split(u','))
        items << unescapeListValue(item);
    return items;
}

} // namespace

QString idListText(const QList<int> &ids)
{
    QStringList items;
    for (int id : ids)
        items << QString::number(id);
    return items.join(u',');
}

QList<int> idListOf(const QString &text)
{
    QList<int> ids;
    // Example: "3,03, 3,x,,7" gives [3, 7]; the empty item is dropped before parsing, and "03", "
    // 3" and "x" fail the check below.
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = item.toInt(&ok);
        // Only an id as the fields write it: "03" or " 3" names no entry.
        if (ok && QString::number(id) == item)
            ids << id;
    }
    return ids;
}

QString ListPickerRequest::toText() const
{
    SectionWriter w;
    w.put(QStringLiteral("モード"), mode);
    // Escaped twice: once as an item, once as the line's value.
    w.put(QStringLiteral("項目"), itemsText(items));
    // A current of 0 is not written at all.
    if (current != 0)
        w.put(QStringLiteral("現在"), QString::number(current));
    // An empty tick list gives an empty text, which put then leaves out.
    w.put(QStringLiteral("チェック"), idListText(tickedIds));
    return w.text();
}

ListPickerRequest ListPickerRequest::fromText(const QString &parameterText)
{
    ListPickerRequest r;
    r.mode = valueOf(parameterText, QStringLiteral("モード"));
    r.items = itemsOf(valueOf(parameterText, QStringLiteral("項目")));
    r.current = StrToIntSafe(ToAsciiForms(valueOf(parameterText, QStringLiteral("現在"))));
    r.tickedIds = idListOf(valueOf(parameterText, QStringLiteral("チェック")));
    return r;
}

QString CheckListRequest::toText() const
{
    SectionWriter w;
    w.put(QStringLiteral("caption"), caption);
    w.put(QStringLiteral("チェック"), idListText(tickedIds));
    return w.text();
}

CheckListRequest CheckListRequest::fromText(const QString &parameterText)
{
    return {valueOf(parameterText, QStringLiteral("caption")),
            idListOf(valueOf(parameterText, QStringLiteral("チェック")))};
}

QString NoticeRequest::toText() const
{
    SectionWriter w;
    w.put(QStringLiteral("タイトル"), title);
    // The interval is always written, 0 included, because put skips only empty values.
    w.put(QStringLiteral("インターバル"), QString::number(interval));
    return w.text();
}

NoticeRequest NoticeRequest::fromText(const QString &parameterText)
{
    const QString interval = valueOf(parameterText, QStringLiteral("インターバル"));
    // A missing key gives 1000; qMax turns any negative result of StrToIntSafe into 0.
    return {valueOf(parameterText, QStringLiteral("タイトル")),
            interval.isEmpty() ? 1000 : qMax(0, StrToIntSafe(interval))};
}

} // namespace quenlar
