/*
 * Checks and stores a designer layout row, and reads or sets the direct-print flag in a layout's
 * settings text. RefuseLayoutSave is the check made before the operator is asked. StoreLayout then
 * inserts or updates the row and turns the row call's result into a LayoutStored outcome.
 */
#include "printing/designer/PrintLayoutStore.h"

#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"

namespace quenlar {

QString RefuseLayoutSave(SettingsRows &rows, const LayoutSave &save)
{
    if (save.title.trimmed().isEmpty())
        return QStringLiteral("タイトルが未入力です。");
    if (rows.printTitleTaken(save.kind, save.title, save.idno))
        return QStringLiteral("同じタイトルがありますので変更してください。");
    return QString();
}

LayoutStoreResult StoreLayout(SettingsRows &rows, const LayoutSave &save)
{
    // A nonpositive idno means a new layout whose key comes from the insert; a key of 0 or less is
    // treated as the title taken meanwhile.
    if (save.idno <= 0) {
        const int idno = rows.addPrintLayout(save.kind, save.title, save.date, save.definition);
        return {idno > 0 ? LayoutStored::Stored : LayoutStored::TitleTaken, idno};
    }
    const int changed = rows.updatePrintLayout(save.idno, save.title, save.date, save.definition);
    // The title-taken code is tested before the count, so it is never read as a number of changed
    // rows; zero changed rows means the layout is gone.
    if (changed == SettingsRows::kLayoutTitleTaken)
        return {LayoutStored::TitleTaken, save.idno};
    return {changed > 0 ? LayoutStored::Stored : LayoutStored::Gone, save.idno};
}

bool LayoutPrintsDirectly(const QString &s2)
{
    // Only the exact value "する" under [設定] counts as direct; any other text is not direct.
    return GetSectionValue(s2, QStringLiteral("設定"), QStringLiteral("直接印刷")) == QStringLiteral("する");
}

QString WithDirectPrint(const QString &s2, bool direct)
{
    QString text = s2;
    SetSectionValue(text, QStringLiteral("設定"), QStringLiteral("直接印刷"),
                    direct ? QStringLiteral("する") : QStringLiteral("しない"));
    return text;
}

} // namespace quenlar
