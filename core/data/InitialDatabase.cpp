/*
 * Seeds a new practice's database and tops up an existing one. createInitialDatabase runs every
 * table-creating statement for the session's engine, then writes the seven settings rows of set_t
 * at fixed idno, the layout rows, the default selection lists in etc_t, and the treatment items
 * with their details in mlistb_t. addStartingPrintRows later gives an existing database the layout
 * and data print rows it lacks. The upgrade texts come from one process-wide function object:
 * setUpgradeSeedTexts stores it and upgradeSeedTexts calls it. coreSeedTexts fills only the
 * definition, width and almanac texts.
 */
#include "core/data/InitialDatabase.h"

#include "core/data/DefaultDefinitions.h"
#include "core/helpers/AlmanacText.h"

#include "platform/AppContext.h"
#include "platform/db/Schema.h"

#include <QList>

namespace quenlar {

namespace {

// One entry of a selection list: its shown text and its reading, stored in etc_t's str and furi.
struct ListEntry {
    const char *text;
    const char *reading;
};

// One priced line under a treatment item; amount goes to mlistb_t's kingaku.
struct Detail {
    const char *text;
    int amount;
};

// A treatment item of the 'mlista' list, with the detail rows that point back to it through aid.
struct TreatmentItem {
    const char *text;
    const char *reading;
    QList<Detail> details;
};

// Default selection lists of a treatment practice; the practice edits them
// with the list editor.
const QList<ListEntry> kHonorifics = {
    {"様", "サマ"}, {"さん", "サン"}, {"殿", "ドノ"}, {"君", "クン"}, {"ちゃん", "チャン"}, {"先生", "センセイ"}};

const QList<ListEntry> kStaff = {
    {"院長", "インチョウ"}, {"副院長", "フクインチョウ"}, {"施術者Ａ", "セジュツシャエー"},
    {"施術者Ｂ", "セジュツシャビー"}, {"受付", "ウケツケ"}};

const QList<ListEntry> kInsuranceKinds = {
    {"自費", "ジヒ"}, {"健康保険", "ケンコウホケン"}, {"国民健康保険", "コクミンケンコウホケン"},
    {"後期高齢者医療", "コウキコウレイシャイリョウ"}, {"労災保険", "ロウサイホケン"},
    {"自賠責保険", "ジバイセキホケン"}, {"生活保護", "セイカツホゴ"}};

const QList<ListEntry> kSymptoms = {
    {"肩こり", "カタコリ"}, {"腰痛", "ヨウツウ"}, {"頭痛", "ズツウ"}, {"膝痛", "ヒザツウ"},
    {"坐骨神経痛", "ザコツシンケイツウ"}, {"五十肩", "ゴジュウカタ"}, {"寝違え", "ネチガエ"},
    {"捻挫", "ネンザ"}, {"冷え性", "ヒエショウ"}, {"不眠", "フミン"}, {"眼精疲労", "ガンセイヒロウ"},
    {"自律神経失調", "ジリツシンケイシッチョウ"}};

const QList<ListEntry> kAppointmentKinds = {
    {"初診", "ショシン"}, {"再診", "サイシン"}, {"電話予約", "デンワヨヤク"}, {"往診", "オウシン"},
    {"キャンセル待ち", "キャンセルマチ"}};

const QList<TreatmentItem> kTreatmentItems = {
    {"初診料", "ショシンリョウ", {{"初診料", 1500}, {"初診料（紹介）", 1000}}},
    {"再診料", "サイシンリョウ", {{"再診料", 500}}},
    {"鍼灸", "シンキュウ", {{"鍼（全身）", 5000}, {"鍼（部分）", 3500}, {"灸", 3000}, {"鍼灸セット", 6000}}},
    {"マッサージ", "マッサージ", {{"全身６０分", 6000}, {"全身３０分", 3500}, {"部分２０分", 2500}}},
    {"整体", "セイタイ", {{"整体６０分", 6500}, {"整体３０分", 4000}}},
    {"骨盤矯正", "コツバンキョウセイ", {{"骨盤矯正", 4500}}},
    {"電気治療", "デンキチリョウ", {{"低周波", 800}, {"干渉波", 1000}}},
    {"テーピング", "テーピング", {{"テーピング", 500}}},
    {"保険施術", "ホケンセジュツ", {{"一部負担金", 1200}, {"一部負担金（後療）", 800}}},
};

// Numbers entries from 1 in list order and uses that number for id, key (as text) and sortno, with
// chk set. For example, kHonorifics' third entry gets id 3, key "3" and sortno 3.
void insertList(DbSession &session, const QString &listName, const QList<ListEntry> &entries)
{
    int id = 0;
    for (const ListEntry &entry : entries) {
        ++id;
        session.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {listName, id, QString::fromUtf8(entry.text), QString::fromUtf8(entry.reading),
                      QString::number(id), true, id});
    }
}

// Writes idno explicitly. s2 and s3 are always empty and n is always 0.
void insertSetRow(DbSession &session, int idno, const QString &key, const QString &s, const QString &s1,
                  int n1, bool chk, bool chk1, const QString &memo1, const QString &memo2, const QString &memo3)
{
    session.exec(QStringLiteral("INSERT INTO set_t (idno, key, s, s1, s2, s3, n, n1, chk, chk1, memo1, memo2, memo3) "
                                "VALUES (?, ?, ?, ?, '', '', 0, ?, ?, ?, ?, ?, ?)"),
                 {idno, key, s, s1, n1, chk, chk1, memo1, memo2, memo3});
}

// Ends the last line with CRLF as well, so {"[差出]", "[END]"} gives "[差出]\r\n[END]\r\n".
QString lines(const QStringList &list)
{
    return list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Gives no idno, so the database assigns it. Kind goes to s, title to s1, settings to s2 and the
// definition to memo1.
void insertLayout(DbSession &session, const StartingLayout &layout)
{
    session.exec(QStringLiteral("INSERT INTO set_t (key, s, s1, s2, s3, n, memo1) VALUES (?, ?, ?, ?, '', 0, ?)"),
                 {QStringLiteral("印刷設定"), layout.kind, layout.title, layout.settings, layout.definition});
}

// A function-local static, so there is one per process. It stays empty until setUpgradeSeedTexts
// is called.
std::function<SeedTexts()> &upgradeSource()
{
    static std::function<SeedTexts()> source;
    return source;
}

} // namespace

// Leaves settingsText, the print texts and the layouts empty for the units above core to fill. The
// almanac covers the years from kYearsBefore before to kYearsAfter after the year of the
// application clock's today.
SeedTexts coreSeedTexts()
{
    SeedTexts texts;
    texts.definitionText = defaultDefinitionText();
    texts.widthText = defaultWidthText();
    const int year = AppContext::instance().clock().today().year();
    texts.almanacText = almanac::almanacText(year - almanac::kYearsBefore, year + almanac::kYearsAfter);
    return texts;
}

int addStartingPrintRows(DbSession &session, const SeedTexts &texts)
{
    // A database without set_t gets nothing here and the result is 0, with no transaction opened.
    if (!hasInitialDatabase(session))
        return 0;
    int added = 0;
    session.runInTransaction([&] {
        // Layout rows are the practice's own: they come only into a database
        // that has none at all, so one deleted on purpose stays deleted.
        const qint64 layouts =
            session
                .scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ? AND memo1 <> '' "
                                       "AND s NOT IN ('共通', 'データプリント', 'データ表2')"),
                        {QStringLiteral("印刷設定")})
                .toLongLong();
        // The count leaves out the three settings kinds and rows with an empty memo1. When even
        // one layout remains, none of texts.layouts is added or filled.
        if (layouts == 0) {
            for (const StartingLayout &layout : texts.layouts) {
                // A row of that title without a layout (the appointment
                // receipts' defaults) gets the layout.
                const QVariant idno = session.scalar(
                    QStringLiteral("SELECT idno FROM set_t WHERE key = ? AND s1 = ? ORDER BY idno"),
                    {QStringLiteral("印刷設定"), layout.title});
                // Only the lowest idno with that title receives the definition; its s and s2 are
                // kept as they are. Either case counts as one row added.
                if (idno.isNull())
                    insertLayout(session, layout);
                else
                    session.exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE idno = ?"),
                                 {layout.definition, idno});
                ++added;
            }
        }
        // An empty data print text leaves the data print row untouched.
        if (!texts.dataPrintText.isEmpty()) {
            const QVariant idno = session.scalar(
                QStringLiteral("SELECT idno FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                {QStringLiteral("印刷設定"), QStringLiteral("データプリント")});
            // A missing row is inserted, a row with an empty memo1 is filled, and a row that
            // already has text keeps it.
            if (idno.isNull()) {
                session.exec(QStringLiteral("INSERT INTO set_t (key, s, memo1) VALUES (?, ?, ?)"),
                             {QStringLiteral("印刷設定"), QStringLiteral("データプリント"), texts.dataPrintText});
                ++added;
            } else if (session.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE idno = ?"), {idno})
                           .toString()
                           .isEmpty()) {
                session.exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE idno = ?"), {texts.dataPrintText, idno});
                ++added;
            }
        }
    });
    // Adds the layouts handled plus at most one for the data print row; 0 when nothing was
    // missing.
    return added;
}

void setUpgradeSeedTexts(std::function<SeedTexts()> source)
{
    // Replaces any source set before.
    upgradeSource() = std::move(source);
}

SeedTexts upgradeSeedTexts()
{
    // Without a source, every text is empty and there are no layouts.
    return upgradeSource() ? upgradeSource()() : SeedTexts();
}

bool hasInitialDatabase(DbSession &session)
{
    // Looks only for the table, not for rows. An empty set_t still counts as present here.
    return session.hasTable(QStringLiteral("set_t"));
}

void createInitialDatabase(DbSession &session, const SeedTexts &texts)
{
    // Only a set_t that holds at least one row stops the creation.
    if (hasInitialDatabase(session)
        && session.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t")).toLongLong() > 0)
        throw DatabaseError(QStringLiteral("データベースには既にデータがあります。"));

    session.runInTransaction([&] {
        for (const QString &sql : schema::createAllStatements(session.engine()))
            session.exec(sql);

        // Each section ends with its own [END] line.
        const QString serverMemo2 = lines({QStringLiteral("[時間設定]"), QStringLiteral("[END]"),
                                           QStringLiteral("[年度設定]"), QStringLiteral("ロック=しない"),
                                           QStringLiteral("年月日=0"), QStringLiteral("[END]")});
        const QString senderMemo =
            lines({QStringLiteral("[差出]"), QStringLiteral("郵便番号="), QStringLiteral("住所1="),
                   QStringLiteral("住所2="), QStringLiteral("住所3="), QStringLiteral("名前1="),
                   QStringLiteral("その他="), QStringLiteral("電話1="), QStringLiteral("電話2="),
                   QStringLiteral("[END]")});

        // The template row the setup program claims for the first computer.
        insertSetRow(session, seedrow::kDefinitionTemplate, QStringLiteral("定義設定"), QString(), QString(), 0,
                     true, false, texts.definitionText, texts.widthText, texts.settingsText);
        insertSetRow(session, seedrow::kServer, QStringLiteral("sever"), QString(), QString(), 3, false, false,
                     QString(), serverMemo2, texts.almanacText);
        insertSetRow(session, seedrow::kAutoUpdate, QStringLiteral("自動更新"), QStringLiteral("する"), QString(), 0,
                     false, false, QString(), QString(), QString());
        insertSetRow(session, seedrow::kAuxiliary, QStringLiteral("補助定義"), QString(), QString(), 0, false, false,
                     texts.logViewerSettings, QString(), QString());
        insertSetRow(session, seedrow::kCommonPrint, QStringLiteral("印刷設定"), QStringLiteral("共通"), QString(), 0,
                     false, false, texts.commonPrintSettings, QString(), QString());
        insertSetRow(session, seedrow::kDataPrint, QStringLiteral("印刷設定"), QStringLiteral("データプリント"),
                     QString(), 0, false, false, texts.dataPrintText, QString(), QString());
        insertSetRow(session, seedrow::kSender, QStringLiteral("差出設定"), QStringLiteral("当院"), QString(), 0,
                     false, false, senderMemo, QString(), QString());
        // The seven rows above were written with explicit idno, while the layout rows below leave
        // idno to the database. The key sequence of set_t.idno is therefore reset between them.
        session.resetKeySequence(QStringLiteral("set_t"), QStringLiteral("idno"));
        for (const StartingLayout &layout : texts.layouts)
            insertLayout(session, layout);

        // Each list is stored under its own fi name in etc_t and numbered from 1 within that list.
        insertList(session, QStringLiteral("slistn1"), kHonorifics);
        insertList(session, QStringLiteral("tanto"), kStaff);
        insertList(session, QStringLiteral("slistn6"), kInsuranceKinds);
        insertList(session, QStringLiteral("clist1"), kSymptoms);
        insertList(session, QStringLiteral("clist2"), kAppointmentKinds);
        // Items are numbered like insertList under 'mlista', and an item's number becomes the aid
        // of its details, which restart at 1 per item. For example, '鍼灸' is item 3, and its four
        // details get aid 3 with ids 1 to 4.
        int itemId = 0;
        for (const TreatmentItem &item : kTreatmentItems) {
            ++itemId;
            session.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("mlista"), itemId, QString::fromUtf8(item.text),
                          QString::fromUtf8(item.reading), QString::number(itemId), true, itemId});
            int detailId = 0;
            for (const Detail &detail : item.details) {
                ++detailId;
                session.exec(QStringLiteral("INSERT INTO mlistb_t (aid, id, str, kingaku, key, chk, sortno) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                             {itemId, detailId, QString::fromUtf8(detail.text), detail.amount,
                              QString::number(detailId), true, detailId});
            }
        }
    });
}

} // namespace quenlar
