/*
 * These are widget-free helpers for the server settings window and its queries. They cover the
 * page names, the MEMO2 text holding the time ranges and fiscal-year lock, the key filter for
 * edits, count and message texts, the grid columns of each page and how a cell is spoken.
 * serverTimeSettingsText writes the same section and key names that parseServerTimeSettings reads,
 * so ServerSettingsQueries can read, change and rewrite the text. None of the functions here touch
 * the database or keep state.
 */
#include "core/admin/ServerSettings.h"

#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"

namespace quenlar {

namespace serversettings {
const QStringList &pageNames()
{
    // The index of each name is its Page value, so the page list's row number doubles as the page
    // number.
    static const QStringList names = {QStringLiteral("サーバー設定"), QStringLiteral("クライアント設定"),
                                      QStringLiteral("クライアントユーザー設定"), QStringLiteral("開始終了時間設定"),
                                      QStringLiteral("年度末ロック設定")};
    return names;
}
// QString::contains compares case-sensitively, so an upper-case letter typed on page 0 is
// rejected.
const QString kPasswordKeys = QStringLiteral("abcdefghijklmnopqrstuvwxyz:*@.^\\_<>{}()[]=-+/|~0123456789");
} // namespace serversettings

ServerTimeSettings parseServerTimeSettings(const QString &memo2)
{
    ServerTimeSettings settings;
    const QString block = GetSectionBlock(memo2, QStringLiteral("時間設定"), QStringLiteral("[]"));
    // Empty lines in the block are skipped, so blank lines never become ranges.
    for (const QString &line : SplitLines(block))
        if (!line.isEmpty())
            settings.ranges << line;
    // The date is kept as a yyyymmdd integer. The lock is on only for exactly "する"; any other
    // value, including none, leaves it off.
    settings.fiscalDate = StrToIntSafe(GetSectionValue(memo2, QStringLiteral("年度設定"), QStringLiteral("年月日")));
    settings.lockOn = GetSectionValue(memo2, QStringLiteral("年度設定"), QStringLiteral("ロック")) == u"する";
    return settings;
}

QString serverTimeSettingsText(const ServerTimeSettings &settings)
{
    QStringList lines{QStringLiteral("[時間設定]")};
    lines << settings.ranges;
    lines << QStringLiteral("[END]") << QString() << QStringLiteral("[年度設定]")
          << QStringLiteral("年月日=") + QString::number(settings.fiscalDate)
          << QStringLiteral("ロック=") + (settings.lockOn ? QStringLiteral("する") : QStringLiteral("しない"));
    // Lines are joined by CR LF, with none after the final ロック line.
    return lines.join(QStringLiteral("\r\n"));
}

QStringList timeRangesFromRows(const QList<QPair<QString, QString>> &rows)
{
    QStringList ranges;
    for (const auto &row : rows)
        if (!row.first.isEmpty())
            ranges << row.first + u',' + row.second;
    return ranges;
}

int fiscalDateFromText(const QString &text, bool lockOn, bool &ok)
{
    // An empty text means no date, which is acceptable only while the lock stays off.
    if (text.isEmpty()) {
        ok = !lockOn;
        return 0;
    }
    const int d = DateInputToYmd(text);
    // Any positive yyyymmdd from DateInputToYmd is accepted; zero or less marks the text as no
    // date.
    ok = d > 0;
    return d;
}

QString fiscalSaveMessage(bool lockOn, int from, int to)
{
    // With the lock on, for example, the text is "年度設定 " followed by the from date, "～", the to
    // date and "に設定".
    return QStringLiteral("年度設定 ")
        + (lockOn ? FormatYmd(from, QStringLiteral("年月日")) + u'～' + FormatYmd(to, QStringLiteral("年月日"))
                  : QStringLiteral("しない"))
        + QStringLiteral("に設定");
}

bool serverSettingsKeyAllowed(int page, QChar character)
{
    // Page 0 accepts the password character set; every other page accepts digits only.
    if (page == serversettings::Passwords)
        return serversettings::kPasswordKeys.contains(character);
    return character >= u'0' && character <= u'9';
}

QString clientCountText(int page, int count)
{
    if (count == 0)
        return QStringLiteral("クライアント") + (page == serversettings::Users ? QStringLiteral("ユーザー") : QString())
            + QStringLiteral("の登録はありません");
    return QString::number(count) + QStringLiteral("件のクライアント")
        + (page == serversettings::Users ? QStringLiteral("ユーザー") : QString()) + QStringLiteral("が登録されています。");
}

QString clientGoneText(const QString &computer)
{
    return computer + QStringLiteral("のデータは他のパソコンで削除されています");
}

ServerGridColumns serverGridColumns(int page, const Gdat &window6)
{
    ServerGridColumns c;
    if (page == serversettings::Clients) {
        // The client page has six fixed columns; chk at index 4 is where the window keeps each
        // client's switch.
        c.fields = QStringLiteral("no,pcmei,namae,pass,chk,jyotai").split(u',');
        c.titles = QStringLiteral("No,PC名,名前,ﾊﾟｽﾜｰﾄﾞ,稼動,状態").split(u',');
    } else if (page == serversettings::TimeRanges) {
        c.fields = QStringLiteral("no,kaisi,end,jyotai").split(u',');
        c.titles = QStringLiteral("No,開始時間,終了時間,状態").split(u',');
    } else if (page == serversettings::Users) {
        // The users page has "no", then each shown field of window 6 in order, then "jyotai". A
        // field's alignment is stored one less than its value, to fit the 0 left, 1 centre, 2
        // right scale.
        c.fields << QStringLiteral("no");
        c.titles << QStringLiteral("No");
        c.alignments << QStringLiteral("2");
        for (const mmc &f : window6.fields) {
            if (!f.shown)
                continue;
            c.fields << f.fieldName;
            c.titles << FieldTitle(f);
            c.alignments << QString::number(f.alignment - 1);
        }
        c.fields << QStringLiteral("jyotai");
        c.titles << QStringLiteral("状態");
    }
    // Pages 1 and 3 set no alignments, so every column is padded to "0"; on page 2 only the final
    // "jyotai" is padded. Pages 0 and 4 end with empty lists.
    while (c.alignments.size() < c.fields.size())
        c.alignments << QStringLiteral("0");
    return c;
}

QString correctionEditType(const QString &field)
{
    // The checks run in order, so a field containing both "memo" and "hizuke" is treated as メモ.
    if (field.contains(QStringLiteral("memo")))
        return QStringLiteral("メモ");
    if (field.contains(QStringLiteral("hizuke")))
        return QStringLiteral("日付");
    if (field == u"kaisi" || field == u"end")
        return QStringLiteral("時間");
    return QStringLiteral("文字");
}

bool correctable(int page, const QString &field)
{
    if (page == serversettings::Clients)
        return field == u"namae" || field == u"pass";
    if (page == serversettings::TimeRanges)
        return field == u"kaisi" || field == u"end";
    if (page == serversettings::Users)
        return !field.isEmpty() && field != u"no" && field != u"jyotai" && !field.contains(QStringLiteral("chk"));
    return false;
}

QString serverGridPart(const QString &field, const QString &title, const QString &text, bool checked)
{
    if (field == u"no")
        return text;
    if (field.contains(QStringLiteral("chk")))
        return title + u' ' + SpokenCheckText(checked);
    if (field == u"kaisi" || field == u"end")
        return title + u' ' + HhmmToText(text);
    return title + u' ' + text;
}

} // namespace quenlar
