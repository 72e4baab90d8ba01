// The phone book's rules.

#include "records/phonebook/PhoneBook.h"

#include "core/data/FormRequests.h"
#include "platform/KeyCodes.h"

namespace quenlar::phonebook {

QList<MenuEntry> MenuTable(const QString &editTitle)
{
    // Both helpers build a row with the shared builder and then set its enabled and visible flags.
    // An item's tag is the number HenClick passes to HensyuCon.
    auto sub = [](const char *parent, const char *name, const char *caption, bool enabled = true, bool visible = true) {
        MenuEntry e = TableSubmenuRow(parent, name, caption);
        e.enabled = enabled;
        e.visible = visible;
        return e;
    };
    auto item = [](const char *parent, const char *name, const char *caption, int tag, const char *key = "",
                   bool enabled = true, bool visible = true) {
        MenuEntry e = TableMenuRow(parent, name, caption, tag, key);
        e.enabled = enabled;
        e.visible = visible;
        return e;
    };
    // The edit submenu keeps the fixed name searthen0, while its caption follows the record kind's
    // title, for example title + "編集(&E)".
    MenuEntry edit = sub("", "searthen0", "");
    edit.caption = editTitle + QStringLiteral("編集(&E)");
    // The list order is the menu order, and each parent row comes before the rows that name it.
    return {
        sub("", "file0", "ファイル(&F)"),
        sub("file0", "atena0", "宛名印刷", false),
        sub("atena0", "set1", "葉書印刷"),
        sub("atena0", "set2", "タックシール"),
        sub("atena0", "set3", "封筒"),
        sub("file0", "set4", "領収書", true, false),
        item("file0", "mailsofug", "メール送付", 0, "", false),
        item("file0", "N2", "住所CSV書き出し", 71),
        item("file0", "inportg", "CSVデータの取り込み(&C)", 72, "", true, false),
        item("file0", "exit1", "終了(&X)", 99),
        edit,
        item("searthen0", "Addg", "データ追加(&A)", 1, "F2"),
        item("searthen0", "N3", "追加時セルｺﾋﾟｰをする", 4, "Ctrl+F2", true, false),
        item("searthen0", "teiseig", "データ訂正(&U)", 2, "F3"),
        item("searthen0", "enterg", "データ閲覧 Enter", 3, "", false),
        item("searthen0", "searthen5", "全データ選択(&S)", 5, "Ctrl+A"),
        item("searthen0", "searthen6", "全データ選択解除(&K)", 6, "", false),
        item("searthen0", "autodialg", "オートダイアル", 7, "Ctrl+F4"),
        item("searthen0", "emailg", "メールを開く", 8),
        item("searthen0", "cellCopyg", "セル内容コピー", 9),
        sub("", "Tyu0", "簡易抽出(&S)"),
        item("Tyu0", "tyusyutu1", "データの抽出", 19, "F5"),
        sub("", "show0", "表示(&V)"),
        sub("show0", "show1", "拡大率切替(&K) F6"),
        sub("show0", "show2", "表示色変更(&C)"),
        item("show0", "cellWg", "現在のセル幅", 200, "Shift+F3"),
        sub("", "kan0", "環境設定(&M)"),
        item("kan0", "kan3", "定義設定(&D)", 10),
        sub("kan0", "kanityusyutuSetg", "簡易抽出設定"),
    };
}

ListKeyDecision keyDecision(int key, int modifiers)
{
    auto command = [](int tag, const char *item) {
        return ListKeyDecision{ListKeyAction::Command, tag, QString::fromLatin1(item)};
    };
    auto act = [](ListKeyAction action) { return ListKeyDecision{action, 0, QString()}; };
    // modifiers is a mask (Shift 1, Ctrl 2, Alt 4). Every case compares it exactly, except the
    // page keys, which test only the Alt bit. An empty decision means the key is not a list key.
    switch (key) {
    case VK_ESCAPE:
        return act(ListKeyAction::Close);
    case VK_SPACE:
        return modifiers == 0 ? act(ListKeyAction::ToggleMark) : ListKeyDecision{};
    case VK_PRIOR:
    case VK_NEXT:
        // Alt+PgDn raises the level and Alt+PgUp lowers it, with or without Shift or Ctrl as well.
        if (modifiers & 4)
            return act(key == VK_NEXT ? ListKeyAction::LevelUp : ListKeyAction::LevelDown);
        return {};
    case VK_F1:
        return modifiers == 0 ? act(ListKeyAction::Help) : ListKeyDecision{};
    case VK_F1 + 1:
        // F2 alone adds an entry (tag 1), and Ctrl+F2 adds one with the cell copy (tag 4).
        return modifiers == 2 ? command(4, "N3") : modifiers == 0 ? command(1, "Addg") : ListKeyDecision{};
    case VK_F1 + 2:
        // F3 alone corrects an entry (tag 2), and Shift+F3 asks for the cell width (tag 200).
        return modifiers == 1 ? command(200, "cellWg") : modifiers == 0 ? command(2, "teiseig") : ListKeyDecision{};
    case VK_F1 + 3:
        return modifiers == 2 ? command(7, "autodialg") : ListKeyDecision{};
    case VK_F1 + 4:
        // The extraction follows its menu, which is off while one is shown.
        return modifiers == 0 ? command(19, "Tyu0") : ListKeyDecision{};
    case VK_F1 + 5:
        return modifiers == 0 ? act(ListKeyAction::LevelUp) : ListKeyDecision{};
    case 'A':
        return modifiers == 2 ? command(5, "searthen5") : ListKeyDecision{};
    default:
        return {};
    }
}

RecordRequest RecordFormRequest(int tag, int idno, bool cellCopy)
{
    const QStringList commands{QStringLiteral("追加"), QStringLiteral("訂正"), QStringLiteral("閲覧"), QStringLiteral("追加")};
    // Tags 1 to 4 map to 追加, 訂正, 閲覧 and 追加; any other tag gets an empty command.
    const QString command = commands.value(tag - 1);
    // Only tag 1 forces idno to 0, and cellCopy holds only for tag 4. For example tag 4, idno 12
    // and cellCopy true keep both.
    return RecordRequest{.command = command, .gindex = RecordKind::PhoneEntry, .idno = tag == 1 ? 0 : idno, .cellCopy = tag == 4 && cellCopy};
}

NoticeAction DecideNotice(const QString &notice)
{
    if (notice.isEmpty())
        return NoticeAction::None;
    // The tests run in order, so a notice holding both "select" and "電話" reloads the lists.
    // Restore needs an exact match.
    if (notice.contains(QStringLiteral("select")))
        return NoticeAction::ReloadLists;
    if (notice.contains(QStringLiteral("電話")))
        return NoticeAction::Refill;
    if (notice == u"復元処理")
        return NoticeAction::Restore;
    return NoticeAction::None;
}

QString NoticeAnnouncement(NoticeAction action)
{
    switch (action) {
    case NoticeAction::ReloadLists:
        return QStringLiteral("選択データ更新");
    case NoticeAction::Refill:
        return QStringLiteral("データ更新");
    default:
        // Restore and None say nothing.
        return QString();
    }
}

// For example telids [7, 3, 9] with selectId 9 give row 3. A selectId below 1, an id that is not
// listed, or an empty list gives row 1.
int CursorRowAfterRefill(const QList<int> &telids, int selectId)
{
    if (selectId >= 1) {
        const int at = int(telids.indexOf(selectId));
        if (at >= 0)
            return at + 1;
    }
    return 1;
}

QString Caption(const QString &title, int rows, int marked)
{
    QString caption = title + u' ' + QString::number(rows) + QStringLiteral("件");
    if (marked > 0)
        caption += QStringLiteral("　ﾁｪｯｸ  ") + QString::number(marked) + QStringLiteral("件");
    return caption;
}

} // namespace quenlar::phonebook
