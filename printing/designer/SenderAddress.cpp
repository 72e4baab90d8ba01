/*
 * Converts a sender between its settings row and the "[差出]" memo text, and loads and saves it
 * through SettingsRows. memo and readMemo walk the same eight keys in the same order, so fields[i]
 * always pairs with keys().at(i).
 */
#include "printing/designer/SenderAddress.h"

#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"
#include "platform/db/DbSession.h"
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/SenderRows.h"

#include <QSqlRecord>

namespace quenlar {

const QStringList &SenderAddress::keys()
{
    static const QStringList k = {QStringLiteral("郵便番号"), QStringLiteral("住所1"), QStringLiteral("住所2"),
                                  QStringLiteral("住所3"),   QStringLiteral("名前1"), QStringLiteral("その他"),
                                  QStringLiteral("電話1"),   QStringLiteral("電話2")};
    return k;
}

QString SenderAddress::memo() const
{
    QStringList lines = {QStringLiteral("[差出]")};
    // Line breaks are stripped so each value stays on its own key's line and readMemo reads it
    // back whole.
    for (int i = 0; i < 8; ++i)
        lines << keys().at(i) + u'=' + StripLineBreaks(fields.at(i));
    lines << QStringLiteral("[END]");
    return lines.join(QStringLiteral("\r\n"));
}

void SenderAddress::readMemo(const QString &memo)
{
    // Every field is overwritten from the memo, so no value from before survives.
    for (int i = 0; i < 8; ++i)
        fields[i] = GetSectionValue(memo, QStringLiteral("差出"), keys().at(i));
}

SenderAddress SenderAddress::forMenuItem(int idno, const QString &caption)
{
    SenderAddress s;
    s.idno = idno;
    if (idno != 0)
        s.name = caption;   // "新規" is the menu's caption, not a name
    return s;
}

void LoadSender(SettingsRows &rows, SenderAddress &sender)
{
    // Fields are cleared first, so a new sender or a row no longer found shows blank lines while
    // the idno and name stay as they were.
    sender.fields = {};
    if (sender.idno <= 0)
        return;
    const auto row = rows.senderRow(sender.idno);
    if (!row)
        return;
    // Row columns: 0 the name, 1 the memo text, 2 the name-lock flag.
    sender.name = SenderFreeName(row->value(0).toString());
    sender.readMemo(SenderFreeMemo(row->value(1).toString()));
    sender.nameLocked = toBoolTolerant(row->value(2));
}

bool SaveSender(SettingsRows &rows, SenderAddress &sender)
{
    // The block editor writes the name (印刷) and the texts (…データ) into
    // its comma list, and the print looks the sender up by that name.
    sender.name = DefinitionFreeText(sender.name);
    for (QString &field : sender.fields)
        field = DefinitionFreeText(field);
    if (sender.idno <= 0) {
        // The insert's key is kept even when it is 0 or less, which is the failure returned here.
        sender.idno = rows.addSender(sender.name, sender.memo());
        return sender.idno > 0;
    }
    // Zero updated rows means the row no longer exists.
    return rows.updateSender(sender.idno, sender.name, sender.memo()) > 0;
}

} // namespace quenlar
