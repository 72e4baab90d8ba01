/*
 * Builds the texts and row order the preview sheet uses: its menu table, the field list with "no"
 * first, the order of rows by reading or by number, its captions, a code per column and the spoken
 * announcements. Only the menu table keeps state; it is built on the first call and shared after
 * that.
 */
#include "records/csvimport/CsvPreview.h"

#include "core/helpers/ParamText.h"
#include "core/listwindows/KanaText.h"

#include <algorithm>

namespace quenlar::csvimport {

namespace {

// Every 'C' is removed before the number is read, so "C12" sorts as 12.
int numberOf(const QString &cell)
{
    return StrToIntSafe(QString(cell).remove(u'C'));
}

} // namespace

const QList<MenuTableItem> &PreviewMenuTable()
{
    // The lambda runs once, on the first call; every later call returns that same list.
    static const QList<MenuTableItem> table = [] {
        MenuTableItem exportItem = TableMenuRow("file0", "csvout", "CSV書き出し", ExportTag);
        // The preview lists rows not yet stored: nothing to write out.
        exportItem.enabled = false;
        return QList<MenuTableItem>{
            TableSubmenuRow("", "file0", "ファイル(&F)"),
            exportItem,
            TableMenuRow("file0", "folder", "書き出し先フォルダを開く", OpenFolderTag),
            TableMenuRow("file0", "exit", "終了(&X)", CloseTag),
            TableSubmenuRow("", "edit0", "編集(&E)"),
            TableMenuRow("edit0", "allsel", "全て選択(&A)", MarkAllTag, "Ctrl+A"),
            TableMenuRow("edit0", "allunsel", "全て選択解除(&K)", UnmarkAllTag),
            TableSubmenuRow("edit0", "selinit", "選択初期設定"),
            TableTickedRow(TableMenuRow("selinit", "selinit1", "全て選択", InitialAllTag)),
            TableTickedRow(TableMenuRow("selinit", "selinit2", "全て選択なし", InitialNoneTag)),
            TableSubmenuRow("edit0", "sort0", "並び替え"),
            TableTickedRow(TableMenuRow("sort0", "sort1", "フリガナ", SortReadingTag)),
            TableTickedRow(TableMenuRow("sort0", "sort2", "ID", SortIdTag)),
            TableSubmenuRow("", "show0", "表示(&V)"),
            TableSubmenuRow("show0", "show1", "拡大率切替(&K)\tF6"),
            TableSubmenuRow("show0", "show2", "表示色変更(&C)"),
        };
    }();
    return table;
}

QString previewFieldList(const QStringList &fields)
{
    QStringList list = fields;
    // The check ignores case, so a field list that already holds "No" gets no second entry;
    // {"name","tel1"} gives "no,name,tel1".
    if (!list.contains(QStringLiteral("no"), Qt::CaseInsensitive))
        list.prepend(QStringLiteral("no"));
    return list.join(u',');
}

QList<int> previewOrder(const QList<QStringList> &rows, int readingColumn, bool byReading)
{
    // The order starts as 0..n-1, and the stable sort keeps file order among rows with equal keys.
    QList<int> order(rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Reading order needs both the request and a reading column; otherwise rows go by the number
    // in their first cell.
    const bool reading = byReading && readingColumn >= 0;
    QStringList keys;
    // Each row's reading is normalised once here rather than in every comparison.
    if (reading)
        for (const QStringList &row : rows)
            keys << NormalizeKanaText(row.value(readingColumn));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (reading)
            return keys.at(a) < keys.at(b);
        return numberOf(rows.at(a).value(0)) < numberOf(rows.at(b).value(0));
    });
    return order;
}

QString previewCaption(int rowCount)
{
    return kPreviewTypeWord + QStringLiteral("一覧表 ") + QString::number(rowCount) + QStringLiteral("件");
}

QString previewMarkAllCaption(int rowCount, int markedCount)
{
    // Unlike previewCaption, this adds the count of marked rows after the row count.
    return kPreviewTypeWord + QStringLiteral("一覧表  ") + QString::number(rowCount) + QStringLiteral("件  ﾁｪｯｸ ")
        + QString::number(markedCount) + QStringLiteral("件");
}

int previewAlignment(const QString &field)
{
    const QString f = field.toLower();
    static const QStringList centred{QStringLiteral("postcode"), QStringLiteral("tel1"), QStringLiteral("tel2"),
                                     QStringLiteral("tel3"), QStringLiteral("slistn1")};
    const auto isCentred = [&] {
        return std::any_of(centred.begin(), centred.end(), [&](const QString &c) { return f.startsWith(c); });
    };
    // The centred test runs first, so "chknum" gives 2, not 3; field names are lowered, so
    // "Tel1_home" also gives 2.
    if (isCentred() || f.contains(QStringLiteral("chk")) || f.contains(QStringLiteral("timeline"))
        || f.contains(QStringLiteral("hizuke")))
        return 2;
    // "idno" and "kkid" must match whole, while any name holding "num" also gives 3; every other
    // field gives 1.
    if (f == u"idno" || f == u"kkid" || f.contains(QStringLiteral("num")))
        return 3;
    return 1;
}

QString initialChoiceAnnouncement(bool all)
{
    // The same opening is followed by "にしました" for all, and by "なしにしました" for none.
    return QStringLiteral("選択初期設定を 全選択") + (all ? QStringLiteral("にしました") : QStringLiteral("なしにしました"));
}

QString sortAnnouncement(bool byReading)
{
    return QStringLiteral("患者のソートを ") + (byReading ? QStringLiteral("フリガナ") : QStringLiteral("ID"))
        + QStringLiteral("順にしました");
}

QString previewEnlargementAnnouncement(int level)
{
    return QStringLiteral("拡大 ") + QString::number(level) + QStringLiteral("に変更 ");
}

} // namespace quenlar::csvimport
