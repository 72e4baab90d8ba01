/*
 * Converts a computer's TKihon settings to and from a "[設定]" text of key=value lines, kept in the
 * memo3 column of its 定義設定 row. One table ties each key to a TKihon field through a member pointer
 * and says how the stored text converts. Loading matches each line of the text against that table,
 * in table order. Saving walks a fixed key order and looks each key up in the same table. Loading
 * starts from the defaults, so a key missing from the text keeps its default. Both saves first
 * replace the startup password with its stored form.
 */
#include "core/data/ComputerSettings.h"

#include "core/data/SettingsRows.h"

#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "core/data/WindowContext.h"
#include "core/helpers/ParamText.h"
#include "platform/Crypto.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <variant>

namespace quenlar {

namespace {

// NumberZeroGivesOne reads 0 as 1, Number keeps the value, NumberEmptyGivesOne gives 1 only for
// empty text (a stored "0" stays 0), Flag is true only for the value 1, Text keeps the text and
// TextWithDefault puts emptyDefault in place of empty text.
enum class Conversion { NumberZeroGivesOne, Number, NumberEmptyGivesOne, Flag, Text, TextWithDefault };

using Field = std::variant<int TKihon::*, bool TKihon::*, QString TKihon::*>;

// The conversion has to agree with the type held in field, because applyValue reads the member
// pointer with std::get for that type.
struct SettingEntry {
    const char16_t *key;
    // A bare key also matches a longer key part that starts with it, for example "電話ポート2" still
    // sets dialPort.
    bool bare;                  // matched by the start of the key part
    Conversion conversion;
    Field field;
    // Read only by TextWithDefault; every other conversion ignores it.
    const char16_t *emptyDefault = u"";
};

// In the order in which a line is matched against them.
const SettingEntry kEntries[] = {
    {u"日付読み", false, Conversion::NumberZeroGivesOne, &TKihon::dateReading},
    {u"空白セル読み", false, Conversion::Flag, &TKihon::blankCellReading},
    {u"稼動", false, Conversion::NumberZeroGivesOne, &TKihon::activeFilter},
    {u"フォント定義", false, Conversion::Text, &TKihon::fontSizeList},
    {u"拡大設定", false, Conversion::NumberZeroGivesOne, &TKihon::enlargementLevel},
    {u"色設定", false, Conversion::NumberZeroGivesOne, &TKihon::colourScheme},
    {u"文字隠蔽", false, Conversion::Flag, &TKihon::textShown},
    {u"患者簡易抽出", false, Conversion::TextWithDefault, &TKihon::patientQuickSearchFields, u"furigana1;tel1;tel2"},
    {u"電話簡易抽出", false, Conversion::TextWithDefault, &TKihon::phoneQuickSearchFields, u"furigana1;tel1;tel2"},
    {u"予定検索設定", false, Conversion::TextWithDefault, &TKihon::appointmentSearchFields, u"idno,furigana1,tel1,kani"},
    {u"予約追加時一覧設定", false, Conversion::TextWithDefault, &TKihon::appointmentListFields, u"idno,furigana1,tel1"},
    {u"表示形式", false, Conversion::NumberZeroGivesOne, &TKihon::appointmentView},
    {u"曜日No", false, Conversion::NumberZeroGivesOne, &TKihon::startWeekday},
    {u"年間月", false, Conversion::NumberZeroGivesOne, &TKihon::startMonth},
    {u"マイカレンダー", false, Conversion::Flag, &TKihon::myCalendar},
    {u"画面分割", false, Conversion::Flag, &TKihon::splitScreen},
    {u"本日予定表示", false, Conversion::Flag, &TKihon::todaysAppointments},
    {u"主ソート", false, Conversion::Text, &TKihon::mainSort},
    {u"副ソート", false, Conversion::Text, &TKihon::secondSort},
    {u"クライアント名", false, Conversion::Text, &TKihon::clientName},
    {u"パスワード", false, Conversion::Text, &TKihon::startupPassword},
    {u"各クライアントの設定", false, Conversion::Text, &TKihon::perClientText},
    {u"他のパソコンの変更メッセージ", false, Conversion::Flag, &TKihon::noticeSpeech},
    {u"休診曜日", false, Conversion::NumberEmptyGivesOne, &TKihon::closedWeekday},
    {u"抽出一覧選択初期", false, Conversion::Flag, &TKihon::extractionListFirstChoice},
    {u"抽出一覧選択ソート", false, Conversion::Flag, &TKihon::extractionListSort},
    {u"明細領収書・西暦日付チェック", false, Conversion::Flag, &TKihon::westernDateOnItemisedReceipts},
    {u"明細領収書・明細チェック", false, Conversion::Flag, &TKihon::detailsOnItemisedReceipts},
    {u"集計表示No", false, Conversion::NumberZeroGivesOne, &TKihon::totalsView},
    {u"最近の患者選択", false, Conversion::Text, &TKihon::recentMonths},
    {u"最近の患者選択No", false, Conversion::Number, &TKihon::recentMonthsChoice},
    {u"印刷時ダイレクト印刷", false, Conversion::Flag, &TKihon::directPrint},
    {u"電話ポート", true, Conversion::Text, &TKihon::dialPort},
    {u"電話タイプ", true, Conversion::Number, &TKihon::dialType},
    {u"領収No表示", false, Conversion::Flag, &TKihon::receiptNumberShown},
    {u"説明メモ拡大", true, Conversion::Number, &TKihon::memoDisplayMode},
    {u"抽出・データ入力拡大", true, Conversion::Flag, &TKihon::enlargedInput},
    {u"抽出一覧時の表示", true, Conversion::Flag, &TKihon::extractionListDisplay},
    {u"患者簡易抽出時一覧時の種類", true, Conversion::Flag, &TKihon::quickExtractionListKind},
    {u"日付曜日表示", true, Conversion::Flag, &TKihon::weekdayWithDates},
    {u"クライアントバージョンアップお知らせ", false, Conversion::Flag, &TKihon::versionUpNotice},
    {u"入力文字読み上げ", false, Conversion::Flag, &TKihon::typingEcho},
};

// The order in which the settings text is written.
const char16_t *const kSaveOrder[] = {
    u"日付読み", u"稼動", u"空白セル読み", u"フォント定義", u"拡大設定", u"色設定", u"文字隠蔽", u"患者簡易抽出",
    u"電話簡易抽出", u"予定検索設定", u"予約追加時一覧設定", u"表示形式", u"曜日No", u"年間月", u"マイカレンダー",
    u"画面分割", u"本日予定表示", u"主ソート", u"副ソート", u"パスワード", u"クライアント名", u"各クライアントの設定",
    u"他のパソコンの変更メッセージ", u"休診曜日", u"抽出一覧選択初期", u"抽出一覧選択ソート",
    u"明細領収書・西暦日付チェック", u"明細領収書・明細チェック", u"集計表示No", u"最近の患者選択",
    u"最近の患者選択No", u"印刷時ダイレクト印刷", u"電話ポート", u"電話タイプ", u"領収No表示", u"説明メモ拡大",
    u"抽出・データ入力拡大", u"抽出一覧時の表示", u"患者簡易抽出時一覧時の種類", u"日付曜日表示",
    u"クライアントバージョンアップお知らせ", u"入力文字読み上げ",
};

// Numbers stored through ZeroToDefault(…, 1).
const char16_t *const kZeroSavedAsOne[] = {u"拡大設定", u"色設定", u"表示形式", u"年間月"};

// Exact comparison, used when saving to find the entry behind each key of kSaveOrder.
const SettingEntry *entryForKey(const QString &key)
{
    for (const SettingEntry &entry : kEntries) {
        if (key == QStringView(entry.key))
            return &entry;
    }
    return nullptr;
}

// The first entry that matches wins. Non-bare entries need the whole text before '=' to be equal,
// so "最近の患者選択No" never sets recentMonths. A line without '=' matches nothing.
const SettingEntry *entryForLine(const QString &line)
{
    const int eq = line.indexOf(u'=');
    if (eq < 0)
        return nullptr;
    const QString keyPart = line.left(eq);
    for (const SettingEntry &entry : kEntries) {
        const QStringView key(entry.key);
        if (entry.bare ? keyPart.startsWith(key) : keyPart == key)
            return &entry;
    }
    return nullptr;
}

void applyValue(TKihon &record, const SettingEntry &entry, const QString &value)
{
    switch (entry.conversion) {
    case Conversion::NumberZeroGivesOne:
        record.*std::get<int TKihon::*>(entry.field) = ZeroToDefault(StrToIntSafe(value), 1);
        break;
    case Conversion::Number:
        record.*std::get<int TKihon::*>(entry.field) = StrToIntSafe(value);
        break;
    case Conversion::NumberEmptyGivesOne:
        // Example: "" becomes "1" and then 1, but "0" gives 0, unlike NumberZeroGivesOne.
        record.*std::get<int TKihon::*>(entry.field) = StrToIntSafe(EmptyToDefault(value, QStringLiteral("1")));
        break;
    case Conversion::Flag:
        // Example: "2" and "abc" both give false.
        record.*std::get<bool TKihon::*>(entry.field) = StrToIntSafe(value) == 1;
        break;
    case Conversion::Text:
        record.*std::get<QString TKihon::*>(entry.field) = value;
        break;
    case Conversion::TextWithDefault:
        record.*std::get<QString TKihon::*>(entry.field) = EmptyToDefault(value, QString::fromUtf16(entry.emptyDefault));
        break;
    }
}

QString storedValue(const TKihon &record, const SettingEntry &entry)
{
    // The written form is chosen by the field's type, not by its conversion. Flags become a digit,
    // texts lose their line breaks so each value stays on one line, and numbers are written in
    // decimal.
    if (auto field = std::get_if<bool TKihon::*>(&entry.field))
        return BoolToDigit(record.**field);
    if (auto field = std::get_if<QString TKihon::*>(&entry.field))
        return StripLineBreaks(record.**field);
    int number = record.*std::get<int TKihon::*>(entry.field);
    // Only these keys write 0 as 1. Other NumberZeroGivesOne keys such as 日付読み still write 0,
    // which then reads back as 1.
    for (const char16_t *key : kZeroSavedAsOne) {
        if (QStringView(key) == QStringView(entry.key))
            number = ZeroToDefault(number, 1);
    }
    return QString::number(number);
}

} // namespace

void SetClientSettingDefaults(TKihon &record)
{
    // A stored 0 reads as 1, so 1 is also where an unsaved record starts:
    // save, load and save again then give the same text.
    record.dateReading = 1;
    record.activeFilter = 1;
    record.fontSizeList = QStringLiteral("20,26,30,50,70,80,90,100");
    record.enlargementLevel = 1;
    record.colourScheme = 1;
    record.textShown = true;
    record.patientQuickSearchFields = QStringLiteral("furigana1,tel1,tel2");
    record.phoneQuickSearchFields = QStringLiteral("furigana1,tel1,tel2");
    record.appointmentSearchFields = QStringLiteral("idno;furigana1,tel1,kani");
    record.appointmentView = 1;
    record.startWeekday = 1;
    record.startMonth = 1;
    record.myCalendar = true;
    record.splitScreen = true;
    record.todaysAppointments = true;
    record.appointmentListFields = QStringLiteral("namae1,furigana1,tel1,tel2");
    record.totalsView = 1;
    record.recentMonthsChoice = 0;
    record.blankCellReading = false;
    record.memoDisplayMode = 0;
    record.noticeSpeech = true;
    record.receiptNumberShown = true;
    record.typingEcho = true;
}

void ApplyClientSettingsText(TKihon &record, const QString &text)
{
    const QStringList lines = SplitLines(text);
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (const SettingEntry *entry = entryForLine(line))
            applyValue(record, *entry, GetPairValue(line));
    }
}

QString ClientSettingsText(const TKihon &record)
{
    // Lines end in CRLF. The header line comes first and "[END]" last, matching what
    // ApplyClientSettingsText skips and ignores.
    QString text = QStringLiteral("[設定]\r\n");
    for (const char16_t *key : kSaveOrder) {
        const SettingEntry *entry = entryForKey(QString::fromUtf16(key));
        Q_ASSERT(entry);
        text += QString::fromUtf16(key) + u'=' + storedValue(record, *entry) + QStringLiteral("\r\n");
    }
    text += QStringLiteral("[END]");
    return text;
}

void SetTWrite(const QString &columns, const QString &key, const QString &s, const QString &s1,
               const QString &s2, const QString &memo1, const QString &memo2, const QString &memo3, int n)
{
    // The lower-case column names this function can write, each with the argument it takes.
    const QHash<QString, QVariant> valueOf{
        {QStringLiteral("s"), s},         {QStringLiteral("s1"), s1},       {QStringLiteral("s2"), s2},
        {QStringLiteral("n"), n},         {QStringLiteral("memo1"), memo1}, {QStringLiteral("memo2"), memo2},
        {QStringLiteral("memo3"), memo3},
    };
    QStringList names;
    QVariantList values;
    // Names are trimmed and lower-cased, so "MEMO3" selects memo3. Unknown names and repeated
    // names are dropped, and the kept columns stay in the order given.
    for (const QString &column : columns.split(u',', Qt::SkipEmptyParts)) {
        const QString name = column.trimmed().toLower();
        if (valueOf.contains(name) && !names.contains(name)) {
            names << name;
            values << valueOf.value(name);
        }
    }
    // A column list with no known name writes nothing at all.
    if (names.isEmpty())
        return;
    // The row is found by key and s, and only the chosen columns are written, through the current
    // settings rows.
    SettingsRows::current().upsert(key, s, names, values);
}

void LoadClientSettings()
{
    // The global record is reset first, so a failed or empty read leaves it at the defaults.
    SetClientSettingDefaults(kihon);
    QString text;
    try {
        text = SettingsRows::current().ownText(QStringLiteral("memo3"));
    } catch (const quenlar::DatabaseError &) {
        // A database error is not reported; the defaults set above stay in place.
        return;
    }
    if (!text.isEmpty())
        ApplyClientSettingsText(kihon, text);
}

void SaveClientSettings(const QString &computerSettingName)
{
    // The global record's password field itself is overwritten with the stored form, so it keeps
    // that form after the save.
    kihon.startupPassword = quenlar::storedPasswordNoCase(kihon.startupPassword);
    // Only memo3 is written, in the 定義設定 row named after the computer.
    SetTWrite(QStringLiteral("MEMO3"), QStringLiteral("定義設定"), computerSettingName, QString(), QString(),
              QString(), QString(), ClientSettingsText(kihon), 0);
}

void SaveClientSettings(const WindowContext &context)
{
    // Works on the context's record, session and computer name, not on the globals used by the
    // overload above.
    TKihon &settings = context.settings;
    settings.startupPassword = quenlar::storedPasswordNoCase(settings.startupPassword);
    const QString &computer = context.startup.computerSettingName;
    SettingsRows(context.session, computer)
        .upsert(QStringLiteral("定義設定"), computer, {QStringLiteral("memo3")}, {ClientSettingsText(settings)});
}

} // namespace quenlar
