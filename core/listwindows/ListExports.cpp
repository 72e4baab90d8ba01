// The CSV exports of the list windows.
#include "core/listwindows/ListExports.h"

#include "core/data/DataModule.h"
#include "core/helpers/Files.h"
#include "core/helpers/SpokenWords.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

namespace quenlar {

namespace {

// The caption of every question and message of these exports.
const QString &kCaption = words::Confirm;

} // namespace

void ExportAddressCsv(const QString &prefix, const QString &table, const QList<int> &ids)
{
    Dialogs &dialogs = AppContext::instance().dialogs();
    // Nothing happens unless the operator answers Yes.
    if (dialogs.question(QStringLiteral("マイ ドキュメントに「") + prefix + QStringLiteral("住所データ.csv」を書き出しますか"),
                         kCaption)
        != DialogAnswer::Yes)
        return;
    // Without the data module it stops after the question, with no message.
    if (!AD4)
        return;
    const QStringList lines = AddressCsvLines(AD4->session(), table, ids);
    // The header alone: nothing to export.
    if (lines.size() < 2) {
        dialogs.message(QStringLiteral("書き出すデータがありません"), kCaption);
        return;
    }
    // The target's name is built from the prefix in the same way as the name the question showed.
    if (WriteCsvFile(AddressCsvPath(prefix), lines))
        dialogs.message(QStringLiteral("書き出しが完了しました"), kCaption);
    else
        dialogs.message(QStringLiteral("書き出しができませんでした"), kCaption);
}

void ExportCheckedRowsCsv(const SpokenGrid *grid, const QString &columnKinds)
{
    if (!grid)
        return;
    QString file = GetSpecialFolder(5);
    // A false answer from the chooser ends the export with nothing written.
    if (!AppContext::instance().fileChooser().chooseSaveFile(QStringLiteral("名前を付けて保存"),
                                                             QStringLiteral("Csv files (*.csv *.CSV)"), file))
        return;
    // Lines follow the order of markedRows; only a failure is reported, and a success stays
    // silent.
    if (!WriteCsvFile(file, CheckedRowsCsvLines(*grid, grid->markedRows(), columnKinds)))
        AppContext::instance().dialogs().message(QStringLiteral("書き出しができませんでした"), kCaption);
}

} // namespace quenlar
