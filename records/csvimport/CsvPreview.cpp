#include "records/csvimport/CsvPreview.h"

#include "core/helpers/ParamText.h"
#include "core/listwindows/KanaNavigation.h"

#include <algorithm>

namespace quenlar::csvimport {

namespace {

MenuTableItem entry(const char *parent, const char *name, const char *caption, int tag, const char *key = "")
{
    MenuTableItem i;
    i.parent = QString::fromUtf8(parent);
    i.name = QString::fromUtf8(name);
    i.caption = QString::fromUtf8(caption);
    i.tag = tag;
    i.keyText = QString::fromUtf8(key);
    return i;
}

MenuTableItem submenu(const char *parent, const char *name, const char *caption)
{
    MenuTableItem i = entry(parent, name, caption, 0);
    i.kind = MenuTableItem::Submenu;
    return i;
}

MenuTableItem ticked(MenuTableItem i)
{
    i.checkable = true;
    return i;
}

int numberOf(const QString &cell)
{
    return StrToIntSafe(QString(cell).remove(u'C'));
}

} // namespace

const QList<MenuTableItem> &PreviewMenuTable()
{
    static const QList<MenuTableItem> table = [] {
        MenuTableItem exportItem = entry("file0", "csvout", "CSV書き出し", ExportTag);
        // The preview lists rows not yet stored: nothing to write out.
        exportItem.enabled = false;
        return QList<MenuTableItem>{
            submenu("", "file0", "ファイル(&F)"),
            exportItem,
            entry("file0", "folder", "書き出し先フォルダを開く", OpenFolderTag),
            entry("file0", "exit", "終了(&X)", CloseTag),
            submenu("", "edit0", "編集(&E)"),
            entry("edit0", "allsel", "全て選択(&A)", MarkAllTag, "Ctrl+A"),
            entry("edit0", "allunsel", "全て選択解除(&K)", UnmarkAllTag),
            submenu("edit0", "selinit", "選択初期設定"),
            ticked(entry("selinit", "selinit1", "全て選択", InitialAllTag)),
            ticked(entry("selinit", "selinit2", "全て選択なし", InitialNoneTag)),
            submenu("edit0", "sort0", "並び替え"),
            ticked(entry("sort0", "sort1", "フリガナ", SortReadingTag)),
            ticked(entry("sort0", "sort2", "ID", SortIdTag)),
            submenu("", "show0", "表示(&V)"),
            submenu("show0", "show1", "拡大率切替(&K)\tF6"),
            submenu("show0", "show2", "表示色変更(&C)"),
        };
    }();
    return table;
}

QString previewFieldList(const QStringList &fields)
{
    QStringList list = fields;
    if (!list.contains(QStringLiteral("no"), Qt::CaseInsensitive))
        list.prepend(QStringLiteral("no"));
    return list.join(u',');
}

QList<int> previewOrder(const QList<QStringList> &rows, int readingColumn, bool byReading)
{
    QList<int> order(rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    const bool reading = byReading && readingColumn >= 0;
    QStringList keys;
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
    if (isCentred() || f.contains(QStringLiteral("chk")) || f.contains(QStringLiteral("timeline"))
        || f.contains(QStringLiteral("hizuke")))
        return 2;
    if (f == u"idno" || f == u"kkid" || f.contains(QStringLiteral("num")))
        return 3;
    return 1;
}

QString initialChoiceAnnouncement(bool all)
{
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
