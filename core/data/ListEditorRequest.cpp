// The hand-over text of the list editor.
#include "core/data/ListEditorRequest.h"

#include "core/helpers/ParamText.h"

namespace quenlar {

namespace {
const QString kSection = QStringLiteral("設定");
const QStringList kKnownFields = {QStringLiteral("no"),  QStringLiteral("furi"), QStringLiteral("str"),
                                  QStringLiteral("kingaku"), QStringLiteral("chk"), QStringLiteral("key"),
                                  QStringLiteral("jyotai")};

// Splits on ';' and skips empty items. The text before '|', lower-cased, is the field, and the
// rest is the title; with no '|' the field is also the title. Unknown fields are dropped, and a
// repeated field keeps its first title. Example: "No|番号;STR;no|x;abc" gives {no, 番号}, {str, str}.
QList<ListEditorColumn> parseColumns(const QString &columns)
{
    QList<ListEditorColumn> list;
    for (const QString &item : columns.split(u';', Qt::SkipEmptyParts)) {
        const int bar = item.indexOf(u'|');
        const QString field = (bar < 0 ? item : item.left(bar)).toLower();
        if (!kKnownFields.contains(field))
            continue;
        bool seen = false;
        for (const ListEditorColumn &c : list)
            seen = seen || c.field == field;
        if (!seen)
            list << ListEditorColumn{field, bar < 0 ? field : item.mid(bar + 1)};
    }
    return list;
}

bool usable(const QList<ListEditorColumn> &columns)
{
    // A column list counts only with at least three columns, no first and jyotai last; otherwise
    // the callers fall back to columnsForList.
    return columns.size() >= 3 && columns.first().field == u"no" && columns.last().field == u"jyotai";
}
} // namespace

QString ListEditorRequest::columnsForList(const QString &itemName)
{
    // Checked in this order, so a name holding several of these words takes the first match; any
    // other name gets the plain list.
    if (itemName.contains(QStringLiteral("slists"), Qt::CaseInsensitive))
        return QStringLiteral("no|No;str|名前;chk|表示;jyotai|状態");
    if (itemName.contains(QStringLiteral("clist"), Qt::CaseInsensitive))
        return QStringLiteral("no|No;furi|フリガナ;str|名前;chk|表示;key|key;jyotai|状態");
    if (itemName.contains(QStringLiteral("mlistb"), Qt::CaseInsensitive))
        return QStringLiteral("no|No;str|名前;kingaku|金額;chk|表示;key|key;jyotai|状態");
    return QStringLiteral("no|No;str|名前;chk|表示;key|key;jyotai|状態");
}

ListEditorRequest ListEditorRequest::forMenuItem(const QString &itemName, int itemTag, const QString &caption)
{
    ListEditorRequest request;
    // A mlistb item edits the details table under the fixed list name "mlistaid", with the menu
    // item's Tag as the treatment item.
    request.details = itemName.contains(QStringLiteral("mlistb"), Qt::CaseInsensitive);
    request.listName = request.details ? QStringLiteral("mlistaid") : itemName;
    request.treatmentItemId = itemTag;
    request.caption = caption;
    request.columns = columnsForList(itemName);
    return request;
}

QString ListEditorRequest::toText() const
{
    // The section header goes first so each SetSectionValue below writes into [設定]. Free texts
    // lose their line breaks so none can end its line early.
    QString text = QStringLiteral("[設定]\r\n");
    SetSectionValue(text, kSection, QStringLiteral("Tablemei"), details ? QStringLiteral("mlistB_t") : QStringLiteral("ETC_T"));
    SetSectionValue(text, kSection, QStringLiteral("fieldmei"), StripLineBreaks(listName));
    SetSectionValue(text, kSection, QStringLiteral("mlistaid"), QString::number(treatmentItemId));
    SetSectionValue(text, kSection, QStringLiteral("caption"), StripLineBreaks(caption));
    SetSectionValue(text, kSection, QStringLiteral("項目"), StripLineBreaks(columns));
    return text;
}

ListEditorRequest ListEditorRequest::fromText(const QString &text)
{
    ListEditorRequest request;
    // Compared case-insensitively, so any letter case of mlistB_t selects the details table.
    request.details = GetSectionValue(text, kSection, QStringLiteral("Tablemei"))
                          .compare(QStringLiteral("mlistB_t"), Qt::CaseInsensitive) == 0;
    request.listName = GetSectionValue(text, kSection, QStringLiteral("fieldmei"));
    request.treatmentItemId = StrToIntSafe(GetSectionValue(text, kSection, QStringLiteral("mlistaid")));
    request.caption = GetSectionValue(text, kSection, QStringLiteral("caption"));
    request.columns = GetSectionValue(text, kSection, QStringLiteral("項目"));
    // The fallback goes by table: details take the mlistb columns, and otherwise the list name
    // picks them.
    if (!usable(parseColumns(request.columns)))
        request.columns = columnsForList(request.details ? QStringLiteral("mlistb") : request.listName);
    return request;
}

QList<ListEditorColumn> ListEditorRequest::columnList() const
{
    // A broken column list falls back as in fromText before the per-table filter below runs, so
    // the fallback list is filtered too.
    QList<ListEditorColumn> list = parseColumns(columns);
    if (!usable(list))
        list = parseColumns(columnsForList(details ? QStringLiteral("mlistb") : listName));
    // The reading lives in ETC_T only, the amount in mlistB_t only.
    list.removeIf([this](const ListEditorColumn &c) {
        return (details && c.field == u"furi") || (!details && c.field == u"kingaku");
    });
    return list;
}

} // namespace quenlar
