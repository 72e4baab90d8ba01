// The phone book on both engines: its columns from the definitions (a field
// the table lacks is left out, the reading always read), the list by
// reading with the cursor on the first entry, the kana search, the refill
// of a change notice that keeps the cursor on its entry, a lost connection
// said once with the poll held while the box is up, the address export read
// back as CSV, and the dial window in front of a fake modem.

#include "support/FakeServices.h"
#include "support/StandInWindows.h"
#include "support/SilentServers.h"
#include "support/WindowFixture.h"

#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/RecordWindowRequests.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/listwindows/ListExports.h"
#include "core/listwindows/ListTables.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/TextCodec.h"
#include "platform/serial/SerialPort.h"
#include "records/phonebook/DialWindow.h"
#include "records/phonebook/PhoneBook.h"
#include "records/phonebook/PhoneBookQueries.h"
#include "records/phonebook/PhoneBookWindow.h"
#include "records/extraction/ExtractionRun.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Names this computer's row in set_t. Notices are written to and read from that row by this name.
const QString kComputer = QStringLiteral("PC1");

// Builds a field definition whose standard name equals its field name, with control code "E" and
// alignment 1. It is visible unless shown is false.
mmc field(const char *name, const char *title, bool shown = true)
{
    mmc f;
    f.fieldName = QString::fromUtf8(name);
    f.standardName = f.fieldName;
    f.displayName = QString::fromUtf8(title);
    f.controlCode = QStringLiteral("E");
    f.shown = shown;
    f.alignment = 1;
    return f;
}

// Rewrites definition slot 5 from scratch on each call. The field list includes "nosuch", which
// tel_t lacks, and email1, which is never shown. readingShown decides only whether furigana1 is
// visible.
void definePhoneBook(bool readingShown = true)
{
    Gdat &g = TeigiGdat[5];
    // Resetting first keeps nothing from an earlier test's definition.
    g = Gdat{};
    g.windowTitle = QStringLiteral("電話帳");
    g.tableName = QStringLiteral("tel_t");
    g.keyField = QStringLiteral("telid");
    g.fields = {field("namae1", "名前"), field("furigana1", "フリガナ", readingShown), field("nosuch", "幻"),
                field("tel1", "電話"), field("jyusyo1", "住所"), field("email1", "メール", false)};
}

int addEntry(DbSession &s, const QString &reading, const QString &name, const QString &tel,
             const QString &address = QString())
{
    // Returns the new entry's telid through RETURNING, so tests can follow that entry.
    return s.scalar(QStringLiteral("INSERT INTO tel_t (furigana1, namae1, tel1, jyusyo1) VALUES (?, ?, ?, ?) RETURNING telid"),
                    {reading, name, tel, address})
        .toInt();
}

// This computer's row, the settings a list window expects and three entries.
void prepare(ConnectedModule &m)
{
    // The s1 column of this row is the mailbox the window's poll reads and empties. Tests drop
    // notices into it later.
    DbSession &s = m.db.session();
    s.exec(QStringLiteral("INSERT INTO set_t (key, s, s1, memo2) VALUES ('定義設定', ?, '', '')"), {kComputer});
    // These globals are read by the list windows when they open, so they must be set before any
    // window is created.
    DBSeti.computerSettingName = kComputer;
    DBSeti.mode = m.ad4.mode();
    SetClientSettingDefaults(kihon);
    kihon.connected = true;
    kihon.textShown = true;
    kihon.enlargementLevel = 1;
    kihon.noticeSpeech = true;
    definePhoneBook();
    // Entries are inserted out of reading order. The list by reading is アオキ, タナカ, ヤマダ, and the
    // second insert, 青木医院, gets telid 2, which the export test relies on.
    addEntry(s, QStringLiteral("ヤマダ"), QStringLiteral("山田商店"), QStringLiteral("03-1111-2222"));
    addEntry(s, QStringLiteral("アオキ"), QStringLiteral("青木医院"), QStringLiteral("03-3333-4444"));
    addEntry(s, QStringLiteral("タナカ"), QStringLiteral("田中"), QStringLiteral("045-555-6666"));
}

ModuleOptions options(int mode = 0)
{
    // Tests that use the poll, a form call or a reconnection pass mode 1.
    return ModuleOptions().lastingTablesOnly().withFreshCaches().inMode(mode);
}

int keyOfKana(const QString &kana)
{
    // Searches key codes 0 to 255 for the one KanaOfKey maps to the given kana. It returns 0 when
    // none matches, which callers check.
    for (int key = 0; key < 256; ++key)
        if (KanaOfKey(key) == kana)
            return key;
    return 0;
}

// A plain CSV reader: quoted fields, doubled quotes, line breaks inside quotes.
QList<QStringList> readCsv(const QString &text)
{
    // A small state machine. Inside quotes, a doubled quote adds one quote and a single quote ends
    // quoting. Outside quotes, a comma ends the cell and CRLF ends the row, while a bare LF stays
    // in the cell. For example, "a""b",c followed by CRLF gives one row: a"b and c.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    // A pending cell or row is flushed only if something is in it, so text ending in CRLF adds no
    // empty last row.
    if (!cell.isEmpty() || !row.isEmpty())
        rows << (row << cell);
    return rows;
}

// Message boxes that note whether the poll's timer ran while one was up.
class WatchingDialogs final : public Dialogs
{
public:
    void message(const QString &text, const QString &) override
    {
        shown << text;
        // Notes, at the moment each box appears, whether the watched poll timer is running.
        timerRunningWhileShown << (watched && watched->isActive());
    }
    // Every question is answered No.
    DialogAnswer question(const QString &, const QString &, bool) override { return DialogAnswer::No; }
    QStringList shown;
    QList<bool> timerRunningWhileShown;
    QTimer *watched = nullptr;
};

struct FakePortState {
    // The default line state lets the dial window's dials succeed without setting lines.
    ModemLines lines{true, true, false, false, false};
    // Unlike a numbered failure, this makes every write fail while it is set.
    bool failWrite = false;
    QByteArray written;
    // Counts the ports created. Zero proves that a refused or unconfirmed number never touched a
    // port.
    int created = 0;
};

class FakePort final : public SerialPort
{
public:
    explicit FakePort(FakePortState *s) : m_s(s) {}
    // The assignment yields true, so open always succeeds.
    bool open(const QString &) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    ModemLines lines() override { return m_s->lines; }
    bool write(const QByteArray &bytes, int) override
    {
        if (m_s->failWrite)
            return false;
        m_s->written += bytes;
        return true;
    }
    void close() override { m_open = false; }
    QString errorString() const override { return QString(); }

private:
    FakePortState *m_s;
    bool m_open = false;
};

class FakePorts final : public SerialPortFactory
{
public:
    FakePortState state;
    std::unique_ptr<SerialPort> create() override
    {
        ++state.created;
        return std::make_unique<FakePort>(&state);
    }
};

} // namespace

class TestPhoneBook : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;

private Q_SLOTS:
    // Each test gets a fresh fixture with a fixed date.
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 4, 1)); }
    void cleanup() { m_fixture.reset(); }

    // Engine rows run the test once per database engine.
    void columnsFromTheDefinitions_data() { addEngineRows(); }
    void columnsFromTheDefinitions()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        PhoneBookQueries queries(m.db.session());
        // Only fields present in tel_t are read, in definition order. Titles add "No" in front,
        // which puts the reading at column 2 of the titles.
        const PhoneBookColumns c = queries.columns(TeigiGdat[5]);
        // "nosuch" is no column of tel_t: neither read nor titled.
        QCOMPARE(c.fieldList, (QStringList{"namae1", "furigana1", "tel1", "jyusyo1"}));
        QCOMPARE(c.titles, (QStringList{"No", "名前", "フリガナ", "電話", "住所"}));
        QCOMPARE(c.furiganaColumn, 2);
        QCOMPARE(c.selectList, c.fieldList);
        // keys gives each listed entry's kana initial in list order, so ア comes first and ヤ last.
        const QList<PhoneBookKey> keys = queries.keys(queries.list(c));
        QCOMPARE(keys.size(), 3);
        QCOMPARE(keys.at(0).kana, QStringLiteral("ア"));
        QCOMPARE(keys.at(2).kana, QStringLiteral("ヤ"));

        // Without the reading shown it is still read, for the order and the kana list.
        definePhoneBook(false);
        const PhoneBookColumns hidden = queries.columns(TeigiGdat[5]);
        // A hidden reading has column 0. It is still selected, appended last, but it is left out
        // of the rows the grid shows: No, name, phone, address.
        QCOMPARE(hidden.furiganaColumn, 0);
        QCOMPARE(hidden.selectList.last(), QStringLiteral("furigana1"));
        const auto source = queries.rowSource(hidden, queries.list(hidden), false);
        QCOMPARE(source->rowCount(), 3);
        QCOMPARE(source->rows(0, 1).first(), (QStringList{"1", "青木医院", "03-3333-4444", ""}));
    }

    void opensOnTheFirstEntryAndFindsByKana_data() { addEngineRows(); }
    void opensOnTheFirstEntryAndFindsByKana()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // The patients' fields differ: the quick-search menu must list the phone book's own.
        const Gdat patients = TeigiGdat[1];
        TeigiGdat[1].fields = {field("idno", "カルテ番号"), field("tel3", "勤務先")};
        kihon.phoneQuickSearchFields = QStringLiteral("tel1;kani");
        kihon.appointmentSearchFields = QStringLiteral("idno");
        auto w = openWindow<TTelF>();
        TeigiGdat[1] = patients;
        QVERIFY(w);
        QStringList quick;
        for (QAction *item : w->submenu(QStringLiteral("kanityusyutuSetg"))->actions())
            quick << item->objectName() + (item->isChecked() ? QStringLiteral("+") : QString());
        // tel1 and kani are checked because phoneQuickSearchFields names them. furigana1 is listed
        // unchecked, and the patients' idno and tel3 do not appear.
        QCOMPARE(quick, (QStringList{"furigana1", "tel1+", "kani+"}));
        // Opening the phone book leaves the appointment search fields untouched.
        QCOMPARE(kihon.appointmentSearchFields, QStringLiteral("idno"));
        QCOMPARE(w->rowCount(), 3);
        QCOMPARE(w->windowTitle(), QStringLiteral("電話帳 3件"));
        // The cursor rests on the first entry, not on the titles.
        QCOMPARE(w->grid()->gridRow(), 1);
        QCOMPARE(w->grid()->cell(1, 1), QStringLiteral("青木医院"));
        // Opened without a call, the poll timer is idle. The form-call test shows it running.
        QVERIFY(!w->timer2().isActive());
        // said() drains the spoken text, so later checks see only new speech.
        m_fixture->said();

        const int ta = keyOfKana(QStringLiteral("タ"));
        QVERIFY(ta > 0);
        // タ moves the cursor to the first reading starting with it, タナカ on row 2. ナ matches
        // nothing, so the cursor stays and the speech says there is no match.
        QTest::keyClick(w->grid(), Qt::Key(ta));
        QCOMPARE(w->grid()->gridRow(), 2);
        const QString said = m_fixture->said().join(u'|');
        QVERIFY2(said.contains(QStringLiteral("ﾌﾘｶﾞﾅ検索 ")) && said.contains(QStringLiteral("田中")), qPrintable(said));
        const int n = keyOfKana(QStringLiteral("ナ"));
        QTest::keyClick(w->grid(), Qt::Key(n));
        QCOMPARE(w->grid()->gridRow(), 2);
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("ﾌﾘｶﾞﾅ検索 で該当なし")));

        // Space checks the row: address printing opens up.
        QTest::keyClick(w->grid(), Qt::Key_Space);
        QCOMPARE(w->markCount(), 1);
        QVERIFY(w->menuItem(QStringLiteral("atena0"))->isEnabled());
        QVERIFY(w->menuItem(QStringLiteral("searthen6"))->isEnabled());
    }

    void fromAQuickExtractionListsItsHits_data() { addEngineRows(); }
    void fromAQuickExtractionListsItsHits()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        const QString work = QStringLiteral("tyusyutu_1");
        // Fills the work table with the entries whose reading matches ヤ*, so only ヤマダ is a hit.
        ExtractionRun(m.db.session(), work)
            .run(QStringLiteral("telid"), {}, {QStringLiteral("furigana1")}, QStringLiteral("tel_t"),
                 {QStringLiteral("ヤ*")}, true);
        // Only the request says where the book comes from: one opened
        // meanwhile without it lists every entry and can extract.
        const PhoneBookRequest request{.quickExtraction = true, .extractionTable = work};
        FormCall call(request);
        auto found = openWindowFor<TTelF>(call, request);
        QVERIFY(found);
        auto plain = openWindow<TTelF>();
        QVERIFY(plain);
        QCOMPARE(found->rowCount(), 1);
        QCOMPARE(found->grid()->cell(1, 1), QStringLiteral("山田商店"));
        QVERIFY(!found->menuItem(QStringLiteral("Tyu0"))->isEnabled());
        QCOMPARE(plain->rowCount(), 3);
        QVERIFY(plain->menuItem(QStringLiteral("Tyu0"))->isEnabled());
    }

    void anEmptyPhoneBook_data() { addEngineRows(); }
    void anEmptyPhoneBook()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // With the table emptied, Space has no row to mark and correcting stays disabled.
        m.db.session().exec(QStringLiteral("DELETE FROM tel_t"));
        auto w = openWindow<TTelF>();
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 0);
        QTest::keyClick(w->grid(), Qt::Key_Space);
        QCOMPARE(w->markCount(), 0);
        QVERIFY(!w->menuItem(QStringLiteral("teiseig"))->isEnabled());
    }

    // A server that accepts and then never answers the enlargement the
    // operator steps to: answered once the deadline passes, the phone book
    // stays in the operator's hands, and the poll's reconnection brings it back.
    void stalledServerIsSaidAndThePhoneBookGoesOn()
    {
        // The proxy sits on the TCP path to the server, so only the postgres engine is used here.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("postgres"), options(1));
        prepare(m);
        StallingProxy proxy(m.db.params().host, m.db.params().port);
        QVERIFY(connectThrough(proxy, m.db.params()));
        auto w = openWindow<TTelF>();
        QVERIFY(w);
        // Stopped so that only the helper's tick drives the poll.
        w->timer2().stop();
        w->grid()->setFocus();
        const int level = kihon.enlargementLevel;
        int said = 0;
        checkStalledKey(proxy, {
            .press = [&] { guardedKey(w->grid(), Qt::Key_F6); },
            .saidNoAnswer = [&] { return said += int(m_fixture->said().count(kServerNoAnswer)); },
            .tick = [&] { w->Timer2Timer(); },
            .worked = [&] { return kihon.enlargementLevel == level + 2; },
        });
        // If the helper failed, the window's state is unknown, so the closing steps are skipped.
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(w->grid(), Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    void addingThroughTheInputFormLandsOnTheNewEntry_data() { addEngineRows(); }
    void addingThroughTheInputFormLandsOnTheNewEntry()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options(1));
        prepare(m);
        StandIn form;
        int added = 0;
        form.act = [&] {
            added = addEntry(m.db.session(), QStringLiteral("カトウ"), QStringLiteral("加藤"), QString());
            answerCall(RecordRequest::Answer{.id = added});
        };
        // Registered under the input form's name for this test only. The empty registration at the
        // end removes it.
        FormDispatcher::instance().registerForm(QStringLiteral("入力フォーム"), [&] { return new StandInForm(&form); });
        // Opened for a call (as the simple extraction opens it), the book answers the new entry.
        FormCall call(PhoneBookRequest{});
        auto w = openWindowFor<TTelF>(call);
        QVERIFY(w);
        // Opened for a call, the window starts its poll at once and keeps it running after the
        // form.
        QVERIFY(w->timer2().isActive());
        QTest::keyClick(w->grid(), Qt::Key_F2);
        QCOMPARE(form.texts.size(), 1);
        // F2 sends an add request for definition slot 5.
        QCOMPARE(RecordRequest::fromText(form.texts.first()), (RecordRequest{.command = QStringLiteral("追加"), .gindex = 5}));
        QCOMPARE(w->rowCount(), 4);
        // After the refill the cursor lands on the new entry. カトウ sorts between アオキ and タナカ, so
        // that is grid row 2.
        QCOMPARE(w->grid()->cell(1, w->grid()->gridRow()), QStringLiteral("加藤"));
        QCOMPARE(call.answer<int>(), std::optional(added));
        QVERIFY(w->timer2().isActive());
        FormDispatcher::instance().registerForm(QStringLiteral("入力フォーム"), {});
    }

    void aNoticeRefillsAndKeepsTheEntry_data() { addEngineRows(); }
    void aNoticeRefillsAndKeepsTheEntry()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options(1));
        prepare(m);
        auto w = openWindow<TTelF>();
        QVERIFY(w);
        w->timer2().stop();
        // Column 1, row 3: ヤマダ, last of the three by reading.
        w->grid()->setGridCursor(1, 3);   // ヤマダ
        const int yamada = w->cursorTelid();
        // Another computer adds an entry that sorts before it and says so.
        addEntry(m.db.session(), QStringLiteral("イトウ"), QStringLiteral("伊藤"), QString());
        // Puts the notice into this computer's mailbox. The poll reads it, refills the list,
        // speaks, and empties s1.
        m.db.session().exec(QStringLiteral("UPDATE set_t SET s1 = ? WHERE key = '定義設定' AND s = ?"),
                            {QStringLiteral("電話追加,12"), kComputer});
        m_fixture->said();
        w->Timer2Timer();
        QTRY_COMPARE(w->rowCount(), 4);
        QCOMPARE(w->cursorTelid(), yamada);
        QCOMPARE(w->grid()->gridRow(), 4);
        QString said;
        // said() drains on each call, so the text is accumulated across retries.
        QTRY_VERIFY2((said += m_fixture->said().join(u'|')).contains(QStringLiteral("データ更新")), qPrintable(said));
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT s1 FROM set_t WHERE s = ?"), {kComputer}).toString(),
                 QString());
    }

    void aLostConnectionIsSaidOnceWithThePollHeld()
    {
        // SQLite only: the connection is lost by moving the database file away and putting a
        // directory in its place.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options(1));
        prepare(m);
        WatchingDialogs *dialogs = m_fixture->replaceDialogs(std::make_unique<WatchingDialogs>());
        auto w = openWindow<TTelF>();
        QVERIFY(w);
        dialogs->watched = &w->timer2();
        QVERIFY(w->timer2().isActive());
        const QString file = m.db.params().sqlitePath;
        // Both sessions are closed, so the next use has to reopen and meets the directory.
        m.db.session().close();
        m.ad4.session().close();
        QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
        QVERIFY(QDir().mkdir(file));

        // Four ticks with the database gone produce the disconnection message only once.
        for (int tick = 0; tick < 4; ++tick)
            w->Timer2Timer();
        QCOMPARE(dialogs->shown, QStringList{QStringLiteral("切断されました。")});
        // The timer was stopped while the box was up and runs again afterwards.
        QCOMPARE(dialogs->timerRunningWhileShown, QList<bool>{false});
        QVERIFY(w->timer2().isActive());
        QVERIFY(!kihon.connected);

        // Back: a tick reconnects, the next reads the mailbox again.
        QVERIFY(QDir().rmdir(file));
        QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        w->Timer2Timer();
        QVERIFY(kihon.connected);
        m.ad4.session().exec(QStringLiteral("UPDATE set_t SET s1 = ? WHERE key = '定義設定' AND s = ?"),
                             {QStringLiteral("電話訂正,1"), kComputer});
        w->Timer2Timer();
        QCOMPARE(m.ad4.session().scalar(QStringLiteral("SELECT s1 FROM set_t WHERE s = ?"), {kComputer}).toString(),
                 QString());
        QCOMPARE(dialogs->shown.size(), 1);
    }

    void addressExportReadsBackAsCsv_data() { addEngineRows(); }
    void addressExportReadsBackAsCsv()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        // A hidden tel2 is added. The export header lists every defined field the table has, shown
        // or not, but not nosuch.
        TeigiGdat[5].fields << field("tel2", "電話2", false);
        // Quotes, a comma and a line break in the values exercise the CSV quoting.
        const int odd = addEntry(m.db.session(), QStringLiteral("オカ"), QStringLiteral("岡 \"本店\""),
                                 QStringLiteral("06-1,2"), QStringLiteral("大阪市北区\n梅田1-1, 2階"));
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        // Rows follow the order of the given ids: the odd entry first, then telid 2.
        QVERIFY(WriteCsvFile(path, AddressCsvLines(m.db.session(), QStringLiteral("tel_t"), {odd, 2})));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The header is unquoted and every value is quoted, empty ones included. Inner quotes are
        // doubled, and the address's LF comes out as CRLF.
        const QString golden = QStringLiteral(
            "名前,フリガナ,電話,住所,メール,電話2\r\n"
            "\"岡 \"\"本店\"\"\",\"オカ\",\"06-1,2\",\"大阪市北区\r\n梅田1-1, 2階\",\"\",\"\"\r\n"
            "\"青木医院\",\"アオキ\",\"03-3333-4444\",\"\",\"\",\"\"\r\n");
        QCOMPARE(decodeSystemText(bytes), golden);
        const QList<QStringList> rows = readCsv(decodeSystemText(bytes));
        QCOMPARE(rows.size(), 3);
        // The reader gets the CRLF inside the quoted address back intact.
        QCOMPARE(rows.at(1), (QStringList{"岡 \"本店\"", "オカ", "06-1,2", "大阪市北区\r\n梅田1-1, 2階", "", ""}));
        QCOMPARE(rows.at(2).at(0), QStringLiteral("青木医院"));
    }

    void dialWindowFiltersConfirmsAndDials()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        kihon.dialPort = QStringLiteral("COM1");
        kihon.dialType = 1;
        ScopedSerialPorts scoped(std::make_unique<FakePorts>());
        FakePorts *ports = scoped.get<FakePorts>();
        FakeDialogs *dialogs = m_fixture->dialogs;

        auto w = openWindow<TTelSetF>(QString());
        QVERIFY(w);
        // Re-activation adds no second pair of buttons.
        QApplication::setActiveWindow(nullptr);
        QVERIFY(showActive(w.get()));
        QCOMPARE(w->findChildren<QPushButton *>().size(), 2);
        w->numberBox()->setFocus();
        // Letters are dropped as they are typed: "03a-1b2" leaves "03-12".
        QTest::keyClicks(w->numberBox(), QStringLiteral("03a-1b2"));
        QCOMPARE(w->numberBox()->text(), QStringLiteral("03-12"));
        QTest::keyClick(w->numberBox(), Qt::Key_Backspace);
        QCOMPARE(w->numberBox()->text(), QStringLiteral("03-1"));

        // Refused before anything reaches the port.
        w->numberBox()->clear();
        // Return with an empty box asks for a number.
        QTest::keyClick(w->numberBox(), Qt::Key_Return);
        QCOMPARE(dialogs->shown.last().text, QStringLiteral("電話番号を入力してください"));
        w->numberBox()->setText(QStringLiteral("(03)1234"));
        // Brackets are refused with the digits-and-hyphen message before any port is created.
        w->AutoDialCon();
        QCOMPARE(dialogs->shown.last().text, QStringLiteral("電話番号は数字と「-」だけで入力してください"));
        QCOMPARE(ports->state.created, 0);

        // Full-width digits dial as ASCII, once confirmed.
        w->numberBox()->setText(QStringLiteral("０３－１２３４"));
        // The first confirmation is answered No, so no port is created. The second is Yes: the
        // window dials, hangs up, and asks for the handset.
        dialogs->answers.enqueue(DialogAnswer::No);
        w->AutoDialCon();
        QCOMPARE(dialogs->shown.last().text, QStringLiteral("電話番号 03-1234　にダイヤルしますか?"));
        QCOMPARE(ports->state.created, 0);
        dialogs->answers.enqueue(DialogAnswer::Yes);
        w->AutoDialCon();
        QCOMPARE(ports->state.written, QByteArray("ATDT03-1234\r\nATH\r\n"));
        QCOMPARE(dialogs->shown.last().text, QStringLiteral("電話がかかったら受話器を取ってからエンターを押してください"));

        // A dial the port refused: said, and no handset question.
        ports->state.failWrite = true;
        const int before = int(dialogs->shown.size());
        dialogs->answers.enqueue(DialogAnswer::Yes);
        w->AutoDialCon();
        // Two boxes appear, the confirmation and the write error, and no handset message.
        QCOMPARE(dialogs->shown.size(), before + 2);
        QCOMPARE(dialogs->shown.last().text, QStringLiteral("ポートCOM1に 書き込めませんでした"));
    }

    // Tab goes round the settings window and every stop says itself.
    void dialSettingsSayEveryStop()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        kihon.dialPort = QStringLiteral("COM2");
        kihon.dialType = 1;
        TTelComSetF w;
        QVERIFY(showActive(&w));
        w.portList()->setFocus();
        QTRY_VERIFY(w.portList()->hasFocus());
        m_fixture->said();
        const QStringList expected{QStringLiteral("ダイヤル方式 トーン"), QStringLiteral("設定の　確認"),
                                   QStringLiteral("通信ポート COM2")};
        // Each Tab speaks its stop. After three stops, focus is back on the port list, so the
        // cycle has exactly three stops.
        for (const QString &words : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QStringList said = m_fixture->said();
            QCOMPARE(said.isEmpty() ? QString() : said.last(), words);
        }
        QCOMPARE(QApplication::focusWidget(), w.portList());
        QVERIFY(w.storeButton());
    }

    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("item");
        // Keys are numeric codes that the row names spell out: 113 to 117 are F2 to F6, 33 and 34
        // are PageUp and PageDown, 32 is Space, 112 is F1 and 27 is Esc. Modifiers are 1 Shift, 2
        // Ctrl and 4 Alt, with 6 meaning Ctrl+Alt.
        const int none = int(ListKeyAction::None), command = int(ListKeyAction::Command);
        QTest::newRow("F2 adds") << 113 << 0 << command << 1 << QStringLiteral("Addg");
        QTest::newRow("Ctrl+F2 adds with the cell copy") << 113 << 2 << command << 4 << QStringLiteral("N3");
        QTest::newRow("Shift+F2") << 113 << 1 << none << 0 << QString();
        QTest::newRow("F3 corrects") << 114 << 0 << command << 2 << QStringLiteral("teiseig");
        QTest::newRow("Shift+F3 cell width") << 114 << 1 << command << 200 << QStringLiteral("cellWg");
        QTest::newRow("Ctrl+F4 dials") << 115 << 2 << command << 7 << QStringLiteral("autodialg");
        QTest::newRow("F4") << 115 << 0 << none << 0 << QString();
        // The extraction follows its menu, off while an extraction is shown.
        QTest::newRow("F5 extracts") << 116 << 0 << command << 19 << QStringLiteral("Tyu0");
        QTest::newRow("Ctrl+F5") << 116 << 2 << none << 0 << QString();
        QTest::newRow("F6") << 117 << 0 << int(ListKeyAction::LevelUp) << 0 << QString();
        QTest::newRow("Ctrl+F6") << 117 << 2 << none << 0 << QString();
        QTest::newRow("Alt+PageUp") << 33 << 4 << int(ListKeyAction::LevelDown) << 0 << QString();
        QTest::newRow("Ctrl+Alt+PageDown") << 34 << 6 << int(ListKeyAction::LevelUp) << 0 << QString();
        QTest::newRow("PageDown moves") << 34 << 0 << none << 0 << QString();
        QTest::newRow("Ctrl+A selects all") << int('A') << 2 << command << 5 << QStringLiteral("searthen5");
        QTest::newRow("Space marks") << 32 << 0 << int(ListKeyAction::ToggleMark) << 0 << QString();
        QTest::newRow("Shift+Space") << 32 << 1 << none << 0 << QString();
        QTest::newRow("F1") << 112 << 0 << int(ListKeyAction::Help) << 0 << QString();
        QTest::newRow("Shift+Esc") << 27 << 1 << int(ListKeyAction::Close) << 0 << QString();
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, action);
        QFETCH(int, tag);
        QFETCH(QString, item);
        // keyDecision is a plain function of key and modifiers, so no window is needed.
        const ListKeyDecision d = phonebook::keyDecision(key, modifiers);
        QCOMPARE(int(d.action), action);
        QCOMPARE(d.tag, tag);
        QCOMPARE(d.item, item);
    }

    void noticeRules()
    {
        using namespace phonebook;
        QCOMPARE(DecideNotice(QStringLiteral("select")), NoticeAction::ReloadLists);
        // A phone-book correction notice gives Refill. A patient correction notice is ignored by
        // the phone book.
        QCOMPARE(DecideNotice(QStringLiteral("電話訂正,12")), NoticeAction::Refill);
        QCOMPARE(DecideNotice(QStringLiteral("復元処理")), NoticeAction::Restore);
        QCOMPARE(DecideNotice(QStringLiteral("患者訂正,1,0,1")), NoticeAction::None);
        // Row 0 is the titles: without the entry the cursor goes to the first entry.
        QCOMPARE(CursorRowAfterRefill({5, 7, 9}, 7), 2);
        QCOMPARE(CursorRowAfterRefill({5, 7, 9}, 8), 1);
        QCOMPARE(CursorRowAfterRefill({5, 7, 9}, 0), 1);
        // Tags 2 and 4 match the key table's F3 and Ctrl+F2: a correction, or an add with the cell
        // copy, for slot 5.
        QCOMPARE(RecordFormRequest(2, 12, false),
                 (RecordRequest{.command = QStringLiteral("訂正"), .gindex = 5, .idno = 12}));
        QCOMPARE(RecordFormRequest(4, 12, true),
                 (RecordRequest{.command = QStringLiteral("追加"), .gindex = 5, .idno = 12, .cellCopy = true}));
    }
};

QTEST_MAIN(TestPhoneBook)
#include "tst_phone_book_db.moc"
