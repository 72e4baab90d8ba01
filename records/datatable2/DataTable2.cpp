// Data table 2's menu, keys, captions, lock lines, claim list and basic
// information fields.

#include "records/datatable2/DataTable2.h"

#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"

namespace quenlar::datatable2 {

using datatable::MenuTableItem;

namespace {

// Separates the lines of the [基本] section that basicSectionText builds.
const QString kCrLf = QStringLiteral("\r\n");

QString dayText(int ymd)
{
    return QString::number(YmdDay(ymd));
}

} // namespace

const QList<MenuTableItem> &MenuTable()
{
    // Built once, on the first call. A row with a number carries the Tag that commandOfTag turns
    // into a command; 固定 and 解除 carry 70 and 71, the Lock range whose "on" side is 70. Submenu
    // rows carry no Tag, and each row names its parent by object name, "" for the top level.
    static const QList<MenuTableItem> table = {
        TableSubmenuRow("", "File1", "ファイル(&F)"),
        TableSubmenuRow("File1", "teigig0", "定義読込"),
        TableSubmenuRow("File1", "rockg", "ロック"),
        TableTickedRow(TableMenuRow("rockg", "rockg1", "固定", 70)),
        TableTickedRow(TableMenuRow("rockg", "rockg2", "解除", 71)),
        TableMenuRow("File1", "seikyuitirang", "請求書一覧表", 5),
        TableSubmenuRow("File1", "printg", "助成請求書印刷"),
        TableMenuRow("File1", "helpg", "説明", 120),
        TableMenuRow("File1", "Exit1", "終了(&X)", 99),

        TableSubmenuRow("", "hen0", "編集"),
        TableMenuRow("hen0", "teiseig", "データ訂正(&U)", 1, "F3"),
        TableMenuRow("hen0", "kihon0g", "基本情報入力", 2),
        TableMenuRow("hen0", "hizukeg", "日付入力 ", 3),

        TableSubmenuRow("", "hizukehen", "日付操作(&J)"),

        TableSubmenuRow("", "show0", "表示(&V)"),
        TableSubmenuRow("show0", "hyojikeisikig", "表示形式(&T)\tCtrl+F1"),
        TableSubmenuRow("show0", "show1", "拡大率切替(&K)\tF6"),
        TableSubmenuRow("show0", "show2", "表示色変更(&C)"),
        TableSubmenuRow("show0", "kijunyoubig", "週間表示の基準曜日(&W)"),
        TableSubmenuRow("show0", "SyukeiTukiHen", "年間表示の基準月(&C)"),
        TableSubmenuRow("show0", "hokensyu0", "保険種別"),

        TableSubmenuRow("", "kankyo0", "環境設定(&M)"),
        TableMenuRow("kankyo0", "kankyo1", "定義設定(&D)", 10),
        TableSubmenuRow("kankyo0", "Kan5", "日付読み設定"),
        TableTickedRow(TableMenuRow("Kan5", "Kan51", "曜日も読む", 26)),
        TableTickedRow(TableMenuRow("Kan5", "Kan52", "通常", 27)),
        TableTickedRow(TableMenuRow("Kan5", "Kan53", "年は省く", 28)),
        TableSubmenuRow("kankyo0", "kuhakucellyomi0", "空白のせるを読む"),
        TableTickedRow(TableMenuRow("kuhakucellyomi0", "kuhakucellyomi1", "読む", 111)),
        TableTickedRow(TableMenuRow("kuhakucellyomi0", "kuhakucellyomi2", "読まない", 112)),
        TableSubmenuRow("kankyo0", "insatuset0g", "印刷設定"),
        TableSubmenuRow("kankyo0", "neng0", "印刷時の年設定"),
        TableTickedRow(TableMenuRow("neng0", "neng1", "西暦年", 113)),
        TableTickedRow(TableMenuRow("neng0", "neng2", "元号年", 114)),
    };
    return table;
}

ModeVisibility modeVisibility(bool claimMode)
{
    const QStringList claim = {QStringLiteral("rockg"), QStringLiteral("seikyuitirang"), QStringLiteral("printg"),
                               QStringLiteral("insatuset0g"), QStringLiteral("hen0"), QStringLiteral("neng0"),
                               QStringLiteral("helpg"), QStringLiteral("hokensyu0")};
    const QStringList plain = {QStringLiteral("hyojikeisikig"), QStringLiteral("hizukehen"),
                               QStringLiteral("kijunyoubig"), QStringLiteral("SyukeiTukiHen")};
    // The two lists swap places with the mode, so each item is in the first list in one mode and
    // in the second in the other.
    return claimMode ? ModeVisibility{claim, plain} : ModeVisibility{plain, claim};
}

TagCommand commandOfTag(int tag)
{
    struct Range {
        int low, high;
        Command command;
        int base;    // the value is the Tag less this
        int onTag;   // the Tag of the "on" side; 0 for none
    };
    // Each range gives one command to a span of Tags; value is Tag minus base, and on is set only
    // when Tag equals onTag. For example 33 gives StartWeekday with value 3, 45 gives StartMonth
    // with value 7, 6 gives ClaimForm off and 7 gives it on, and 112 gives BlankReading off.
    static const Range ranges[] = {
        {1, 1, Command::Correction, 0, 0},          {2, 2, Command::BasicInformation, 0, 0},
        {3, 3, Command::SubmissionDate, 0, 0},      {5, 5, Command::ClaimList, 0, 0},
        {6, 7, Command::ClaimForm, 0, 7},           {8, 8, Command::ClaimDefinition, 0, 0},
        {10, 10, Command::DefinitionSettings, 0, 0}, {18, 19, Command::AdjacentDate, 0, 19},
        {21, 24, Command::PeriodView, 20, 0},       {31, 37, Command::StartWeekday, 30, 0},
        {39, 50, Command::StartMonth, 38, 0},       {70, 71, Command::Lock, 0, 70},
        {99, 99, Command::Close, 0, 0},             {111, 112, Command::BlankReading, 0, 111},
        {113, 114, Command::PrintYear, 0, 113},     {120, 120, Command::ClaimExplanation, 0, 0},
    };
    // The ranges do not overlap, so the first match is the only one.
    for (const Range &r : ranges)
        if (tag >= r.low && tag <= r.high)
            return {r.command, tag, tag - r.base, r.onTag != 0 && tag == r.onTag};
    // A Tag outside every range, such as 4, 9 or 13 to 17, comes back as None with value 0.
    return {Command::None, tag, 0, false};
}

bool commandAllowed(Command command, bool claimMode)
{
    // The four claim commands need claim mode, the period view needs its absence, and every other
    // command is allowed in both.
    switch (command) {
    case Command::BasicInformation:
    case Command::SubmissionDate:
    case Command::ClaimList:
    case Command::Lock:
        return claimMode;
    case Command::PeriodView:
        return !claimMode;
    default:
        return true;
    }
}

bool switchSetting(const TagCommand &command, TKihon &settings)
{
    // Only these three commands change the settings in place; true means handled, and false leaves
    // any other command to the caller. Tag 35 sets startWeekday to 5, Tag 111 turns blank-cell
    // reading on.
    switch (command.command) {
    case Command::BlankReading:
        settings.blankCellReading = command.on;
        return true;
    case Command::StartWeekday:
        settings.startWeekday = command.value;
        return true;
    case Command::StartMonth:
        settings.startMonth = command.value;
        return true;
    default:
        return false;
    }
}

KeyDecision keyDecision(int key, int modifiers)
{
    // Bits of the caller's modifiers value, local to this function.
    constexpr int Shift = 1, Ctrl = 2, Alt = 4;
    auto command = [](int tag, const char *item) { return KeyDecision{KeyAction::Command, tag, QString::fromLatin1(item)}; };
    auto act = [](KeyAction action, int tag = 0) { return KeyDecision{action, tag, QString()}; };
    // Key numbers are Windows virtual-key codes: 27 Escape, 32 Space, 13 Enter, 33 and 34 PageUp
    // and PageDown, 36 Home, 38 and 40 Up and Down. A default KeyDecision means no action.
    switch (key) {
    case 27:
        return act(KeyAction::Close);
    case 112:  // F1
        // Ctrl+F1 cycles the view form; F1 with any other modifiers asks for help.
        return act(modifiers & Ctrl ? KeyAction::ViewCycle : KeyAction::Help);
    case 32:
        // Space, and Enter below, act only with no modifier at all.
        return modifiers == 0 ? act(KeyAction::Claim) : KeyDecision{};
    case 117:  // F6
        return act(KeyAction::LevelUp);
    case 114:  // F3
        // F3 and a plain Enter both give Tag 1 with the item "teiseig", the correction item of the
        // menu table.
        return command(1, "teiseig");
    case 13:
        return modifiers == 0 ? command(1, "teiseig") : KeyDecision{};
    case 33:  // PageUp
    case 34:  // PageDown
        // Alt is checked before Ctrl: Alt+PageUp goes a level down and Alt+PageDown a level up;
        // Ctrl gives Tags 16 and 17 and no modifier Tags 14 and 15, each with no item name.
        if (modifiers & Alt)
            return act(key == 33 ? KeyAction::LevelDown : KeyAction::LevelUp);
        if (modifiers & Ctrl)
            return command(key == 33 ? 16 : 17, "");
        return command(key == 33 ? 14 : 15, "");
    case 36:  // Home
        // Only Ctrl+Shift+Home gives a decision; Home with other modifiers gives none.
        if ((modifiers & Ctrl) && (modifiers & Shift))
            return act(KeyAction::TodayQuiet, 13);
        return {};
    case 38:  // Up
    case 40:  // Down
        // Ctrl+Up and Ctrl+Down give Tags 18 and 19, the AdjacentDate range, in which 19 is the
        // "on" side.
        if (modifiers & Ctrl)
            return act(KeyAction::AdjacentQuiet, key == 38 ? 18 : 19);
        return {};
    default:
        return {};
    }
}

// ---- captions ---------------------------------------------------------------------

QString monthKey(int from)
{
    return FormatYmd(from, QStringLiteral("年月"));
}

QString periodText(int form, int from, int to)
{
    // GetCommaItem counts from 1, so forms 1 to 4 pick 日, 週, 月 and 年; a form outside 1 to 4 gives
    // an empty caption.
    const QString unit = GetCommaItem(QStringLiteral("日,週,月,年"), form) + QStringLiteral("間 ");
    switch (form) {
    case 1:
        return unit + FormatYmd(from, QStringLiteral("/")) + QStringLiteral("日");
    case 2:
        // Only the week form shows both ends of the period; the year form uses just the year
        // number of from.
        return unit + FormatYmd(from, QStringLiteral("/")) + QStringLiteral("～") + FormatYmd(to, QStringLiteral("/"));
    case 3:
        return unit + FormatYmd(from, QStringLiteral("年月")) + QStringLiteral("度");
    case 4:
        return unit + QString::number(YmdYear(from)) + QStringLiteral("年度");
    default:
        return QString();
    }
}

QString grid1Caption(const Grid1CaptionParts &p)
{
    QString text = QStringLiteral("データ表 <保険種=") + p.insuranceCaption + u'>';
    // Without a definition name a single space follows the insurance part; otherwise the name
    // stands in parentheses.
    text += p.definitionName.isEmpty() ? QStringLiteral(" ") : u'(' + p.definitionName + QStringLiteral(") ");
    text += QString::number(p.rows) + QStringLiteral("件 (ﾁｪｯｸ ") + QString::number(p.claims) + QStringLiteral("件) ");
    // The lock state appears only in claim mode.
    if (p.claimMode)
        text += QStringLiteral("ロック=") + (p.locked ? QStringLiteral("固定 ") : QStringLiteral("解除 "));
    return text + p.period;
}

QString grid2Caption(const QString &title, const QString &patientName, int rows, const QString &period)
{
    return title + u' ' + patientName + u' ' + QString::number(rows) + QStringLiteral("件 ") + period;
}

QString submissionItemCaption(int date)
{
    return QStringLiteral("日付入力 ") + FormatYmd(date, QStringLiteral("/"));
}

QString correctionCaption(int grid)
{
    return grid == 1 ? QStringLiteral("保険番号訂正") : QStringLiteral("病名・症状訂正");
}

int nextViewForm(int form)
{
    // Cycles 1, 2, 3, 4, then back to 1; any form outside that range also restarts at 1.
    return form >= 1 && form < 4 ? form + 1 : 1;
}

QString viewFormWord(int form)
{
    return GetCommaItem(QStringLiteral("にっかん,週間,月間,年間"), form) + QStringLiteral("表示 ");
}

// ---- the monthly lock ----------------------------------------------------------------

MonthLock readMonthLock(const QString &lockMemo, const QString &key)
{
    // The line holds the lock digit and the date, separated by a comma. Only a first item of
    // exactly "1" counts as locked; anything else, a missing line included, is unlocked.
    const QString line = GetSectionValue(lockMemo, QStringLiteral("ロック"), key);
    MonthLock lock;
    lock.locked = GetCommaItem(line, 1) == u"1";
    lock.submissionDate = StrToIntSafe(GetCommaItem(line, 2));
    return lock;
}

QString withMonthLock(const QString &lockMemo, const QString &key, const MonthLock &lock)
{
    QString memo = lockMemo;
    // Written back in the same two-item form into a copy, which is returned; lockMemo itself is
    // left as it was.
    SetSectionValue(memo, QStringLiteral("ロック"), key,
                    (lock.locked ? QStringLiteral("1,") : QStringLiteral("0,")) + QString::number(lock.submissionDate));
    return memo;
}

bool westernYears(const QString &basicMemo)
{
    // Only exactly "1" means western years; any other value, or none, means era years.
    return GetSectionValue(basicMemo, QStringLiteral("設定"), QStringLiteral("年設定")) == u"1";
}

QString withWesternYears(const QString &basicMemo, bool western)
{
    QString memo = basicMemo;
    SetSectionValue(memo, QStringLiteral("設定"), QStringLiteral("年設定"), western ? QStringLiteral("1") : QStringLiteral("0"));
    return memo;
}

// ---- the claim list ----------------------------------------------------------------------

QList<ClaimColumn> parseClaimColumns(const QString &listText)
{
    QList<ClaimColumn> columns;
    // An empty text gives no columns rather than one blank column.
    if (listText.isEmpty())
        return columns;
    // Items are split on commas and parts on semicolons: two texts and the third part read as a
    // number, with missing parts empty. Unlike parseBasicFields, an item with an empty first part
    // still makes a column.
    for (const QString &item : listText.split(u',')) {
        const QStringList parts = item.split(u';');
        columns << ClaimColumn{parts.value(0), parts.value(1), StrToIntSafe(parts.value(2))};
    }
    return columns;
}

QStringList ClaimList::rowCells(int row) const
{
    QStringList cells;
    // Rows count from 1; a row outside the patients, the total row included, gives an empty list.
    if (row < 1 || row > patients.size())
        return cells;
    const ClaimPatient &p = patients.at(row - 1);
    // The cells are the row number, hoken, name, syojyo, the count of days, and then one cell per
    // day. With 7 columns and a patient of 4 days, 9 cells are made, the last two days are
    // dropped, and the count still says 4.
    cells << QString::number(row) << p.hoken << p.name << p.syojyo << QString::number(p.days.size());
    for (int day : p.days)
        cells << dayText(day);
    // A patient with more days than day columns keeps to the columns there are.
    while (cells.size() > columnCount())
        cells.removeLast();
    // Fewer days than day columns are padded with empty cells, so every row has exactly
    // columnCount cells.
    while (cells.size() < columnCount())
        cells << QString();
    return cells;
}

QString ClaimList::fieldList() const
{
    QStringList fields;
    for (const ClaimColumn &c : columns)
        fields << c.field;
    // The field parts in column order, joined with commas; the window hands them to the grid as
    // its column kinds.
    return fields.join(u',');
}

int claimTotalCount(const QList<ClaimPatient> &patients)
{
    int total = 0;
    // The days of all patients are summed, which gives the number of treatments claimed: 3 and 5
    // days make 8.
    for (const ClaimPatient &p : patients)
        total += int(p.days.size());
    return total;
}

QString claimTotalText(const ClaimTotal &t, int count)
{
    QString month;
    const QString none = QStringLiteral("なし");
    // Western years use the year-month and full date forms, otherwise the era forms; a submission
    // date of 0 or below is said as なし.
    if (t.western)
        month = FormatYmd(t.from, QStringLiteral("年月")) + QStringLiteral(" 提出日=")
            + (t.submissionDate > 0 ? FormatYmd(t.submissionDate, QStringLiteral("年月日")) : none);
    else
        month = FormatYmd(t.from, QStringLiteral("元号年月")) + QStringLiteral(" 提出日=")
            + (t.submissionDate > 0 ? FormatYmd(t.submissionDate, QStringLiteral("元号日付")) : none);
    // The amount is multiplied in 64 bits so the product cannot overflow int; 8 treatments at a
    // fee of 1500 give 12000円.
    return QStringLiteral("年月=") + month + QStringLiteral(" 総回数=") + QString::number(count)
        + QStringLiteral("回×施術費=") + QString::number(t.fee) + QStringLiteral("円=請求金額=")
        + QString::number(qint64(count) * t.fee) + QStringLiteral("円");
}

// ---- speech of the claim list --------------------------------------------------------------

QString claimCellText(const ClaimList &list, int row, int column)
{
    // On the total row every column speaks the label and the total text.
    if (list.isTotalRow(row))
        return list.totalLabel + u' ' + list.totalText;
    const QStringList cells = list.rowCells(row);
    // The number column speaks the bare number, without a title.
    if (column <= 0)
        return cells.value(0);
    // value() gives a default column for an index past the list, so such a column is spoken with
    // an empty title.
    const ClaimColumn c = list.columns.value(column - 1);
    return c.title + u' ' + cells.value(column) + (c.dayColumn() ? QStringLiteral("日") : QString());
}

QString claimRowText(const ClaimList &list, const QString &prefix, int row, int firstColumn)
{
    if (list.isTotalRow(row))
        return prefix + u' ' + list.totalLabel + u' ' + list.totalText;
    const QStringList cells = list.rowCells(row);
    QString text = prefix;
    // The number is spoken only when the row starts from column 0; starting from column 3 speaks
    // columns 3 onward, each with its title.
    if (firstColumn <= 0)
        text += u' ' + cells.value(0);
    // qMax keeps the number column out of this loop, since it was handled just above.
    for (int c = qMax(1, firstColumn); c < list.columnCount(); ++c)
        text += u' ' + claimCellText(list, row, c);
    return text;
}

// ---- basic information ------------------------------------------------------------------------

QList<BasicField> parseBasicFields(const QString &setting)
{
    QList<BasicField> fields;
    // An empty setting gives no fields.
    if (setting.isEmpty())
        return fields;
    for (const QString &item : setting.split(u',')) {
        const QStringList parts = item.split(u';');
        // Items with an empty name are skipped, such as the empty item after a trailing comma.
        if (parts.value(0).isEmpty())
            continue;
        // The width comes from the second part; the third part counts only when it is exactly
        // "on", the fourth only when it is exactly "num".
        fields << BasicField{parts.value(0), StrToIntSafe(parts.value(1)), parts.value(2) == u"on",
                             parts.value(3) == u"num"};
    }
    return fields;
}

QString basicSectionText(const QList<BasicField> &fields, const QStringList &values)
{
    QString text = QStringLiteral("[基本]");
    for (int i = 0; i < fields.size(); ++i)
        text += kCrLf + StripLineBreaks(fields.at(i).name) + u'=' + StripLineBreaks(values.value(i));
    return text;
}

QString withBasicSection(const QString &basicMemo, const QString &basicSection)
{
    // The old section runs from its title to the next line in brackets (its
    // own "[END]" included); the other sections are kept as they stand.
    QStringList kept;
    // The old [基本] lines are dropped and every other line is kept in order; each [基本] section in
    // the memo is dropped, not only the first.
    const QStringList lines = SplitLines(basicMemo);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i) != u"[基本]") {
            kept << lines.at(i);
            continue;
        }
        int j = i + 1;
        while (j < lines.size() && !lines.at(j).startsWith(u'['))
            ++j;
        if (j < lines.size() && lines.at(j) == u"[END]")
            ++j;
        // One less than j, because the loop's ++i moves on to line j, the first line after the
        // dropped section.
        i = j - 1;
    }
    QStringList result = SplitLines(basicSection);
    result << QStringLiteral("[END]");
    // The new section and its [END] go first, then the kept lines. A memo "[基本]", "a=1", "[END]",
    // "[設定]", "年設定=1" becomes the new section, "[END]", "[設定]", "年設定=1".
    return JoinLinesCrLf(result + kept);
}

int basicNumber(const QString &basicMemo, const QString &name)
{
    // The [基本] line named name goes through ToAsciiForms before it is read as a number.
    return StrToIntSafe(ToAsciiForms(GetSectionValue(basicMemo, QStringLiteral("基本"), name)));
}

} // namespace quenlar::datatable2
