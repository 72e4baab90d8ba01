// Claim definitions on both engines, fetched from an HTTPS server on
// loopback: a load writes the definition, the basic-information row and one
// print-settings row per kind; a 404, an empty body, an untrusted
// certificate, a refused connection or a file without its blocks or kinds
// changes nothing and says it failed; delete keeps the kinds' print rows
// and removes their pictures; the explanation comes from the ".txt" file.

#include "support/DbTestFixture.h"
#include "support/LocalHttpsServer.h"

#include "platform/db/Schema.h"
#include "records/datatable2/ClaimDefinitions.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Two kinds; the second short name carries a "'" that must be stored as typed.
const QString kDefinition = QStringLiteral(
    "[定義]\r\n種別=国保様式,後期様式\r\n省略名=国保,後期'高齢\r\n定義名=市助成\r\n\r\n"
    "|memo1|\r\n<国保様式>\r\n1=0,基本,用紙=A4\r\n2=0,横文字,題;左=1.00\r\n<END>\r\n"
    "<後期様式>\r\n1=0,基本,用紙=B5\r\n<END>\r\n|END|\r\n"
    "|memo2|\r\n[1]\r\nnamae1=E,氏名\r\n[3]\r\ntimeline=E,日付\r\n|END|\r\n"
    "|memo3|\r\n[定義]\r\n種別=国保様式,後期様式\r\n省略名=国保,後期'高齢\r\n定義名=市助成\r\n"
    "[帳票1]\r\n行数=10\r\n|END|\r\n");

// QUrl::toPercentEncoding escapes every byte outside letters, digits and "-._~", including "/" and
// the UTF-8 bytes of the Japanese names, so each name is registered as a single escaped segment
// under /teigi/.
QByteArray pathOf(const QString &fileName) { return "/teigi/" + QUrl::toPercentEncoding(fileName); }

// Every settings row, so a failed load can be shown to change nothing.
QStringList snapshot(DbSession &session)
{
    QStringList rows;
    // Ordering by idno keeps the snapshot comparable between engines and between the two snapshots
    // taken in one test.
    QSqlQuery q = session.exec(QStringLiteral(
        "SELECT key, s, s1, s2, chk, chk1, memo1, memo2, memo3 FROM set_t ORDER BY idno"));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 9; ++i)
            cells << (i == 4 || i == 5 ? QString::number(toBoolTolerant(q.value(i))) : q.value(i).toString());
        rows << cells.join(u'|');
    }
    return rows;
}

struct Fixture {
    // Tables are created only when the database opened; otherwise the test's QVERIFY2 on db.ok()
    // reports the engine's error.
    explicit Fixture(const QString &engine)
        : db(engine)
    {
        if (db.ok())
            schema::createLastingTables(db.session());
        http = makeQtHttpClient();
    }
    ClaimDefinitions definitions(const QString &folderUrl)
    {
        // The fetch lambda captures this, so the Fixture, with its http client, must outlive every
        // ClaimDefinitions it returns.
        return ClaimDefinitions(db.session(), db.folder(), folderUrl,
                                [this](const QUrl &url) { return http->get(url, 10000, 1 << 20); });
    }
    TestDatabase db;
    std::unique_ptr<HttpClient> http;
};

} // namespace

// One HTTPS server on loopback, created in initTestCase, serves every file the slots fetch.
class TestClaimDefinitions : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpsServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
        // The second server made in failedLoadChangesNothing_data never gets this call, and that
        // is the only difference behind its bad-certificate row.
        m_server->trust();
        m_server->serve(pathOf("市助成"), 200, kDefinition.toUtf8());
        // Status 200 with no bytes at all, which a load must still treat as a failure.
        m_server->serve(pathOf("空"), 200, QByteArray());
        // A connection closed before all it announced had come (what came
        // looks whole), and a text cut inside memo3.
        const QByteArray whole = kDefinition.toUtf8();
        // The announced length is 100 bytes more than the bytes sent, so only the length mismatch
        // shows that the body is incomplete.
        m_server->serve(pathOf("途中で切断"), 200, whole, whole.size() + 100);
        // The cut falls just before "[帳票1]", so the |END| closing memo3 never arrives.
        m_server->serve(pathOf("途中まで"), 200, whole.left(whole.indexOf("[帳票1]")));
        // Only the kinds list is emptied; the short names and every block stay as they are.
        m_server->serve(pathOf("種別なし"), 200,
                        QString(kDefinition).replace(QStringLiteral("種別=国保様式,後期様式\r\n省略名"),
                                                     QStringLiteral("種別=\r\n省略名")).toUtf8());
        m_server->serve(pathOf("ブロックなし"), 200, QByteArray("[定義]\r\n種別=国保様式\r\n省略名=国保\r\n"));
        // The first kind becomes "../../x", a path rather than a file name, which the "kind not a
        // file name" row expects a load to refuse.
        m_server->serve(pathOf("危険"), 200,
                        QString(kDefinition).replace(QStringLiteral("種別=国保様式,"), QStringLiteral("種別=../../x,"))
                            .toUtf8());
        // The explanation is served under the definition's name with ".txt" appended.
        m_server->serve(pathOf("市助成.txt"), 200,
                        QStringLiteral("|説明|\r\n月ごとに請求します。\r\n|END|\r\n").toUtf8());
    }
    void cleanupTestCase() { m_server.reset(); }

    // Runs once for each engine row from addEngineRows.
    void loadWritesTheRows_data() { addEngineRows(); }
    void loadWritesTheRows()
    {
        QFETCH(QString, engine);
        Fixture f(engine);
        QVERIFY2(f.db.ok(), qPrintable(f.db.error()));
        DbSession &s = f.db.session();
        // An earlier load of the first kind: its row is renewed, not doubled.
        s.exec(QStringLiteral("INSERT INTO set_t (key, s, s1, s2, memo1) VALUES (?, ?, ?, ?, ?)"),
               {QStringLiteral("印刷設定"), QStringLiteral("データ表2"), QStringLiteral("旧"), QStringLiteral("国保様式"),
                QStringLiteral("old")});
        ClaimDefinitions defs = f.definitions(m_server->url() + QStringLiteral("teigi/"));
        QVERIFY(!defs.isLoaded());

        // Loading twice must give the same rows as loading once; the count at the end checks that
        // the basic-information row was not doubled.
        for (int round = 0; round < 2; ++round) {
            const ClaimResult r = defs.load(QStringLiteral("市助成"));
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(r.message, QStringLiteral("定義 市助成を読み込みました。"));
        }
        QVERIFY(defs.isLoaded());
        // A successful load creates the image folder under the database folder.
        QVERIFY(QDir(f.db.folder() + QStringLiteral("/image")).exists());

        const auto def = s.firstRow(QStringLiteral("SELECT s1, chk, chk1, memo2, memo3 FROM set_t WHERE key = ? AND s = ?"),
                                    {QStringLiteral("データ表2"), QStringLiteral("定義")});
        QVERIFY(def);
        QCOMPARE(def->value(0).toString(), QStringLiteral("印刷定義や表定義やグリッドサイズ"));
        QVERIFY(toBoolTolerant(def->value(1)) && toBoolTolerant(def->value(2)));
        // memo2 holds the memo2 block's lines without its markers and without the CRLF before
        // |END|: the stored text ends at "日付".
        QCOMPARE(def->value(3).toString(), QStringLiteral("[1]\r\nnamae1=E,氏名\r\n[3]\r\ntimeline=E,日付"));
        QVERIFY(def->value(4).toString().startsWith(QStringLiteral("[定義]\r\n種別=国保様式,後期様式")));
        QCOMPARE(s.scalar(QStringLiteral("SELECT s1 FROM set_t WHERE key = ? AND s = ?"),
                          {QStringLiteral("データ表2"), QStringLiteral("基本情報")}).toString(),
                 QStringLiteral("ロック、日付、基本情報登録"));

        QSqlQuery forms = s.exec(QStringLiteral("SELECT s2, s1, chk, chk1, memo1 FROM set_t WHERE key = ? AND s = ? "
                                                "ORDER BY s2"),
                                 {QStringLiteral("印刷設定"), QStringLiteral("データ表2")});
        QStringList got;
        while (forms.next())
            got << forms.value(0).toString() + u'|' + forms.value(1).toString() + u'|'
                    + QString::number(toBoolTolerant(forms.value(2)) && toBoolTolerant(forms.value(3))) + u'|'
                    + forms.value(4).toString();
        // The two-line block keeps its inner CRLF but loses the trailing one.
        QCOMPARE(got, (QStringList{QStringLiteral("国保様式|国保|1|1=0,基本,用紙=A4\r\n2=0,横文字,題;左=1.00"),
                                   QStringLiteral("後期様式|後期'高齢|1|1=0,基本,用紙=B5")}));
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ? AND s = ?"),
                          {QStringLiteral("データ表2"), QStringLiteral("基本情報")}).toInt(), 1);
    }

    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        // A server, or a URL, other than the trusted one is passed as the folder in full, ending
        // in "/".
        QTest::addColumn<QString>("folder");   // "" = the trusted server
        QTest::addColumn<QString>("name");
        // Parented to the test object, so Qt deletes it along with the object; it serves the same
        // file, so only its certificate differs from the trusted server.
        LocalHttpsServer *untrusted = new LocalHttpsServer;  // lives as long as the test program
        untrusted->setParent(this);
        untrusted->serve(pathOf("市助成"), 200, kDefinition.toUtf8());
        const QString refused = LocalHttpsServer::refusingUrl();
        for (const QString &engine : engineNames()) {
            const QByteArray e = engine.toUtf8();
            // Nothing is served under this name, so the server answers 404.
            QTest::addRow("%s 404", e.data()) << engine << QString() << QStringLiteral("無い定義");
            QTest::addRow("%s empty body", e.data()) << engine << QString() << QStringLiteral("空");
            QTest::addRow("%s connection closed early", e.data()) << engine << QString() << QStringLiteral("途中で切断");
            QTest::addRow("%s body cut short", e.data()) << engine << QString() << QStringLiteral("途中まで");
            QTest::addRow("%s bad certificate", e.data()) << engine << untrusted->url() + QStringLiteral("teigi/")
                                                          << QStringLiteral("市助成");
            QTest::addRow("%s network error", e.data()) << engine << refused << QStringLiteral("市助成");
            QTest::addRow("%s no kind", e.data()) << engine << QString() << QStringLiteral("種別なし");
            QTest::addRow("%s no blocks", e.data()) << engine << QString() << QStringLiteral("ブロックなし");
            QTest::addRow("%s kind not a file name", e.data()) << engine << QString() << QStringLiteral("危険");
            QTest::addRow("%s name not a file name", e.data()) << engine << QString() << QStringLiteral("../市助成");
            // Port 1 on loopback with plain http: the row passes whether the scheme itself is
            // refused or the connection fails, as long as the load fails.
            QTest::addRow("%s plain http", e.data()) << engine << QStringLiteral("http://127.0.0.1:1/teigi/")
                                                     << QStringLiteral("市助成");
        }
    }
    void failedLoadChangesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        Fixture f(engine);
        QVERIFY2(f.db.ok(), qPrintable(f.db.error()));
        // A definition already loaded stays as it was.
        ClaimDefinitions good = f.definitions(m_server->url() + QStringLiteral("teigi/"));
        // A good load first, so the snapshot contains rows that a failed load could damage.
        QVERIFY(good.load(QStringLiteral("市助成")).ok);
        const QStringList before = snapshot(f.db.session());

        ClaimDefinitions defs = f.definitions(folder.isEmpty() ? m_server->url() + QStringLiteral("teigi/") : folder);
        const ClaimResult r = defs.load(name);
        QVERIFY(!r.ok);
        // The message must start with the failure text naming the definition, and must not also
        // contain the success phrase.
        QVERIFY2(r.message.startsWith(QStringLiteral("定義 ") + name + QStringLiteral("を読み込めませんでした。")),
                 qPrintable(r.message));
        QVERIFY(!r.message.contains(QStringLiteral("読み込みました")));
        // Every set_t row, in idno order and with every column, must match the snapshot taken
        // before the failed load.
        QCOMPARE(snapshot(f.db.session()), before);
    }

    void removeKeepsPrintRowsAndDropsPictures_data() { addEngineRows(); }
    void removeKeepsPrintRowsAndDropsPictures()
    {
        QFETCH(QString, engine);
        Fixture f(engine);
        QVERIFY2(f.db.ok(), qPrintable(f.db.error()));
        ClaimDefinitions defs = f.definitions(m_server->url() + QStringLiteral("teigi/"));
        QVERIFY(defs.load(QStringLiteral("市助成")).ok);
        const QString image = f.db.folder() + QStringLiteral("/image/");
        // Two pictures are named after the kinds and one after something else; opening each file
        // WriteOnly creates it empty, and QFile closes it at the end of the iteration.
        for (const QString &file : {QStringLiteral("国保様式.jpg"), QStringLiteral("後期様式.jpg"), QStringLiteral("院長.jpg")}) {
            QFile jpg(image + file);
            QVERIFY(jpg.open(QIODevice::WriteOnly));
        }

        const ClaimResult r = defs.remove();
        QVERIFY(r.ok);
        QCOMPARE(r.message, QStringLiteral("定義を削除しました。"));
        QVERIFY(!defs.isLoaded());
        // Only the picture that matches no kind survives the remove.
        QCOMPARE(QDir(image).entryList(QDir::Files), QStringList{QStringLiteral("院長.jpg")});
        DbSession &s = f.db.session();
        // Both print rows and the basic-information row remain after the definition is removed.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ? AND s = ?"),
                          {QStringLiteral("印刷設定"), QStringLiteral("データ表2")}).toInt(), 2);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ? AND s = ?"),
                          {QStringLiteral("データ表2"), QStringLiteral("基本情報")}).toInt(), 1);
    }

    void explanation()
    {
        // Runs on sqlite alone; the message is the text between the |説明| and |END| lines, without
        // the line breaks.
        Fixture f(QStringLiteral("sqlite"));
        QVERIFY2(f.db.ok(), qPrintable(f.db.error()));
        ClaimDefinitions defs = f.definitions(m_server->url() + QStringLiteral("teigi/"));
        const ClaimResult found = defs.explanation(QStringLiteral("市助成"));
        QVERIFY(found.ok);
        QCOMPARE(found.message, QStringLiteral("月ごとに請求します。"));
        // A 404 page is no explanation.
        const ClaimResult missing = defs.explanation(QStringLiteral("空"));
        QVERIFY(!missing.ok);
        QVERIFY(missing.message.startsWith(QStringLiteral("説明を取得できませんでした。")));
    }

    void folderUrl_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("url");
        QTest::newRow("public path") << "/public_html/www.example.jp/" << "https://www.example.jp/dtahyo2teigi/";
        QTest::newRow("http raised") << "http://www.example.jp" << "https://www.example.jp/dtahyo2teigi/";
        // An https folder keeps its host and path, and dtahyo2teigi/ follows a single "/".
        QTest::newRow("https kept") << "https://a.example.jp/x/" << "https://a.example.jp/x/dtahyo2teigi/";
    }
    void folderUrl()
    {
        QFETCH(QString, folder);
        QFETCH(QString, url);
        QCOMPARE(ClaimDefinitions::folderUrlFor(folder), url);
    }
};

QTEST_MAIN(TestClaimDefinitions)
#include "tst_claim_definitions_db.moc"
