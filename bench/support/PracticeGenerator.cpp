/*
 * Writes a fictitious practice into the database: patients, chief complaints, treatments,
 * appointments, a phone book and optionally an operation log. Every value comes from one seeded
 * Dice drawn in a fixed sequence, so the same size and seed always give the same practice, and
 * moving or adding a single draw changes every row after it. fill() first creates the initial
 * database if none exists (with SQLite's journal and flushes off while it does), writes the sender
 * row and reads the detail and staff lists. It then writes each table in its own transaction with
 * keys continuing after the largest existing ones, and finally refreshes the planner statistics.
 * Columns the generator does not name are found at run time and filled by FreeFields according to
 * what their names say.
 */
#include "bench/support/PracticeGenerator.h"

#include "core/data/InitialDatabase.h"
#include "core/helpers/ParamText.h"
#include "platform/db/Schema.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QMap>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace quenlar {

namespace {

struct Name {
    const char *kanji;
    const char *kana;
};

// Family names with their readings; an index is drawn uniformly, so adding or reordering entries
// changes every generated practice.
const Name kFamily[] = {
    {"佐藤", "サトウ"}, {"鈴木", "スズキ"}, {"高橋", "タカハシ"}, {"田中", "タナカ"}, {"伊藤", "イトウ"},
    {"渡辺", "ワタナベ"}, {"山本", "ヤマモト"}, {"中村", "ナカムラ"}, {"小林", "コバヤシ"}, {"加藤", "カトウ"},
    {"吉田", "ヨシダ"}, {"山田", "ヤマダ"}, {"佐々木", "ササキ"}, {"山口", "ヤマグチ"}, {"松本", "マツモト"},
    {"井上", "イノウエ"}, {"木村", "キムラ"}, {"林", "ハヤシ"}, {"斎藤", "サイトウ"}, {"清水", "シミズ"},
    {"山崎", "ヤマザキ"}, {"森", "モリ"}, {"池田", "イケダ"}, {"橋本", "ハシモト"}, {"阿部", "アベ"},
    {"石川", "イシカワ"}, {"山下", "ヤマシタ"}, {"中島", "ナカジマ"}, {"石井", "イシイ"}, {"小川", "オガワ"},
    {"前田", "マエダ"}, {"岡田", "オカダ"}, {"長谷川", "ハセガワ"}, {"藤田", "フジタ"}, {"後藤", "ゴトウ"},
    {"近藤", "コンドウ"}, {"村上", "ムラカミ"}, {"遠藤", "エンドウ"}, {"青木", "アオキ"}, {"坂本", "サカモト"},
    {"福田", "フクダ"}, {"太田", "オオタ"}, {"西村", "ニシムラ"}, {"藤井", "フジイ"}, {"金子", "カネコ"},
    {"岡本", "オカモト"}, {"藤原", "フジワラ"}, {"中野", "ナカノ"}, {"三浦", "ミウラ"}, {"原田", "ハラダ"},
    {"中川", "ナカガワ"}, {"松田", "マツダ"}, {"竹内", "タケウチ"}, {"小野", "オノ"}, {"田村", "タムラ"},
    {"中山", "ナカヤマ"}, {"和田", "ワダ"}, {"石田", "イシダ"}, {"森田", "モリタ"}, {"上田", "ウエダ"}};

const Name kGiven[] = {
    {"翔太", "ショウタ"}, {"大輔", "ダイスケ"}, {"健一", "ケンイチ"}, {"誠", "マコト"}, {"浩", "ヒロシ"},
    {"隆", "タカシ"}, {"拓也", "タクヤ"}, {"直樹", "ナオキ"}, {"和也", "カズヤ"}, {"亮", "リョウ"},
    {"一郎", "イチロウ"}, {"茂", "シゲル"}, {"勇", "イサム"}, {"修", "オサム"}, {"悠人", "ユウト"},
    {"蓮", "レン"}, {"大翔", "ヒロト"}, {"陽太", "ヨウタ"}, {"健太", "ケンタ"}, {"達也", "タツヤ"},
    {"陽子", "ヨウコ"}, {"恵子", "ケイコ"}, {"美咲", "ミサキ"}, {"由美", "ユミ"}, {"久美子", "クミコ"},
    {"幸子", "サチコ"}, {"真由美", "マユミ"}, {"愛", "アイ"}, {"さくら", "サクラ"}, {"結衣", "ユイ"},
    {"花子", "ハナコ"}, {"智子", "トモコ"}, {"裕子", "ユウコ"}, {"直美", "ナオミ"}, {"明美", "アケミ"},
    {"和子", "カズコ"}, {"陽菜", "ヒナ"}, {"美穂", "ミホ"}, {"彩", "アヤ"}, {"千尋", "チヒロ"}};

struct Area {
    const char *city;
    const char *postcode;  // first three digits
    const char *phone;     // area code
};

const Area kAreas[] = {
    {"東京都世田谷区", "154", "03"}, {"東京都杉並区", "166", "03"}, {"神奈川県横浜市港北区", "222", "045"},
    {"埼玉県さいたま市浦和区", "330", "048"}, {"千葉県船橋市", "273", "047"}, {"大阪府大阪市北区", "530", "06"},
    {"愛知県名古屋市中区", "460", "052"}, {"北海道札幌市中央区", "060", "011"}, {"福岡県福岡市博多区", "812", "092"},
    {"京都府京都市左京区", "606", "075"}};

const char *const kTowns[] = {"本町", "中央", "緑町", "桜丘", "旭町", "栄町", "東町", "南町", "若葉", "泉"};
const char *const kComplaints[] = {"肩こり", "腰痛", "頭痛", "膝痛", "坐骨神経痛", "五十肩", "寝違え",
                                   "捻挫", "冷え性", "不眠", "眼精疲労", "自律神経失調"};
// Three of the ten notes are empty, so a uniform draw leaves a treatment or appointment note empty
// three times in ten.
const char *const kNotes[] = {"", "", "", "経過良好", "痛み軽減", "次回は来週", "運動指導", "温罨法",
                              "ストレッチ指導", "可動域改善"};
const char *const kInsurance[] = {"自費", "社保", "国保", "後期高齢", "労災"};
// Kept index for index with kBusinessKana, since one drawn index picks both the name and its
// reading.
const char *const kBusinesses[] = {"医院", "薬局", "整形外科", "接骨院", "歯科", "商店", "保険事務所", "税理士事務所"};
const char *const kBusinessKana[] = {"イイン", "ヤッキョク", "セイケイゲカ", "セッコツイン", "シカ", "ショウテン",
                                     "ホケンジムショ", "ゼイリシジムショ"};

const char *const kWords[] = {"良好", "要経過観察", "改善", "変化なし", "軽度", "中等度", "右側", "左側",
                              "両側", "午前希望", "午後希望", "紹介", "再来", "定期", "家族来院"};

// The length of a fixed array as an int, the argument Dice::below takes.
template <class T, std::size_t N> constexpr int countOf(const T (&)[N]) { return int(N); }

// Reproducible on every platform: only the raw engine output is used.
class Dice
{
public:
    // std::mt19937's raw output sequence is fixed by the C++ standard, while the standard
    // distributions may differ between libraries; taking a modulus of the raw output keeps the
    // draws the same everywhere.
    explicit Dice(quint32 seed) : m_engine(seed) {}
    // A range of 0 or 1 returns 0 without drawing, so below(1) leaves the sequence untouched.
    int below(int n) { return n <= 1 ? 0 : int(m_engine() % quint32(n)); }
    // True when the draw of 0..99 falls under percent; chance(30) is true for 30 of the 100
    // values.
    bool chance(int percent) { return below(100) < percent; }
    // "prefix-dddd-dddd", the digits drawn in a fixed order.
    QString phone(const QString &prefix)
    {
        // The two groups are drawn in separate statements because the order in which operands of
        // one expression are evaluated is unspecified.
        const QString middle = digits(4);
        const QString last = digits(4);
        return prefix + u'-' + middle + u'-' + last;
    }
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + below(10));
        return text;
    }
    // The same draws as phone() and digits(), written as UTF-8 into text.
    void phoneInto(QByteArray &text, const char *prefix)
    {
        // Starts from empty, so a buffer reused from the last row carries nothing over.
        text.clear();
        text.append(prefix);
        text += '-';
        appendDigits(text, 4);
        text += '-';
        appendDigits(text, 4);
    }
    void appendDigits(QByteArray &text, int count)
    {
        for (int i = 0; i < count; ++i)
            text += char('0' + below(10));
    }

private:
    std::mt19937 m_engine;
};

int toYmd(const QDate &d)
{
    // 5 March 2024 gives 2024*10000 + 3*100 + 5 = 20240305.
    return d.year() * 10000 + d.month() * 100 + d.day();
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

struct Detail {
    int item;
    int detail;
    int amount;
};

struct Complaint {
    int day;
    int kkid;
    int symptom;
};

struct Treatment {
    int day;
    int time;
    int complaint;
};

int slotTime(Dice &dice)
{
    // Slot 13 is 540 + 13*15 = 735 minutes, which returns 12*100 + 15 = 1215.
    const int slot = dice.below(40);  // 9:00 to 18:45 in quarter hours
    const int minutes = 9 * 60 + slot * 15;
    return (minutes / 60) * 100 + minutes % 60;
}

int addMinutes(int hhmm, int minutes)
{
    // Goes through minutes so that hours carry: 1145 + 30 is 705 + 30 = 735 minutes, giving 1215.
    // Slots end at 18:45, so adding an hour never passes midnight.
    const int total = (hhmm / 100) * 60 + hhmm % 100 + minutes;
    return (total / 60) * 100 + total % 60;
}

// The table's columns that the generator does not set itself (the free
// field families every record table carries), key left out.
QStringList otherColumns(DbSession &s, const QString &table, const QStringList &own, const QString &key)
{
    // Keeps the table's own column order, which is the order FreeFields writes its values in after
    // the named columns.
    QStringList others;
    for (const QString &column : s.columns(table))
        if (column != key && !own.contains(column))
            others << column;
    return others;
}

// What a free field holds, read once from its name, not once a row.
enum class FreeKind { Mark, Memo, List, Flag, Date, Time, NullableNumber, Amount, Count, Word };

// memo and clist are matched by name before the schema kind, and the Number kind is split by name:
// num columns get amounts and the rest get small counts.
QList<FreeKind> freeKinds(const QStringList &columns)
{
    QList<FreeKind> kinds;
    for (const QString &n : columns) {
        if (n == u"tyusyutuchk")
            kinds << FreeKind::Mark;
        else if (n.startsWith(QLatin1String("memo")))
            kinds << FreeKind::Memo;
        else if (n.startsWith(QLatin1String("clist")))
            kinds << FreeKind::List;
        else {
            switch (schema::kindForFieldName(n)) {
            case ColumnKind::Flag: kinds << FreeKind::Flag; break;
            case ColumnKind::Date: kinds << FreeKind::Date; break;
            case ColumnKind::Time: kinds << FreeKind::Time; break;
            case ColumnKind::NullableNumber: kinds << FreeKind::NullableNumber; break;
            case ColumnKind::Number:
                kinds << (n.startsWith(QLatin1String("num")) ? FreeKind::Amount : FreeKind::Count);
                break;
            case ColumnKind::Key:
            case ColumnKind::Text: kinds << FreeKind::Word; break;
            }
        }
    }
    return kinds;
}

// Plausible values for the free fields, by the kinds their names give them.
// They are drawn before the row's own values (the practice of a seed has
// always been drawn in that order) and written after them.
class FreeFields
{
public:
    // One stored value per column kind, overwritten by each draw and read back by put.
    explicit FreeFields(const QList<FreeKind> &kinds) : m_kinds(kinds), m_values(size_t(kinds.size())) {}

    // Mark and Date consume no draw, so adding such a column leaves the sequence unchanged, while
    // every other kind takes one draw.
    void draw(Dice &dice, int ymd)
    {
        static const char *const kListIds[] = {"0", "1", "2", "3", "4", "5", "6"};
        for (qsizetype i = 0; i < m_kinds.size(); ++i) {
            Value &v = m_values[size_t(i)];
            switch (m_kinds.at(i)) {
            case FreeKind::Mark: v.number = 0; break;
            case FreeKind::Memo: v.text = kNotes[3 + dice.below(countOf(kNotes) - 3)]; break; // the notes that say something
            // Draws "1" to "6"; "0" is never drawn.
            case FreeKind::List: v.text = kListIds[1 + dice.below(6)]; break;
            case FreeKind::Flag: v.number = dice.chance(30); break;
            case FreeKind::Date: v.number = ymd; break;
            case FreeKind::Time: v.number = slotTime(dice); break;
            case FreeKind::NullableNumber: v.number = dice.below(100); break;
            case FreeKind::Amount: v.number = 100 * dice.below(50); break;
            case FreeKind::Count: v.number = 1 + dice.below(5); break;
            case FreeKind::Word: v.text = kWords[dice.below(countOf(kWords))]; break;
            }
        }
    }

    // Writes in the order of the kinds, that is the order of the columns appended after the row's
    // own. Marks and flags go as booleans, memo, list and word as text, and everything else as a
    // number.
    void put(BulkInserter &row) const
    {
        for (qsizetype i = 0; i < m_kinds.size(); ++i) {
            const Value &v = m_values[size_t(i)];
            switch (m_kinds.at(i)) {
            case FreeKind::Mark:
            case FreeKind::Flag: row.put(v.number != 0); break;
            case FreeKind::Memo:
            case FreeKind::List:
            case FreeKind::Word: row.putText(v.text); break;
            default: row.put(v.number);
            }
        }
    }

private:
    // text always points at a string literal and owns nothing.
    struct Value {
        int number = 0;
        const char *text = "";
    };
    QList<FreeKind> m_kinds;
    std::vector<Value> m_values;
};

QByteArray joined(std::initializer_list<QByteArrayView> parts)
{
    QByteArray text;
    for (const QByteArrayView part : parts)
        text += part;
    return text;
}

// A SQLite database made by the generator is a scratch file until it is
// filled: written without a journal or a flush per commit (a failed fill
// leaves nothing worth keeping), its own settings back at the end.
class ScratchWrites
{
public:
    // On PostgreSQL nothing is changed and m_journal stays empty, which the destructor takes as
    // nothing to restore.
    explicit ScratchWrites(DbSession &s) : m_session(s)
    {
        if (s.isPostgres())
            return;
        // The current settings are read before they are switched off so the destructor can put
        // them back.
        m_journal = s.scalar(QStringLiteral("PRAGMA journal_mode")).toString();
        m_synchronous = s.scalar(QStringLiteral("PRAGMA synchronous")).toInt();
        s.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        s.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }
    ~ScratchWrites()
    {
        if (m_journal.isEmpty())
            return;
        try {
            m_session.exec(QStringLiteral("PRAGMA synchronous=") + QString::number(m_synchronous));
            // The journal mode is restored only if it is one of these five names, read
            // case-insensitively.
            static const QStringList modes = {QStringLiteral("delete"), QStringLiteral("truncate"),
                                              QStringLiteral("persist"), QStringLiteral("memory"), QStringLiteral("wal")};
            if (modes.contains(m_journal.toLower()))
                m_session.exec(QStringLiteral("PRAGMA journal_mode=") + m_journal.toLower());
        } catch (const DatabaseError &) {
            // The session's next open sets them again.
        }
    }
    ScratchWrites(const ScratchWrites &) = delete;
    ScratchWrites &operator=(const ScratchWrites &) = delete;

private:
    DbSession &m_session;
    QString m_journal;
    int m_synchronous = 2;
};

qint64 largestKey(DbSession &s, const QString &table, const QString &key)
{
    // COALESCE turns an empty table into 0, so the first generated key is 1; table and key are
    // spliced into the SQL text as given.
    return s.scalar(QStringLiteral("SELECT COALESCE(MAX(") + key + QStringLiteral("), 0) FROM ") + table).toLongLong();
}

} // namespace

PracticeSize PracticeSize::scaled(double factor) const
{
    PracticeSize size = *this;
    // Each count is multiplied and truncated, but stays at least 1: 1000 patients at 0.25 give
    // 250, and at 0.0001 they give 1.
    const auto scale = [factor](int n) { return qMax(1, int(n * factor)); };
    size.patients = scale(patients);
    size.complaints = scale(complaints);
    size.treatments = scale(treatments);
    size.appointments = scale(appointments);
    size.phoneEntries = scale(phoneEntries);
    // A log size of zero means no log, and scaling keeps it that way.
    if (logEntries > 0)
        size.logEntries = scale(logEntries);
    return size;
}

PracticeGenerator::PracticeGenerator(const PracticeSize &size, const SeedTexts &seedTexts)
    : m_size(size), m_seedTexts(seedTexts)
{
}

void PracticeGenerator::fillSender(DbSession &session) const
{
    // The practice's own sender row, as the operator types it on the first
    // day (a postcode with its hyphen, a long address): only an empty one.
    const QString memo = session
                             .scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                                     {QStringLiteral("差出設定"), QStringLiteral("当院")})
                             .toString();
    // An existing sender with a name in its section is left alone.
    if (!memo.isEmpty() && !GetSectionValue(memo, QStringLiteral("差出"), QStringLiteral("名前1")).isEmpty())
        return;
    // Seeded with seed + 1, so these draws run apart from the practice's main sequence and leave
    // it unchanged.
    Dice dice(m_size.seed + 1);
    const Area &area = kAreas[dice.below(countOf(kAreas))];
    const QString town = u8(kTowns[dice.below(countOf(kTowns))]);
    const QString family = u8(kFamily[dice.below(countOf(kFamily))].kanji);
    const QString text =
        QStringList{QStringLiteral("[差出]"),
                    QStringLiteral("郵便番号=") + u8(area.postcode) + u'-' + dice.digits(4),
                    QStringLiteral("住所1=") + u8(area.city) + town + QStringLiteral("2丁目12-5"),
                    QStringLiteral("住所2=") + town + QStringLiteral("メディカルビル3階"),
                    QStringLiteral("住所3="),
                    QStringLiteral("名前1=") + family + QStringLiteral("鍼灸整骨院"),
                    QStringLiteral("その他="),
                    QStringLiteral("電話1=") + dice.phone(u8(area.phone)),
                    QStringLiteral("電話2="),
                    QStringLiteral("[END]")}
            .join(QStringLiteral("\r\n"))
        + QStringLiteral("\r\n");
    // Only an UPDATE, so if the database has no sender row, nothing is written.
    session.exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE key = ? AND s = ?"),
                 {text, QStringLiteral("差出設定"), QStringLiteral("当院")});
}

PracticeStats PracticeGenerator::fill(DbSession &session)
{
    QElapsedTimer timer;
    timer.start();
    // Copying a large practice's treatments takes longer than any window's
    // statement may.
    StatementTimeoutScope noLimit(session, 0);
    // The scratch settings apply only when the initial database is created here; an existing
    // database keeps its own. The optional's destructor restores them when fill() returns or
    // throws.
    std::optional<ScratchWrites> scratch;
    if (!hasInitialDatabase(session)) {
        scratch.emplace(session);
        createInitialDatabase(session, m_seedTexts);
    }
    fillSender(session);

    Dice dice(m_size.seed);
    const QDate last = QDate(m_size.lastDay / 10000, m_size.lastDay / 100 % 100, m_size.lastDay % 100);
    // At least one year back. From 20241231 over 20 years, first is 2005-01-01 and span is 7305
    // days (20*365 plus 5 leap days).
    const QDate first = last.addYears(-qMax(1, m_size.years)).addDays(1);
    const int span = int(first.daysTo(last)) + 1;

    // The practice's own lists: treatment details with amounts, staff.
    QList<Detail> details;
    {
        QSqlQuery q = session.exec(QStringLiteral("SELECT aid, id, kingaku FROM mlistb_t ORDER BY aid, id"));
        while (q.next())
            details << Detail{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
    }
    // An empty detail list falls back to item 1, detail 1 at 3000, so the per-treatment draw
    // always has something to pick.
    if (details.isEmpty())
        details << Detail{1, 1, 3000};
    QList<int> staff;
    {
        QSqlQuery q = session.exec(QStringLiteral("SELECT id FROM etc_t WHERE fi = 'tanto' ORDER BY id"));
        while (q.next())
            staff << q.value(0).toInt();
    }
    // Likewise staff member 1, so every tanto draw has a value.
    if (staff.isEmpty())
        staff << 1;

    PracticeStats stats;
    // New keys and receipt numbers continue after the largest existing ones, so filling again
    // appends instead of colliding.
    const qint64 kkidBase = largestKey(session, QStringLiteral("user_t"), QStringLiteral("kkid"));
    const qint64 karteBase = largestKey(session, QStringLiteral("karte_t"), QStringLiteral("karteid"));
    const qint64 sejyutuBase = largestKey(session, QStringLiteral("sejyutu_t"), QStringLiteral("sejyutuid"));
    const qint64 yoteiBase = largestKey(session, QStringLiteral("yotei_t"), QStringLiteral("yoteiid"));
    const qint64 telBase = largestKey(session, QStringLiteral("tel_t"), QStringLiteral("telid"));
    const int ryosyuBase = int(largestKey(session, QStringLiteral("sejyutu_t"), QStringLiteral("ryosyu")));

    // Patients: registered evenly over the years, in key order.
    QList<int> firstVisit(m_size.patients);
    for (int &day : firstVisit)
        day = dice.below(span);
    // Sorted, so patient i (key kkidBase + i + 1) registers in key order, as in a real practice.
    std::sort(firstVisit.begin(), firstVisit.end());
    // The patients registered by a day: those before the first later visit.
    const auto registeredBy = [&firstVisit](int day) {
        // With first visits {3, 5, 5, 9}, registeredBy(5) is 3. Day 0 still gives 1, so there is
        // always a patient to draw, even before anyone has registered.
        return qMax(1, int(std::upper_bound(firstVisit.begin(), firstVisit.end(), day) - firstVisit.begin()));
    };
    // Days as yyyymmdd, worked out once (appointments run a month beyond).
    std::vector<int> ymdByDay(size_t(span) + 32);
    for (size_t day = 0; day < ymdByDay.size(); ++day)
        ymdByDay[day] = toYmd(first.addDays(qint64(day)));
    const auto ymdOf = [&ymdByDay](int day) { return ymdByDay[size_t(day)]; };

    static constexpr char kWideSpace[] = "　";
    // The kana, name and mobile are kept per patient because appointments copy them later.
    QList<QByteArray> patientKana(m_size.patients), patientName(m_size.patients), patientMobile(m_size.patients);
    session.runInTransaction([&] {
        const QStringList own = {QStringLiteral("kkid"), QStringLiteral("furigana1"), QStringLiteral("namae0"),
                                 QStringLiteral("namae1"), QStringLiteral("tel1"), QStringLiteral("tel2"),
                                 QStringLiteral("postcode1"), QStringLiteral("jyusyo1"), QStringLiteral("jyusyo2"),
                                 QStringLiteral("email1"), QStringLiteral("birthday1"), QStringLiteral("hoken"),
                                 QStringLiteral("kadouchk"), QStringLiteral("slistn1"), QStringLiteral("slistn6"),
                                 QStringLiteral("clist1"), QStringLiteral("memo1"), QStringLiteral("torokubi"),
                                 QStringLiteral("kosinbi")};
        const QStringList others = otherColumns(session, QStringLiteral("user_t"), own, QStringLiteral("kkid"));
        FreeFields free(freeKinds(others));
        // The put calls below must follow this order exactly: the 19 own columns first, then
        // FreeFields.
        BulkInserter users(session, QStringLiteral("user_t"), own + others);
        QByteArray home, postcode, symptoms, text;
        for (int i = 0; i < m_size.patients; ++i) {
            const Name &family = kFamily[dice.below(countOf(kFamily))];
            const Name &given = kGiven[dice.below(countOf(kGiven))];
            const Area &area = kAreas[dice.below(countOf(kAreas))];
            const int day = firstVisit[i];
            const int birthYear = 1930 + dice.below(86);
            const int birthMonth = 1 + dice.below(12);
            // The first of the month plus 0 to 27 days always stays inside that month.
            const QDate birth = QDate(birthYear, birthMonth, 1).addDays(dice.below(28));
            home.clear();
            if (dice.chance(60))
                dice.phoneInto(home, area.phone);
            dice.phoneInto(patientMobile[i], "090");
            postcode.clear();
            postcode.append(area.postcode);
            dice.appendDigits(postcode, 4);
            // Drawn here but written later to slistn6; it is the position in the draw sequence
            // that matters, not the order of writing.
            const int insurance = 1 + dice.below(7);
            symptoms = QByteArray::number(1 + dice.below(12));
            if (dice.chance(30))
                symptoms += ',' + QByteArray::number(1 + dice.below(12));
            patientKana[i] = joined({family.kana, kWideSpace, given.kana});
            patientName[i] = joined({family.kanji, kWideSpace, given.kanji});
            const qint64 kkid = kkidBase + i + 1;
            // The free fields are drawn at this point in the patient's sequence; moving the call
            // changes every value drawn after it.
            free.draw(dice, ymdOf(day));
            users.put(kkid);
            users.putText(patientKana[i]);
            users.putText(family.kanji);
            users.putText(patientName[i]);
            users.putText(home);
            users.putText(patientMobile[i]);
            users.putText(postcode);
            text = joined({area.city, kTowns[dice.below(countOf(kTowns))]});
            users.putText(text);
            QByteArray street = QByteArray::number(1 + dice.below(9)) + '-';
            street += QByteArray::number(1 + dice.below(30)) + '-';
            street += QByteArray::number(1 + dice.below(20));
            users.putText(street);
            const QByteArray email = dice.chance(30) ? "user" + QByteArray::number(kkid) + "@example.jp" : QByteArray();
            users.putText(email);
            users.put(toYmd(birth));
            users.putText(kInsurance[dice.below(countOf(kInsurance))]);
            users.put(dice.chance(70));
            // 85% of patients get 1, and the rest get 1 to 6.
            users.put(dice.chance(85) ? 1 : 1 + dice.below(6));
            users.put(insurance);
            users.putText(symptoms);
            const QByteArray history = dice.chance(20)
                                           ? joined({"既往歴：", kComplaints[dice.below(countOf(kComplaints))]})
                                           : QByteArray();
            users.putText(history);
            users.put(ymdOf(day));
            users.put(ymdOf(day));
            free.put(users);
            users.endRow();
        }
        users.flush();
        stats.patients = users.rowsWritten();
        // Moves the key sequence past the keys written explicitly, so rows added later by the
        // program do not collide with them.
        session.resetKeySequence(QStringLiteral("user_t"), QStringLiteral("kkid"));
    });

    // Chief complaints: every patient has one, the rest fall on random
    // patients; numbered in date order like a real practice's.
    QList<Complaint> complaints;
    complaints.reserve(m_size.complaints);
    // The first complaint of each patient comes with the first visit; the
    // others fall evenly over the years on patients registered by then.
    for (int i = 0; i < m_size.complaints; ++i) {
        // The first complaints go to patients in key order on their first visits; only when there
        // are at least as many complaints as patients does every patient get one.
        if (i < m_size.patients) {
            complaints << Complaint{firstVisit[i], int(kkidBase) + i + 1, dice.below(countOf(kComplaints))};
            continue;
        }
        const int day = dice.below(span);
        const int patient = dice.below(registeredBy(day));
        // Patient 0 can be drawn before their first visit (see registeredBy), so the day is raised
        // to that visit.
        complaints << Complaint{qMax(day, firstVisit[patient]), int(kkidBase) + patient + 1,
                                dice.below(countOf(kComplaints))};
    }
    // Stable, so complaints on the same day keep their draw order; karteid is then assigned in
    // this sorted order.
    std::stable_sort(complaints.begin(), complaints.end(),
                     [](const Complaint &a, const Complaint &b) { return a.day < b.day; });
    session.runInTransaction([&] {
        const QStringList own = {QStringLiteral("karteid"), QStringLiteral("kkid"), QStringLiteral("timeline"),
                                 QStringLiteral("koumoku1"), QStringLiteral("memo1"), QStringLiteral("torokubi"),
                                 QStringLiteral("kosinbi")};
        const QStringList others = otherColumns(session, QStringLiteral("karte_t"), own, QStringLiteral("karteid"));
        FreeFields free(freeKinds(others));
        BulkInserter karte(session, QStringLiteral("karte_t"), own + others);
        for (int i = 0; i < complaints.size(); ++i) {
            const Complaint &c = complaints.at(i);
            free.draw(dice, ymdOf(c.day));
            // The key comes from the sorted position, which is why treatments refer to a complaint
            // by its index, as karteBase + index + 1.
            karte.put(karteBase + i + 1);
            karte.put(c.kkid);
            karte.put(ymdOf(c.day));
            karte.putText(kComplaints[c.symptom]);
            const QByteArray memo = joined({kComplaints[c.symptom], "の訴え。", kNotes[dice.below(countOf(kNotes))]});
            karte.putText(memo);
            karte.put(ymdOf(c.day));
            karte.put(ymdOf(c.day));
            free.put(karte);
            karte.endRow();
        }
        karte.flush();
        stats.complaints = karte.rowsWritten();
        session.resetKeySequence(QStringLiteral("karte_t"), QStringLiteral("karteid"));
    });

    // Treatments: evenly over the years, each for one of the complaints
    // brought shortly before; in date and time order.
    QList<int> complaintDays;
    // complaints is sorted by day, so this list is sorted too, as upper_bound requires.
    complaintDays.reserve(complaints.size());
    for (const Complaint &c : complaints)
        complaintDays << c.day;
    QList<Treatment> treatments;
    treatments.reserve(m_size.treatments);
    for (int i = 0; i < m_size.treatments; ++i) {
        int day = dice.below(span);
        const int known = int(std::upper_bound(complaintDays.begin(), complaintDays.end(), day) - complaintDays.begin());
        // Chooses among the last 40 complaints known by that day: with 100 known, the index falls
        // in 60..99. With none known, complaint 0 is used and the day is raised to its date.
        const int complaint = known == 0 ? 0 : known - 1 - dice.below(qMin(known, 40));
        day = qMax(day, complaints.at(complaint).day);
        treatments << Treatment{day, slotTime(dice), complaint};
    }
    std::stable_sort(treatments.begin(), treatments.end(), [](const Treatment &a, const Treatment &b) {
        return a.day != b.day ? a.day < b.day : a.time < b.time;
    });
    session.runInTransaction([&] {
        const QStringList own = {QStringLiteral("sejyutuid"), QStringLiteral("kkid"), QStringLiteral("karteid"),
                                 QStringLiteral("timeline"), QStringLiteral("gikoku1"), QStringLiteral("gikoku2"),
                                 QStringLiteral("clist1"), QStringLiteral("num1"), QStringLiteral("num2"),
                                 QStringLiteral("num3"), QStringLiteral("mlista"), QStringLiteral("mlistb"),
                                 QStringLiteral("tanto"), QStringLiteral("ryosyu"), QStringLiteral("seikyuchk"),
                                 QStringLiteral("syojyo"), QStringLiteral("memo1"), QStringLiteral("torokubi"),
                                 QStringLiteral("kosinbi")};
        const QStringList others = otherColumns(session, QStringLiteral("sejyutu_t"), own, QStringLiteral("sejyutuid"));
        FreeFields free(freeKinds(others));
        BulkInserter rows(session, QStringLiteral("sejyutu_t"), own + others);
        int receipt = ryosyuBase;
        // "1" to "12", indexed by the symptom 0 to 11, the same numbering a patient's clist1 uses.
        QList<QByteArray> symptomIds;
        for (int n = 1; n <= countOf(kComplaints); ++n)
            symptomIds << QByteArray::number(n);
        for (int i = 0; i < treatments.size(); ++i) {
            const Treatment &t = treatments.at(i);
            const Complaint &c = complaints.at(t.complaint);
            const Detail &d = details.at(dice.below(int(details.size())));
            const bool claimed = dice.chance(10);
            // 15% of treatments get an extra amount of 500, 1000, 1500 or 2000 in num2.
            const int extra = dice.chance(15) ? 500 * (1 + dice.below(4)) : 0;
            free.draw(dice, ymdOf(t.day));
            rows.put(sejyutuBase + i + 1);
            rows.put(c.kkid);
            rows.put(karteBase + t.complaint + 1);
            rows.put(ymdOf(t.day));
            rows.put(t.time);
            // 70% last half an hour, and the rest an hour.
            rows.put(addMinutes(t.time, dice.chance(70) ? 30 : 60));
            rows.putText(symptomIds.at(c.symptom));
            rows.put(d.amount);
            rows.put(extra);
            rows.put(0);
            rows.put(d.item);
            rows.put(d.detail);
            rows.put(staff.at(dice.below(int(staff.size()))));
            // A quarter of the treatments get the next receipt number, ascending in row order; the
            // rest get 0.
            rows.put(dice.chance(25) ? ++receipt : 0);
            rows.put(claimed);
            rows.putText(claimed ? kComplaints[c.symptom] : "");
            rows.putText(kNotes[dice.below(countOf(kNotes))]);
            rows.put(ymdOf(t.day));
            rows.put(ymdOf(t.day));
            free.put(rows);
            rows.endRow();
        }
        rows.flush();
        stats.treatments = rows.rowsWritten();
        session.resetKeySequence(QStringLiteral("sejyutu_t"), QStringLiteral("sejyutuid"));
    });

    // Appointments evenly over the years and a month ahead.
    session.runInTransaction([&] {
        const QStringList own = {QStringLiteral("yoteiid"), QStringLiteral("kkid"), QStringLiteral("timeline"),
                                 QStringLiteral("gikoku1"), QStringLiteral("gikoku2"), QStringLiteral("furigana1"),
                                 QStringLiteral("namae1"), QStringLiteral("tel1"), QStringLiteral("tanto"),
                                 QStringLiteral("clist2"), QStringLiteral("memo1"), QStringLiteral("torokubi")};
        const QStringList others = otherColumns(session, QStringLiteral("yotei_t"), own, QStringLiteral("yoteiid"));
        FreeFields free(freeKinds(others));
        BulkInserter rows(session, QStringLiteral("yotei_t"), own + others);
        // Day indexes go up to span + 30, which is the last day plus thirty days.
        const int window = span + 31;
        QByteArray name, phone;
        QList<Treatment> slots;
        // Every slot is drawn before any appointment's own values, so these draws come first in
        // the sequence.
        for (int i = 0; i < m_size.appointments; ++i)
            slots << Treatment{dice.below(window), slotTime(dice), 0};
        std::stable_sort(slots.begin(), slots.end(), [](const Treatment &a, const Treatment &b) {
            return a.day != b.day ? a.day < b.day : a.time < b.time;
        });
        for (int i = 0; i < slots.size(); ++i) {
            const Treatment &slot = slots.at(i);
            const int date = ymdOf(slot.day);
            rows.put(yoteiBase + i + 1);
            if (dice.chance(90)) {
                // A day past the last registration counts every patient.
                const int patient = dice.below(registeredBy(slot.day));
                free.draw(dice, date);
                rows.put(kkidBase + patient + 1);
                rows.put(date);
                rows.put(slot.time);
                rows.put(addMinutes(slot.time, 30));
                rows.putText(patientKana.at(patient));
                rows.putText(patientName.at(patient));
                rows.putText(patientMobile.at(patient));
                rows.put(staff.at(dice.below(int(staff.size()))));
                // clist2 "2" marks a registered patient's appointment; "1" below marks a phone
                // booking with kkid 0 and a one-hour slot.
                rows.putText("2");
                rows.putText(kNotes[dice.below(countOf(kNotes))]);
            } else {
                const Name &family = kFamily[dice.below(countOf(kFamily))];
                free.draw(dice, date);
                rows.put(0);
                rows.put(date);
                rows.put(slot.time);
                rows.put(addMinutes(slot.time, 60));
                rows.putText(family.kana);
                name = joined({family.kanji, "様"});
                rows.putText(name);
                dice.phoneInto(phone, "090");
                rows.putText(phone);
                rows.put(staff.at(dice.below(int(staff.size()))));
                rows.putText("1");
                rows.putText("電話予約");
            }
            rows.put(date);
            free.put(rows);
            rows.endRow();
        }
        rows.flush();
        stats.appointments = rows.rowsWritten();
        session.resetKeySequence(QStringLiteral("yotei_t"), QStringLiteral("yoteiid"));
    });

    // Phone book: suppliers, colleagues and offices.
    session.runInTransaction([&] {
        const QStringList own = {QStringLiteral("telid"), QStringLiteral("furigana1"), QStringLiteral("namae1"),
                                 QStringLiteral("tel1"), QStringLiteral("tel2"), QStringLiteral("postcode1"),
                                 QStringLiteral("jyusyo1"), QStringLiteral("jyusyo2"), QStringLiteral("email1"),
                                 QStringLiteral("memo1")};
        const QStringList others = otherColumns(session, QStringLiteral("tel_t"), own, QStringLiteral("telid"));
        FreeFields free(freeKinds(others));
        BulkInserter rows(session, QStringLiteral("tel_t"), own + others);
        const int today = m_size.lastDay;
        for (int i = 0; i < m_size.phoneEntries; ++i) {
            const Name &family = kFamily[dice.below(countOf(kFamily))];
            const int kind = dice.below(countOf(kBusinesses));
            const Area &area = kAreas[dice.below(countOf(kAreas))];
            QByteArray tel1, tel2;
            dice.phoneInto(tel1, area.phone);
            if (dice.chance(40))
                dice.phoneInto(tel2, area.phone);
            QByteArray postcode(area.postcode);
            dice.appendDigits(postcode, 4);
            const qint64 telid = telBase + i + 1;
            // Every phone book entry dates its free fields on the last day, not on a drawn day.
            free.draw(dice, today);
            rows.put(telid);
            const QByteArray kana = joined({family.kana, kBusinessKana[kind]});
            const QByteArray name = joined({family.kanji, kBusinesses[kind]});
            rows.putText(kana);
            rows.putText(name);
            rows.putText(tel1);
            rows.putText(tel2);
            rows.putText(postcode);
            const QByteArray address = joined({area.city, kTowns[dice.below(countOf(kTowns))]});
            rows.putText(address);
            QByteArray street = QByteArray::number(1 + dice.below(9)) + '-';
            street += QByteArray::number(1 + dice.below(30));
            rows.putText(street);
            const QByteArray email = dice.chance(50) ? "info" + QByteArray::number(telid) + "@example.co.jp" : QByteArray();
            rows.putText(email);
            rows.putText(kWords[dice.below(countOf(kWords))]);
            free.put(rows);
            rows.endRow();
        }
        rows.flush();
        stats.phoneEntries = rows.rowsWritten();
        session.resetKeySequence(QStringLiteral("tel_t"), QStringLiteral("telid"));
    });

    // Operation log: deletions by a few users at a few computers over the
    // last year, in the order they happened.
    if (m_size.logEntries > 0) {
        session.runInTransaction([&] {
            BulkInserter rows(session, QStringLiteral("log_t"),
                              {QStringLiteral("id"), QStringLiteral("namae"), QStringLiteral("hizuke"),
                               QStringLiteral("gikoku"), QStringLiteral("s1"), QStringLiteral("s2"),
                               QStringLiteral("s3")});
            // The log covers only the last year before lastDay, not the whole practice.
            const QDate last = QDate::fromString(QString::number(m_size.lastDay), QStringLiteral("yyyyMMdd"));
            const QDate first = last.addYears(-1).addDays(1);
            const qint64 days = first.daysTo(last) + 1;
            static const char *const kinds[] = {"患者", "主訴", "施術", "予定", "電話"};
            for (int i = 0; i < m_size.logEntries; ++i) {
                // Entry i falls i*days/n days in, so the entries run in date order and spread
                // evenly: with 366 days and 1000 entries, entry 500 falls on day 183. The product
                // is taken as qint64 so it cannot overflow.
                const QDate day = first.addDays(qint64(i) * days / m_size.logEntries);
                const int user = 1 + dice.below(5);
                // A time as hhmmss, from 08:00:00 to 18:59:59.
                const int time = (8 + dice.below(11)) * 10000 + dice.below(60) * 100 + dice.below(60);
                // The log table gets only these seven columns, with the user's number in id; it
                // gets no free fields and no key sequence reset.
                rows.add(QVariantList{user, QStringLiteral("利用者%1").arg(user), toYmd(day), time, QString(),
                                      QStringLiteral("PC%1").arg(1 + dice.below(4)),
                                      u8(kinds[dice.below(5)]) + QStringLiteral("削除 id=%1").arg(1 + dice.below(5000))});
            }
            rows.flush();
            stats.logEntries = rows.rowsWritten();
        });
    }

    // Fresh statistics of what was written, so the planners see the practice
    // as it is now.
    session.analyze({QStringLiteral("user_t"), QStringLiteral("karte_t"), QStringLiteral("sejyutu_t"),
                     QStringLiteral("yotei_t"), QStringLiteral("tel_t"), QStringLiteral("log_t")});
    // The time includes creating the initial database and the analyze.
    stats.milliseconds = timer.elapsed();
    return stats;
}

} // namespace quenlar
