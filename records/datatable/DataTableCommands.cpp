// The data table's commands without widgets.
#include "records/datatable/DataTableCommands.h"

#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "printing/definitions/PrintDefinition.h"

namespace quenlar::datatable {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A value of a list cut at its separators.
QString listSafe(QString value)
{
    // Half-width commas and semicolons become full width and line breaks become spaces, so a name
    // cannot split an item of "kkid;name;honorific" or the comma list of items.
    value.replace(u',', u'，');
    value.replace(u';', u'；');
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// A cell's lines in the print text: a line that starts like a section line
// ("[END]") would end the data block, so its bracket becomes full width.
QString printLines(const QString &value)
{
    // Only a leading "[" changes; the rest of each line stays, and the lines are joined again with
    // CRLF, the break the print text uses.
    QStringList lines = SplitLines(value);
    for (QString &line : lines) {
        if (line.startsWith(u'['))
            line[0] = u'［';
    }
    return lines.join(kCrLf);
}

} // namespace

// Each row names its parent submenu, its own name, the caption, the Tag and a shortcut text; the
// table is built once and kept. The Tags are those commandOfTag() maps, and the rows with an empty
// caption still carry the Tab and Shift+Tab Tags 31 and 32.
const QList<MenuTableItem> &MenuTable()
{
    static const QList<MenuTableItem> table = {
        TableSubmenuRow("", "file0", "ファイル(&F)"),
        TableMenuRow("file0", "dataidog", "", 31, "Tab"),
        TableMenuRow("file0", "SiftTab1", "", 32, "Shift+Tab"),
        TableMenuRow("file0", "yotei1g", "予定表開く(追加は現在の患者のみ)", 29),
        TableMenuRow("file0", "yotei2g", "現在の患者の予約を開く", 30),
        TableDisabledRow(TableSubmenuRow("file0", "atena0", "宛名印刷")),
        TableSubmenuRow("atena0", "set1", "葉書印刷"),
        TableSubmenuRow("atena0", "set2", "タックシール"),
        TableSubmenuRow("atena0", "set3", "封筒"),
        TableMenuRow("file0", "sejyutuitirang", "詳細一覧", 5, "Ctrl+Enter"),
        TableDisabledRow(TableMenuRow("file0", "meisairyosyug", "明細付領収書発行", 73)),
        TableSubmenuRow("file0", "set4", "領収書発行"),
        TableHiddenRow(TableMenuRow("file0", "RyosyuViewg", "領収書記録閲覧", 8)),
        TableMenuRow("file0", "dataprintg", "データプリント", 115),
        TableMenuRow("file0", "kanikakidasig", "住所CSV書き出し", 70),
        TableMenuRow("file0", "inportg", "CSVデータの取り込み(&C)", 71),
        TableMenuRow("file0", "exit1", "終了(&X)", 999),

        TableSubmenuRow("", "searthen0", "データ編集(&E)"),
        TableMenuRow("searthen0", "Addg", "データ追加(&A)", 1, "F2"),
        TableMenuRow("searthen0", "add2g", "同居の家族を追加", 4, "Ctrl+F2"),
        TableMenuRow("searthen0", "teiseig", "データ訂正(&U)", 2, "F3"),
        TableDisabledRow(TableMenuRow("searthen0", "enterg", "データ閲覧", 3, "Enter")),
        TableMenuRow("searthen0", "searthen5", "全データ選択(&S)", 5, "Ctrl+A"),
        TableDisabledRow(TableMenuRow("searthen0", "searthen6", "全データ選択解除(&K)", 6)),
        TableMenuRow("searthen0", "memoopen", "メモ", 7, "Ctrl+F4"),
        TableDisabledRow(TableMenuRow("searthen0", "cellCopyg", "セル内容コピー", 9)),
        TableMenuRow("searthen0", "chkhenkog", "チェック変更表", 201),

        TableSubmenuRow("", "Tyu0", "簡易抽出(&S)"),
        TableMenuRow("Tyu0", "tyusyutu1", "データの抽出", 19, "F5"),

        TableSubmenuRow("", "show0", "表示(&V)"),
        TableSubmenuRow("show0", "kadoug", "稼働"),
        TableTickedRow(TableMenuRow("kadoug", "kadou1", "全て表示", 21)),
        TableTickedRow(TableMenuRow("kadoug", "kadou2", "チェック表示", 22)),
        TableTickedRow(TableMenuRow("kadoug", "kadou3", "チェックナシ表示", 23)),
        TableSubmenuRow("show0", "new_kanjyag", "最近の患者を表示"),
        TableSubmenuRow("show0", "show1", "拡大率切替(&K)"),
        TableSubmenuRow("show0", "show2", "表示色変更(&C)"),
        TableHiddenRow(TableSubmenuRow("show0", "Sort0", "主ソート(&S)")),
        TableHiddenRow(TableSubmenuRow("show0", "subsort0", "副ソート(&S)")),
        TableSubmenuRow("show0", "C1", "カレンダー(&C)"),
        TableMenuRow("C1", "calender1", "えとカレンダー(&C)", 24),
        TableMenuRow("show0", "cellWg", "現在のセル幅変更", 200, "Shift+F3"),

        TableSubmenuRow("", "kan0", "環境設定(&M)"),
        TableMenuRow("kan0", "kan3", "定義設定(&D)", 25),
        TableSubmenuRow("kan0", "selectset0", "各選択設定(&S)"),
        TableSubmenuRow("kan0", "Kan5", "日付読み設定(&Y)"),
        TableTickedRow(TableMenuRow("Kan5", "SyosaiYomi1", "曜日も読む", 26)),
        TableTickedRow(TableMenuRow("Kan5", "SyosaiYomi2", "通常", 27)),
        TableTickedRow(TableMenuRow("Kan5", "SyosaiYomi3", "年は省く", 28)),
        TableSubmenuRow("kan0", "kuhakucellyomi0", "空白のセル読み"),
        TableTickedRow(TableMenuRow("kuhakucellyomi0", "kuhakucellyomi1", "読む", 111)),
        TableTickedRow(TableMenuRow("kuhakucellyomi0", "kuhakucellyomi2", "読まない", 112)),
        TableSubmenuRow("kan0", "kanityusyutuSetg", "簡易抽出設定"),
        TableSubmenuRow("kan0", "tyusyutusyu0", "簡易抽出一覧表種別"),
        TableTickedRow(TableMenuRow("tyusyutusyu0", "tyusyutusyu1", "患者の画面", 120)),
        TableTickedRow(TableMenuRow("tyusyutusyu0", "tyusyutusyu2", "抽出一覧表", 121)),
        TableSubmenuRow("kan0", "gamen0", "画面分割"),
        TableTickedRow(TableMenuRow("gamen0", "gamen1", "３つに分割", 33)),
        TableTickedRow(TableMenuRow("gamen0", "gamen2", "1画面", 34)),
    };
    return table;
}

TagCommand commandOfTag(int tag)
{
    struct Range {
        int low, high;
        Command command;
        int onTag;   // the Tag of a switch's "on" side; 0 for none
    };
    // The first range holding the Tag wins. A Tag in no range, such as 8 of the receipt record,
    // maps to None; 99 and 999 both close.
    static const Range ranges[] = {
        {1, 4, Command::Record, 0},           {5, 6, Command::MarkAll, 5},
        {7, 7, Command::Memo, 0},             {9, 9, Command::CellCopy, 0},
        {19, 19, Command::QuickExtraction, 0}, {21, 23, Command::ActiveFilter, 0},
        {24, 24, Command::Calendar, 0},       {25, 25, Command::Definitions, 0},
        {29, 30, Command::AppointmentBook, 0}, {31, 32, Command::MoveGrid, 0},
        {33, 34, Command::SplitScreen, 33},   {70, 70, Command::AddressExport, 0},
        {71, 71, Command::CsvImport, 0},      {73, 73, Command::ItemisedReceipt, 0},
        {75, 80, Command::QuickSearchField, 0}, {99, 99, Command::Close, 0},
        {999, 999, Command::Close, 0},        {100, 109, Command::RecentMonths, 0},
        {110, 110, Command::MonthSettings, 0}, {111, 112, Command::BlankReading, 111},
        {115, 115, Command::DataPrint, 0},    {120, 121, Command::ListKind, 120},
        {200, 200, Command::ColumnWidth, 0},  {201, 201, Command::CheckTable, 0},
    };
    for (const Range &r : ranges) {
        if (tag >= r.low && tag <= r.high) {
            // value is the Tag counted from its group: 22 gives filter 2 and 103 gives month 3,
            // while other commands keep the Tag itself. on holds only for a switch's on Tag: 111
            // reads blank cells and 112 does not; 5 marks all and 6 unmarks.
            const int base = r.command == Command::ActiveFilter ? 20 : r.command == Command::RecentMonths ? 100 : 0;
            return {r.command, tag, tag - base, r.onTag != 0 && tag == r.onTag};
        }
    }
    // An unknown Tag keeps the Tag, with value 0 and off.
    return {Command::None, tag, 0, false};
}

bool isSettingSwitch(Command command)
{
    // These are exactly the commands switchSetting() writes and switchAnnouncement() speaks.
    return command == Command::ActiveFilter || command == Command::SplitScreen || command == Command::BlankReading
        || command == Command::ListKind;
}

// Writes the one setting of a switch command and returns true; any other command leaves settings
// untouched and returns false.
bool switchSetting(const TagCommand &command, TKihon &settings)
{
    switch (command.command) {
    case Command::ActiveFilter:
        settings.activeFilter = command.value;
        return true;
    case Command::SplitScreen:
        settings.splitScreen = command.on;
        return true;
    case Command::BlankReading:
        settings.blankCellReading = command.on;
        return true;
    case Command::ListKind:
        settings.quickExtractionListKind = command.on;
        return true;
    default:
        return false;
    }
}

// A command that is no switch says nothing: the empty string.
QString switchAnnouncement(const TagCommand &command, const QString &caption)
{
    switch (command.command) {
    case Command::ActiveFilter:
        return activeFilterAnnouncement(command.value, caption);
    case Command::SplitScreen:
        return splitScreenAnnouncement(command.on);
    case Command::BlankReading:
        return blankReadingAnnouncement(command.on);
    case Command::ListKind:
        return listKindAnnouncement(command.on);
    default:
        return QString();
    }
}

bool recordCommandAllowed(int tag, const GridsView &view)
{
    // Adding (Tag 1) works on an empty grid; every other record command needs a row in the current
    // grid.
    return tag == 1 || view.rows(view.currentGrid) > 0;
}

int recentMonthsChoice(int tag, const QString &recentMonths)
{
    // Tag 100 is choice 0. Tag 100 + n takes item n of the semicolon list as GetListItem counts
    // it, and that item goes through StrToIntSafe.
    return tag == 100 ? 0 : StrToIntSafe(GetListItem(recentMonths, QStringLiteral(";"), tag - 100));
}

RecordTarget recordTarget(int tag, const GridsView &view)
{
    // The patient and the complaint always come from the current rows of grids 1 and 2, or 0 when
    // a grid is empty. idno is the key of the current grid's row, except for adding, which leaves
    // it at its default.
    RecordTarget t;
    const int grid = view.currentGrid;
    t.kkid = view.rows(1) > 0 ? view.at(1).patientId : 0;
    t.krid = view.rows(2) > 0 ? view.at(2).complaintId : 0;
    if (tag != 1 && view.rows(grid) > 0) {
        const DataTableRowKey &key = view.at(grid);
        t.idno = grid == 1 ? key.patientId : grid == 2 ? key.complaintId : key.treatmentId;
    }
    // The date is the complaint's on grid 2. On grid 3 it is the treatment's when grid 3 has rows
    // and the complaint's otherwise; grid 1 keeps the default.
    if (grid == 2) {
        t.hizuke = view.rows(2) > 0 ? view.at(2).date : 0;
    } else if (grid == 3) {
        t.hizuke = view.rows(2) > 0 ? view.at(2).date : 0;
        if (view.rows(3) > 0)
            t.hizuke = view.at(3).date;
    }
    // Only a correction (Tag 2) of a complaint, or of an existing treatment, asks for the fiscal
    // check.
    t.fiscalCheck = tag == 2 && (grid == 2 || (grid == 3 && view.rows(3) > 0));
    return t;
}

RecordRequest recordFormRequest(int tag, int grid, const RecordTarget &target, const QList<ContactField> &contactFields,
                                bool cellCopy)
{
    // Tags 1 to 4 pick the words in order, so Tag 4, the family add, is also an add.
    RecordRequest request{.command = GetCommaItem(QStringLiteral("追加,訂正,閲覧,追加"), tag),
                          .gindex = grid,
                          .idno = target.idno,
                          .kkid = target.kkid,
                          .krid = target.krid,
                          .hizuke = target.hizuke};
    // Only the family add carries the contact fields to copy and the grid's cell-copy choice.
    if (tag == 4) {
        request.kind = QStringLiteral("同居家族追加");
        request.transfer = contactFields;
        request.cellCopy = cellCopy;
    }
    return request;
}

FormRequest formRequest(int tag, const GridsView &view, const QList<ContactField> &contactFields)
{
    const int grid = view.currentGrid;
    switch (tag) {
    case 1:
    case 2:
    case 3:
    case 4:
        // The cell-copy choice of the current grid is copyField[grid - 1], with the grids counted
        // from 1.
        return {QStringLiteral("入力フォーム"),
                recordFormRequest(tag, grid, recordTarget(tag, view), contactFields, view.copyField[grid - 1]).toText()};
    case 19:
        return {QuickExtractionRequest::kindWord(), QuickExtractionRequest{.gindex = RecordKind::Patient}.toText()};
    case 24:
        return {QStringLiteral("カレンダー"), QString()};
    case 29:
    case 30:
        return {AppointmentBookRequest::kindWord(), appointmentBookRequest(tag, view).toText()};
    case 201:
        return {CheckTableRequest::kindWord(), CheckTableRequest{grid}.toText()};
    // Any other Tag gives an empty request.
    default:
        return {};
    }
}

QString itemisedReceiptText(const QList<ReceiptPatient> &patients, int honorificColumn)
{
    QStringList items;
    // Each patient becomes "kkid;name;honorific", and the patients are joined by ",". Id 12 with
    // honorificColumn 1 gives 12, the cut name and 様, since the honorific column is only used from
    // 2.
    for (const ReceiptPatient &p : patients)
        items << QString::number(p.kkid) + u';' + listSafe(p.name) + u';'
                + (honorificColumn >= 2 ? listSafe(p.honorific) : QStringLiteral("様"));
    return items.join(u',');
}

AppointmentBookRequest appointmentBookRequest(int tag, const GridsView &view)
{
    // Tag 29 opens the whole book and 30 only the current patient's; the patient is grid 1's
    // current row, or 0 on an empty grid.
    return {view.rows(1) > 0 ? view.at(1).patientId : 0,
            tag == 29 ? QStringLiteral("全体") : QStringLiteral("特定患者のみ")};
}

ReceiptRequest receiptRequest(const PrintJobParameter &layout, const QString &patientName, long long sum,
                              const QList<qint64> &treatmentIds)
{
    // Only the patient name is cut for lists; the sum goes as decimal text.
    return {layout.name, listSafe(patientName), QString::number(sum), layout, treatmentIds};
}

long long receiptSum(const GridColumns &columns, const QList<QStringList> &markedRowCells)
{
    long long sum = 0;
    for (const QStringList &cells : markedRowCells) {
        // Column c of the grid's columns reads cell c of a row, with cell 0 being the column
        // before the fields. Every column whose field name holds "num" in any case is added: two
        // marked rows with 1500 and 2000 in such a column sum to 3500. A cell beyond the row reads
        // as empty text.
        for (int c = 1; c <= columns.columns.size(); ++c) {
            if (columns.columns.at(c - 1).fieldName.contains(QStringLiteral("num"), Qt::CaseInsensitive))
                sum += StrToIntSafe(cells.value(c));
        }
    }
    return sum;
}

int nextGrid(int tag, const GridsView &view)
{
    const int grid = view.currentGrid;
    // Tab (31) goes down one grid from 1 or 2 when that grid has rows, and otherwise back to 1;
    // Tab on grid 3 returns to 1.
    if (tag == 31)
        return (grid == 1 || grid == 2) && view.rows(grid) > 0 ? grid + 1 : 1;
    // Shift+Tab goes up one grid. From grid 1 it jumps to 3 when grid 2 has rows, and otherwise
    // stays.
    if (grid > 1)
        return grid - 1;
    return view.rows(2) > 0 ? 3 : grid;
}

QString activeFilterAnnouncement(int filter, const QString &caption)
{
    return QStringLiteral("稼動 ") + GetCommaItem(QStringLiteral("全て,チェック,チェック ナシ"), filter)
        + QStringLiteral("に設定 ") + caption;
}

QString splitScreenAnnouncement(bool on)
{
    return (on ? QStringLiteral("3分割") : QStringLiteral("１画面")) + QStringLiteral("に変更 ");
}

QString blankReadingAnnouncement(bool on)
{
    return QStringLiteral("空白セルを") + (on ? QStringLiteral("読む") : QStringLiteral("読まない"))
        + QStringLiteral("に設定 ");
}

QString listKindAnnouncement(bool patientScreen)
{
    return QStringLiteral("簡易抽出時の一覧表を") + (patientScreen ? QStringLiteral("患者") : QStringLiteral("抽出一覧表"))
        + QStringLiteral("に設定 ");
}

KeyDecision keyDecision(int key, int modifiers, int grid)
{
    // One modifier counts: Alt over Ctrl over Shift.
    const int modifier = (modifiers & ModifierAlt) ? ModifierAlt
        : (modifiers & ModifierCtrl)               ? ModifierCtrl
        : (modifiers & ModifierShift)              ? ModifierShift
                                                   : ModifierNone;
    // A command carries its Tag and the name of its menu row. An empty KeyDecision is the answer
    // for keys this table does not act on.
    auto command = [](int tag, const char *item) { return KeyDecision{KeyAction::Command, tag, QString::fromLatin1(item)}; };
    auto act = [](KeyAction action) {
        KeyDecision d;
        d.action = action;
        return d;
    };
    switch (key) {
    case 13:  // Enter
        if (modifier == ModifierNone)
            return command(3, "teiseig");
        // Ctrl+Enter opens the detail list only from grid 3.
        if (modifier == ModifierCtrl && grid == 3)
            return command(5, "sejyutuitirang");
        return {};
    case 27:
        return act(KeyAction::Close);
    case 32:
        return act(KeyAction::ToggleMark);
    case KeyPageUp:
    case KeyPageDown:
        if (modifier == ModifierAlt)
            return act(key == KeyPageUp ? KeyAction::LevelDown : KeyAction::LevelUp);
        return {};
    case 112:  // F1
        return modifier == ModifierNone ? act(KeyAction::Help) : KeyDecision{};
    case 113:  // F2
        if (modifier == ModifierNone)
            return command(1, "Addg");
        return modifier == ModifierCtrl ? command(4, "add2g") : KeyDecision{};
    case 114:  // F3
        if (modifier == ModifierNone)
            return command(2, "teiseig");
        return modifier == ModifierShift ? command(200, "cellWg") : KeyDecision{};
    case 115:  // F4
        return modifier == ModifierCtrl ? command(7, "memoopen") : KeyDecision{};
    // F5 and F6 act with any modifiers; F6 raises the level as Alt+PageDown does.
    case 116:  // F5
        return command(19, "tyusyutu1");
    case 117:  // F6
        return act(KeyAction::LevelUp);
    case 'A':
        return modifier == ModifierCtrl ? command(5, "searthen5") : KeyDecision{};
    default:
        return {};
    }
}

EntryMenuState entryMenuState(const GridsView &view, int markCount, bool extractionShown, const QStringList &titles)
{
    EntryMenuState s;
    const int grid = view.currentGrid;
    const bool hasRows = view.rows(grid) > 0;
    // copyField and titles are indexed by grid - 1.
    const bool copy = view.copyField[grid - 1];
    const QString t1 = titles.value(0), t2 = titles.value(1), t3 = titles.value(2);
    const QString title = titles.value(grid - 1);
    s.editMenuTitle = title + QStringLiteral("編集(&E)");
    s.add2Visible = (grid == 1 || copy) && hasRows;
    if (copy)
        s.add2Caption = title + QStringLiteral("追加時セルｺﾋﾟｰをする");
    s.correctEnabled = hasRows;
    s.addressEnabled = grid == 1 && markCount > 0;
    s.dataPrintEnabled = grid == 3 && markCount > 0;
    s.itemisedEnabled = grid == 1 && markCount > 0;
    s.grid1Only = grid == 1;
    s.extractionEnabled = grid == 1 && !extractionShown;
    s.appointmentEnabled = view.rows(1) > 0;
    // nextCaption stays empty on grid 3 and on grid 1 without rows; otherwise it names where
    // nextGrid()'s Tab goes.
    if ((grid == 1 || grid == 2) && hasRows)
        s.nextCaption = QStringLiteral("現在の") + t1 + QStringLiteral("の") + (grid == 1 ? t2 : t3)
            + QStringLiteral("に移動 TAB");
    else if (grid == 2)
        s.nextCaption = QStringLiteral("現在の") + t1 + QStringLiteral("に戻る   TAB");
    // On grid 1 the caption names the third title when grid 2 has rows, since nextGrid()'s
    // Shift+Tab jumps to grid 3 then.
    if (grid == 1)
        s.previousCaption = QStringLiteral("現在の") + t1 + QStringLiteral("の") + (view.rows(2) > 0 ? t3 : t2)
            + QStringLiteral("に移動 Shift+TAB");
    else if (grid == 2)
        s.previousCaption = QStringLiteral("現在の") + t1 + QStringLiteral("に戻る   Shift+TAB");
    else
        s.previousCaption = QStringLiteral("現在の") + t1 + QStringLiteral("に戻る   TAB");
    return s;
}

MarkMenuState markMenuState(int grid, int markCount, int rowCount, const QString &treatmentTitle)
{
    MarkMenuState s;
    s.addressEnabled = markCount > 0;
    s.dataPrintEnabled = markCount > 0;
    // Marking all stays possible while fewer rows are marked than listed. The receipt caption
    // takes the treatment title only on grid 3 with marks.
    s.markAllEnabled = markCount < rowCount;
    s.unmarkAllEnabled = markCount > 0;
    s.receiptCaption = (grid == 3 && markCount > 0 ? treatmentTitle : QString()) + QStringLiteral("領収書発行");
    s.itemisedEnabled = grid == 1 && markCount > 0;
    return s;
}

QString appointmentCaption(const QString &patientTitle)
{
    return QStringLiteral("現在") + patientTitle + QStringLiteral("の予定表開く(追加は現在の") + patientTitle
        + QStringLiteral("のみ)");
}

QString dataPrintText(const QString &layout, int currentGrid,
                      const std::function<QString(int grid, const QString &field)> &cell, const QStringList &titles)
{
    // An empty layout gives empty text. Otherwise the text has a [印刷定義] header, an [印刷基本] section
    // of ten keys and a [データ] section, the last two each closed by [END].
    if (layout.isEmpty())
        return QString();
    static const QStringList keys = {QStringLiteral("用紙サイズ"), QStringLiteral("上余白"), QStringLiteral("左余白"),
                                     QStringLiteral("右余白"), QStringLiteral("下余白"), QStringLiteral("高さ"),
                                     QStringLiteral("文字高さ"), QStringLiteral("左右余白"), QStringLiteral("タイトル"),
                                     QStringLiteral("タイトル文字高さ")};
    // Lengths are millimetres, whole or with decimals ("10.5", "20", "15.00"),
    // handed on in hundredths; the paper name and the title as they stand.
    static const QStringList texts = {QStringLiteral("用紙サイズ"), QStringLiteral("タイトル")};
    QStringList basic;
    for (const QString &key : keys) {
        const QString value = GetSectionValue(layout, QStringLiteral("印刷基本"), key);
        // The paper name, the title and blank values are copied as written. A length such as
        // "10.5" becomes 1050, and a length MmToHundredths cannot read leaves the key with an
        // empty value.
        if (texts.contains(key) || value.trimmed().isEmpty()) {
            basic << key + u'=' + value;
            continue;
        }
        const std::optional<int> length = MmToHundredths(value.trimmed());
        basic << key + u'=' + (length ? QString::number(*length) : QString());
    }
    QStringList blocks;
    // Blocks run from grid 1 to the current grid, at most 3: printing from grid 2 gives the
    // patient and complaint blocks.
    for (int g = 1; g <= currentGrid && g <= 3; ++g) {
        QStringList lines;
        // Each grid's layout section holds field=caption lines; a line without "=" is skipped.
        for (const QString &pair : SplitLines(GetSectionBlock(layout, QString::number(g), QStringLiteral("[]")))) {
            if (!pair.contains(u'='))
                continue;
            const QString field = GetPairName(pair);
            const QString caption = GetPairValue(pair);
            const QString v = printLines(cell(g, field));
            // An empty cell prints "caption なし". A memo field puts its caption in brackets on a
            // line of its own above its lines, and any other field prints the caption and the
            // value on one line.
            if (v.isEmpty())
                lines << caption + QStringLiteral(" なし");
            else if (field.contains(QStringLiteral("memo"), Qt::CaseInsensitive))
                lines << u'[' + caption + u']' + kCrLf + v;
            else
                lines << caption + u' ' + v;
        }
        // A grid with no printable lines adds no block, not even its title.
        if (!lines.isEmpty())
            blocks << QStringLiteral("《") + titles.value(g - 1) + QStringLiteral("》") + kCrLf + lines.join(kCrLf);
    }
    return QStringLiteral("[印刷定義]\r\n基本定義名=データ表印刷\r\nコントロール定義=なし\r\n[印刷基本]\r\n")
        + basic.join(kCrLf) + kCrLf + QStringLiteral("[END]") + kCrLf + QStringLiteral("[データ]") + kCrLf
        + blocks.join(kCrLf + kCrLf) + kCrLf + QStringLiteral("[END]");
}

QList<int> addressExportIds(const QList<DataTableRowKey> &patientRows, const QList<int> &markedRows)
{
    QList<int> ids;
    // Marked rows count from 1; a row outside the list, or one with no patient id above 0, is
    // skipped.
    for (int row : markedRows)
        if (row >= 1 && row <= patientRows.size() && patientRows.at(row - 1).patientId > 0)
            ids << patientRows.at(row - 1).patientId;
    // With no usable mark every listed patient is exported: marks {5} on three rows export all
    // three.
    if (!ids.isEmpty())
        return ids;
    for (const DataTableRowKey &key : patientRows)
        if (key.patientId > 0)
            ids << key.patientId;
    return ids;
}

} // namespace quenlar::datatable
