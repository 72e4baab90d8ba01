// Database errors said in the operator's words, whatever the engine wrote.
#include "platform/db/DatabaseError.h"

#include <QtTest>

using namespace quenlar;

// Each data row pairs text an engine might raise with the one sentence the operator should see.
// Several different engine texts map to the same sentence, and any text that is not recognised
// falls to a general sentence.
class TestDatabaseErrorWords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void operatorWords_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("words");
        const QString cannotWrite = QStringLiteral("データベースに書き込めません。");
        const QString damaged = QStringLiteral("データベースが壊れているか、古い形式です。");
        // The engine text is wrapped by rolledBackMessage here, so the match must still find the
        // read-only cause inside the rollback-prefixed message.
        QTest::newRow("read-only file") << rolledBackMessage(QStringLiteral("attempt to write a readonly database"))
                                        << cannotWrite;
        QTest::newRow("disk full") << QStringLiteral("database or disk is full") << cannotWrite;
        QTest::newRow("missing column") << QStringLiteral("列がありません: set_t.memo1") << damaged;
        QTest::newRow("sqlite no column") << QStringLiteral("no such column: memo9") << damaged;
        QTest::newRow("postgres no column") << QStringLiteral("ERROR:  column \"memo9\" does not exist") << damaged;
        QTest::newRow("not a database") << QStringLiteral("file is not a database") << damaged;
        QTest::newRow("no server") << QStringLiteral("could not connect to server: Connection refused")
                                   << QStringLiteral("データベースに接続できません。");
        // Even when wrapped by rolledBackMessage, kServerNoAnswer comes back exactly as itself,
        // with no prefix and no other sentence.
        QTest::newRow("no answer") << rolledBackMessage(kServerNoAnswer) << kServerNoAnswer;
        QTest::newRow("anything else") << QStringLiteral("something odd")
                                       << QStringLiteral("データベースの処理ができませんでした。");
    }

    void operatorWords()
    {
        QFETCH(QString, engine);
        QFETCH(QString, words);
        // Every expected sentence must pass the check below, so no ASCII letter or digit may
        // appear in any of them.
        const QString said = operatorDatabaseMessage(engine);
        QCOMPARE(said, words);
        // Nothing of the engine's own text reaches the operator.
        for (const QChar ch : said)
            QVERIFY(ch.unicode() > 0x7f || ch.isPunct() || ch.isSpace());
    }
};

QTEST_MAIN(TestDatabaseErrorWords)
#include "tst_database_error_words.moc"
